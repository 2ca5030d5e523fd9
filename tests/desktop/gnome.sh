#!/usr/bin/env bash
# GNOME Shell, Debian's default desktop, on Wayland: headless with one virtual monitor, no
# X server, as an ordinary user, on a session bus and a system bus of its own. The 4:3
# program covers the shell's top bar, full screen with the board in the middle, every pixel
# as in the ordinary window on X11. At the first ПУСК the shell asks whether the program may
# inhibit its shortcuts (answered with Return, as the button in focus); from then on Super
# and Alt+Tab during a run leave the overview shut and the focus on the program, a lit lamp
# still goes out by its key, and a held Shift repeats. After ВЫХОД the top bar is back.
# The shell is read and driven through its Eval method, which a small extension of the test
# opens (unsafe mode); its keyboard and pointer are the shell's own virtual devices.
#   gnome.sh        (LAMPOMER_BIN: the folder of the programs)
# Exits 77 (skipped) where gnome-shell or an ordinary user to run it is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/desktop/session.sh
. "$here/session.sh"

for tool in gnome-shell dbus-run-session dbus-daemon gdbus import convert; do
    command -v "$tool" >/dev/null || { echo "SKIP: no $tool"; exit 77; }
done
as_user=()
chmod 755 "$session_dir"
if [ "$(id -u)" = 0 ]; then
    id nobody >/dev/null 2>&1 || { echo "SKIP: no user nobody to run GNOME Shell as"; exit 77; }
    as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups --)
    mkdir -m755 "$session_dir/bin"
    cp "$(program_4x3)" "$LAMPOMER_BIN"/*.mp3 "$session_dir/bin/"
    LAMPOMER_BIN=$session_dir/bin
fi

no_sound
reference=$session_dir/ordinary.ppm
ordinary_board "$reference"

# --- The shell's session: home, buses, the extension that opens Eval -------------------------
home=$session_dir/home
run=$session_dir/run
extension=$home/.local/share/gnome-shell/extensions/unsafe@lampomer.test
mkdir -p "$extension" "$home/.config/glib-2.0/settings" "$run"
chmod 700 "$run"
cat >"$extension/metadata.json" <<'EOF'
{"uuid": "unsafe@lampomer.test", "name": "Unsafe mode", "description": "Opens the shell's Eval for the tests", "shell-version": ["43"]}
EOF
cat >"$extension/extension.js" <<'EOF'
function init() {
    return {
        enable() { global.context.unsafe_mode = true; },
        disable() {},
    };
}
EOF
printf "[org/gnome/shell]\nenabled-extensions=['unsafe@lampomer.test']\n" \
    >"$home/.config/glib-2.0/settings/keyfile"
cat >"$session_dir/system.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>system</type><listen>unix:path=$run/system_bus</listen>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/><allow user="*"/></policy>
</busconfig>
EOF
cat >"$session_dir/shell.sh" <<EOF
echo "\$DBUS_SESSION_BUS_ADDRESS" >"$run/session-bus"
gnome-shell --headless --wayland --no-x11 --virtual-monitor 1920x1080 \
    --wayland-display=wayland-lampomer >"$run/shell.log" 2>&1 &
echo \$! >"$run/shell-pid"
wait
EOF
[ ${#as_user[@]} = 0 ] || chown -R nobody "$home" "$run"
# Each replaces the shell that runs it (see sway.sh): in the background or a pipeline only.
user_env() {
    exec "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$run" \
        GSETTINGS_BACKEND=keyfile DBUS_SYSTEM_BUS_ADDRESS="unix:path=$run/system_bus" \
        LC_ALL=C.UTF-8 "$@"
}
user_env dbus-daemon --config-file="$session_dir/system.conf" --nofork >/dev/null 2>&1 &
session_pids+=("$!")
wait_for 10 test -S "$run/system_bus" || fail "the system bus did not start"
user_env dbus-run-session -- bash "$session_dir/shell.sh" >"$session_dir/bus.log" 2>&1 &
session_bus_runner=$!
session_pids+=("$session_bus_runner")
shell_up() { [ -s "$run/shell-pid" ] && [ -s "$run/session-bus" ]; }
wait_for 20 shell_up || { cat "$session_dir/bus.log" >&2; fail "GNOME Shell did not start"; }
run_user() {
    user_env DBUS_SESSION_BUS_ADDRESS="$(cat "$run/session-bus")" \
        WAYLAND_DISPLAY=wayland-lampomer "$@"
}
# The session bus ends after the shell, and takes what it started (the accessibility bus)
# with it.
bus_pid=$(pgrep -P "$session_bus_runner" -x dbus-daemon || true)
[ -z "$bus_pid" ] || session_pids+=("$bus_pid")
session_pids+=("$(cat "$run/shell-pid")")
# eval JS: the shell's answer, its quotes taken off; fails when the shell refuses.
eval_js() {
    local out
    out=$( (run_user gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
        --method org.gnome.Shell.Eval "$1") 2>/dev/null) || return 1
    case $out in
    "(true, '"*)
        out=${out#"(true, '"}
        out=${out%"')"}
        out=${out#\"}
        echo "${out%\"}"
        ;;
    *) return 1 ;;
    esac
}
unsafe() { [ "$(eval_js global.context.unsafe_mode)" = true ]; }
wait_for 30 unsafe || { cat "$run/shell.log" >&2; fail "the shell's Eval did not open"; }
cat >"$session_dir/input.js" <<'EOF'
const { Clutter, GLib } = imports.gi;
const seat = Clutter.get_default_backend().get_default_seat();
global.lampomerPointer = seat.create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
global.lampomerKeyboard = seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
global.lampomerClick = (x, y) => {
    const t = GLib.get_monotonic_time();
    global.lampomerPointer.notify_absolute_motion(t, x, y);
    global.lampomerPointer.notify_button(t + 1000, 1, Clutter.ButtonState.PRESSED);
    global.lampomerPointer.notify_button(t + 2000, 1, Clutter.ButtonState.RELEASED);
};
global.lampomerKey = (code, down) => global.lampomerKeyboard.notify_key(
    GLib.get_monotonic_time(), code, down ? Clutter.KeyState.PRESSED : Clutter.KeyState.RELEASED);
true
EOF
# The keyboard is there before the program, as on a desktop: the compositor tells it the
# repeat rate of the keyboard it has.
eval_js "$(cat "$session_dir/input.js")" >/dev/null || fail "no virtual keyboard and pointer"

# The screen, through the shell's own screenshot and the tests' reader.
shot=$run/shot.png
screen_probe() {
    (run_user gdbus call --session --dest org.gnome.Shell.Screenshot \
        --object-path /org/gnome/Shell/Screenshot --method org.gnome.Shell.Screenshot.Screenshot \
        false false "$shot") >/dev/null || fail "no screenshot"
    convert "$shot" -depth 8 "ppm:$run/shot.ppm"
    /usr/bin/python3 "$here/screenprobe.py" --file "$run/shot.ppm" "$@"
}
screen_probe=screen_probe
screen_click() { eval_js "global.lampomerClick($1, $2); true" >/dev/null; }
key_event() { eval_js "global.lampomerKey($1, $2); true" >/dev/null; }
key_down() { key_event "$(($1 - 8))" true; }
key_up() { key_event "$(($1 - 8))" false; }
# X keycodes, as the session's words give them; the shell's are Linux input codes. All taps in
# one call: a call to the shell takes longer than a lamp may stay lit.
key_tap() {
    local code codes=()
    for code; do codes+=("$((code - 8))"); done
    eval_js "[$(IFS=,; echo "${codes[*]}")].forEach(c => { global.lampomerKey(c, true); global.lampomerKey(c, false); }); true" >/dev/null
}
pointer_away() { eval_js "global.lampomerPointer.notify_absolute_motion(imports.gi.GLib.get_monotonic_time(), 5, 1075); true" >/dev/null; }

# --- The program covers the top bar, the board in its middle ---------------------------------
run_user env QT_QPA_PLATFORM=wayland "$(program_4x3)" >"$session_dir/program.log" 2>&1 &
program=$!
session_pids+=("$program")
state() {
    eval_js 'global.get_window_actors().map(a => a.meta_window).filter(w => w.get_wm_class() == "lampomer-4x3").map(w => { const r = w.get_frame_rect(); return [w.is_fullscreen(), r.x, r.y, r.width, r.height, w.has_focus() ? "focused" : "unfocused"].join(" "); }).join(";")'
}
bar_shown() { [ "$(eval_js Main.layoutManager.panelBox.visible)" = true ]; }
full_screen() { [ "$(state)" = "true 0 0 1920 1080 focused" ]; }
# Started from the shell's menu a program comes with the shell's leave to take the focus;
# started here it may not get it, and is given it as the menu would.
covering() { [ "$(state | cut -d' ' -f1-5)" = "true 0 0 1920 1080" ]; }
wait_for 30 covering || { cat "$session_dir/program.log" >&2; fail "the window is not full screen: $(state)"; }
# A session starts in the overview; starting a program from it closes it.
overview_shut() {
    eval_js "Main.overview.hide(); true" >/dev/null
    [ "$(eval_js Main.overview.visible)" = false ]
}
wait_for 10 overview_shut || fail "the overview stays open"
wait_for 3 full_screen || eval_js 'global.get_window_actors().map(a => a.meta_window).filter(w => w.get_wm_class() == "lampomer-4x3").forEach(w => w.activate(global.get_current_time())); true' >/dev/null
wait_for 5 full_screen || fail "the window is not full screen and focused: $(state)"
screen_width=1920 screen_height=1080
window_centred
pointer_away
wait_for 20 window_shown || fail "the board shows no panel: $(state)"
bar_shown && fail "the top bar is still on the screen"
# The shell fades a new window in.
same_board() {
    differ=$(screen_probe same "$ox" "$oy" "$window_width" "$window_height" "$reference")
    [ "$differ" = 0 ]
}
wait_for 5 same_board || fail "$differ pixels of the board differ from the ordinary window"
echo "full screen, the top bar covered, the board at $ox,$oy: every pixel as the ordinary window's"

# --- The first run: the shell asks; then its shortcuts leave the keys alone --------------------
# shellcheck disable=SC2086
zero=$(rect ${count[putout]})
shell_state() { eval_js "[Main.modalCount, Main.overview.visible, global.display.focus_window ? global.display.focus_window.get_wm_class() : 'none'].join(' ')"; }
asked() { [ "$(eval_js Main.modalCount)" = 1 ]; }
click start
pointer_away
wait_for 5 asked || fail "the shell did not ask about its shortcuts: $(shell_state)"
key_tap 36 # Return: the dialog's button in focus, "Allow"
allowed() { [ "$(shell_state)" = "0 false lampomer-4x3" ]; }
wait_for 5 allowed || fail "the dialog did not close: $(shell_state)"
wait_for 5 panel_hidden || fail "ПУСК did not start a run"
echo "first ПУСК: the shell asked whether the program may inhibit its shortcuts; Return allowed it"
key_tap 133 # Super
key_event 56 true
key_tap 23 # Alt+Tab
key_event 56 false
sleep 0.5
[ "$(shell_state)" = "0 false lampomer-4x3" ] || fail "Super or Alt+Tab reached the shell: $(shell_state)"
# All eight keys at once put out whichever lamp is lit: each read of the screen here takes
# longer than a lamp may stay lit. The put-out count tells it when the panel is back.
wait_for 10 some_lit || fail "no lamp lit during the run: $(shell_state)"
key_tap "${lamp_keys[@]}"
abort_run
# shellcheck disable=SC2086
[ "$(rect ${count[putout]})" != "$zero" ] || fail "no lamp went out by its key after Super and Alt+Tab"
echo "during the run: Super and Alt+Tab left the overview shut and the focus on the program; a lamp went out by its key"

# --- A held Shift repeats (see sway.sh), the lamps every 1,2 s for the slow screen reads -------
plus=(824 216)
for _ in 1 2 3 4 5 6 7 8; do click_at "${plus[@]}"; done
held_shift_repeats

# --- ВЫХОД gives the top bar back ------------------------------------------------------------------
exit_program "$program"
wait_for 5 bar_shown || fail "the top bar did not come back after ВЫХОД"
echo "ВЫХОД: status 0, the top bar back"
echo "PASS"
