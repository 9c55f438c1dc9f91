#!/usr/bin/env bash
# Renders the app icon's PNGs (dist/icons/NxN.png, and the about panel's data/ui/logo.png)
# from its one SVG source with rsvg-convert
# (librsvg2-bin). The PNGs are committed, so a build never needs it.
#   tools/gen_icons.sh           write the PNGs
#   tools/gen_icons.sh --check   exit 1 when a committed PNG is not what the SVG renders to
set -euo pipefail
cd "$(dirname "$0")/.."

svg=dist/icons/io.github.snowhaul.Snowhaul.svg
sizes=(16 32 48 64 128 256 512)

check=0
if [ "${1:-}" = "--check" ]; then check=1; fi

out=dist/icons
if [ $check -eq 1 ]; then
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
fi
for s in "${sizes[@]}"; do
  rsvg-convert --width "$s" --height "$s" --format png --output "$out/${s}x${s}.png" "$svg"
done
# The game's logo on the about panel (data/ui/logo.png) is the same picture.
logo=data/ui/logo.png
if [ $check -eq 1 ]; then logo="$out/logo.png"; fi
rsvg-convert --width 256 --height 256 --format png --output "$logo" "$svg"
if [ $check -eq 1 ]; then
  stale=0
  for s in "${sizes[@]}"; do
    if ! cmp -s "$out/${s}x${s}.png" "dist/icons/${s}x${s}.png"; then
      echo "dist/icons/${s}x${s}.png is not what $svg renders to (run tools/gen_icons.sh)" >&2
      stale=1
    fi
  done
  if ! cmp -s "$out/logo.png" data/ui/logo.png; then
    echo "data/ui/logo.png is not what $svg renders to (run tools/gen_icons.sh)" >&2
    stale=1
  fi
  exit $stale
fi
