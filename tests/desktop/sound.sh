#!/usr/bin/env bash
# The sound of two runs of the real 4:3 program, as recorded from the sound server.
# Run 1, sound interference ticked, interval 0,4 (a 20.4 s presentation): the tones 3000, 1000,
# 4000, 3000, 1000, 4000 Hz start 4 s apart from the start of the presentation, the last is cut
# at its end, the bell follows, then silence. Run 2, unticked: only the bell.
# With "late": the sound server comes after the program and is restarted between the runs, and
# the program runs from a folder whose name is not UTF-8. Both runs are ticked, at 0,5 (25.5 s:
# the rotation ends where it began, so both hear 3000 1000 4000 3000 1000 4000 3000), and both
# must sound in full: tones and bell.
# Usage: sound.sh BIN_DIR TONESCAN [late]. Exits 77 (skipped) without Xvfb, PulseAudio or xdotool.
set -euo pipefail

bin=${1:?BIN_DIR}
tonescan=${2:?TONESCAN}
late=${3:-}
for tool in Xvfb pulseaudio pactl parec xdotool; do
    command -v "$tool" >/dev/null || {
        echo "SKIP: $tool is not installed"
        exit 77
    }
done
export LAMPOMER_BIN=$bin
# shellcheck source=session.sh
. "$(dirname "$0")/session.sh"

