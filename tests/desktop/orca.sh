#!/usr/bin/env bash
# What Orca says to the operator of the 4:3 program, in Russian, step by step: Tab through
# the panel, "+" and "-" to the limit, a whole run at 0,4 s, and a run ended by Escape.
# Orca's speech goes to a speech server of the test's own (speechlog.py) that writes each
# utterance to a file; nothing is played.
#   orca.sh            (LAMPOMER_BIN: the folder of the programs)
#   orca.sh --record   prints what Orca said at each step and checks nothing
# Skips (77) where Xvfb, D-Bus, the AT-SPI bus, Orca or xdotool are missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
record=${1:-}
for tool in Xvfb dbus-daemon dbus-send /usr/libexec/at-spi-bus-launcher orca xdotool localedef; do
    command -v "$tool" >/dev/null || { echo "SKIP: no $tool"; exit 77; }
done

# shellcheck source=tests/desktop/session.sh
. "$here/session.sh"
start_x 1920x1080
no_sound
export XDG_RUNTIME_DIR=$session_dir/run HOME=$session_dir/home
mkdir -p -m700 "$XDG_RUNTIME_DIR" "$HOME"
start_atspi

# A Russian desktop: Orca's own words (roles, states) come from its Russian translation.
mkdir -p "$session_dir/locale"
localedef -i ru_RU -f UTF-8 "$session_dir/locale/ru_RU.UTF-8" 2>/dev/null ||
    [ -d "$session_dir/locale/ru_RU.UTF-8" ] || fail "no ru_RU.UTF-8 locale could be made"
russian=(LOCPATH="$session_dir/locale" LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 LANGUAGE=ru)

# Orca with speech to the log, no key echo, nothing asked on its first start.
speech=$session_dir/speech.log
: >"$speech"
mkdir -p "$session_dir/orca"
cat >"$session_dir/orca/user-settings.conf" <<'EOF'
{
    "general": {
        "speechServerFactory": "speechlog",
        "speechFactoryModules": ["speechlog"],
        "enableKeyEcho": false,
        "enableEchoByCharacter": false,
        "enableEchoByWord": false,
        "enableBraille": false,
        "enableBrailleMonitor": false,
        "enableSound": false,
        "firstStart": false,
        "startingProfile": ["Default", "default"],
        "activeProfile": ["Default", "default"]
    },
    "profiles": {"default": {"profile": ["Default", "default"]}},
    "pronunciations": {},
    "keybindings": {}
}
EOF
env "${russian[@]}" PYTHONPATH="$here" LAMPOMER_SPEECH_LOG="$speech" orca -u "$session_dir/orca" \
    ${LAMPOMER_ORCA_DEBUG:+--debug-file "$LAMPOMER_ORCA_DEBUG"} \
    >"$session_dir/orca.log" 2>&1 &
session_pids+=("$!")
orca_up() { [ -s "$speech" ]; }
wait_for 30 orca_up || fail "Orca said nothing within 30 s ($(tail -n 3 "$session_dir/orca.log"))"

# quiet SECONDS: until nothing new was said for SECONDS (at most 30 s).
quiet() {
    local last size now=$SECONDS
    last=$(wc -l <"$speech")
    while :; do
        sleep "$1"
        size=$(wc -l <"$speech")
        [ "$size" = "$last" ] && return 0
        [ $((SECONDS - now)) -ge 30 ] && return 0
        last=$size
    done
}
quiet 1

# step NAME WAIT KEYS...: presses KEYS (xdotool names) one by one, waits WAIT seconds and
# then for a second of quiet, and keeps what Orca said meanwhile in $session_dir/step-NAME.
step_no=0
step() {
    local name=$1 wait=$2 from
    shift 2
    from=$(wc -l <"$speech")
    for key in "$@"; do
        xdotool key --clearmodifiers "$key"
        sleep 0.15
    done
    sleep "$wait"
    quiet 1
    step_no=$((step_no + 1))
    tail -n +"$((from + 1))" "$speech" | cut -f2 | sed '/^stop$/d; s/^say //' >"$session_dir/step-$name"
    echo "--- $step_no. $name: $*"
    sed 's/^/    /' "$session_dir/step-$name"
}

env "${russian[@]}" "$(program_4x3)" >"$session_dir/program.log" 2>&1 &
app=$!
session_pids+=("$app")
step start 1
step tab-plus 0 Tab
step plus 0 space
step tab-minus 0 Tab
step minus 0 space space space space space space space space space
step minus-limit 0 space
step tab-rest 0 Tab Tab Tab Tab Tab Tab
step where-am-i 0 KP_Enter
step run 25 space
step after-run 0 KP_Enter
step tab-start 0 Tab
step run-escape 2.2 space
step escape 0 Escape
step after-escape 0 KP_Enter

[ -n "${LAMPOMER_SPEECH_KEEP:-}" ] && cp "$speech" "$LAMPOMER_SPEECH_KEEP"
[ "$record" = --record ] && exit 0
echo "PASS"
