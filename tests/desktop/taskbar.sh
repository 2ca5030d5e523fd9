#!/usr/bin/env bash
# The desktop's panel is hidden while the program runs and comes back however it ends: the
# exit button, the window closed by the window system, the window destroyed by another
# program, SIGTERM / SIGINT / SIGHUP, the X
# connection lost, SIGKILL. A panel hidden before the program started stays hidden; one started
# while it runs is hidden too. The window has no task-bar button.
# Needs LAMPOMER_BIN (the programs) and DOCKWINDOW (tests/desktop/dockwindow.c).
set -euo pipefail
source "$(dirname "$0")/session.sh"
: "${DOCKWINDOW:?}"

start_x 1920x1080
no_sound

# dock VAR [--unmapped]: a stand-in panel; its id goes into VAR, its process into dock_pid.
dock() {
    local out=$session_dir/dock.$RANDOM
    "$DOCKWINDOW" "${@:2}" >"$out" &
    dock_pid=$!
    session_pids+=("$dock_pid")
    wait_for 5 test -s "$out" || fail "the stand-in panel did not start"
    printf -v "$1" %s "$(cat "$out")"
}
state() { "$DOCKWINDOW" state "$1"; }
is() { [ "$(state "$1")" = "$2" ]; }

dock panel
dock hidden_before --unmapped
is "$panel" mapped || fail "the stand-in panel is not mapped"

ms() { echo $((${1//[.,]/} / 1000)); }

program=$(program_4x3)
checked_decoration=

# run EXIT WATCHER: starts the program, ends it the EXIT way and checks the panels. With
# WATCHER "off" the watcher process is ended first, so only the program itself can restore.
run() {
    local how=$1 watcher=$2 err=$session_dir/stderr.$1 start=$EPOCHREALTIME
    # A background job of a script starts with SIGINT ignored; a terminal's program does not.
    env --default-signal=INT,HUP "$program" 2>"$err" &
    local pid=$!
    session_pids+=("$pid")

    local window=
    wait_for 20 find_window "$pid" || fail "$how: the program's window did not appear"
    local up=$EPOCHREALTIME
    is "$panel" unmapped || fail "$how: the panel is not hidden while the program runs"
    is "$hidden_before" unmapped || fail "$how: a panel hidden before the start was shown"

    local guard
    guard=$(watcher_of "$pid")
    [ -n "$guard" ] || fail "$how: no watcher process"
    if [ "$watcher" = off ]; then
        kill -KILL "$guard"
        wait_for 5 eval '! alive_pid "$guard"' || fail "$how: the watcher did not end"
    fi

    if [ -z "$checked_decoration" ]; then
        xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR ||
            fail "the mapped window lacks _NET_WM_STATE_SKIP_TASKBAR: $(xprop -id "$window" _NET_WM_STATE)"
        checked_decoration=yes
    fi

    # A panel started while the program runs (no window manager tells of it) is hidden too;
    # one that goes away while the program runs must not trouble its end.
    local gone
    dock gone
    wait_for 5 is "$gone" unmapped || fail "$how: a panel started during the program stayed on the screen"
    kill "$dock_pid"
    wait_for 5 is "$gone" gone || fail "$how: the second panel did not go"

    local ended=$EPOCHREALTIME
    case $how in
    button)
        window_at_window "$window"
        click exit ;;
    close) "$DOCKWINDOW" close "$window" ;;
    destroy) xdotool windowclose "$window" ;;
    xkill) xkill -id "$window" >/dev/null ;;
    *) kill -"$how" "$pid" ;;
    esac
    wait_for 15 eval '! alive_pid "$pid"' || fail "$how: the program did not end (its window: $(state "$window"))"
    local status=0
    wait "$pid" 2>/dev/null || status=$?
    wait_for 10 is "$panel" mapped || fail "$how: the panel was not given back"
    local back=$EPOCHREALTIME
    is "$hidden_before" unmapped || fail "$how: a panel hidden before the start was shown"
    if [ -n "$guard" ] && [ "$watcher" = on ]; then
        wait_for 5 eval '! alive_pid "$guard"' || fail "$how: the watcher stayed"
    fi
    if grep -q "XCB error" "$err"; then
        fail "$how: X errors reached the program: $(grep "XCB error" "$err" | head -3)"
    fi
    printf '%-6s watcher %-3s  status %3d  window up after %5d ms  panel back after %5d ms\n' \
        "$how" "$watcher" "$status" $(($(ms "$up") - $(ms "$start"))) \
        $(($(ms "$back") - $(ms "$ended")))
}

# The program's own exits restore with no help...
for how in button close destroy TERM INT HUP; do run "$how" off; done
# ...and the watcher restores what nobody else can; with it the program's exits still do.
for how in KILL xkill button TERM; do run "$how" on; done
echo "PASS"
