#!/usr/bin/env bash
# run-wine.sh PREFIX PROGRAM.exe: runs a Windows test program under Wine without any display,
# in a private prefix (made on first use, with Wine's null graphics driver).
set -euo pipefail
prefix=$1 program=$2
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
ready=$WINEPREFIX/.null-driver
if [ ! -e "$ready" ]; then
    rm -rf "$WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    start=$SECONDS
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    wineserver -w # the registry is written when the server ends
    touch "$ready"
    echo "made the Wine prefix in $((SECONDS - start)) s"
fi
status=0
wine "$program" || status=$?
wineserver -k 2>/dev/null || true
exit "$status"
