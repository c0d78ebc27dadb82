#!/usr/bin/env bash
# Sets up (packages, when run as root), builds, and runs the main job on the
# embedded default database.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build -j"$(nproc)" zorbels-demo
exec build/tools/zorbels-demo "$@"
