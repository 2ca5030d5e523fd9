#!/usr/bin/env bash
# The program on the desktops of Debian beyond the two of wm.sh, each as a new user finds it.
#   desktops.sh lxqt|icewm|kde KEYPROBE    (LAMPOMER_BIN: the programs; DOCKWINDOW: the helper)
# lxqt: openbox with lxqt-panel (on every desktop); icewm: IceWM and the task bar it draws
# itself; kde: kwin_x11 without compositing, with plasmashell. Checks, in this order:
# - every bar is hidden while the program runs, and the window sits in the middle of the
#   screen;
# - during a run: a click on the desktop, a drag with the window manager's modifier (Alt, or
#   Meta under KWin) and, under KWin, Super alone leave the window active, in place, and the
#   run going on, with nothing left open (no menu, no launcher), and the keys still put the
#   lamps out; between runs the same drag leaves the window where it was; a bar mapped again
#   while the program runs is hidden again;
# - after ВЫХОД, SIGTERM and SIGKILL every bar is back, with the desktop and state it had, the
#   work area is as before on the first desktop and on the second.
# Prints a line per exit path.
set -euo pipefail
desktop=${1:?usage: desktops.sh lxqt|icewm|kde KEYPROBE}
probe=${2:?usage: desktops.sh lxqt|icewm|kde KEYPROBE}
case $desktop in
lxqt) tools=(openbox lxqt-panel) modifier=Alt_L ;;
icewm) tools=(icewm) modifier=Alt_L ;;
kde) tools=(kwin_x11 plasmashell dbus-monitor) modifier=Super_L ;;
*)
    echo "desktops.sh: no such desktop here: $desktop" >&2
    exit 2
    ;;
esac
for tool in Xvfb xdotool xprop dbus-daemon "${tools[@]}"; do
    command -v "$tool" >/dev/null || {
        echo "SKIP: no $tool"
        exit 77
    }
done
# shellcheck source=tests/desktop/session.sh
source "$(dirname "$0")/session.sh"
: "${DOCKWINDOW:?}"

start_x 1920x1080
no_sound
fresh_home
log=$desktop_log
# The desktop's services start one another over the bus; they end with the session, found
# by the bus they were given.
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) || fail "no D-Bus session bus"
export DBUS_SESSION_BUS_ADDRESS=${bus%%$'\n'*}
session_pids+=("${bus##*$'\n'}")
end_bus_children() {
    local d
    for d in /proc/[0-9]*; do
        { tr '\0' '\n' <"$d/environ"; } 2>/dev/null | grep -qxF "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS" &&
            kill "${d#/proc/}" 2>/dev/null
    done
    session_end
}
trap end_bus_children EXIT

wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
case $desktop in
lxqt)
    desktop_process openbox --sm-disable
    wait_for 30 wm_ready || fail "openbox did not start: $(tail -n 5 "$log")"
    desktop_process lxqt-panel
    ;;
icewm)
    desktop_process icewm
    ;;
kde)
    KWIN_COMPOSE=N desktop_process kwin_x11
    wait_for 30 wm_ready || fail "kwin_x11 did not start: $(tail -n 5 "$log")"
    xdotool set_num_desktops 2
    desktop_process plasmashell
    ;;
esac
wait_for 30 wm_ready || fail "the window manager did not start: $(tail -n 5 "$log")"

# The bars, one id a line: the docks, and IceWM's own task bar (the top-level window around
# the window it calls TaskBar).
toplevel_of() {
    local w=$1
    until xwininfo -children -id "$w" | grep -q 'Parent window id: .*(the root window)'; do
        w=$(xwininfo -children -id "$w" | awk '/Parent window id/ { print $4 }')
    done
    echo "$w"
}
bars() {
    "$DOCKWINDOW" docks | awk '{ print $1 }'
    if [ "$desktop" = icewm ]; then
        local w
        w=$(xdotool search --class '^TaskBar$' 2>/dev/null | head -1) || true
        [ -n "$w" ] && toplevel_of "$w"
    fi
    return 0
}
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
shown_bars() {
    local w
    for w in $(bars); do ! viewable "$w" || printf '%x\n' "$w"; done | sort
}
bars_up() { [ -n "$(shown_bars)" ]; }
wait_for 40 bars_up || fail "no bar showed: $(tail -n 5 "$log")"
sleep 2 # a panel may add windows of its own as it settles
panels=$(shown_bars)
# What the bars and the desktop are now: each bar's desktop and lasting state, and the work
# area of every desktop.
state() {
    local w
    for w in $panels; do
        echo "$w $(xprop -id "0x$w" _NET_WM_DESKTOP 2>/dev/null | sed 's/.*= //')" \
            "$(xprop -id "0x$w" _NET_WM_STATE 2>/dev/null | sed 's/.*= //; s/_NET_WM_STATE_FOCUSED//; s/, *$//; s/, ,/,/g')"
    done
    xprop -root _NET_WORKAREA
}
before=$(state)
echo "$desktop: $(echo "$panels" | wc -w) bar windows: $(echo "$panels" | tr '\n' ' ')"

