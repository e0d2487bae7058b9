#!/usr/bin/env bash
# make-cert.sh DIR: a self-signed certificate for localhost in DIR, unless one is there.
set -euo pipefail
dir=${1:?folder}
mkdir -p "$dir"
if [[ -f "$dir/sslcert.crt" && -f "$dir/ssl.key" ]]; then
  exit 0
fi
openssl req -x509 -newkey rsa:2048 -sha256 -days 3650 -nodes \
  -keyout "$dir/ssl.key" -out "$dir/sslcert.crt" \
  -subj "/CN=localhost" -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" 2>/dev/null
cp "$dir/sslcert.crt" "$dir/sslrootcert.crt"
chmod 600 "$dir/ssl.key"
echo "Made a self-signed certificate in $dir"
