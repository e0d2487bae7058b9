#!/usr/bin/env bash
# Installs what is missing, starts PostgreSQL, builds DossivaServer and runs it in the
# foreground on https://localhost:4433 (a self-signed certificate is made beside it if
# none is there, and the settings file gets a random token signing key if it has none).
# Ctrl+C (SIGINT) or SIGTERM stops it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$build" DossivaServer dossiva-dbsetup
bash "$root/scripts/db-password.sh" "$build/bin"
bash "$root/scripts/make-cert.sh" "$build/bin"
bash "$root/scripts/signing-key.sh" "$build/bin"
echo "Starting DossivaServer on https://localhost:4433 (log files in $build/bin/logs; Ctrl+C stops it)"
exec "$build/bin/DossivaServer"
