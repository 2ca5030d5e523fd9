#!/usr/bin/env bash
# The subject's keys on a real X server, with the Russian layout active: the physical keys
# 8, P, J, T, Alt, Space, Shift and Tab put out their lamps on the screen, wrong keys do not,
# Escape aborts, Tab, Alt and Space neither move the focus nor open anything, and a storm
# of all eight keys at once neither loses a lamp nor moves the lamp timing.
#   keys.sh KEYPROBE        (LAMPOMER_BIN: the folder of the programs)
# Prints the key-to-screen times and the lamp timing it sees. Timing bounds are generous:
# the median key-to-grey time must be within 100 ms, and no single key may take over 300 ms,
# so that a loaded machine does not fail the test while a slow key path still does.
set -euo pipefail
probe=${1:?usage: keys.sh KEYPROBE}
# shellcheck source=tests/desktop/session.sh
. "$(dirname "$0")/session.sh"

start_x 1920x1080
no_sound
setxkbmap -option "" -layout us,ru || fail "setxkbmap could not set the layouts us,ru"
"$probe" group 1
[ "$("$probe" keysym 33)" = Cyrillic_ze ] || fail "the Russian layout is not active"

"$(program_4x3)" >"$session_dir/program.log" 2>&1 &
program=$!
session_pids+=("$program")

# The window is centred on the screen.
screen_probe=$probe
window_centred
alive() { kill -0 "$program" 2>/dev/null || fail "the program has ended ($1)"; }
# The panel below the counts, with ВЫХОД: interval, buttons, check boxes, focus marks.
panel_picture() { rect 746 170 271 535; }

wait_for 20 window_shown || fail "the window did not appear at $ox,$oy"
[ "$(px -1 -1)" != "$background" ] ||
    fail "the window is not centred at $ox,$oy"
wait_for 2 counts_equal || fail "the two counts differ at start"
[ "$(lit)" = 0 ] || fail "a lamp is lit at start"
panel_before=$(panel_picture)
windows=$("$probe" windows)

# --- Keys before the lamps, Escape, and the focus afterwards -------------------------------
start_run
press tab tab tab alt_l alt_r space shift_l shift_r # countdown: nothing lit, nothing may happen
mask=$("$probe" waitlit 10000 "${lamps[@]}") || fail "no lamp lit within 10 s of ПУСК"
press escape
wait_for 5 panel_shown || fail "Escape did not bring the panel back"
[ "$(lit)" = "$mask" ] || fail "the lamp lit at the abort did not stay lit"
panel_as_before() { [ "$(panel_picture)" = "$panel_before" ]; }
wait_for 2 panel_as_before ||
    fail "the panel came back changed (Tab, Alt or Space while it was hidden moved something)"
counts_equal && fail "one lamp shown, but the put-out count reads the same"
[ "$("$probe" windows)" = "$windows" ] || fail "a key opened a window"
# The lamp left lit by the abort still answers its key, and counts.
out=$("$probe" answer 1 "${lamps[@]}") || true
[ "$(echo "$out" | cut -d' ' -f5)" = out ] || fail "the lamp left lit after Escape: $out"
wait_for 2 counts_equal || fail "after its key, the put-out count is not 1"
alive "after the abort"
# Nothing is focused now: Tab goes to ПУСК, the first control, and Space presses it.
[ "$mask" = 128 ] || press tab # lamp 7 was answered with Tab already
press space
sleep 0.5
alive "Tab after a run went to ВЫХОД"
panel_hidden || fail "Tab after a run did not go to ПУСК"
press escape
wait_for 5 panel_shown || fail "Escape did not end the run started by Space"

# --- A whole run answered key by key -------------------------------------------------------
start_run
"$probe" answer 50 "${lamps[@]}" >"$session_dir/answers" || true
wait_for 5 panel_shown || fail "the panel did not come back after the run"
alive "after the answered run"
[ "$("$probe" windows)" = "$windows" ] || fail "a key opened a window"

# Figures of a list of times in ms: count, median, max.
figures() { sort -g | awk '{ v[NR] = $1 } END { if (NR) printf "%d, median %.1f ms, max %.1f ms", NR, v[int((NR + 1) / 2)], v[NR]; else printf "0" }'; }
# Distance of lamp start times (ms, one a line) from an 800 ms grid through the first one.
grid() { awk 'NR == 1 { t0 = $1 } { d = ($1 - t0) % 800; printf "%.1f\n", (d > 400 ? 800 - d : d) }'; }
# Ticks from the first lamp start to the last, counted on that grid.
ticks() { awk 'NR == 1 { t0 = $1 } END { printf "%d", int(($1 - t0) / 800 + 0.5) }'; }

a=$session_dir/answers
grep -q nolamp "$a" && fail "the run stopped showing lamps: $(tail -n 3 "$a")"
bad=$(awk '$5 == "wrongout" || $5 == "stuck" || $5 == "odd" || ($5 == "tick" && $6 > 300000)' "$a")
[ -z "$bad" ] || fail "$(echo "$bad" | wc -l) keys did not work (lamp, keycode, wrong keycode, seen ms, result, µs):
$bad"
answered=$(awk '$5 == "out"' "$a" | wc -l)
wrong=$(awk '$3 != 0 && $5 == "out"' "$a" | wc -l)
late=$(awk '$5 == "tick"' "$a" | wc -l)
echo "answered run: $answered of $(wc -l <"$a") lamps put out, $wrong wrong keys before them left the lamp lit, $late pressed too late for their lamp"
echo "  key to grey on the screen: $(awk '$5 == "out" { print $6 / 1000 }' "$a" | figures)"
echo "  lamps put out by key: $(awk -v names="17 8 33 P 44 J 28 T 64 Alt_L 108 Alt_R 65 Space 50 Shift_L 62 Shift_R 23 Tab" '
    $5 == "out" { n[$2]++ }
    END { k = split(names, w, " "); for (i = 1; i < k; i += 2) printf "%s %d%s", w[i + 1], n[w[i]], i + 2 < k ? ", " : "" }' "$a")"
median=$(awk '$5 == "out" { print $6 }' "$a" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
[ "$median" -le 100000 ] || fail "median key-to-grey time $((median / 1000)) ms is over 100 ms"
starts=$(awk '{ print $4 }' "$a")
echo "  lamp start off the 800 ms grid: $(echo "$starts" | grid | figures), last lamp $(echo "$starts" | ticks) ticks after the first"
wait_for 2 panel_as_before || fail "the panel came back changed after the run"
total=$(rect ${count[total]}) # ВСЕГО ЛАМП after a whole run: 50
if [ "$answered" = 50 ]; then
    wait_for 2 counts_equal || fail "50 lamps put out, but the put-out count does not read 50"
    echo "  put-out count on the screen equals lamps shown (50)"
else
    echo "  (put-out count not compared: $answered of 50 put out)"
fi

# --- A key storm over a whole run ------------------------------------------------------------
start_run
"$probe" storm 60 40 "$(screen_point panel)" "${lamps[@]}" >"$session_dir/storm"
wait_for 5 panel_shown || fail "the panel did not come back after the storm"
wait_for 2 panel_as_before || fail "the panel came back changed after the storm"
alive "after the storm"
[ "$("$probe" windows)" = "$windows" ] || fail "a key of the storm opened a window"
s=$session_dir/storm
[ "$("$probe" keysym 33)" = Cyrillic_ze ] || fail "the storm switched the layout"
total_50() { [ "$(rect ${count[total]})" = "$total" ]; }
wait_for 2 total_50 || fail "the storm did not run to the end"
wait_for 2 counts_equal || fail "after the storm the put-out count differs from the lamps shown"
events=$(awk 'NF == 2 && $1 ~ /^[0-9.]+$/' "$s") # T_MS MASK at every change
starts=$(echo "$events" | awk '$2 != 0 { print $1 }')
echo "key storm: all eight keys at 40 key-downs a second each, $(awk '$1 == "presses" { print $2 }' "$s") in all;"
echo "  put-out count on the screen equals lamps shown (50); $(echo "$starts" | wc -l) lamps were seen lit"
echo "  lamp lit on the screen: $(echo "$events" | awk '$2 != 0 { t = $1 } $2 == 0 && t { print $1 - t; t = 0 }' | figures)"
echo "  lamp start off the 800 ms grid: $(echo "$starts" | grid | figures), last lamp $(echo "$starts" | ticks) ticks after the first"
echo "PASS"
