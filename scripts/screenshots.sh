#!/usr/bin/env bash
# Takes the README's screenshots (docs/screenshots/*.png) with the game's own screenshot
# command: the game plays tests/desktop/readme.scn in its window on a virtual display.
# Usage: scripts/screenshots.sh [BUILD_DIR]   (default build; the game must be built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x720x24" \
  "$build/snowhaul" --script tests/desktop/readme.scn --data-dir "$data" --render-scale 1 \
  --screenshot-dir docs/screenshots
ls -l docs/screenshots
