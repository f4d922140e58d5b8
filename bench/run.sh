#!/bin/sh
# Runs every benchmark against a build folder: bench/run.sh [build]
BUILD=${1:-build}
status=0
# The web views' browser refuses to start as root inside its sandbox (the machines that run this are root).
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
# Start-up side by side with a bare Qt window, on an X server of its own without a window manager or tray.
xvfb-run -a -s "-screen 0 1280x1024x24" python3 "$(dirname "$0")/startup.py" "$BUILD" 3 || status=1
# The idle program with the name-day sheet shown beside the same program without it.
xvfb-run -a -s "-screen 0 1280x1024x24" python3 "$(dirname "$0")/nameday.py" "$BUILD" 2 || status=1
for b in "$BUILD"/bin/*_bench; do
    [ -x "$b" ] || continue
    MELVARO_PROGRAM_DIR="$BUILD/share/melvaro" QT_QPA_PLATFORM=offscreen "$b" || status=1
done
exit $status
