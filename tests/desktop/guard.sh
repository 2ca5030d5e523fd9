#!/usr/bin/env bash
# The guard cannot be lost: the panel comes back after a SIGKILL of the program however it was
# started and whatever happened meanwhile. Each case starts the 4:3 program, does what it
# names, kills the program with SIGKILL and wants the panel mapped again and the copies'
# list on the root window gone:
#   closed-streams   started with stdout and stderr closed, as some launchers do
#   authority-gone   on a display that wants an authority file, removed while the program runs
#   watcher-killed   its watcher killed with SIGKILL first: the program starts another
# and one that ends with ВЫХОД:
#   fake-marker      another client's window marked as a running copy of the program does
#                    not keep the panel hidden
# Usage: guard.sh [CASE...] (all by default). Needs LAMPOMER_BIN and DOCKWINDOW. Exits 77
# (skipped) without Xvfb, xauth, xprop or xdotool.
set -euo pipefail
for tool in Xvfb xauth xprop xdotool; do
    command -v "$tool" >/dev/null || {
        echo "SKIP: $tool is not installed"
        exit 77
    }
done
source "$(dirname "$0")/session.sh"
: "${DOCKWINDOW:?}"
no_sound
program=$(program_4x3)

dock() {
    local out=$session_dir/dock.$RANDOM
    "$DOCKWINDOW" >"$out" &
    session_pids+=("$!")
    wait_for 5 test -s "$out" || fail "the stand-in panel did not start"
    panel=$(cat "$out")
}
is() { [ "$("$DOCKWINDOW" state "$panel")" = "$1" ]; }
listed() { xprop -root _LAMPOMER_HIDDEN | grep -q '#'; }

# killed CASE: the panel back after the SIGKILL, and the list gone; prints the case's line.
killed() {
    local guard
    guard=$(watcher_of "$pid")
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true
    wait_for 10 is mapped || fail "$1: the panel was not given back"
    wait_for 5 eval '! listed' || fail "$1: the copies' list stayed on the root: $(xprop -root _LAMPOMER_HIDDEN)"
    [ -z "$guard" ] || wait_for 5 eval '! alive_pid "$guard"' || fail "$1: the watcher stayed"
    echo "$1: panel back after SIGKILL"
}

# started: the program's window is up and the panel hidden.
started() {
    wait_for 20 find_window "$pid" || fail "$1: the program's window did not appear"
    wait_for 5 is unmapped || fail "$1: the panel is not hidden while the program runs"
    [ -n "$(watcher_of "$pid")" ] || fail "$1: no watcher"
}

closed_streams() {
    "$program" >&- 2>&- &
    pid=$!
    session_pids+=("$pid")
    started closed-streams
    killed closed-streams
}


watcher_killed() {
    "$program" 2>"$session_dir/err" &
    pid=$!
    session_pids+=("$pid")
    started watcher-killed
    first=$(watcher_of "$pid")
    kill -KILL "$first"
    second=
    wait_for 10 eval 'second=$(watcher_of "$pid"); [ -n "$second" ] && [ "$second" != "$first" ]' ||
        fail "watcher-killed: no new watcher after the first was killed"
    echo "watcher-killed: watcher $first killed, $second took its place"
    killed watcher-killed
}


fake_marker() {
    local out=$session_dir/fake.out fake
    "$DOCKWINDOW" --normal >"$out" &
    session_pids+=("$!")
    wait_for 5 test -s "$out" || fail "fake-marker: no stray window"
    fake=$(cat "$out")
    xprop -id "$fake" -f _LAMPOMER_RUNNING 32c -set _LAMPOMER_RUNNING 4242
    "$program" 2>"$session_dir/err" &
    pid=$!
    session_pids+=("$pid")
    started fake-marker
    window_at_window "$window"
    click exit
    wait_for 15 eval '! alive_pid "$pid"' || fail "fake-marker: the program did not end on ВЫХОД"
    wait_for 10 is mapped || fail "fake-marker: the panel stayed hidden behind the stray's mark"
    echo "fake-marker: panel back after ВЫХОД beside a stray's mark"
    xprop -id "$fake" -remove _LAMPOMER_RUNNING
}

authority_gone() {
    # A display of its own that takes only clients with its cookie; the test's own clients
    # keep a copy, the program is given the file that goes.
    authority=$session_dir/authority
    local n xvfb=
    for n in $(seq 151 250); do
        [ -e "/tmp/.X$n-lock" ] && continue
        rm -f "$authority"
        xauth -f "$authority" add ":$n" . "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')" 2>/dev/null
        cp "$authority" "$authority.kept"
        Xvfb ":$n" -auth "$authority" -screen 0 1920x1080x24 -nolisten tcp -noreset </dev/null \
            >"$session_dir/xvfb-auth.log" 2>&1 &
        xvfb=$!
        export DISPLAY=:$n XAUTHORITY=$authority.kept
        wait_for 10 eval 'xprop -root >/dev/null 2>&1 || ! kill -0 "$xvfb" 2>/dev/null' || true
        if kill -0 "$xvfb" 2>/dev/null && xprop -root >/dev/null 2>&1; then
            session_pids+=("$xvfb")
            break
        fi
        kill "$xvfb" 2>/dev/null || true
        xvfb=
    done
    [ -n "$xvfb" ] || fail "the display with an authority did not start"
    dock
    XAUTHORITY=$authority "$program" 2>"$session_dir/err" &
    pid=$!
    session_pids+=("$pid")
    started authority-gone
    rm "$authority"
    XAUTHORITY=$authority xprop -root >/dev/null 2>&1 &&
        fail "authority-gone: the display still takes clients without the file"
    killed authority-gone
}

start_x 1920x1080
dock
cases=("$@")
[ $# -gt 0 ] || cases=(closed-streams watcher-killed fake-marker authority-gone)
for case in "${cases[@]}"; do "${case//-/_}"; done
echo "PASS"
