# Sourced by the desktop tests: a private X display and, on request, a sound server
# with a null sink that can be recorded, and the words the tests use for the window. Every
# process it starts (listed in session_pids) ends with the sourcing script. Tests run side by
# side (ctest -j): each has its own folder, display, sound server and home; none may assume a
# fixed display number or a machine-wide name.
#
# The session:
#   start_x [WxH]        Xvfb on a free display (DISPLAY); screen_width, screen_height
#   start_sound          PulseAudio with the null sink lampomer_sink; no_sound: no server at all
#   record_start FILE, record_stop    a WAV of what the sink plays
#   start_atspi          a session bus of its own, the accessibility bus, readers switched on
#   fresh_home           HOME and the XDG folders new and empty, as on a new account
#   desktop_process CMD...            a window manager or panel, its output in $desktop_log
#   wait_for SECONDS CMD...           CMD retried every 50 ms; fail MESSAGE
#   program_4x3, program_16x9         the programs of the build under test
#   find_window PID                   the program's visible X window into `window`
#   watcher_of PID, alive_pid PID
#   exit_program PID                  ВЫХОД, and the program ends with status 0
#   ordinary_board FILE               the 4:3 window as it opens on X11 with nothing around it,
#                                     its pixels as a PPM file (on a display of its own), and
#                                     its WM_CLASS as xprop prints it in ordinary_class
# The window: 1467x1000 pixels (window_width, window_height), its grey is `background`.
# Points are window pixels (the layouts' twips / 15) of the 4:3 window, its top-left corner at
# ox,oy on the screen:
#   centred_place [X Y W H]   where the window's corner is when centred in that area of the
#                             screen (the whole start_x screen by default): "x y"
#   window_at X Y             ox, oy and `lamps`, the screen points of target lamps 0 to 7
#   window_centred [X Y W H]  window_at the centred place
#   window_at_window WINDOW   the same, where the X window WINDOW is
#   lamp_points X Y           the eight lamp points of a window at X,Y, one a line
#   screen_point NAME         point[NAME] on the screen: "X,Y"
#   point[NAME]               start (ПУСК), panel (ПУСК's face beside its caption: the grey
#                             background while the panel is hidden), exit (ВЫХОД), exit_16x9,
#                             minus ("-"), check2 (Звуковые помехи), away (off the controls)
#   count[NAME]               rectangles X Y W H of the counts: putout (ПОГАШЕНО ЛАМП), total
# Reading the screen, through `screen_probe` (keyprobe's path, or a command of the script
# with the same pixel/hash/lit/tap words):
#   px X Y, rect X Y W H, lit         a pixel, a digest of a rectangle, the lit lamps' mask
#   panel_shown, panel_hidden, window_shown, counts_equal
# Acting (the pointer through screen_click X Y, xdotool unless the script sets its own; keys
# through key_tap CODE..., X keycodes, `screen_probe tap` unless the script sets its own):
#   click_at X Y, click NAME, pointer_away
#   press NAME...             key[NAME]: escape, space, tab, alt_l, alt_r, shift_l, shift_r
#   lamp_keys                 X keycodes of the keys of lamps 0 to 7: 8 P J T Alt Space Shift Tab
#   start_run [SECONDS], abort_run [SECONDS]   ПУСК / Escape and the panel gone / back
#   some_lit                  a target or decoy lamp is lit
#   held_shift_repeats        a held Shift puts out every Shift lamp that lights (key_down /
#                             key_up CODE: the script's own, where the compositor needs them)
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

# fresh_home: nothing of the machine's own desktop settings, a fresh home and XDG folders, as
# on a new account.
fresh_home() {
    export HOME=$session_dir/home XDG_CONFIG_HOME=$session_dir/config
    export XDG_CACHE_HOME=$session_dir/cache XDG_DATA_HOME=$session_dir/data
    export XDG_RUNTIME_DIR=$session_dir/xdg-run
    mkdir -p -m700 "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
}

# desktop_process COMMAND...: one of the desktop's own programs (a window manager, a panel),
# its output in $desktop_log, ended with the session.
desktop_log=$session_dir/desktop.log
desktop_process() {
    "$@" >>"$desktop_log" 2>&1 &
    session_pids+=("$!")
}

