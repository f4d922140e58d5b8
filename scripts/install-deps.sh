#!/bin/sh
# Installs the Debian 12 packages the build and the tests need; does nothing when all are present.
set -e
PACKAGES="
cmake ninja-build g++ make pkg-config
qt6-base-dev qt6-webengine-dev qt6-serialport-dev qt6-multimedia-dev
gstreamer1.0-plugins-base gstreamer1.0-plugins-good
libqt6sql6-ibase firebird3.0-server-core libfbclient2 firebird3.0-utils firebird-dev libicu-dev
libgmime-3.0-dev libssl-dev openssl gettext
xvfb xauth x11-utils xdotool trayer imagemagick poppler-utils
socat python3-aiosmtpd dovecot-pop3d
pulseaudio
fonts-dejavu-core dbus-daemon dbus-session-bus-common
"
missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing
