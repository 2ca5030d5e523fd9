#!/usr/bin/env bash
# Started where no display can be opened, each program says so in one line on stderr and
# ends with status 1, instead of the toolkit's abort, and leaves no process behind.
# Usage: no-display.sh BIN_DIR
set -uo pipefail
bin=${1:?bin dir}
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done

# The program warms up the session bus on a thread while it opens the display. With no bus
# to be found, libdbus would fork a child on that thread to launch one; under
# AddressSanitizer such a child can hang on the allocator's lock before it execs, holding
# the watcher's socket open, and both stay. A session bus that cannot be had is no
# autolaunch: the start without a display is what is tested here.
no_bus=disabled:

failed=0
check() { # check PROGRAM WANT_PATTERN ENV...
    local program=$1 want=$2 out err rc
    shift 2
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE \
        XDG_RUNTIME_DIR="$runtime" DBUS_SESSION_BUS_ADDRESS="$no_bus" "$@" \
        timeout 30 "$bin/$program" 2>"$runtime/err" </dev/null)
    rc=$?
    err=$(cat "$runtime/err")
    if [ $rc -ne 1 ] || [ -n "$out" ] || [ "$(wc -l <"$runtime/err")" -ne 1 ] ||
        ! grep -Eqx -- "$want" <<<"$err"; then
        echo "FAIL: $program with ${*:-nothing set}: exit $rc, stdout '$out', stderr:" >&2
        echo "$err" >&2
        failed=1
    else
        echo "ok: $program with ${*:-nothing set}: exit 1, $err"
    fi
}

for program in "Лампомер 1(3-4)" "Лампомер 1(9-16)"; do
    name=$(sed 's/[()]/\\&/g' <<<"$program")
    tail=': set DISPLAY or run under a desktop'
    check "$program" "$name: no display$tail"
    check "$program" "$name: no display \(could not connect to display :$display\)$tail" DISPLAY=:$display
    check "$program" "$name: no display \(.*(wl_display|wayland).*\)$tail" QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=lampomer-none
done

# Nothing the programs started (the watcher, a child of theirs) outlives them: no process
# may still have this test's runtime folder in its environment.
left() {
    local p
    for p in /proc/[0-9]*; do
        grep -qzxF "XDG_RUNTIME_DIR=$runtime" "$p/environ" 2>/dev/null && echo "${p#/proc/}"
    done
}
for _ in $(seq 50); do
    [ -z "$(left)" ] && break
    sleep 0.1
done
stray=$(left)
if [ -n "$stray" ]; then
    for pid in $stray; do
        echo "FAIL: left behind: $pid $(tr '\0' ' ' 2>/dev/null </proc/"$pid"/cmdline)" >&2
        kill -KILL "$pid" 2>/dev/null
    done
    failed=1
fi
exit $failed
