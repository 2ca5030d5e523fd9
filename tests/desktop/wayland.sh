#!/usr/bin/env bash
# A native Wayland start: Weston's headless back end with the desktop shell and the Russian
# layout active, no X server at all. The 4:3 program opens its window with the app id of its
# desktop entry, ПУСК starts a run, every lamp of the run is put out by its key pressed by
# position (Linux input codes, through the project's Weston plug-in), both counts agree at
# the end, Escape aborts a run, and ВЫХОД ends the program with status 0. No client can
# withdraw the shell's panel: the window covers it, full screen with the board in the middle,
# until the program ends. The 16:9 program then opens with its own app id.
#   wayland.sh WESTONPROBE_SO       (LAMPOMER_BIN: the folder of the programs)
# Exits 77 (skipped) where Weston or its headless back end is missing.
set -euo pipefail
plugin=${1:?usage: wayland.sh WESTONPROBE_SO}
# shellcheck source=tests/desktop/session.sh
. "$(dirname "$0")/session.sh"

command -v weston >/dev/null || { echo "SKIP: no weston"; exit 77; }
ls /usr/lib/*/libweston-*/headless-backend.so >/dev/null 2>&1 ||
    { echo "SKIP: no headless back end for weston"; exit 77; }

unset DISPLAY
no_sound
export XDG_RUNTIME_DIR=$session_dir/run
mkdir -m700 "$XDG_RUNTIME_DIR"
mkfifo "$session_dir/probe-in" "$session_dir/probe-out"
printf '[keyboard]\nkeymap_layout=ru,us\n' >"$session_dir/weston.ini"
WESTONPROBE_IN=$session_dir/probe-in WESTONPROBE_OUT=$session_dir/probe-out \
    weston --config="$session_dir/weston.ini" --backend=headless-backend.so --use-pixman \
    --width=1920 --height=1080 --socket=lampomer-wayland --idle-time=0 --modules="$plugin" \
    --log="$session_dir/weston.log" </dev/null >/dev/null 2>&1 &
session_pids+=("$!")
probe_ready() { grep -q 'westonprobe: reading' "$session_dir/weston.log" 2>/dev/null; }
wait_for 20 probe_ready || { cat "$session_dir/weston.log" >&2 || true; fail "weston did not start with the probe"; }
export WAYLAND_DISPLAY=lampomer-wayland
exec 3<>"$session_dir/probe-in" 4<>"$session_dir/probe-out"
probe() {
    local line
    echo "$*" >&3
    read -r -t 10 line <&4 || fail "the probe did not answer '$*'"
    [ "$line" != error ] || fail "the probe could not do '$*'"
    echo "$line"
}

# The shell fades the screen in and puts up its panel: wait until the top strip holds still.
strip=
shell_settled() {
    local now
    now=$(probe hash 0 0 1920 20)
    [ "$now" = "$strip" ] && [ "$(probe pixel 960 540)" != "0 0 0" ] && return 0
    strip=$now
    sleep 0.3
    return 1
}
wait_for 20 shell_settled || fail "the desktop shell did not settle"
# The shell's panel, left of its clock.
shell_panel() { probe hash 0 0 600 20; }
panel_before=$(shell_panel)

QT_QPA_PLATFORM=wayland "$(program_4x3)" >"$session_dir/program.log" 2>&1 &
program=$!
session_pids+=("$program")
window() { [ "$(probe window lampomer-4x3)" != none ]; }
wait_for 30 window || { cat "$session_dir/program.log" >&2; fail "no toplevel with the app id lampomer-4x3"; }
screen_width=1920 screen_height=1080
# Full screen: the configure that makes it so may come a moment after the first.
covering() { [ "$(probe window lampomer-4x3)" = "0 0 $screen_width $screen_height" ]; }
wait_for 10 covering || fail "the window is not full screen: $(probe window lampomer-4x3)"
echo "window: app id lampomer-4x3, full screen"

# The screen read, the pointer and the keys through the probe; keys by position (Linux input
# codes are X keycodes less 8), the pointer not moved but for clicks.
screen_probe=probe
screen_click() { probe click "$1" "$2" >/dev/null; }
key_tap() {
    local code
    for code; do probe tap "$((code - 8))" >/dev/null; done
}
pointer_away() { :; }
window_centred
names=(8 P J T Alt Space Shift Tab)
alive() { kill -0 "$program" 2>/dev/null || fail "the program has ended ($1)"; }

wait_for 20 window_shown || fail "the window shows no panel"
[ "$(lit)" = 0 ] || fail "a lamp is lit at start"
wait_for 2 counts_equal || fail "the two counts differ at start"
# The shell's panel along the top of the screen is covered.
[ "$(probe pixel 300 10)" = "0 0 0" ] || fail "the shell's panel is not covered"

# --- A whole run, every lamp put out by its key ---------------------------------------------
start_run
used=()
presses=0 slow=0
while ! panel_shown; do
    alive "during the run"
    mask=$(lit)
    if [ "$mask" = 0 ]; then
        sleep 0.02
        continue
    fi
    for b in 0 1 2 3 4 5 6 7; do
        [ $((mask >> b & 1)) = 1 ] || continue
        key_tap "${lamp_keys[b]}"
        presses=$((presses + 1))
        used[b]=$((${used[b]:-0} + 1))
        # Still lit 300 ms on: the next lamp came up in the same place, or the key did
        # nothing; the loop presses again, and the counts below tell which it was.
        gone=
        for _ in $(seq 15); do
            [ $(($(lit) >> b & 1)) = 0 ] && gone=1 && break
            sleep 0.02
        done
        [ -n "$gone" ] || slow=$((slow + 1))
    done
done
wait_for 2 counts_equal || fail "after the run the put-out count differs from the lamps shown"
summary=
for b in 0 1 2 3 4 5 6 7; do summary+="${names[b]} ${used[b]:-0}, "; done
echo "answered run: $presses key presses (${summary%, }), $slow lamps still lit 300 ms after their key; both counts agree"

# --- Escape aborts a run --------------------------------------------------------------------
start_run
wait_for 10 some_lit || fail "no lamp lit within 10 s of ПУСК"
press escape
wait_for 5 panel_shown || fail "Escape did not bring the panel back"
echo "Escape: the run stopped and the panel came back"

# --- ВЫХОД ends the program -------------------------------------------------------------------
exit_program "$program"
[ ! -s "$session_dir/program.log" ] || { cat "$session_dir/program.log" >&2; fail "the program wrote to stdout or stderr"; }
shell_back() { [ "$(shell_panel)" = "$panel_before" ]; }
wait_for 5 shell_back || fail "the shell's panel did not come back after ВЫХОД"
echo "ВЫХОД: the program ended with status 0, nothing on stdout or stderr; the shell's panel back"

# --- The 16:9 program has an app id of its own ------------------------------------------------
QT_QPA_PLATFORM=wayland "$(program_16x9)" >"$session_dir/program.log" 2>&1 &
program=$!
session_pids+=("$program")
window_16x9() { [ "$(probe window lampomer-16x9)" != none ]; }
wait_for 30 window_16x9 || { cat "$session_dir/program.log" >&2; fail "no toplevel with the app id lampomer-16x9"; }
echo "16:9: window with the app id lampomer-16x9 at $(probe window lampomer-16x9)"
echo "PASS"
