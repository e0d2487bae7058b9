#!/usr/bin/env bash
# signing-key.sh BIN_DIR: gives the installation in BIN_DIR its own random key for login
# tokens: writes `token_signing_key` into DossivaServer.conf (mode 0600) when the file
# has none, and keeps the one it has.
set -euo pipefail
bin=${1:?bin folder}
conf="$bin/DossivaServer.conf"
mkdir -p "$bin"
if [[ -f "$conf" ]] && grep -Eq '^[[:space:]]*token_signing_key[[:space:]]*=[[:space:]]*[^[:space:]]' "$conf"; then
  exit 0
fi
key=$(od -An -vtx1 -N64 /dev/urandom | tr -d ' \n')
[[ ${#key} -eq 128 ]] || { echo "Could not read 64 random bytes" >&2; exit 1; }
(
  umask 077
  touch "$conf"
  chmod 600 "$conf"
  # A last line without its line break must not swallow the new one.
  if [[ -s "$conf" && $(tail -c 1 "$conf") != "" ]]; then echo >> "$conf"; fi
  printf 'token_signing_key = %s\n' "$key" >> "$conf"
)
echo "Wrote a new token signing key into $conf"
