#!/usr/bin/env bash
# Installs what is missing, starts PostgreSQL, builds and runs every test.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$build"
bash "$root/scripts/db-password.sh" "$build/bin"
bash "$root/scripts/make-cert.sh" "$build/bin"
cd "$build"
ctest -j "$(nproc)" --output-on-failure --timeout 900 "$@"
