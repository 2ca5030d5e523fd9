#!/usr/bin/env bash
# The program on a real desktop: a window manager with its panel, Debian's own.
#   wm.sh openbox|xfwm4 KEYPROBE    (LAMPOMER_BIN: the programs; DOCKWINDOW: the helper)
# openbox with tint2, or xfwm4 with xfce4-panel on a D-Bus session bus of its own. Checks:
# - the panels, clients in the manager's frames, are hidden while the program runs and come
#   back after ВЫХОД, SIGTERM and SIGKILL;
# - Space at start starts a run, with no click;
# - Alt+Tab during a run leaves the focus on the program, and the lit lamp's key still puts it
#   out; between runs the same keys do switch to another window, so they reached the manager;
# - Alt + drag leaves the window where it was, where it moves another window;
# - Shift and Alt held across lamps put out their lamp every time it lights, as Space does.
# Prints the panel state per exit path and the key-to-grey times.
set -euo pipefail
wm=${1:?usage: wm.sh openbox|xfwm4 KEYPROBE}
probe=${2:?usage: wm.sh openbox|xfwm4 KEYPROBE}
case $wm in
openbox) panel=tint2 tools=(openbox tint2) ;;
xfwm4) panel=xfce4-panel tools=(xfwm4 xfce4-panel dbus-daemon) ;;
*)
    echo "wm.sh: no such window manager here: $wm" >&2
    exit 2
    ;;
esac
for tool in Xvfb xdotool xprop "${tools[@]}"; do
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

if [ "$wm" = xfwm4 ]; then
    bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) ||
        fail "no D-Bus session bus"
    export DBUS_SESSION_BUS_ADDRESS=${bus%%$'\n'*}
    session_pids+=("${bus##*$'\n'}")
    desktop_process xfwm4 --compositor=off
else
    desktop_process openbox --sm-disable
fi
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for 30 wm_ready || fail "$wm did not start: $(tail -n 5 "$log")"
desktop_process "$panel"

# The docks viewable now, one id a line.
mapped_docks() { "$DOCKWINDOW" docks | awk '$2 == "mapped" { print $1 }' | sort; }
panels_up() { [ -n "$(mapped_docks)" ]; }
wait_for 30 panels_up || fail "$panel did not show: $(tail -n 5 "$log")"
sleep 1 # a panel may add windows of its own as it settles
panels=$(mapped_docks)
all_are() {
    local w
    for w in $panels; do [ "$("$DOCKWINDOW" state "$w")" = "$1" ] || return 1; done
}
framed=no
for w in $panels; do
    xwininfo -id "$w" | grep -q 'Parent window id: .*(the root window)' || framed=yes
done
echo "$wm + $panel: $(echo "$panels" | wc -w) panel windows, inside frames: $framed"

"$DOCKWINDOW" --normal >"$session_dir/other" &
session_pids+=("$!")
wait_for 10 test -s "$session_dir/other" || fail "the other window did not start"
other=$(($(cat "$session_dir/other")))
other_up() { xwininfo -id "$other" 2>/dev/null | grep -q 'Map State: IsViewable'; }
wait_for 10 other_up || fail "the other window did not map"

program=$(program_4x3)
screen_probe=$probe
start_program() {
    env --default-signal=INT,HUP "$program" 2>>"$session_dir/program.log" &
    pid=$!
    session_pids+=("$pid")
    window=
    wait_for 30 find_window "$pid" || fail "the program's window did not appear"
    window_at_window "$window"
}
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
active() { [ "$(xprop -root _NET_ACTIVE_WINDOW | awk '{ print $5 }' | tr -d ,)" = "$(printf '0x%x' "$1")" ]; }
alive() { kill -0 "$pid" 2>/dev/null; }
dead() { ! alive; }
# ended HOW: the program ended, its panels back; one line of the table.
ended() {
    wait_for 20 dead || fail "$1: the program did not end"
    wait "$pid" 2>/dev/null || true
    local state=mapped
    wait_for 20 all_are mapped || state="NOT BACK: $("$DOCKWINDOW" docks | tr '\n' ' ')"
    table+=("$(printf '%-8s %-12s %-8s hidden while it ran, then %s' "$wm" "$panel" "$1" "$state")")
    [ "$state" = mapped ] || fail "$1: the panels did not come back"
}
table=()

# --- Start: the panels go, the window is active, Space starts a run -----------------------
start_program
wait_for 20 all_are unmapped || fail "the panels are not hidden while the program runs: $("$DOCKWINDOW" docks | tr '\n' ' ')"
wait_for 20 panel_shown || fail "the window did not draw its panel"
wait_for 20 focused "$window" || fail "the window has no keyboard focus at start (focus: $(xdotool getwindowfocus))"
active "$window" || fail "the window is not the active window at start"
press space
wait_for 10 panel_hidden || fail "Space at start did not start a run"
echo "start: focused and active with no click; Space started a run"

