#!/usr/bin/env bash
# Retakes the README's screenshots: each program at start on a 1920x1080 screen,
# cut to its window. Usage: docs/screenshots.sh [BIN_DIR], BIN_DIR defaults to build/bin.
set -euo pipefail
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/.."
LAMPOMER_BIN=$(cd "${1:-build/bin}" && pwd)
. tests/desktop/session.sh
start_x 1920x1080
no_sound
window_of() { xwininfo -root -tree | grep -F '"Лампомер 1"' | grep -F '1467x1000+' | awk '{print $1}' | head -n1; }
has_window() { [ -n "$(window_of)" ]; }
for build in 4x3 16x9; do
    "$(program_$build)" </dev/null >/dev/null 2>&1 &
    pid=$!
    session_pids+=("$pid")
    wait_for 30 has_window || fail "the $build program shows no window"
    sleep 1 # let the first paint settle
    import -window "$(window_of)" -strip "docs/screenshot-$build.png"
    echo "docs/screenshot-$build.png: $(identify -format '%wx%h' "docs/screenshot-$build.png")"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
done