# start_x [WxH]: Xvfb on the first free display from :50, exported as DISPLAY.
start_x() {
    local screen=${1:-1920x1080} n
    screen_width=${screen%x*} screen_height=${screen#*x}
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

# find_window PID: the program's visible X window into `window`.
find_window() {
    window=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -1)
    [ -n "$window" ]
}

# --- The window -------------------------------------------------------------------------------
window_width=1467 window_height=1000
background="54 54 54"
declare -gA point=([start]="796 432" [panel]="756 432" [exit]="868 684" [exit_16x9]="1100 676"
    [minus]="824 232" [check2]="770 320" [away]="1300 900")
declare -gA count=([putout]="784 144 73 25" [total]="920 144 73 25")
# The target lamps' places in twips; a lamp is 495 twips across.
lamp_twips=(8040,3120 9000,4080 8040,5040 7080,4080 9000,9360 7080,9360 2760,5040 2760,3120)

centred_place() {
    local x=${1:-0} y=${2:-0} w=${3:-$screen_width} h=${4:-$screen_height}
    echo "$((x + (w - window_width) / 2)) $((y + (h - window_height) / 2))"
}
lamp_points() {
    local p
    for p in "${lamp_twips[@]}"; do
        echo "$(($1 + (${p%,*} + 247) / 15)),$(($2 + (${p#*,} + 247) / 15))"
    done
}
window_at() {
    ox=$1 oy=$2
    mapfile -t lamps < <(lamp_points "$ox" "$oy")
}
# screen_point NAME: point[NAME] on the screen, as "X,Y".
screen_point() {
    local p
    read -r -a p <<<"${point[$1]}"
    echo "$((ox + p[0])),$((oy + p[1]))"
}
# shellcheck disable=SC2046
window_centred() { window_at $(centred_place "$@"); }
window_at_window() {
    # shellcheck disable=SC2034
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    window_at "$X" "$Y"
}

# --- Reading the screen -------------------------------------------------------------------------
px() { "$screen_probe" pixel "$((ox + $1))" "$((oy + $2))"; }
rect() { "$screen_probe" hash "$((ox + $1))" "$((oy + $2))" "$3" "$4"; }
lit() { "$screen_probe" lit "${lamps[@]}"; }
# shellcheck disable=SC2086
panel_shown() { [ "$(px ${point[panel]})" != "$background" ]; }
# shellcheck disable=SC2086
panel_hidden() { [ "$(px ${point[panel]})" = "$background" ]; }
window_shown() { [ "$(px 0 0)" = "$background" ] && panel_shown; }
# ПОГАШЕНО ЛАМП (Label4) and ВСЕГО ЛАМП (Label3) are alike labels, so their pictures are equal
# exactly when their captions are.
# shellcheck disable=SC2086
counts_equal() { [ "$(rect ${count[putout]})" = "$(rect ${count[total]})" ]; }

# --- Acting -------------------------------------------------------------------------------------
declare -gA key=([escape]=9 [space]=65 [tab]=23 [alt_l]=64 [alt_r]=108 [shift_l]=50
    [shift_r]=62)
lamp_keys=(17 33 44 28 64 65 50 23)

screen_click() { xdotool mousemove "$1" "$2" click 1; }
key_tap() { "$screen_probe" tap "$@"; }
click_at() { screen_click "$((ox + $1))" "$((oy + $2))"; }
# shellcheck disable=SC2086
click() { click_at ${point[$1]}; }
# The pointer off the controls, so that none shows its hover look.
pointer_away() {
    local p
    p=$(screen_point away)
    xdotool mousemove "${p%,*}" "${p#*,}"
}
press() {
    local codes=() name
    for name; do codes+=("${key[$name]:?no key $name}"); done
    key_tap "${codes[@]}"
}
start_run() {
    click start
    pointer_away
    wait_for "${1:-5}" panel_hidden || fail "ПУСК did not start a run"
}
abort_run() {
    press escape
    wait_for "${1:-5}" panel_shown || fail "Escape did not end the run"
}
some_lit() { [ "$(lit)" != 0 ]; }

# Shift puts out the Shift lamp only. Held across lamps, it puts out every Shift lamp that
# lights while it is held, and then no lamp is lit until the next one; without repeats the
# Shift lamp would stay lit for its whole interval. Up to two runs, until that lamp has come.
held_shift_repeats() {
    local emptied=0 runs=0 prev last mask
    while [ "$emptied" = 0 ] && [ "$runs" -lt 2 ]; do
        runs=$((runs + 1))
        start_run
        key_down "${key[shift_l]}"
        wait_for 10 some_lit || fail "no lamp lit within 10 s of ПУСК"
        prev=0 last=0
        while [ "$emptied" = 0 ] && panel_hidden; do
            mask=$(lit)
            [ "$mask" = 0 ] && [ "$last" = 0 ] && [ "$prev" != 0 ] && emptied=1
            prev=$last last=$mask
        done
        key_up "${key[shift_l]}"
        if panel_hidden; then abort_run; fi
    done
    [ "$emptied" = 1 ] || fail "a held Shift did not put out the Shift lamp in $runs runs"
    echo "held Shift: the Shift lamp lit while Shift was held went out by itself (run $runs)"
}

# exit_program PID: ВЫХОД clicked; the program (started by this shell, its output in
# $session_dir/program.log) ends within 10 s with status 0.
exit_program() {
    local pid=$1 status=0
    program_gone() { ! kill -0 "$pid" 2>/dev/null; }
    click exit
    wait_for 10 program_gone || fail "ВЫХОД did not end the program"
    wait "$pid" || status=$?
    [ "$status" = 0 ] || {
        cat "$session_dir/program.log" >&2
        fail "the program ended with status $status"
    }
}

# ordinary_board FILE: the ordinary window of the 4:3 program on an X display of its own, no
# window manager, the pointer off the controls, as a PPM picture of the window alone.
ordinary_board() {
    local saved=${DISPLAY-} program_pid
    start_x
    QT_QPA_PLATFORM=xcb "$(program_4x3)" >"$session_dir/ordinary.log" 2>&1 &
    program_pid=$!
    session_pids+=("$program_pid")
    window_centred
    # shellcheck disable=SC2317
    x_pixel() { import -window root -crop "1x1+$2+$3" -depth 8 rgb:- | od -An -tu1 | xargs; }
    local probe_before=${screen_probe-}
    screen_probe=x_pixel
    wait_for 20 window_shown || { cat "$session_dir/ordinary.log" >&2; fail "the ordinary window shows no panel on X11"; }
    sleep 0.5 # the first paint settled
    find_window "$program_pid" || fail "no X window of the program"
    ordinary_class=$(xprop -id "$window" WM_CLASS)
    import -window root -crop "${window_width}x$window_height+$ox+$oy" -depth 8 "ppm:$1"
    screen_probe=$probe_before
    kill "$program_pid"
    wait "$program_pid" 2>/dev/null || true
    if [ -n "$saved" ]; then export DISPLAY=$saved; else unset DISPLAY; fi
}