# --- Alt+Tab during a run ---------------------------------------------------------------------
alt_tab() {
    xdotool keydown Alt_L
    sleep 0.2
    xdotool key Tab
    sleep 0.2
    xdotool keyup Alt_L
}
"$probe" waitlit 10000 "${lamps[@]}" >/dev/null || fail "no lamp lit after the countdown"
alt_tab
sleep 1
focused "$window" || fail "Alt+Tab during a run took the focus to $(xdotool getwindowfocus)"
active "$window" || fail "Alt+Tab during a run made another window active"
"$probe" answer 12 "${lamps[@]}" >"$session_dir/answers" || true
out=$(awk '$5 == "out"' "$session_dir/answers" | wc -l)
bad=$(awk '$5 == "stuck" || $5 == "odd" || $5 == "wrongout"' "$session_dir/answers")
[ -z "$bad" ] && [ "$out" -ge 6 ] ||
    fail "after Alt+Tab the keys did not put out the lamps ($out of 12):
$(cat "$session_dir/answers")"
median=$(awk '$5 == "out" { print $6 / 1000 }' "$session_dir/answers" | sort -g |
    awk '{ v[NR] = $1 } END { printf "%.1f ms (%d presses, max %.1f ms)", v[int((NR + 1) / 2)], NR, v[NR] }')
echo "Alt+Tab during a run: the focus stayed; key to grey afterwards: median $median"
abort_run 10

# Between runs the desktop is the operator's: the same keys switch windows.
alt_tab
if wait_for 10 focused "$other"; then
    echo "Alt+Tab between runs: switched to the other window, as it should"
else
    fail "Alt+Tab between runs did not switch windows, so the run's check shows nothing (focus: $(xdotool getwindowfocus))"
fi
xdotool windowactivate "$window" 2>/dev/null || true
wait_for 10 focused "$window" || fail "the window could not be activated again"

# --- Alt + drag --------------------------------------------------------------------------------
# drag X Y: Alt + button 1 from X,Y, 150 right and 100 down in steps.
drag() {
    xdotool mousemove "$1" "$2"
    xdotool keydown Alt_L
    xdotool mousedown 1
    local i
    for i in 1 2 3 4 5; do
        xdotool mousemove "$(($1 + 30 * i))" "$(($2 + 20 * i))"
        sleep 0.1
    done
    xdotool mouseup 1
    xdotool keyup Alt_L
    sleep 0.5
}
where() { xdotool getwindowgeometry "$1" | awk '/Position/ { print $2 }'; }
other_before=$(where "$other")
drag $((1920 - 110)) $((1080 - 160))
other_after=$(where "$other")
[ "$other_after" != "$other_before" ] || fail "Alt + drag did not move even the other window: nothing shows"
before=$(where "$window")
away=$(screen_point away)
drag "${away%,*}" "${away#*,}"
stays() { [ "$(where "$window")" = "$before" ]; }
wait_for 5 stays || fail "Alt + drag moved the window from $before to $(where "$window")"
echo "Alt + drag: the other window went from $other_before to $other_after; the program's window stayed at $before"
xdotool windowactivate "$window" 2>/dev/null || true
wait_for 10 focused "$window" || fail "the window could not be activated again"

# --- Held keys across lamps ----------------------------------------------------------------------
for _ in 1 2 3 4 5 6 7 8; do click minus; done # "-" down to 0,4 s: lamps come faster
holds=()
# A held key puts its lamp out so soon that the screen may never show it lit: what counts
# is that it never stays lit until the next lamp.
for held in "65 5 Space" "50 6 Shift_L" "108 4 Alt_R" "62 6 Shift_R" "64 4 Alt_L"; do
    set -- $held
    start_run 10
    result=$("$probe" hold "$1" "$2" 24 30000 "${lamps[@]}")
    abort_run 10
    read -r _ seen _ shown _ put _ missed <<<"$result"
    [ "$seen" -ge 12 ] || fail "$3 held: only $seen lamps in 30 s ($result)"
    [ "$missed" = 0 ] || fail "$3 held: lamp $2 stayed lit until the next lamp $missed times ($result)"
    holds+=("$3 $put/$shown")
done
echo "held across 24 lamps, times put out of times seen lit: ${holds[*]}"
click exit
ended ВЫХОД

# --- SIGTERM and SIGKILL ------------------------------------------------------------------------
for how in TERM KILL; do
    start_program
    wait_for 20 all_are unmapped || fail "$how: the panels are not hidden while the program runs"
    if [ "$how" = TERM ]; then
        # A panel that maps itself again while the program runs is hidden again.
        w=$(echo "$panels" | head -1)
        xdotool windowmap "$w" 2>/dev/null || true
        sleep 1
        wait_for 10 all_are unmapped || fail "a panel that mapped itself again stayed on the screen"
        echo "a panel mapped again during the program: hidden again"
    fi
    kill -"$how" "$pid"
    ended "SIG$how"
done

printf '%s\n' "${table[@]}"
grep -q "XCB error" "$session_dir/program.log" && fail "X errors reached the program: $(grep "XCB error" "$session_dir/program.log" | head -3)"
echo "PASS"