program=$(program_4x3)
screen_probe=$probe
start_program() {
    env --default-signal=INT,HUP "$program" 2>>"$session_dir/program.log" &
    pid=$!
    session_pids+=("$pid")
    wait_for 30 find_window "$pid" || fail "the program's window did not appear"
    window_at_window "$window"
}
all_hidden() { [ -z "$(shown_bars)" ]; }
active() { [ "$(xprop -root _NET_ACTIVE_WINDOW | awk '{ print $5 }' | tr -d ,)" = "$(printf '0x%x' "$window")" ]; }
where() { xdotool getwindowgeometry "$window" | awk '/Position/ { print $2 }'; }
# Windows on the screen that are not the program's: a menu or a launcher opening adds one.
others_shown() { xwininfo -root -children | awk '/^     0x/ { print $1 }' | while read -r w; do ! viewable "$w" || echo "$w"; done | sort; }
alive() { kill -0 "$pid" 2>/dev/null; }
dead() { ! alive; }
table=()
ended() {
    wait_for 20 dead || fail "$1: the program did not end"
    wait "$pid" 2>/dev/null || true
    local back=back same=same second=back
    wait_for 20 bars_back || back="NOT BACK: $(shown_bars | tr '\n' ' ')"
    sleep 1
    [ "$(state)" = "$before" ] || same="CHANGED: $(diff <(echo "$before") <(state) | tr '\n' ' ')"
    xdotool set_desktop 1
    sleep 1
    bars_back || second="NOT BACK: $(shown_bars | tr '\n' ' ')"
    xdotool set_desktop 0
    sleep 0.5
    table+=("$(printf '%-6s %-8s bars hidden while it ran; then %s, state %s, on desktop 2 %s' \
        "$desktop" "$1" "$back" "$same" "$second")")
    [ "$back" = back ] && [ "$same" = same ] && [ "$second" = back ] ||
        fail "$1: the desktop was not given back as it was: ${table[-1]}"
}
bars_back() { [ "$(shown_bars)" = "$panels" ]; }

# --- Start: every bar hidden, the window in the middle of the screen -----------------------
start_program
wait_for 20 all_hidden || fail "bars still on the screen while the program runs: $(shown_bars | tr '\n' ' ')"
wait_for 20 panel_shown || fail "the window did not draw its panel"
[ "$ox $oy" = "$(centred_place)" ] || fail "the window is at $ox,$oy, not in the middle of the screen"
echo "start: every bar hidden, the window in the middle of the screen at $ox,$oy"

# --- During a run: a click on the desktop, a modifier drag, Super --------------------------
start_run 10
sleep 1
shown=$(others_shown)
place=$(where)
# The checks of a run, one after another; after each the run must go on with the window
# active, in place, and no window (a menu, a launcher) opened.
click_desktop() {
    # Right of the window and at the bottom left, where the bar was (the pointer stays in the
    # window if it can).
    xdotool mousemove 1900 500 click 1 click 3
    sleep 0.5
    xdotool mousemove 10 1075 click 1 click 3
}
modifier_drag() {
    local from i
    from=$(screen_point away)
    xdotool mousemove "${from%,*}" "${from#*,}" keydown "$modifier" mousedown 1
    for i in 1 2 3 4 5; do
        xdotool mousemove "$((${from%,*} + 30 * i))" "$((${from#*,} - 20 * i))"
        sleep 0.1
    done
    xdotool mouseup 1 keyup "$modifier"
}
super_alone() { xdotool key super; }
checks=(click_desktop modifier_drag)
if [ "$desktop" = kde ]; then
    # KWin asks plasmashell for its launcher over the session bus.
    dbus-monitor "interface='org.kde.PlasmaShell'" >"$session_dir/launcher" 2>&1 &
    session_pids+=("$!")
    checks+=(super_alone)
fi
for check in "${checks[@]}"; do
    "$check"
    sleep 1.5
    panel_hidden || fail "$check ended the run"
    active || fail "$check made another window active: $(xprop -root _NET_ACTIVE_WINDOW)"
    [ "$(where)" = "$place" ] || fail "$check moved the window from $place to $(where)"
    [ "$(others_shown)" = "$shown" ] ||
        fail "$check opened a window: $(diff <(echo "$shown") <(others_shown) | tr '\n' ' ')"
    note=
    # KWin's Super alone cannot be held off (see the README): the launcher is asked for, and
    # closes as the program takes the active state back.
    grep -q activateLauncherMenu "$session_dir/launcher" 2>/dev/null &&
        note=" (KWin asked for the launcher; it closed again)"
    echo "during a run, $check: the run went on, the window active and in place, nothing left open$note"
done
# And the keys still reach the lamps.
"$screen_probe" answer 8 "${lamps[@]}" >"$session_dir/answers" || true
out=$(awk '$5 == "out"' "$session_dir/answers" | wc -l)
[ "$out" -ge 4 ] || fail "after ${checks[*]} the keys did not put out the lamps ($out of 8):
$(cat "$session_dir/answers")"
echo "then the lit lamps' keys put out $out of 8 lamps"
abort_run 10
# Between runs the pointer is free: a window manager that moves the window anyway (KWin
# ignores the no-move hint) sees it put back.
modifier_drag
in_place() { [ "$(where)" = "$place" ]; }
wait_for 5 in_place || fail "$modifier+drag between runs left the window at $(where), not $place"
echo "between runs, modifier_drag: the window is back at $place"
click exit
ended ВЫХОД

# --- SIGTERM and SIGKILL -------------------------------------------------------------------
for how in TERM KILL; do
    start_program
    wait_for 20 all_hidden || fail "$how: bars still on the screen while the program runs"
    if [ "$how" = TERM ]; then
        # A bar mapped again while the program runs (by its window manager, by itself) is
        # hidden again.
        xdotool windowmap "0x$(echo "$panels" | head -1)"
        sleep 0.5
        wait_for 10 all_hidden || fail "a bar mapped again during the program stayed on the screen"
        echo "a bar mapped again during the program: hidden again"
    fi
    kill -"$how" "$pid"
    ended "SIG$how"
done

printf '%s\n' "${table[@]}"
grep -q "XCB error" "$session_dir/program.log" && fail "X errors reached the program: $(grep "XCB error" "$session_dir/program.log" | head -3)"
echo "PASS"
