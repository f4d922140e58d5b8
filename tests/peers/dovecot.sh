#!/bin/bash
# A Dovecot POP3 server of the tests' own, on loopback, in the foreground (stop it by its PID):
#   dovecot.sh DIR POP3_PORT POP3S_PORT [USER PASSWORD]...
# DIR holds its configuration, state, log and each user's Maildir (DIR/home/USER/Maildir, owned by nobody);
# nothing of the system's Dovecot configuration is read. Port POP3_PORT offers STLS, POP3S_PORT is TLS from
# the first byte; both serve the test CA's certificate (testca.sh, written into DIR/certs). Unique ids have
# no "UID" in them (pop3_uidl_format %08Xu%08Xv), as on most servers. Run as root: Dovecot drops to nobody.
set -euo pipefail
D=$(realpath -m "$1"); POP3=$2; POP3S=$3; shift 3
[ $# -ge 2 ] || set -- alice secret
HERE=$(dirname "$(realpath "$0")")
mkdir -p "$D" && chmod 755 "$D"
mkdir -p "$D"/{run,state}
: > "$D/users"
while [ $# -ge 2 ]; do
    mkdir -p "$D"/home/"$1"/Maildir/{cur,new,tmp}
    echo "$1:{PLAIN}$2::::" >> "$D/users"
    shift 2
done
"$HERE/testca.sh" "$D/certs"
cat > "$D/dovecot.conf" <<CONF
base_dir = $D/run
state_dir = $D/state
instance_name = melvaro-test-$POP3
protocols = pop3
listen = 127.0.0.1
log_path = $D/dovecot.log
info_log_path = $D/dovecot.log
auth_verbose = yes
ssl = yes
ssl_cert = <$D/certs/server.pem
ssl_key = <$D/certs/server.key
ssl_dh = </usr/share/dovecot/dh.pem
disable_plaintext_auth = no
auth_mechanisms = plain login
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $D/users
}
userdb {
  driver = static
  args = uid=nobody gid=nogroup home=$D/home/%u
}
mail_location = maildir:~/Maildir
# A test mailbox needs no durability: without fsync a login or an expunging QUIT does not wait behind the disk
# writes of every other test on a busy machine.
mail_fsync = never
pop3_uidl_format = %08Xu%08Xv
service pop3-login {
  inet_listener pop3 {
    port = $POP3
  }
  inet_listener pop3s {
    port = $POP3S
    ssl = yes
  }
}
CONF
chown -R nobody:nogroup "$D/home"
exec dovecot -F -c "$D/dovecot.conf"
