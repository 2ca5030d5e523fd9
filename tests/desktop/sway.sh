#!/usr/bin/env bash
# A Wayland desktop whose bar no program can withdraw: sway under its headless back end with
# swaybar along the top, run as an ordinary user (sway refuses root), keys and clicks from a
# keyboard and a pointer of the tests' own (vinput.c), the screen read through grim. The
# 4:3 program covers the whole screen and the bar while it runs; its board sits in the
# middle, every pixel as in the ordinary window on X11; during a run sway's own bindings
# (Alt+Tab, Super) take no key and the run goes on by its keys; a held Shift repeats; after
# ВЫХОД the bar is back. On X11 the window's class is the app id, not the file name.
#   sway.sh VINPUT        (LAMPOMER_BIN: the folder of the programs)
# Exits 77 (skipped) where sway, swaybar, grim or an ordinary user to run them is missing.
set -euo pipefail
vinput=${1:?usage: sway.sh VINPUT}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/desktop/session.sh
. "$here/session.sh"

for tool in sway swaybar grim swaymsg import xprop xdotool; do
    command -v "$tool" >/dev/null || { echo "SKIP: no $tool"; exit 77; }
done
# As root, everything of the compositor's session runs as nobody.
as_user=()
here_user=$here
if [ "$(id -u)" = 0 ]; then
    id nobody >/dev/null 2>&1 || { echo "SKIP: no user nobody to run sway as"; exit 77; }
    as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups --)
    chmod 755 "$session_dir"
    # The build may lie where nobody cannot reach it: the programs with their tones, and the
    # helpers, copied where it can.
    mkdir -m755 "$session_dir/bin"
    cp "$(program_4x3)" "$LAMPOMER_BIN"/*.mp3 "$vinput" "$here/screenprobe.py" "$session_dir/bin/"
    LAMPOMER_BIN=$session_dir/bin vinput=$session_dir/bin/$(basename "$vinput")
    here_user=$session_dir/bin
fi

# --- The ordinary window, on X11 with nothing around it ------------------------------------
no_sound
reference=$session_dir/ordinary.ppm
ordinary_board "$reference"
[ "$ordinary_class" = 'WM_CLASS(STRING) = "lampomer-4x3", "lampomer-4x3"' ] ||
    fail "the X11 class is not the app id: $ordinary_class"

# --- sway, its bar, the tests' keyboard and pointer, the screen -----------------------------
export XDG_RUNTIME_DIR=$session_dir/run
mkdir -m700 "$XDG_RUNTIME_DIR"
[ ${#as_user[@]} = 0 ] || chown nobody "$XDG_RUNTIME_DIR"
bar=255,136,0 # the bar's own colour, found on no other pixel
marks=$session_dir/marks
mkdir -m777 "$marks"
cat >"$session_dir/sway.conf" <<EOF
output HEADLESS-1 resolution 1920x1080 bg #336699 solid_color
seat seat0 keyboard_grouping none
bar {
    position top
    status_command while echo bar; do sleep 60; done
    colors {
        background #ff8800
        statusline #000000
    }
}
bindsym Mod1+Tab exec touch $marks/alt-tab
bindsym --release Super_L exec touch $marks/super
bindsym Mod4+Return exec touch $marks/super-return
EOF
# Each replaces the shell that runs it, so that a command started with & is the process
# whose id session_pids keeps: run them in the background or in a pipeline only.
user_env() {
    exec "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$session_dir" \
        XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" LC_ALL=C.UTF-8 "$@"
}
run_user() {
    user_env WAYLAND_DISPLAY=wayland-lampomer SWAYSOCK="$XDG_RUNTIME_DIR/sway.sock" "$@"
}
user_env WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway -c "$session_dir/sway.conf" >"$session_dir/sway.log" 2>&1 </dev/null &
session_pids+=("$!")
# sway names its sockets itself: link the names the session uses.
sway_up() {
    local s
    for s in "$XDG_RUNTIME_DIR"/wayland-[0-9]; do [ -S "$s" ] && break; done
    [ -S "$s" ] || return 1
    ln -sf "$s" "$XDG_RUNTIME_DIR/wayland-lampomer"
    for s in "$XDG_RUNTIME_DIR"/sway-ipc.*.sock; do [ -S "$s" ] && break; done
    [ -S "$s" ] && ln -sf "$s" "$XDG_RUNTIME_DIR/sway.sock"
}
wait_for 20 sway_up || { cat "$session_dir/sway.log" >&2; fail "sway did not start"; }

mkfifo -m666 "$session_dir/input-in" "$session_dir/input-out" "$session_dir/screen-in" \
    "$session_dir/screen-out"
run_user "$vinput" ru,us 1920 1080 <"$session_dir/input-in" >"$session_dir/input-out" \
    2>>"$session_dir/sway.log" &
session_pids+=("$!")
run_user /usr/bin/python3 "$here_user/screenprobe.py" <"$session_dir/screen-in" \
    >"$session_dir/screen-out" 2>>"$session_dir/sway.log" &
session_pids+=("$!")
exec 3>"$session_dir/input-in" 4<"$session_dir/input-out" 5>"$session_dir/screen-in" \
    6<"$session_dir/screen-out"
ask() {
    local in=$1 out=$2 line
    shift 2
    echo "$*" >&"$in"
    read -r -t 20 line <&"$out" || fail "no answer to '$*'"
    [ "$line" != error ] || fail "could not do '$*'"
    echo "$line"
}
read -r -t 10 ready <&4 || fail "the keyboard and pointer did not start"
[ "$ready" = ready ] || fail "the keyboard and pointer did not start"
screen_probe() { ask 5 6 "$@"; }
screen_probe=screen_probe
# Keys by position: Linux input codes are X keycodes less 8.
key_tap() {
    local code
    for code; do ask 3 4 tap "$((code - 8))" >/dev/null; done
}
key_down() { ask 3 4 down "$(($1 - 8))" >/dev/null; }
key_up() { ask 3 4 up "$(($1 - 8))" >/dev/null; }
screen_click() { ask 3 4 click "$1" "$2" >/dev/null; }
pointer_away() { ask 3 4 move 5 1075 >/dev/null; }
bar_shown() { [ "$(screen_probe pixel 960 5)" = "${bar//,/ }" ]; }
wait_for 20 bar_shown || { cat "$session_dir/sway.log" >&2; fail "swaybar did not show"; }

# --- The program covers the screen, the board in its middle ---------------------------------
run_user env QT_QPA_PLATFORM=wayland "$(program_4x3)" >"$session_dir/program.log" 2>&1 &
program=$!
session_pids+=("$program")
tree() { run_user swaymsg -t get_tree; }
state() {
    tree | /usr/bin/python3 -c '
import json, sys
def walk(n):
    if n.get("app_id") == "lampomer-4x3":
        r = n["rect"]
        print(n.get("fullscreen_mode"), r["x"], r["y"], r["width"], r["height"],
              "focused" if n.get("focused") else "unfocused")
    for c in n.get("nodes", []) + n.get("floating_nodes", []):
        walk(c)
walk(json.load(sys.stdin))'
}
full_screen() { [ "$(state)" = "1 0 0 1920 1080 focused" ]; }
wait_for 30 full_screen || { cat "$session_dir/program.log" >&2; fail "the window is not full screen and focused: $(state)"; }
window_centred
pointer_away
wait_for 20 window_shown || fail "the board shows no panel"
bar_shown && fail "the bar is still on the screen"
[ "$(screen_probe pixel 960 5)" = "0 0 0" ] || fail "the screen around the board is not black"
differ=$(screen_probe same "$ox" "$oy" "$window_width" "$window_height" "$reference")
[ "$differ" = 0 ] || { screen_probe save 0 0 1920 1080 "$session_dir/sway.ppm" >/dev/null;
    fail "$differ pixels of the board differ from the ordinary window"; }
echo "full screen, the bar covered, the board at $ox,$oy: every pixel as the ordinary window's"

# --- sway's bindings: live between runs, none during a run -----------------------------------
alt=${key[alt_l]} super=133 tab=${key[tab]} enter=36
alt_tab() { key_down "$alt"; key_tap "$tab"; key_up "$alt"; }
super_keys() { key_tap "$super"; key_down "$super"; key_tap "$enter"; key_up "$super"; }
alt_tab
super_keys
marked() { [ -e "$marks/alt-tab" ] && [ -e "$marks/super" ] && [ -e "$marks/super-return" ]; }
wait_for 5 marked || fail "sway's own bindings did not work between runs: $(ls "$marks")"
rm -f "$marks"/*

start_run
alt_tab
super_keys
wait_for 10 some_lit || fail "no lamp lit within 10 s of ПУСК"
sleep 0.5
[ -z "$(ls "$marks")" ] || fail "sway took keys during the run: $(ls "$marks")"
[ "$(state)" = "1 0 0 1920 1080 focused" ] || fail "the window lost full screen or focus in the run: $(state)"
# The lit lamp still goes out by its key: the keys reach the program, not sway.
put_out=0 grey_ms=()
for _ in 1 2 3; do
    wait_for 5 some_lit || fail "no lamp lit after $put_out put out"
    mask=$(lit)
    for b in 0 1 2 3 4 5 6 7; do
        [ $((mask >> b & 1)) = 1 ] || continue
        t0=$(date +%s%N)
        key_tap "${lamp_keys[b]}"
        out() { [ $(($(lit) >> b & 1)) = 0 ]; }
        wait_for 1 out || fail "lamp $b stayed lit after its key"
        grey_ms+=("$((($(date +%s%N) - t0) / 1000000))")
        put_out=$((put_out + 1))
        break
    done
done
echo "during a run: Alt+Tab, Super and Super+Return reached no binding of sway; $put_out lamps put out by their keys afterwards (key to grey, as grim saw it: ${grey_ms[*]} ms)"

# --- A held Shift repeats ----------------------------------------------------------------------
# The lamps every 0,4 s.
abort_run
for _ in 1 2 3 4 5 6 7 8; do click minus; done
held_shift_repeats

# --- ВЫХОД gives the bar back ------------------------------------------------------------------
exit_program "$program"
wait_for 5 bar_shown || fail "the bar did not come back after ВЫХОД"
echo "ВЫХОД: status 0, the bar back"
echo "PASS"
