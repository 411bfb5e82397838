#!/usr/bin/env bash
# Makes the self-signed certificate and key of the tests' HTTPS servers on
# 127.0.0.1. Test fixtures only: the key is public and the certificate names
# nothing but loopback. Run once; the results are kept in the repository so
# that the tests need no openssl program. The validity starts in 2000, so a
# test machine whose clock is behind still accepts it.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
touch "$work/index.txt"
echo 01 > "$work/serial"
cat > "$work/ca.cnf" <<CNF
[ ca ]
default_ca = loopback
[ loopback ]
database = $work/index.txt
new_certs_dir = $work
serial = $work/serial
default_md = sha256
policy = anything
x509_extensions = extensions
unique_subject = no
[ anything ]
commonName = supplied
[ extensions ]
subjectAltName = IP:127.0.0.1
basicConstraints = critical,CA:TRUE
CNF
openssl req -new -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" \
  -keyout loopback-key.pem -out "$work/request.csr" 2>/dev/null
openssl ca -batch -config "$work/ca.cnf" -selfsign -keyfile loopback-key.pem \
  -in "$work/request.csr" -out loopback-cert.pem -notext \
  -startdate 20000101000000Z -enddate 20991231235959Z 2>/dev/null
