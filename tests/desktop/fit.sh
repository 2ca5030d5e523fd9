#!/usr/bin/env bash
# A screen too small for the window: 800x600, and 1920x1080 at a scale of 2. The whole window
# is on the screen, the bottom pair of lamps shows in the unlit colour, and ВЫХОД, where the
# shrunk window has it, ends the program.
# Needs LAMPOMER_BIN (the programs).
set -euo pipefail
for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "SKIP: no $tool"; exit 77; }
done
session=$(dirname "$0")/session.sh

# pixel X Y: the screen's colour there as "R,G,B".
pixel() {
    import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
        sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p' | head -1
}

# check SCREEN PROGRAM [ENV...], in a session of its own.
check() (
    source "$session"
    local screen=$1 program=$2
    shift 2
    start_x "$screen"
    no_sound
    env --default-signal=INT,HUP "$@" "$program" 2>"$session_dir/stderr" &
    local pid=$! window=
    session_pids+=("$pid")
    wait_for 30 find_window "$pid" || fail "$screen: the program's window did not appear"
    local sw=${screen%x*} sh=${screen#*x}
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le "$sw" ] && [ $((Y + HEIGHT)) -le "$sh" ] ||
        fail "$screen $*: the window at $X,$Y ${WIDTH}x$HEIGHT is not all on the screen"
    # at PX PY: a point of the full-size window where the shrunk one has it, on the screen.
    at() { awk -v x="$X" -v y="$Y" -v w="$WIDTH" -v px="$1" -v py="$2" \
        -v full="$window_width" 'BEGIN { s = w / full; printf "%d %d\n", x + px * s, y + py * s }'; }
    local lamp colour
    # The centre of lamp 4, the bottom pair's right, once drawn.
    lamp=$(lamp_points 0 0 | sed -n 5p)
    lamp=$(at "${lamp%,*}" "${lamp#*,}")
    unlit() { colour=$(pixel $lamp); [ "$colour" = 128,128,128 ]; }
    wait_for 10 unlit || fail "$screen $*: lamp 4 shows $colour, not the unlit colour"
    xdotool mousemove $(at ${point[exit]}) click 1
    wait_for 15 eval '! kill -0 "$pid" 2>/dev/null' || fail "$screen $*: ВЫХОД did not end the program"
    printf '%-10s %-18s window %4dx%-4d at %3d,%-3d  lamp 4 %s  ВЫХОД ends it\n' \
        "$screen" "${*:-}" "$WIDTH" "$HEIGHT" "$X" "$Y" "$colour"
)

program=${LAMPOMER_BIN:?}/"Лампомер 1(3-4)"
check 800x600 "$program"
check 1920x1080 "$program" QT_SCALE_FACTOR=2
echo "PASS"
