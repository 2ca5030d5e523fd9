#!/usr/bin/env bash
# What Orca says to the operator of the 4:3 program, in Russian, step by step: Tab through
# the panel, "+" and "-" to the limit, a whole run at 0,4 s, and a run ended by Escape.
# Orca's speech goes to a speech server of the test's own (speechlog.py) that writes each
# utterance to a file; nothing is played.
#   orca.sh            (LAMPOMER_BIN: the folder of the programs)
#   orca.sh --record   prints what Orca said at each step and checks nothing
# LAMPOMER_SPEECH_KEEP=FILE keeps the whole speech log with its times, LAMPOMER_ORCA_DEBUG=FILE
# Orca's own debug log.
# Skips (77) where Xvfb, D-Bus, the AT-SPI bus, Orca or xdotool are missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
record=${1:-}
for tool in Xvfb dbus-daemon dbus-send /usr/libexec/at-spi-bus-launcher /usr/bin/orca xdotool localedef; do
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
env "${russian[@]}" PYTHONPATH="$here" LAMPOMER_SPEECH_LOG="$speech" \
    /usr/bin/python3 "$here/speechlog.py" -u "$session_dir/orca" \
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

# step NAME UNTIL KEYS...: presses KEYS (xdotool names) one by one, waits until Orca says a
# line matching UNTIL (within 40 s) and then for half a second of quiet, or with UNTIL "" for
# a second of quiet, and keeps what Orca said meanwhile in $session_dir/step-NAME.
step_no=0
step() {
    local name=$1 until=$2 from
    shift 2
    from=$(wc -l <"$speech")
    for key in "$@"; do
        xdotool key --clearmodifiers "$key"
        sleep 0.15
    done
    if [ -n "$until" ]; then
        said_since() { tail -n +"$((from + 1))" "$speech" | grep -q -- "$until"; }
        wait_for 40 said_since || [ "$record" = --record ] || fail "$name: Orca did not say '$until'"
        quiet 0.5
    else
        quiet 1
    fi
    step_no=$((step_no + 1))
    tail -n +"$((from + 1))" "$speech" | cut -f2 | sed '/^stop$/d; s/^say //' >"$session_dir/step-$name"
    echo "--- $step_no. $name: $*"
    sed 's/^/    /' "$session_dir/step-$name"
}
said() { cat "$session_dir/step-$1"; }

# heard NAME LINE...: what Orca said in step NAME, line by line.
failures=0
heard() {
    local name=$1 want
    shift
    want=$(printf '%s\n' "$@")
    if [ "$(said "$name")" != "$want" ]; then
        echo "WRONG at $name: wanted:" >&2
        printf '    %s\n' "$@" >&2
        failures=$((failures + 1))
    fi
}

# The program started (after Orca: Qt announces nothing to a reader started later).
env "${russian[@]}" "$(program_4x3)" >"$session_dir/program.log" 2>&1 &
session_pids+=("$!")
step start "ПУСК"

# The panel, Tab by Tab; "+" once, "-" down to the shortest interval and once more.
step tab-plus "" Tab
step plus "" space
step tab-minus "" Tab
step minus "" space space space space space space space space space
step minus-limit "" space
step where-am-i-minus "" KP_Enter
step tab-rest "" Tab Tab Tab Tab Tab Tab
step where-am-i "" KP_Enter

# Where-am-I on a count: flat review up to the line of the counts, to the first number on
# it, and the object under the review cursor.
step review "" KP_Subtract
for _ in $(seq 20); do
    step review-line "" KP_Home
    grep -q ' 0 0$' "$session_dir/step-review-line" && break
done
for _ in $(seq 6); do
    step review-item "" KP_Right
    [ "$(said review-item)" = 0 ] && break
done
step review-count "" Insert+KP_Begin
step review-off "" KP_Subtract

# A whole run at 0,4 s: 4 s of countdown and 51 ticks of 0,4 s, until the counts are said.
step run "ВСЕГО ЛАМП" space
step after-run "" KP_Enter
step tab-start "" Tab
# A run ended by Escape as the countdown shows "2".
step run-escape "уведомление 2\.$" space
step escape "" Escape
step after-escape "" KP_Enter

[ -n "${LAMPOMER_SPEECH_KEEP:-}" ] && cp "$speech" "$LAMPOMER_SPEECH_KEEP"
[ "$record" = --record ] && exit 0

heard start "Лампомер 1 рамка." "Панель управления панель." "ПУСК нажимаемая кнопка."
heard tab-plus "Увеличить интервал нажимаемая кнопка." "Интервал, сек 0,8."
heard plus "уведомление Интервал, сек 0,85."
heard tab-minus "Уменьшить интервал нажимаемая кнопка." "Интервал, сек 0,85."
heard minus "уведомление Интервал, сек 0,8." "уведомление Интервал, сек 0,75." \
    "уведомление Интервал, сек 0,7." "уведомление Интервал, сек 0,65." \
    "уведомление Интервал, сек 0,6." "уведомление Интервал, сек 0,55." \
    "уведомление Интервал, сек 0,5." "уведомление Интервал, сек 0,45." \
    "уведомление Интервал, сек 0,4, наименьший."
heard minus-limit "уведомление Интервал, сек 0,4, наименьший."
heard where-am-i-minus "Уменьшить интервал нажимаемая кнопка Интервал, сек 0,4, наименьший."
heard tab-rest "Световые помехи кнопка-флажок не отмечено." \
    "Звуковые помехи кнопка-флажок не отмечено." \
    "Перестройка навыка кнопка-флажок не отмечено." "СБРОС нажимаемая кнопка." \
    "ВЫХОД нажимаемая кнопка." "Панель управления панель." "ПУСК нажимаемая кнопка."
heard where-am-i "ПУСК нажимаемая кнопка."
heard review-count "ПОГАШЕНО ЛАМП 0 метка."
# Nothing of the hiding panel; the countdown; at the end the window, which has the keys, and
# the counts.
heard run "уведомление 3." "уведомление 2." "уведомление 1." "уведомление СТАРТ." \
    "Лампомер 1 рамка." "уведомление ПОГАШЕНО ЛАМП 0, ВСЕГО ЛАМП 50."
heard after-run "Лампомер 1 рамка."
heard tab-start "Панель управления панель." "ПУСК нажимаемая кнопка."
heard escape "Лампомер 1 рамка." "уведомление ПОГАШЕНО ЛАМП 0, ВСЕГО ЛАМП 0."
heard after-escape "Лампомер 1 рамка."
[ "$failures" = 0 ] || fail "$failures steps were not heard as they should be"
echo "PASS"
