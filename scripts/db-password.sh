#!/usr/bin/env bash
# db-password.sh BIN_DIR: gives the PostgreSQL superuser the password the server
# will use (the settings file beside the programs, else the built-in default).
set -euo pipefail
bin=${1:?bin folder}
if [[ -x "$bin/dossiva-dbsetup" ]]; then
  "$bin/dossiva-dbsetup"
fi
