#!/usr/bin/env bash
# Sets up (packages, when run as root), builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build -j"$(nproc)"
# The Jet tests skip (or fail when servers are required) without the sample.
DATA=${ZORBELS_TEST_DATA:-$PWD/../shared/fixtures}
if [ ! -f "$DATA/nwind.mdb" ]; then
  echo "note: $DATA/nwind.mdb not found: the Jet sample tests are skipped" \
       "(put the file there or set ZORBELS_TEST_DATA to its folder)"
fi
ctest --test-dir build --output-on-failure -j"$(nproc)"
