#!/usr/bin/env bash
# Regenerates every model in data/models/ from the scripts beside this file, then checks them.
#
#   tools/models/build_all.sh            # all models
#   BLENDER=/path/to/blender tools/models/build_all.sh
#
# Needs Debian's blender and python3-numpy (the glTF exporter uses numpy). The scripts run in
# parallel, one Blender each; the files come out the same on every run.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
blender="${BLENDER:-blender}"
jobs="${JOBS:-4}"
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

scripts=()
for f in "$here"/*.py; do
  case "$(basename "$f")" in
    lowpoly.py|preview.py|check_models.py) ;;
    *) scripts+=("$f") ;;
  esac
done

# A model that a script no longer makes should not linger.
rm -f "$repo"/data/models/*.glb

start=$(date +%s%N)
printf '%s\n' "${scripts[@]}" | xargs -P "$jobs" -I{} sh -c \
  '"$0" -b --factory-startup --python-exit-code 1 -P "$1" > "$2/$(basename "$1").log" 2>&1 \
     || { echo "[models] $(basename "$1") failed:"; tail -n 20 "$2/$(basename "$1").log"; exit 255; }' \
  "$blender" {} "$logs"
end=$(date +%s%N)

cat "$logs"/*.log | grep '^\[models\]' | sort
ms=$(( (end - start) / 1000000 ))
printf '[models] %d scripts in %d.%02d s\n' "${#scripts[@]}" $((ms / 1000)) $((ms % 1000 / 10))
python3 "$here/check_models.py" > "$logs/check.txt" || { cat "$logs/check.txt"; exit 1; }
tail -n 1 "$logs/check.txt"
