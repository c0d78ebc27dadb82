#!/usr/bin/env bash
# Installs the packages that building, running and testing need (Debian 12).
# Does nothing unless run as root; skips the work when all are present.
set -euo pipefail
PKGS=(cmake ninja-build make g++ pkg-config libgtest-dev libbenchmark-dev
      qt6-base-dev qt6-qpa-plugins libsqlite3-dev sqlite3 libpq-dev postgresql
      unixodbc unixodbc-dev libsqliteodbc odbc-postgresql mdbtools mdbtools-dev
      libjpeg-dev xvfb xauth fonts-dejavu-core libqt6sql6-sqlite valgrind)
[ "$(id -u)" = 0 ] || exit 0
if dpkg-query -W -f='${Status}\n' "${PKGS[@]}" 2>/dev/null | grep -qv 'install ok installed' \
   || [ "$(dpkg-query -W -f='${Status}\n' "${PKGS[@]}" 2>/dev/null | wc -l)" -ne "${#PKGS[@]}" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${PKGS[@]}" >/dev/null
fi
