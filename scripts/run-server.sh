#!/usr/bin/env bash
# Installs what is missing, starts PostgreSQL, builds and runs DossivaServer on
# https://localhost:4433 (a self-signed certificate is made beside it if none is there).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$build"
bash "$root/scripts/db-password.sh" "$build/bin"
bash "$root/scripts/make-cert.sh" "$build/bin"
exec "$build/bin/DossivaServer"
