#!/bin/bash
# The test certificate authority of the mail peers: testca.sh DIR
# Writes, once per DIR:
#   DIR/ca.pem                      the test CA (what a test trusts through MELVARO_MAIL_CA_FILE)
#   DIR/server.pem, DIR/server.key  a certificate for localhost and 127.0.0.1 signed by that CA
#   DIR/other-ca.pem                a second CA that signed nothing the peers serve
# The server key is readable by group nogroup: peers that run as nobody read it.
set -euo pipefail
D=$(realpath -m "$1")
mkdir -p "$D"
[ -f "$D/server.pem" ] && [ -f "$D/other-ca.pem" ] && exit 0
cd "$D"
ec="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
# shellcheck disable=SC2086
openssl req -x509 $ec -days 30 -subj "/CN=Melvaro test CA" -keyout ca.key -out ca.pem \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
# shellcheck disable=SC2086
openssl req $ec -subj "/CN=localhost" -keyout server.key -out server.csr 2>/dev/null
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 -extfile server.ext \
    -out server.pem 2>/dev/null
# shellcheck disable=SC2086
openssl req -x509 $ec -days 30 -subj "/CN=Melvaro other CA" -keyout other-ca.key -out other-ca.pem \
    -addext "basicConstraints=critical,CA:TRUE" 2>/dev/null
rm -f server.csr server.ext ca.srl
chmod 600 ca.key other-ca.key
if getent group nogroup >/dev/null; then chgrp nogroup server.key; chmod 640 server.key; fi
