#!/usr/bin/env bash
# The main job: sets up (packages, when run as root) and builds, makes the
# sample shop database from samples/shop.sql, walks the Wizard on it without a
# person (tools/zwizard-run), builds the model package with dcc32, registers
# the sample as the ODBC data source the package's name resolves to (private
# ini files), and starts Scoutdeck on the package: in a window when a display
# is present, otherwise offscreen, writing screenshots.
# Prints each stage's outcome; ends non-zero when a stage fails.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
stage() { printf '== %s\n' "$*"; }
fail() { printf '!! FAILED: %s\n' "$*" >&2; exit 1; }

stage "set-up"
scripts/install-deps.sh || fail "installing the packages"
stage "build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || fail "configuring"
ninja -C build -j"$(nproc)" zorbels_sdk ZWizard Scoutdeck zwizard-run >/dev/null || fail "building"
SDK=$ROOT/build/sdk
echo "SDK in $SDK"

OUT=$ROOT/build/demo
rm -rf "$OUT"; mkdir -p "$OUT/model" "$OUT/odbc" "$OUT/screenshots"
# The tools' own settings (Qt's file-dialog state) stay inside the demo folder.
export XDG_CONFIG_HOME=$OUT/config
stage "sample database"
sqlite3 "$OUT/shop.db" < samples/shop.sql || fail "making the sample database"
echo "$OUT/shop.db: $(sqlite3 "$OUT/shop.db" "SELECT (SELECT count(*) FROM Customers) || ' customers, ' || (SELECT count(*) FROM Products) || ' products, ' || (SELECT count(*) FROM Orders) || ' orders, ' || (SELECT count(*) FROM OrderLines) || ' order lines'")"

stage "Wizard: analyse, generate, compile"
"$SDK/bin/zwizard-run" "$OUT/shop.db" "$OUT/model/shop.dpk" --sdk "$SDK" || fail "the Wizard run"
[ -f "$OUT/model/shop.so" ] || fail "no package built"
echo "readme: $OUT/model/shop_readme.txt"

stage "ODBC data source \"shop\" (private ini files)"
DRIVER=$(ls /usr/lib/*/odbc/libsqlite3odbc.so 2>/dev/null | head -n1 || true)
[ -n "$DRIVER" ] || fail "the SQLite ODBC driver (libsqliteodbc) is missing"
printf '[SQLite3]\nDriver=%s\n' "$DRIVER" > "$OUT/odbc/odbcinst.ini"
printf '[shop]\nDriver=SQLite3\nDatabase=%s\n' "$OUT/shop.db" > "$OUT/odbc/odbc.ini"
export ODBCSYSINI=$OUT/odbc ODBCINI=$OUT/odbc/odbc.ini
echo "shop -> $OUT/shop.db"

stage "Scoutdeck on the package"
export ZORBELS_REGISTRY_DIR=$OUT/registry
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$SDK/bin/Scoutdeck" "$OUT/model/shop.so" || fail "Scoutdeck"
else
  SCOUTDECK_SCREENSHOT_DIR=$OUT/screenshots QT_QPA_PLATFORM=offscreen \
    timeout 120 "$SDK/bin/Scoutdeck" "$OUT/model/shop.so" 2>/dev/null || fail "Scoutdeck"
  [ -f "$OUT/screenshots/frmClassExplorer.png" ] || fail "no screenshots written"
  [ -f "$OUT/screenshots/frmDataExplorer.png" ] || fail "no data window screenshot"
  echo "screenshots in $OUT/screenshots (frmClassExplorer.png shows the model's classes, frmDataExplorer.png its first class's objects)"
fi
stage "done"
