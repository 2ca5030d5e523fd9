#!/usr/bin/env bash
# Both programs read over AT-SPI as a screen reader reads them: the window, the counts with
# their captions, the sixteen lamps with their places, and a whole run pressed through the
# buttons' actions, the lamps heard lighting and going out.
#   atspi.sh                (LAMPOMER_BIN: the folder of the programs)
# Skips (77) where Xvfb, D-Bus, the AT-SPI bus or its Python bindings are missing.
set -euo pipefail
here=$(dirname "$0")
python=/usr/bin/python3
for tool in Xvfb dbus-daemon dbus-send /usr/libexec/at-spi-bus-launcher "$python"; do
    command -v "$tool" >/dev/null || { echo "SKIP: no $tool"; exit 77; }
done
"$python" -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    { echo "SKIP: no AT-SPI bindings for Python (python3-gi, gir1.2-atspi-2.0)"; exit 77; }

# shellcheck source=tests/desktop/session.sh
. "$here/session.sh"
start_x 1920x1080
no_sound
export XDG_RUNTIME_DIR=$session_dir/run HOME=$session_dir/home
mkdir -p -m700 "$XDG_RUNTIME_DIR" "$HOME"

# A session bus of our own, the accessibility bus beside it, and readers switched on.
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

read_program() { # BUILD READER-ARGS...
    local build=$1
    shift
    "$(program_"$build")" >"$session_dir/program-$build.log" 2>&1 &
    local pid=$!
    session_pids+=("$pid")
    "$python" "$here/reader.py" "$@" || fail "read over AT-SPI: $build (program: $(tail -n 3 "$session_dir/program-$build.log"))"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}
read_program 4x3 tree 4x3
read_program 16x9 tree 16x9
read_program 4x3 run
echo "PASS"
