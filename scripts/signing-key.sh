#!/usr/bin/env bash
# signing-key.sh BIN_DIR: gives the installation in BIN_DIR its own random secrets:
# writes `token_signing_key` (the key of login tokens) and `io_device_credential_key`
# (mixed into the keys that protect I/O device credentials) into DossivaServer.conf
# (mode 0600), each only when the file has none, and keeps the ones it has.
set -euo pipefail
bin=${1:?bin folder}
conf="$bin/DossivaServer.conf"
mkdir -p "$bin"

# ensure_key NAME BYTES: appends NAME = <BYTES random bytes in hexadecimal> unless set.
ensure_key() {
  local name=$1 bytes=$2 key
  if [[ -f "$conf" ]] && grep -Eq "^[[:space:]]*${name}[[:space:]]*=[[:space:]]*[^[:space:]]" "$conf"; then
    return 0
  fi
  key=$(od -An -vtx1 -N"$bytes" /dev/urandom | tr -d ' \n')
  [[ ${#key} -eq $((bytes * 2)) ]] || { echo "Could not read $bytes random bytes" >&2; exit 1; }
  (
    umask 077
    touch "$conf"
    chmod 600 "$conf"
    # A last line without its line break must not swallow the new one.
    if [[ -s "$conf" && $(tail -c 1 "$conf") != "" ]]; then echo >> "$conf"; fi
    printf '%s = %s\n' "$name" "$key" >> "$conf"
  )
  echo "Wrote a new $name into $conf"
}

ensure_key token_signing_key 64
ensure_key io_device_credential_key 32
