#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Snowhaul needs. A fresh machine
# has g++, CMake, GoogleTest and Google Benchmark; everything else comes from here.
set -euo pipefail

packages=(
  g++                  # usually there already, as are the next three
  cmake
  libgtest-dev         # the unit tests (GoogleTest)
  libbenchmark-dev     # bench/ (Google Benchmark)
  ninja-build          # the build tool the commands in the README use
  pkg-config
  python3              # tools/gen_gameplay.py, which makes the gameplay scene
  nlohmann-json3-dev   # scene files, build settings, preference files
  libbullet-dev        # physics: the truck, the ground, trigger zones
  libtinygltf-dev      # the models in data/models (glTF)
  zlib1g-dev           # the replays, kept compressed
  clang                # the fuzz targets (libFuzzer)
  libclang-rt-14-dev   # libFuzzer and the sanitizer runtimes for clang
  libsdl2-dev          # the desktop game's window, input and sound
  libepoxy-dev         # OpenGL function loading
  libimgui-dev         # the UI (with its SDL2 and OpenGL 3 backends)
  libstb-dev           # PNG screenshots
  libfontconfig-dev    # finds the UI's font by name
  xdg-utils            # xdg-open, which opens the menu's links in the browser
  fonts-dejavu-core    # the UI's font (DejaVu Sans Bold)
  fonts-materialdesignicons-webfont  # the UI's icons (merged into its font)
  libgl1-mesa-dri      # Mesa's software renderer, for the screenshot test
  xvfb                 # a virtual display for the screenshot test
  xauth                # which xvfb-run needs
  dpkg-dev             # dpkg-shlibdeps, with which CPack finds the .deb's dependencies
  file                 # which CPack's .deb generator runs on the binary
  desktop-file-utils   # desktop-file-validate (the packaging check in CI)
  appstream            # appstreamcli validate (the metainfo)
  lintian              # the .deb's checks
  librsvg2-bin         # rsvg-convert: tools/gen_icons.sh and the test that the icons are current
  xfonts-base          # X core fonts: SDL's own X11 message box (a scene that fails to load) draws with them
  clang-format         # .ci/format: the sources' style
  clang-tidy           # .ci/tidy: the static checks
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
