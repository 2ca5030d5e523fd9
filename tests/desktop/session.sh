# Sourced by the desktop tests: a private X display and, on request, a sound server
# with a null sink that can be recorded. Everything ends with the sourcing script.
# shellcheck shell=bash

session_dir=$(mktemp -d "${TMPDIR:-/tmp}/lampomer-desktop.XXXXXX")
session_pids=()

session_end() {
    local i n pid state
    for ((i = ${#session_pids[@]} - 1; i >= 0; i--)); do
        pid=${session_pids[i]}
        kill "$pid" 2>/dev/null || true
        # Five seconds to end on TERM (xfwm4 can hang in its own handler), then KILL.
        for ((n = 0; n < 50; n++)); do
            state=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f1) || state=
            [ -z "$state" ] || [ "$state" = Z ] && break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$session_dir"
}
trap session_end EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# start_x [WxH]: Xvfb on the first free display from :50, exported as DISPLAY.
start_x() {
    local screen=${1:-1920x1080} n
    for n in $(seq 50 150); do
        [ -e "/tmp/.X$n-lock" ] && continue
        : >"$session_dir/display"
        Xvfb ":$n" -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset \
            3>"$session_dir/display" </dev/null >"$session_dir/xvfb.log" 2>&1 &
        local pid=$!
        for _ in $(seq 100); do
            [ -s "$session_dir/display" ] && break
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.05
        done
        if [ -s "$session_dir/display" ]; then
            session_pids+=("$pid")
            export DISPLAY=":$(cat "$session_dir/display")"
            return 0
        fi
        kill "$pid" 2>/dev/null || true
    done
    fail "no X display could be started"
}

# start_sound: PulseAudio whose default sink is the null sink "lampomer_sink".
start_sound() {
    export XDG_RUNTIME_DIR=$session_dir/run PULSE_RUNTIME_PATH=$session_dir/run/pulse
    export PULSE_STATE_PATH=$session_dir/pulse-state HOME=$session_dir/home
    mkdir -p -m700 "$XDG_RUNTIME_DIR" "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH" "$HOME"
    export PULSE_SERVER=unix:$PULSE_RUNTIME_PATH/native
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --system=false --realtime=no \
        --use-pid-file=no --log-target="file:$session_dir/pulse.log" \
        -L "module-native-protocol-unix socket=$PULSE_RUNTIME_PATH/native auth-anonymous=1" \
        -L "module-null-sink sink_name=lampomer_sink norewinds=1" \
        </dev/null >/dev/null 2>&1 &
    session_pids+=("$!")
    for _ in $(seq 100); do
        pactl info >/dev/null 2>&1 && break
        sleep 0.1
    done
    pactl info >/dev/null 2>&1 || fail "PulseAudio did not start"
    pactl set-default-sink lampomer_sink
}

# no_sound: a desktop without any sound server.
no_sound() {
    export PULSE_SERVER=unix:$session_dir/no-sound-server
}

# record_start FILE / record_stop: 16-bit stereo WAV of everything the sink plays. A short
# recording latency makes the null sink mix in small blocks, so sounds land in the file within
# a few ms of when they are played, not up to a whole block later.
record_start() {
    parec -d lampomer_sink.monitor --file-format=wav --format=s16le --rate=44100 \
        --channels=2 --latency-msec=5 "$1" &
    record_pid=$!
    session_pids+=("$record_pid")
    sleep 0.3
}
record_stop() {
    kill -INT "$record_pid" 2>/dev/null || true
    wait "$record_pid" 2>/dev/null || true
}

# wait_for SECONDS CMD...: retries CMD every 50 ms.
wait_for() {
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -ge $end ] && return 1
        sleep 0.05
    done
}

# start_atspi: a session bus of our own, the accessibility bus beside it, and readers
# switched on (XDG_RUNTIME_DIR and HOME set first).
start_atspi() {
    dbus-daemon --session --nofork --print-address=3 3>"$session_dir/bus-address" \
        >>"$session_dir/dbus.log" 2>&1 &
    session_pids+=("$!")
    bus_up() { [ -s "$session_dir/bus-address" ]; }
    wait_for 10 bus_up || fail "the session bus did not start"
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$session_dir/bus-address")
    export DBUS_SESSION_BUS_ADDRESS
    /usr/libexec/at-spi-bus-launcher --launch-immediately >>"$session_dir/atspi.log" 2>&1 &
    session_pids+=("$!")
    a11y_bus() { dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress >/dev/null 2>&1; }
    wait_for 10 a11y_bus || fail "the accessibility bus did not start"
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
        org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
        variant:boolean:true >/dev/null || fail "readers could not be switched on"
}

# A program of the build under test.
program_4x3() { echo "${LAMPOMER_BIN:?}/Лампомер 1(3-4)"; }
program_16x9() { echo "${LAMPOMER_BIN:?}/Лампомер 1(9-16)"; }

# watcher_of PID: the watcher process the program started.
watcher_of() {
    local d
    for d in /proc/[0-9]*; do
        [ "$(cat "$d/comm" 2>/dev/null)" = lampomer-watch ] || continue
        grep -qx "PPid:[[:space:]]*$1" "$d/status" 2>/dev/null && echo "${d#/proc/}"
    done
    return 0
}

# alive_pid PID: running, not a zombie (works for processes that are not our children, such
# as the program's watcher).
alive_pid() { [ -e "/proc/$1/status" ] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null; }