start_x 1920x1080
program=$(program_4x3)
if [ "$late" = late ]; then
    # "Лампомер" as Windows-1251 writes it: not UTF-8.
    folder=$session_dir/$'\xcb\xe0\xec\xef\xee\xec\xe5\xf0'
    mkdir "$folder"
    cp "$program" "$bin"/*.mp3 "$folder/"
    program=$folder/$(basename "$program")
    start_sound
    sound_pid=${session_pids[-1]}
    kill "$sound_pid"
    wait "$sound_pid" 2>/dev/null || true
    pactl info >/dev/null 2>&1 && fail "the sound server did not end"
else
    start_sound
fi

"$program" >"$session_dir/program.log" 2>&1 &
session_pids+=("$!")
app=$!

window_of_program() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$w")"
        if [ "$WIDTH" = "$window_width" ] && [ "$HEIGHT" = "$window_height" ]; then
            window_at "$X" "$Y"
            return 0
        fi
    done
    return 1
}
wait_for 20 window_of_program || fail "the program's window did not appear"
echo "window at $ox,$oy"

# click NAME: a control, and a moment for the program to take the click.
click() {
    click_at ${point[$1]}
    sleep 0.1
}
check2() { click check2; }
minus() { click minus; }
start_button() { click start; }

now() { date +%s.%N; }

# record_run WAV: records one run from a click on ПУСК to 3 s past its end; prints the time of
# the click, in seconds from the start of the recording.
record_run() {
    local begin clicked
    begin=$(now)
    record_start "$1"
    clicked=$(now)
    start_button
    sleep "$(awk -v p="$presentation" 'BEGIN { print 5 + p + 3 }')"
    record_stop
    awk -v a="$clicked" -v b="$begin" 'BEGIN { printf "%.3f", a - b }'
}

# restart_sound: the sound server ends and a new one starts, as after a crash or an update.
restart_sound() {
    kill "$sound_pid"
    wait "$sound_pid" 2>/dev/null || true
    start_sound
    sound_pid=${session_pids[-1]}
}

if [ "$late" = late ]; then
    sleep 2 # the program has met no sound server: it started silent
    start_sound
    sound_pid=${session_pids[-1]}
    presentation=25.5
    tones1="3000 1000 4000 3000 1000 4000 3000" tones2=$tones1
    check2
    for _ in $(seq 6); do minus; done # 0,8 -> 0,5
    click1=$(record_run "$session_dir/run1.wav")
    restart_sound
    click2=$(record_run "$session_dir/run2.wav")
else
    presentation=20.4
    tones1="3000 1000 4000 3000 1000 4000" tones2=""
    check2
    for _ in $(seq 8); do minus; done # 0,8 -> 0,4
    click1=$(record_run "$session_dir/run1.wav")
    check2
    click2=$(record_run "$session_dir/run2.wav")
fi
kill -0 "$app" 2>/dev/null || fail "the program ended"

"$tonescan" "$session_dir/run1.wav" >"$session_dir/run1.txt"
"$tonescan" "$session_dir/run2.wav" >"$session_dir/run2.txt"
echo "run 1, ПУСК at $click1 s:"
cat "$session_dir/run1.txt"
echo "run 2, ПУСК at $click2 s:"
cat "$session_dir/run2.txt"

# judge CLICK TONES: reads the stretches of one recording and checks them against the run.
# A tone is a stretch of 0.2 s or more within 2 % of 1000, 3000 or 4000 Hz; every other
# stretch of sound is the bell, which comes with the end of the presentation.
judge() {
    awk -v click="$1" -v expect="$2" -v presentation="$presentation" '
    function tone(hz,   t) {
        split("1000 3000 4000", t)
        for (i in t) if (hz > t[i] * 0.98 && hz < t[i] * 1.02) return t[i]
        return 0
    }
    function bad(why) { print "FAIL: " why; failed = 1 }
    $1 == "length" { length_s = $2; next }
    { t = tone($3) }
    t && $2 - $1 >= 0.2 { n++; start[n] = $1; end[n] = $2; hz[n] = t; next }
    { m++; other_start[m] = $1; other_end[m] = $2 }
    END {
        ne = split(expect, want)
        got = ""
        for (k = 1; k <= n; k++) got = got (k > 1 ? " " : "") hz[k]
        if (got != expect) bad("tones \"" got "\", expected \"" expect "\"")
        # Times are nominal from the first tone when there are tones; else from the click,
        # which is known to a few tenths of a second only.
        if (n) {
            t0 = start[1]
            printf "first tone %.3f s after the click (nominal 5 s; the click is placed to ~0.1 s)\n", t0 - click
            if (t0 - click < 4.5 || t0 - click > 5.6) bad("first tone not 5 s after the click")
            for (k = 1; k <= n; k++) {
                off = start[k] - t0 - 4 * (k - 1)
                printf "tone %d: %d Hz at %+.3f s of its tick, %.3f s long\n", k, hz[k], off, end[k] - start[k]
                if (off < -0.1 || off > 0.1) bad("tone " k " off its tick")
            }
            stop = t0 + presentation
            printf "last tone ends %+.3f s from the end of the presentation\n", end[n] - stop
            if (end[n] < stop - 0.15 || end[n] > stop + 0.1) bad("the last tone is not cut at the end")
            early = 0.15
        } else {
            stop = click + 5 + presentation
            early = 0.6
        }
        bell = 0
        for (k = 1; k <= m; k++) {
            if (other_start[k] < stop - early || other_end[k] > stop + 1.5)
                bad(sprintf("sound at %.3f-%.3f s outside the bell", other_start[k], other_end[k]))
            else if (!bell || other_start[k] < bell) bell = other_start[k]
        }
        if (!bell) bad("no bell")
        else printf "bell %+.3f s from the end of the presentation\n", bell - stop
        if (n && bell && (bell < stop - 0.15 || bell > stop + 0.15)) bad("bell off the end")
        if (length_s < stop + 2) bad("recording too short")
        exit failed
    }' "$3"
}

status=0
echo "== run 1 (sound interference)"
judge "$click1" "$tones1" "$session_dir/run1.txt" || status=1
echo "== run 2 (${tones2:+sound interference}${tones2:+, after a restart of the server}${tones2:-none})"
judge "$click2" "$tones2" "$session_dir/run2.txt" || status=1
[ -s "$session_dir/program.log" ] && { echo "program output:"; cat "$session_dir/program.log"; }
exit $status
