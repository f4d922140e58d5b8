#!/bin/sh
# Stages the program's private Firebird root: SuperClassic, so that several processes of one user can open
# the same database file (a restart overlapping the old process, a tool looking at the file).
set -e
DIR=$1
FBL=/usr/lib/x86_64-linux-gnu/firebird/3.0
[ -d "$FBL" ] || FBL=$(dirname "$(dpkg -L firebird3.0-server-core | grep '/plugins/libEngine12.so$' | head -n1)")/..
mkdir -p "$DIR/intl"
# No trace plugin: nothing traces the program's engine, and every process would map and set it up.
printf 'ServerMode = SuperClassic\nUdfAccess = None\nExternalFileAccess = None\nTracePlugin =\n' > "$DIR/firebird.conf"
# The character-set library must be a real file here: a link makes every charset but UTF8 "not installed".
cp "$FBL/intl/libfbintl.so" "$FBL/intl/fbintl.conf" "$DIR/intl/"
ln -sfn "$FBL/plugins" "$DIR/plugins"
ln -sf "$FBL/firebird.msg" "$DIR/firebird.msg"
