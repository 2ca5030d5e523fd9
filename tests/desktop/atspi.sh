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

start_atspi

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
