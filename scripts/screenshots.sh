#!/usr/bin/env bash
# Takes screenshots of the Explorer's windows on the test model package
# under a virtual X server: <folder>/<objectName>.png of the main window,
# each dockable window and the about box. Usage: scripts/screenshots.sh [folder]
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=$(realpath -m "${1:-build/screenshots}")
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build -j"$(nproc)" Scoutdeck testshop
REG=$(mktemp -d)
trap 'rm -rf "$REG"' EXIT
mkdir -p "$OUT"
SCOUTDECK_SCREENSHOT_DIR="$OUT" ZORBELS_REGISTRY_DIR="$REG" \
  xvfb-run -a -s "-screen 0 1024x768x24" build/explorer/Scoutdeck "$PWD/build/tests/packages/testshop.so"
ls -l "$OUT"
