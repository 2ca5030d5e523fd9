#!/usr/bin/env bash
# A program that may not raise its own priority gets real time from RealtimeKit for the run:
# its own system bus with polkitd and rtkit-daemon, the program without CAP_SYS_NICE (so the
# direct way fails), ПУСК pressed, the window's thread read with chrt. Escape gives it back.
# With no RealtimeKit the run goes on as ordinary, without a word.
# Needs root (both daemons change user) and Debian's rtkit, polkitd, util-linux; else skipped.
# Needs LAMPOMER_BIN.
set -euo pipefail
source "$(dirname "$0")/session.sh"

skip() {
    echo "SKIP: $*"
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "needs root to start rtkit-daemon and polkitd"
rtkit=/usr/libexec/rtkit-daemon
polkitd=/usr/lib/polkit-1/polkitd
for f in "$rtkit" "$polkitd"; do [ -x "$f" ] || skip "$f is not installed"; done
for c in dbus-daemon dbus-send setpriv chrt xdotool; do
    command -v "$c" >/dev/null || skip "$c is not installed"
done

start_x 1920x1080
no_sound
export XDG_RUNTIME_DIR=$session_dir/run
mkdir -m700 "$XDG_RUNTIME_DIR"
program=$(program_4x3)

# start_program: without CAP_SYS_NICE; its window into `window`, its process into `pid`.
start_program() {
    : >"$session_dir/stderr"
    setpriv --bounding-set -sys_nice --inh-caps -sys_nice "$program" 2>"$session_dir/stderr" &
    pid=$!
    session_pids+=("$pid")
    window=
    wait_for 20 find_window "$pid" || fail "the program's window did not appear"
    # ПУСК has the focus at the start: Space presses it.
    xdotool windowfocus "$window" 2>/dev/null
}
policy() { chrt -p "$pid" | head -1; }
quiet() { [ ! -s "$session_dir/stderr" ] || fail "the program wrote: $(cat "$session_dir/stderr")"; }

# No system bus at all: nothing granted, nothing said, the countdown runs.
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$session_dir/no_system_bus
start_program
xdotool key space
sleep 1.5
policy | grep -q 'SCHED_OTHER' || fail "raised with no way to be: $(policy)"
xdotool key Escape
sleep 0.3
quiet
kill "$pid"

# The system bus of this test alone; the daemons' own policy files do not matter here.
# Both daemons run as their own users and must reach its socket.
chmod 711 "$session_dir"
cat >"$session_dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$session_dir/system_bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_type="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$session_dir/bus.conf" --nofork </dev/null >/dev/null 2>&1 &
session_pids+=("$!")
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$session_dir/system_bus
wait_for 10 test -S "$session_dir/system_bus" || fail "the private system bus did not start"

# rtkit-daemon limits its own file size to 0: its log goes through a pipe.
"$polkitd" --no-debug </dev/null >/dev/null 2>&1 &
session_pids+=("$!")
"$rtkit" --stderr --no-canary </dev/null > >(cat >"$session_dir/rtkit.log") 2>&1 &
session_pids+=("$!")
has_name() {
    dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}
wait_for 20 has_name org.freedesktop.PolicyKit1 || skip "polkitd did not start on a private bus"
wait_for 20 has_name org.freedesktop.RealtimeKit1 || skip "rtkit-daemon did not start on a private bus"

start_program
policy | grep -q 'SCHED_OTHER' || fail "ordinary before the run: $(policy)"
xdotool key space
is_rt() { policy | grep -q 'SCHED_RR|SCHED_RESET_ON_FORK'; }
wait_for 10 is_rt || fail "no real time from RealtimeKit during the countdown: $(policy); rtkit: $(tail -3 "$session_dir/rtkit.log")"
grep -q "Successfully made thread $pid " "$session_dir/rtkit.log" ||
    fail "granted, but not by RealtimeKit: $(cat "$session_dir/rtkit.log")"
limit=$(prlimit --pid "$pid" --rttime --noheadings --raw -o SOFT)
[ "$limit" != unlimited ] || fail "RLIMIT_RTTIME not set"

xdotool key Escape
is_ordinary() { policy | grep -q 'SCHED_OTHER'; }
wait_for 10 is_ordinary || fail "still raised after Escape: $(policy)"
quiet
echo "PASS: RealtimeKit granted SCHED_RR for the run (RLIMIT_RTTIME $limit us), gone after Escape"
