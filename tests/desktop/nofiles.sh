#!/usr/bin/env bash
# The program writes no file. The 4:3 program under strace, with an empty home, no XDG_*
# folders, no session bus and a temporary folder of its own, twice: a whole session (start, a
# run with sound interference at 0,4: tones and the bell through a sound server named in the
# environment; ВЫХОД), and a start and ВЫХОД with no sound server named, found through the
# link a desktop without a runtime folder keeps under the home. Fails on any file the
# program's processes (the watcher too) create, open for writing, rename, remove or change,
# and on anything the program says. Devices, sockets and pipes are not files.
# Usage: nofiles.sh KEYPROBE. Exits 77 (skipped) without strace, Xvfb, PulseAudio or xdotool.
set -euo pipefail
for tool in strace Xvfb pulseaudio pactl xdotool; do
    command -v "$tool" >/dev/null || {
        echo "SKIP: $tool is not installed"
        exit 77
    }
done
probe=${1:?KEYPROBE}
# shellcheck source=session.sh
. "$(dirname "$0")/session.sh"
screen_probe=$probe

start_x 1920x1080
start_sound

# traced NAME [link_home] [VAR=value...]: starts the 4:3 program under strace, in an empty home and a
# temporary folder of its own, with no XDG_* folders, no sound server's runtime folder or
# cookie, and no session bus set; VAR=value on top; link_home makes the home's link to the
# sound server first. Sets home, trace, tracer and app.
traced() {
    home=$session_dir/$1-home trace=$session_dir/$1.trace
    local tmp=$session_dir/$1-tmp
    mkdir -m700 "$home" "$tmp"
    shift
    if [ "${1:-}" = link_home ]; then
        link_home "$home"
        shift
    fi
    env -u XDG_RUNTIME_DIR -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME \
        -u XDG_STATE_HOME -u PULSE_SERVER -u PULSE_RUNTIME_PATH -u PULSE_STATE_PATH -u PULSE_COOKIE \
        -u DBUS_SESSION_BUS_ADDRESS HOME="$home" TMPDIR="$tmp" "$@" \
        strace -f -qq -o "$trace" -e trace=%file,%desc,connect -e signal=none \
        "$(program_4x3)" >"$trace.log" 2>&1 &
    tracer=$!
    session_pids+=("$tracer")
    app=
    wait_for 10 eval 'app=$(pgrep -P "$tracer" -x lampomer-4x3)' || fail "the program did not start"
    wait_for 30 find_window "$app" || fail "the program's window did not appear"
    window_at_window "$window"
}

# leave: ВЫХОД, and every process of the program ends.
leave() {
    click exit
    wait_for 20 eval '! alive_pid "$app"' || fail "the program did not end on ВЫХОД"
    # The tracer ends once the program and its watcher have.
    wait_for 20 eval '! alive_pid "$tracer"' || fail "a process of the program outlived it"
    wait "$tracer" || true
}

# joined: the trace, each call on one line (strace splits a call that another thread
# interrupts into two: "<unfinished ...>" and "<... resumed>").
joined() {
    awk '/<unfinished \.\.\.>$/ { sub(/ <unfinished \.\.\.>$/, ""); open[$1] = $0; next }
        $2 == "<..." && ($1 in open) { line = open[$1]; delete open[$1]
            sub(/^[0-9]+ +<\.\.\. [a-z0-9_]+ resumed>/, ""); print line $0; next }
        { print }' "$trace"
}

# nothing_written: every call in the trace that makes, changes or removes a name, or opens
# one for writing, and succeeded, less devices and a process's own files: none.
nothing_written() {
    local written
    written=$(joined |
        grep -E '^[0-9]+ +(open|openat|creat|mkdir|mkdirat|rename|renameat2?|unlink|unlinkat|rmdir|link|linkat|symlink|symlinkat|truncate|mknod|mknodat|chmod|fchmodat|chown|fchownat|utimensat)\(' |
        grep -vE '= -1 ' |
        grep -E '^[0-9]+ +(creat|mkdir|rename|unlink|rmdir|link|symlink|truncate|mknod|chmod|fchmodat|chown|fchownat|utimensat)|O_WRONLY|O_RDWR|O_CREAT|O_TRUNC' |
        grep -vE '"/dev/|"/proc/self/|"/proc/[0-9]+/' || true)
    echo "== $1: calls of the program's processes that write a file:"
    if [ -n "$written" ]; then
        echo "$written"
        fail "$1: the program wrote files"
    fi
    echo "(none; $(grep -c . "$trace") calls traced)"
    if grep -v '^Лампомер' "$trace.log" | grep .; then
        fail "$1: the program said something"
    fi
}

# A whole session, the sound server named in the environment: the bell by its file, the
# tones, the watcher, ВЫХОД.
traced session PULSE_SERVER="$PULSE_SERVER"
click check2
for _ in $(seq 8); do click minus; done # 0,8 -> 0,4
start_run
# 4 s of countdown and 20 s of lamps with the tones, then the bell and the panel.
wait_for 40 panel_shown || fail "the run did not end"
sleep 1.5
leave
joined | grep -E 'connect\(.*native"\}, [0-9]+\) += 0' >/dev/null || fail "the program never reached the sound server"
grep -q 'bell\.oga' "$trace" || fail "the bell was not played"
nothing_written session
[ -z "$(find "$home" -mindepth 1)" ] || fail "the home is not empty: $(find "$home" -mindepth 1)"

# No sound server named: found as a desktop without a runtime folder leaves it, through the
# link under the home, and nothing made for it.
link_home() {
    mkdir -p "$1/.config/pulse"
    ln -s "$PULSE_RUNTIME_PATH" "$1/.config/pulse/0123-runtime"
}
traced linked link_home
before=$(find "$home" | sort)
leave
joined | grep -E 'connect\(.*0123-runtime/native"\}, [0-9]+\) += 0' >/dev/null ||
    fail "the program did not find the sound server through the link"
nothing_written linked
[ "$(find "$home" | sort)" = "$before" ] || fail "the home changed"
echo "nothing written"
