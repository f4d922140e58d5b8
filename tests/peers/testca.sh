#!/bin/bash
# The test certificate authority of the mail peers: testca.sh DIR
# Writes, once per DIR:
#   DIR/ca.pem                      the test CA (what a test trusts through MELVARO_MAIL_CA_FILE)
#   DIR/server.pem, DIR/server.key  a certificate for localhost and 127.0.0.1 signed by that CA
#   DIR/other-ca.pem                a second CA that signed nothing the peers serve
# and, for the same key server.key, certificates no client may trust:
#   DIR/expired.pem                 signed by the test CA for localhost, expired a day before it was made
#   DIR/other-host.pem              signed by the test CA for mail.other.test only
#   DIR/self-signed.pem             for localhost, signed by its own key
# The server key is readable by group nogroup: peers that run as nobody read it.
set -euo pipefail
D=$(realpath -m "$1")
mkdir -p "$D"
[ -f "$D/server.pem" ] && [ -f "$D/other-ca.pem" ] && [ -f "$D/self-signed.pem" ] && exit 0
cd "$D"
ec="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
# shellcheck disable=SC2086
openssl req -x509 $ec -days 30 -subj "/CN=Melvaro test CA" -keyout ca.key -out ca.pem \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
# shellcheck disable=SC2086
openssl req $ec -subj "/CN=localhost" -keyout server.key -out server.csr 2>/dev/null
local_names='subjectAltName=DNS:localhost,IP:127.0.0.1'
printf '%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$local_names" > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 -extfile server.ext \
    -out server.pem 2>/dev/null
# Valid from now until a day ago: expired whenever it is checked.
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days -1 -extfile server.ext \
    -out expired.pem 2>/dev/null
openssl req -new -key server.key -subj "/CN=mail.other.test" -out other-host.csr 2>/dev/null
printf 'subjectAltName=DNS:mail.other.test\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > other-host.ext
openssl x509 -req -in other-host.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 -extfile other-host.ext \
    -out other-host.pem 2>/dev/null
openssl req -x509 -key server.key -days 30 -subj "/CN=localhost" -addext "$local_names" -out self-signed.pem \
    2>/dev/null
# shellcheck disable=SC2086
openssl req -x509 $ec -days 30 -subj "/CN=Melvaro other CA" -keyout other-ca.key -out other-ca.pem \
    -addext "basicConstraints=critical,CA:TRUE" 2>/dev/null
rm -f server.csr server.ext other-host.csr other-host.ext ca.srl
chmod 600 ca.key other-ca.key
if getent group nogroup >/dev/null; then chgrp nogroup server.key; chmod 640 server.key; fi
