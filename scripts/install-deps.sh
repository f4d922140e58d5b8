#!/bin/sh
# Installs the Debian 12 packages that the build, the tests and `make run` use; does nothing when all are
# present. One group per use, with its reason.
set -e

# The build: compiler and build tools; python3 runs the string table's generator, the include-graph check, the
# modem simulator of the caller-ID tests and the start-up benchmark; lld links faster than the default linker.
BUILD="cmake ninja-build g++ make pkg-config python3 lld"
# The program's libraries: Qt 6 (widgets, SQL, network, D-Bus, printing, serial port, the web views, sound),
# OpenSSL for the secret store and signatures, GMime for the mail messages.
LIBRARIES="qt6-base-dev qt6-webengine-dev qt6-serialport-dev qt6-multimedia-dev libssl-dev libgmime-3.0-dev"
# The picture readers of the contact photos beyond Qt's own (tga, icns).
PICTURES="qt6-image-formats-plugins"
# Qt Multimedia's GStreamer backend, which plays the reminder and mail sounds.
SOUND="gstreamer1.0-plugins-base gstreamer1.0-plugins-good"
# The embedded Firebird 3 engine behind Qt's QIBASE driver; isql-fb (firebird3.0-utils) builds the first-run
# database from the schema and the program's backups clear their copy's backup mark with its nbackup; the engine's ICU adapters are built against the system ICU (libicu-dev); the calls
# page benchmark asks the engine for a statement's plan through its client API (firebird-dev).
DATABASE="libqt6sql6-ibase firebird3.0-server-core libfbclient2 firebird3.0-utils libicu-dev firebird-dev"
# Window tests: a real X server (xvfb-run), a tray host and real pointer clicks, the fonts they measure, a
# private message bus for the resume-from-sleep test, a null sound sink, msgfmt to check the language files,
# pdftotext and pdfinfo to read back the printed reports; Xlib headers for the start-up benchmark's map watcher.
TEST_DESKTOP="xvfb xauth trayer xdotool fonts-dejavu-core dbus-daemon dbus-session-bus-common pulseaudio gettext
poppler-utils libx11-dev"
# Mail tests: their own POP3 (Dovecot) and SMTP servers on loopback and their certificates (openssl also makes
# the update tests' signing key). Dovecot is never
# a system service here (below): the tests start an instance of their own.
TEST_MAIL="dovecot-pop3d python3-aiosmtpd openssl"

# Durable-write tests: strace shows that a first-run copy is synced to the disk before it gets its name.
TEST_TOOLS="strace"

PACKAGES="$BUILD $LIBRARIES $PICTURES $SOUND $DATABASE $TEST_DESKTOP $TEST_MAIL $TEST_TOOLS"
missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive

# While installing, no package starts a system service (Debian's policy-rc.d convention): the POP3 server
# would otherwise be left listening on port 110 of a developer's machine. An existing policy stays as it is.
policy=/usr/sbin/policy-rc.d
own_policy=""
if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\n# Written by melvaro install-deps.sh for the length of one install.\nexit 101\n' |
        $SUDO tee "$policy" >/dev/null
    $SUDO chmod 755 "$policy"
    own_policy=1
    trap '$SUDO rm -f "$policy"' EXIT
fi

$SUDO apt-get update -q
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing

# The Dovecot just installed does not start at boot either.
case " $missing " in
*" dovecot-pop3d "*)
    if [ -d /run/systemd/system ] && command -v systemctl >/dev/null; then
        $SUDO systemctl disable --now dovecot.service dovecot.socket >/dev/null 2>&1 || true
    elif command -v update-rc.d >/dev/null; then
        $SUDO update-rc.d dovecot disable >/dev/null 2>&1 || true
    fi
    ;;
esac
[ -z "$own_policy" ] || { $SUDO rm -f "$policy"; trap - EXIT; }
