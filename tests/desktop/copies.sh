#!/usr/bin/env bash
# Two copies of the program at once, one of each build: the desktop's panel stays hidden
# while either runs and comes back when the last one ends, whichever ends first and however
# each ends (the exit button, the window closed or destroyed, a signal, SIGKILL with only the
# watcher left to restore), also when both end at the same moment.
# Needs LAMPOMER_BIN (the programs) and DOCKWINDOW (tests/desktop/dockwindow.c).
set -euo pipefail
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "SKIP: no $tool"; exit 77; }
done
source "$(dirname "$0")/session.sh"
: "${DOCKWINDOW:?}"

start_x 1920x1080
no_sound

out=$session_dir/dock
"$DOCKWINDOW" >"$out" &
session_pids+=("$!")
wait_for 10 test -s "$out" || fail "the stand-in panel did not start"
panel=$(cat "$out")
is() { [ "$("$DOCKWINDOW" state "$panel")" = "$1" ]; }
is mapped || fail "the stand-in panel is not mapped"

now_ms() { echo $((${EPOCHREALTIME//[.,]/} / 1000)); }

# start NAME PROGRAM: sets NAME_pid, NAME_window and NAME_watcher.
start() {
    env --default-signal=INT,HUP "$2" 2>>"$session_dir/stderr" &
    local pid=$! window=
    session_pids+=("$pid")
    # Reaped without a note on how it ended: the copies are meant to die of signals here.
    disown "$pid"
    wait_for 30 find_window "$pid" || fail "$1: the program's window did not appear"
    local watcher=
    find_watcher() { watcher=$(watcher_of "$pid"); [ -n "$watcher" ]; }
    wait_for 10 find_watcher || fail "$1: no watcher process"
    printf -v "$1_pid" %s "$pid"
    printf -v "$1_window" %s "$window"
    printf -v "$1_watcher" %s "$watcher"
}

# end HOW NAME: asks the copy to end that way (without waiting).
end() {
    local pid_var=$2_pid window_var=$2_window
    local pid=${!pid_var} window=${!window_var}
    case $1 in
    button)
        local button=exit
        [ "$2" = wide ] && button=exit_16x9
        window_at_window "$window"
        xdotool windowraise "$window"
        click "$button" ;;
    close) "$DOCKWINDOW" close "$window" ;;
    destroy) xdotool windowclose "$window" ;;
    *) kill -"$1" "$pid" ;;
    esac
}

# gone NAME: waits until the copy and its watcher have ended.
gone() {
    local pid_var=$1_pid watcher_var=$1_watcher
    local pid=${!pid_var} watcher=${!watcher_var}
    wait_for 20 eval '! alive_pid "$pid"' || fail "$1: the program did not end"
    wait_for 20 eval '! alive_pid "$watcher"' || fail "$1: its watcher did not end"
}

printf '%-42s %-20s %s\n' "ends (first, then last)" "panel while one runs" "panel back after the last"
# case FIRST HOW1 HOW2 [together]: "narrow" (4:3) starts first, "wide" (16:9) second; FIRST
# ends HOW1, then the other HOW2; "together" ends both in one moment.
case_() {
    local first=$1 how1=$2 how2=$3 together=${4:-}
    local last=wide
    [ "$first" = wide ] && last=narrow
    start narrow "$(program_4x3)"
    is unmapped || fail "the panel is not hidden while one copy runs"
    start wide "$(program_16x9)"
    is unmapped || fail "the panel is not hidden while two copies run"

    local label="$first $how1, $last $how2" while=
    if [ -n "$together" ]; then
        label="both at once: $first $how1, $last $how2"
        if [ "$how1" = "$how2" ] && [ "$how1" != button ] && [ "$how1" != close ] &&
            [ "$how1" != destroy ]; then
            local a=${first}_pid b=${last}_pid
            kill -"$how1" "${!a}" "${!b}"
        else
            end "$how1" "$first" & end "$how2" "$last"
            wait $!
        fi
        local ended
        ended=$(now_ms)
        gone "$first"
        gone "$last"
        while="-"
    else
        end "$how1" "$first"
        gone "$first"
        # The first copy and its watcher are gone: nothing of theirs may give the panel back.
        is unmapped || fail "$label: the panel came back while the $last copy runs"
        sleep 1
        is unmapped || fail "$label: the panel came back while the $last copy runs"
        while="hidden (1 s after)"
        local ended
        ended=$(now_ms)
        end "$how2" "$last"
        gone "$last"
    fi
    wait_for 20 is mapped || fail "$label: the panel was not given back"
    printf '%-42s %-20s %5d ms\n' "$label" "$while" $(($(now_ms) - ended))
}

case_ narrow button button
case_ wide button button
case_ narrow close TERM
case_ wide destroy INT
case_ narrow KILL HUP
case_ wide TERM KILL
case_ narrow KILL KILL
case_ narrow TERM TERM together
case_ narrow KILL KILL together
case_ narrow button close together

if grep -q "XCB error" "$session_dir/stderr"; then
    fail "X errors reached the programs: $(grep "XCB error" "$session_dir/stderr" | head -3)"
fi
echo "PASS"
