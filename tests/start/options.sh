#!/usr/bin/env bash
# The program takes no command line: the toolkit's own options, given to the 4:3 program,
# change nothing. With them the window is the same picture in the same place, the style
# sheet and the plug-in folder they name are never looked at; and with no display in the
# environment, "-platform offscreen" or "-display" does not give the program one.
# Usage: options.sh KEYPROBE. Exits 77 (skipped) without Xvfb, xdotool or strace.
set -euo pipefail
probe=${1:?KEYPROBE}
for tool in Xvfb xdotool strace; do
    command -v "$tool" >/dev/null || {
        echo "SKIP: $tool is not installed"
        exit 77
    }
done
# shellcheck source=../desktop/session.sh
. "$(dirname "$0")/../desktop/session.sh"
screen_probe=$probe

start_x 1920x1080
no_sound
program=$(program_4x3)
sheet=$session_dir/red.qss plugins=$session_dir/plugins
echo '* { background: red; color: blue; }' >"$sheet"
mkdir "$plugins"
options=(-stylesheet "$sheet" -platformpluginpath "$plugins" -reverse -platform offscreen
    -display :0.7 -qwindowgeometry 300x200+0+0 -title Other -style windows -nograb)

# picture [OPTIONS...]: starts the program, prints where its window is and a digest of the
# whole window, and ends it. The program runs under strace, into $session_dir/trace.
picture() {
    strace -f -qq -e trace=%file -o "$session_dir/trace" "$program" "$@" \
        >"$session_dir/program.log" 2>&1 &
    local tracer=$! pid=
    session_pids+=("$tracer")
    wait_for 10 eval 'pid=$(pgrep -P "$tracer" -x lampomer-4x3)' || fail "the program did not start"
    wait_for 20 find_window "$pid" || { cat "$session_dir/program.log"; fail "no window with $*"; }
    window_at_window "$window"
    pointer_away
    sleep 0.5
    echo "$ox,$oy $(rect 0 0 "$window_width" "$window_height")"
    kill "$pid"
    wait "$tracer" 2>/dev/null || true
}

plain=$(picture)
with=$(picture "${options[@]}")
echo "without options: $plain"
echo "with ${options[*]}: $with"
[ "$with" = "$plain" ] || fail "the options changed the window"
if grep -F -e "$sheet" -e "$plugins" "$session_dir/trace"; then
    fail "the program looked at a file or folder the options named"
fi
echo "ok: neither $sheet nor $plugins was looked at"

# No display in the environment: an option gives none, and the program ends, as without it.
for given in "-platform offscreen" "-display $DISPLAY" "-platform xcb -display $DISPLAY"; do
    read -r -a args <<<"$given"
    rc=0
    err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$program" "${args[@]}" 2>&1 </dev/null) ||
        rc=$?
    [ $rc -eq 1 ] && grep -q 'no display' <<<"$err" ||
        fail "with no display and $given: status $rc, '$err'"
    echo "ok: no display and $given: status 1, $err"
done
echo "the program's options are none"
