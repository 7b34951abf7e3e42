#!/usr/bin/env bash
# Makes a throw-away certificate authority for the local test services, a server certificate
# for 127.0.0.1/localhost signed by it, and a second, untrusted authority with its own server
# certificate (to prove that verification is on). Nothing here is ever committed.
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"

make_ca() { # name subject
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=$2" \
    -keyout "$1.key" -out "$1.pem" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}
make_server() { # ca-name out-name
  openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$2.key" -out "$2.csr" 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' >"$2.ext"
  openssl x509 -req -in "$2.csr" -CA "$1.pem" -CAkey "$1.key" -CAcreateserial -days 3650 \
    -extfile "$2.ext" -out "$2.pem" 2>/dev/null
  rm -f "$2.csr" "$2.ext"
}

make_ca ca "Quorvane Setup Test Authority"
make_server ca server
make_ca untrusted-ca "Untrusted Test Authority"
make_server untrusted-ca untrusted-server
chmod 600 ./*.key
