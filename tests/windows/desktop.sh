#!/usr/bin/env bash
# The Windows package under Wine, on Xvfb with the task bar of Wine's shell desktop
# ("Shell_TrayWnd") and a PulseAudio null sink (Wine's pulse driver):
#   - both programs, the watcher, the installer and its uninstaller carry the icon and the
#     version description; the installer speaks Russian, English where Windows speaks English;
#   - the 4:3 program's window at its place, kept off the task bar, the task bar hidden and
#     disabled while it runs, and with it the stand-ins for the task bars of further monitors
#     ("Shell_SecondaryTrayWnd"), also one that appears while the program runs;
#   - a whole run at 0,4: the 50 lamps seen on the screen, put out by keys pressed by their
#     physical place (wrong keys leaving them lit), side by side with the Linux program on a
#     second X server, and the onset timing of both printed;
#   - a run with sound interference: the tones heard in the recording at 4 s steps, and the
#     first tone's start; tones heard with Wine's Media Foundation switched off;
#   - lamps put out by keys pressed by their place with the Russian layout active (us,ru);
#   - every task bar back after ВЫХОД, after the window is closed by the system (WM_CLOSE), and
#     after the watcher is killed (the program starts another) and then the program's process
#     tree is ended as Task Manager does (the watcher is no descendant of the program);
#   - the installer: files, Start-menu entries and the installed-programs entry in place, the
#     16:9 program run from there, and the uninstaller, started while a copy runs, taking all
#     of it away once that copy has ended;
#   - the MSI: installed silently, both programs started from its Start-menu entries, removed
#     with msiexec /x leaving nothing.
# Usage: desktop.sh WINDOWS_DIR WINTOOL KEYPROBE TONESCAN PREFIX [LINUX_BIN]
#   WINDOWS_DIR: build-windows of scripts/build-windows; PREFIX: the Wine prefix to (re)use;
#   LINUX_BIN: the Linux programs, for the side-by-side timing (left out when not given).
# Exits 77 (skipped) when there is no Windows package or no Wine.
set -euo pipefail
windows=${1:?WINDOWS_DIR}
wintool=${2:?WINTOOL}
probe=${3:?KEYPROBE}
tonescan=${4:?TONESCAN}
prefix=${5:?PREFIX}
linux_bin=${6:-}
folder=$windows/Лампомер\ 1
setup=$(ls "$windows"/lampomer-*-setup.exe 2>/dev/null | head -n 1 || true)
msi=$(ls "$windows"/lampomer-*.msi 2>/dev/null | head -n 1 || true)
if [ ! -e "$folder/Лампомер 1(3-4).exe" ] || [ -z "$setup" ] || [ -z "$msi" ]; then
    echo "SKIP: no Windows package in $windows (make it with scripts/build-windows)"
    exit 77
fi
for tool in wine wineserver Xvfb pulseaudio parec xdotool; do
    command -v "$tool" >/dev/null || {
        echo "SKIP: $tool is not installed"
        exit 77
    }
done
# shellcheck source=../desktop/session.sh
. "$(dirname "$0")/../desktop/session.sh"

start_x 1920x1080
wine_display=$DISPLAY
start_sound

export WINEPREFIX=$prefix WINEDEBUG=-all
# No Mono or Gecko downloads, no menu entries on the host for the installer's shortcuts.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
wineserver -k 2>/dev/null || true
if [ ! -e "$prefix/.shell-desktop" ]; then
    begin=$SECONDS
    rm -rf "$prefix"
    mkdir -p "$(dirname "$prefix")"
    wineboot -i >/dev/null 2>&1
    # Every program on one virtual desktop named "shell", which has Wine's task bar.
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d shell /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v shell /d 1920x1080 /f >/dev/null 2>&1
    wineserver -w
    touch "$prefix/.shell-desktop"
    echo "made the Wine prefix in $((SECONDS - begin)) s"
fi
session_end_wine() {
    wineserver -k 2>/dev/null || true
    session_end
}
trap session_end_wine EXIT

tool() { wine "$wintool" "$@" 2>/dev/null | tr -d '\r'; }
winpath() { winepath -w "$1" 2>/dev/null; }
wine explorer /desktop=shell,1920x1080 >"$session_dir/explorer.log" 2>&1 &
session_pids+=("$!")
tray_is() { [ "$(tool tray)" = "$1" ]; }
wait_for 60 tray_is "visible=1 enabled=1" || fail "Wine's shell desktop has no task bar: $(tool tray)"
echo "task bar of the shell desktop: $(tool tray)"
# The task bar of a further monitor, as Windows 10 and 11 show one: a stand-in.
# bars_are STATES: the task bar and the further ones, v/h visible or hidden, e/d enabled or not.
bars_are() { [ "$(tool bars)" = "$1" ]; }
further_bar() {
    wine "$wintool" secondary >/dev/null 2>&1 &
    session_pids+=("$!")
}
further_bar
wait_for 20 bars_are "ve ve" || fail "the stand-in further task bar did not come up: $(tool bars)"

# --- The files ----------------------------------------------------------------------------
# has_version FILE: FILE carries the icon and the version description.
has_version() {
    local got
    got=$(tool version "$(winpath "$1")") || fail "$(basename "$1") has no version information"
    [ "$got" = "Проверка летного состава на скорость реакции icons=1" ] ||
        fail "$(basename "$1"): version description and icons are \"$got\""
}
for exe in "Лампомер 1(3-4).exe" "Лампомер 1(9-16).exe" lampomer-watch.exe; do
    has_version "$folder/$exe"
done
has_version "$setup"
echo "version information and icon of both programs, the watcher and the installer: ok"

# --- The 4:3 program: place, task bar ------------------------------------------------------
# start_program EXE: starts a Windows program; its process id (of wine) in $app.
start_program() {
    wine "$1" >>"$session_dir/program.log" 2>&1 &
    app=$!
    session_pids+=("$app")
    window_up() { tool window >/dev/null; }
    wait_for 60 window_up || fail "the window of $(basename "$1") did not appear"
}
ended() { ! kill -0 "$app" 2>/dev/null; }
# In the middle of the screen, as on X11: the task bar's strip is hidden with the task bar.
start_program "$(winpath "$folder/Лампомер 1(3-4).exe")"
window_centred
[ "$(tool window)" = "$ox $oy $window_width $window_height toolwindow=1" ] ||
    fail "window: \"$(tool window)\", expected a tool window of ${window_width}x$window_height at $ox,$oy (screen ${screen_width}x$screen_height)"
wait_for 10 bars_are "hd hd" || fail "task bars not hidden and disabled: $(tool bars)"
echo "window ${window_width}x$window_height at $ox,$oy, a tool window (no task-bar button); task bar and further one hidden and disabled"
# A monitor plugged in while the program runs: its task bar is hidden and disabled too.
further_bar
wait_for 10 bars_are "hd hd hd" || fail "a further task bar that came later is not hidden: $(tool bars)"
echo "a further task bar that appeared while the program runs: hidden and disabled"

screen_probe=$probe
# click NAME: a control of the 4:3 layout, and time for Wine to take the click.
click() {
    click_at ${point[$1]}
    sleep 0.2
}
minus() { click minus; }
check2() { click check2; }
start_button() { click start; }
exit_button() { click exit; }
wait_for 20 panel_shown || fail "the panel is not on the screen"
for _ in $(seq 12); do minus; done # 0,8 -> 0,4, where it stops

# --- A whole run at 0,4, answered key by key, beside the Linux program ----------------------
linux_display=
if [ -n "$linux_bin" ]; then
    start_x 1920x1080
    linux_display=$DISPLAY
    export DISPLAY=$wine_display
    # Silent: the recording is the Windows program's alone.
    DISPLAY=$linux_display PULSE_SERVER=unix:$session_dir/no-sound-server \
        "$linux_bin/Лампомер 1(3-4)" >"$session_dir/linux.log" 2>&1 &
    session_pids+=("$!")
    # Alone on its screen: in the middle of it.
    read -r lx ly <<<"$(centred_place)"
    mapfile -t linux_lamps < <(lamp_points "$lx" "$ly")
    on_linux() { DISPLAY=$linux_display ox=$lx oy=$ly "$@"; }
    wait_for 30 on_linux panel_shown || fail "the Linux program did not appear at $lx,$ly"
    for _ in $(seq 12); do on_linux minus; done
fi
# The keys are pressed on the US layout: Wine learns the layout of the X server when it starts.
pointer_away
start_button
pointer_away
"$probe" answer 50 "${lamps[@]}" >"$session_dir/wine.answers" &
answering=$!
if [ -n "$linux_display" ]; then
    on_linux start_button
    on_linux pointer_away
    on_linux "$probe" answer 50 "${linux_lamps[@]}" >"$session_dir/linux.answers" || true
fi
wait "$answering" || true
wait_for 10 panel_shown || fail "the panel did not come back after the run"

figures() { sort -g | awk '{ v[NR] = $1 } END { if (NR) printf "median %.1f ms, max %.1f ms", v[int((NR + 1) / 2)], v[NR]; else printf "none" }'; }
grid() { awk 'NR == 1 { t0 = $1 } { d = ($1 - t0) % 400; printf "%.1f\n", (d > 200 ? 400 - d : d) }'; }
ticks() { awk 'NR == 1 { t0 = $1 } END { printf "%d", int(($1 - t0) / 400 + 0.5) }'; }
# report NAME ANSWERS: one line of figures for one program's run.
report() {
    local a=$2
    printf '%-8s %2d lamps seen, last %2d ticks after the first; put out by key %2d, wrong keys that put one out %d, stuck %d; onset off the 400 ms grid: %s; key to grey: %s\n' \
        "$1" "$(wc -l <"$a")" "$(awk '{ print $4 }' "$a" | ticks)" \
        "$(awk '$5 == "out"' "$a" | wc -l)" "$(awk '$5 == "wrongout"' "$a" | wc -l)" \
        "$(awk '$5 == "stuck" || $5 == "odd"' "$a" | wc -l)" \
        "$(awk '{ print $4 }' "$a" | grid | figures)" \
        "$(awk '$5 == "out" { print $6 / 1000 }' "$a" | figures)"
}
echo "a whole run at 0,4 answered by key, side by side:"
report Windows "$session_dir/wine.answers"
[ -n "$linux_display" ] && report Linux "$session_dir/linux.answers"
a=$session_dir/wine.answers
grep -q nolamp "$a" && fail "the run stopped showing lamps: $(tail -n 3 "$a")"
[ "$(wc -l <"$a")" = 50 ] || fail "$(wc -l <"$a") lamps seen, not 50"
[ "$(awk '{ print $4 }' "$a" | ticks)" = 49 ] || fail "the 50 lamps did not come one per tick"
bad=$(awk '$5 == "wrongout" || $5 == "stuck" || $5 == "odd"' "$a")
[ -z "$bad" ] || fail "keys did not work (lamp, keycode, wrong keycode, seen ms, result, µs):
$bad"
[ "$(awk '$5 == "out"' "$a" | wc -l)" -ge 25 ] || fail "fewer than half the lamps were put out"
tray_is "visible=0 enabled=0" || fail "the task bar came back during the run: $(tool tray)"

# --- Sound interference ---------------------------------------------------------------------
# first_tone RECORDED CLICKED TONES: ms from the beginning of the presentation (ПУСК's click
# and the five countdown ticks) to the start of the first tone, by the host's clock.
first_tone() {
    awk -v recorded="$1" -v clicked="$2" '
        $1 != "length" && $2 - $1 >= 0.2 {
            printf "%.0f", (recorded + $1 - clicked - 5) * 1000
            found = 1
            exit
        }
        END { if (!found) exit 1 }' "$3"
}
check2
record_start "$session_dir/run.wav"
recorded=$(date +%s.%N)
clicked=$(date +%s.%N)
start_button
sleep $((5 + 21 + 3))
record_stop
"$tonescan" "$session_dir/run.wav" >"$session_dir/run.txt"
onset=$(first_tone "$recorded" "$clicked" "$session_dir/run.txt") || onset=none
echo "sound of a run at 0,4 with sound interference (start s, end s, Hz, dBFS):"
cat "$session_dir/run.txt"
awk -v expect="3000 1000 4000 3000 1000 4000" '
    function tone(hz,   t, i) {
        split("1000 3000 4000", t)
        for (i in t) if (hz > t[i] * 0.98 && hz < t[i] * 1.02) return t[i]
        return 0
    }
    $1 == "length" { next }
    { t = tone($3) }
    # A tone broken by a dropout of the audio path under load is still one tone.
    t && n && hz[n] == t && $1 - end[n] < 0.3 { end[n] = $2; dropouts++; next }
    t && $2 - $1 >= 0.2 { n++; start[n] = $1; end[n] = $2; hz[n] = t; next }
    { other++ }
    END {
        got = ""
        for (k = 1; k <= n; k++) got = got (k > 1 ? " " : "") hz[k]
        if (got != expect) { print "FAIL: tones \"" got "\", expected \"" expect "\""; exit 1 }
        for (k = 2; k <= n; k++) {
            step = start[k] - start[k - 1]
            printf "tone %d: %d Hz, %.3f s after the one before\n", k, hz[k], step
            if (step < 3.7 || step > 4.3) { print "FAIL: tones not 4 s apart"; exit 1 }
        }
        printf "the last tone ends %.3f s after the first began (20.4 s of presentation)\n", end[n] - start[1]
        if (end[n] - start[1] < 20.0 || end[n] - start[1] > 20.8) { print "FAIL: the last tone is not cut at the end"; exit 1 }
        printf "other sound: %d stretches (the alert sound at the end); dropouts: %d\n", other, dropouts + 0
    }' "$session_dir/run.txt" || fail "the tones of sound interference"
echo "first tone: $onset ms after the presentation began"

# --- ВЫХОД, the window closed, the process killed -------------------------------------------
exit_button
wait_for 20 ended || fail "ВЫХОД did not end the program"
wait_for 10 bars_are "ve ve ve" || fail "the task bars are not back after ВЫХОД: $(tool bars)"
echo "ВЫХОД: the program ended, every task bar is shown and enabled again"

# --- Tones without Media Foundation (Windows N; here Wine's switched off) --------------------
WINEDLLOVERRIDES="$WINEDLLOVERRIDES;mfplat=d" start_program "$(winpath "$folder/Лампомер 1(3-4).exe")"
wait_for 20 panel_shown || fail "without Media Foundation: the panel is not on the screen"
click away
check2
record_start "$session_dir/nomf.wav"
recorded=$(date +%s.%N)
clicked=$(date +%s.%N)
start_button
sleep $((5 + 4 + 2))
press escape
record_stop
"$tonescan" "$session_dir/nomf.wav" >"$session_dir/nomf.txt"
# A tone broken by a dropout is still one tone.
tones=$(awk '$1 != "length" && $2 - $1 >= 0.2 && (k = sprintf("%.0f", $3 / 1000)) != last {
    printf "%s%s", n++ ? " " : "", k
    last = k
}' "$session_dir/nomf.txt")
[ "$tones" = "3 1" ] || fail "without Media Foundation: tones of $tones kHz, expected 3 then 1:
$(cat "$session_dir/nomf.txt")"
echo "without Media Foundation: 3000 and 1000 Hz heard, the first $(first_tone "$recorded" "$clicked" "$session_dir/nomf.txt") ms after the presentation began"
exit_button
wait_for 20 ended || fail "ВЫХОД did not end the program"

# --- Keys by their place with the Russian layout active -------------------------------------
# Wine reads the X server's layouts when a program starts, and gives the scan codes of their
# keys' places where it knows the layouts (with us,ru it does; with Dvorak or Russian alone it
# makes its own, so no program can read the place there).
setxkbmap -option "" -layout us,ru || fail "setxkbmap could not set the layouts us,ru"
"$probe" group 1
start_program "$(winpath "$folder/Лампомер 1(3-4).exe")"
wait_for 20 panel_shown || fail "us,ru: the panel is not on the screen"
for _ in $(seq 12); do minus; done
start_button
pointer_away
"$probe" answer 12 "${lamps[@]}" >"$session_dir/ru.answers" || true
press escape
exit_button
wait_for 20 ended || fail "ВЫХОД did not end the program"
setxkbmap -option "" -layout us
put_out=$(awk '$5 == "out"' "$session_dir/ru.answers" | wc -l)
echo "keys with the Russian layout active (us,ru): $put_out of $(wc -l <"$session_dir/ru.answers") lamps put out by their keys"
[ "$put_out" = 12 ] || fail "us,ru: keys did not put their lamps out:
$(cat "$session_dir/ru.answers")"

start_program "$(winpath "$folder/Лампомер 1(3-4).exe")"
wait_for 10 bars_are "hd hd hd" || fail "task bars not hidden: $(tool bars)"
# A watcher killed while the program runs is replaced...
first_watcher=$(tool watchers)
[ -n "$first_watcher" ] || fail "no watcher runs beside the program"
tool killwatchers
new_watcher() { local w; w=$(tool watchers); [ -n "$w" ] && [ "$w" != "$first_watcher" ]; }
wait_for 10 new_watcher || fail "no new watcher after the first was killed"
echo "watcher $first_watcher killed: watcher $(tool watchers) took its place"
# ...and, as Task Manager's "End process tree" shows, is no descendant of the program.
ended_tree=$(tool killtree) || fail "could not end the program's process tree"
wait "$app" 2>/dev/null || true # killed: no job report
wait_for 10 bars_are "ve ve ve" || fail "the task bars are not back after ending the process tree: $(tool bars)"
echo "process tree ended ($ended_tree processes, TerminateProcess): the watcher gave every task bar back"

# --- The zip and the installer -------------------------------------------------------------
zip=$(ls "$windows"/lampomer-*-windows.zip 2>/dev/null | head -n 1 || true)
[ -n "$zip" ] || fail "no zip in $windows"
(cd "$folder" && find . -type f | sort) >"$session_dir/package.files"
/usr/bin/python3 - "$zip" "$session_dir/package.files" <<'EOF' || fail "the zip is not the folder"
import sys, zipfile
entries = zipfile.ZipFile(sys.argv[1]).infolist()
want = sorted("Лампомер 1/" + line.strip()[2:] for line in open(sys.argv[2], encoding="utf-8"))
got = sorted(e.filename for e in entries)
if got != want:
    sys.exit("zip holds %s" % (set(got) ^ set(want)))
if any(not e.flag_bits & 0x800 for e in entries):
    sys.exit("names not flagged as UTF-8")
EOF
echo "zip: the folder's $(wc -l <"$session_dir/package.files") files under \"Лампомер 1\", names flagged UTF-8"
# speaks LOCALE WORDS COMMAND...: COMMAND, run in Wine's locale LOCALE, shows the dialog WORDS
# (its title and buttons), which is closed then. Wine takes the language from LC_ALL, and its
# character set for file names too: the Russian locale is made for it (the uninstaller runs
# from C:\Program Files\Лампомер 1).
mkdir -p "$session_dir/locale"
localedef -i ru_RU -f UTF-8 "$session_dir/locale/ru_RU.UTF-8" || fail "cannot make the Russian locale"
dialog_up() { tool dialog >/dev/null; }
speaks() {
    local locale=$1 words=$2 got
    shift 2
    env LOCPATH="$session_dir/locale" LC_ALL="$locale" "$@" >/dev/null 2>&1 &
    wait_for 30 dialog_up || fail "$* shows no dialog in $locale"
    got=$(tool dialog)
    tool dialog close
    wait_for 10 eval '! dialog_up' || fail "the dialog of $* stayed"
    wait $! 2>/dev/null || true
    [ "$got" = "$words" ] || fail "$* in $locale: \"$got\", expected \"$words\""
}
for locale in ru_RU.UTF-8 uk_UA.UTF-8; do
    speaks $locale "Установка Лампомер 1: Папка установки|&Установить|Отмена|О&бзор ...|Папка установки" wine "$setup"
done
speaks en_US.UTF-8 "Лампомер 1 Setup: Installation Folder|&Install|Cancel|B&rowse...|Destination Folder" wine "$setup"
echo "installer: in Russian for Russian and Ukrainian Windows, in English for English"
wine "$setup" /S >/dev/null 2>&1 || fail "the installer failed"
installed=$(winepath -u 'C:\Program Files\Лампомер 1' 2>/dev/null)
menu=$(winepath -u 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Лампомер 1' 2>/dev/null)
(cd "$installed" && find . -type f ! -name uninstall.exe | sort) >"$session_dir/installed.files"
diff "$session_dir/package.files" "$session_dir/installed.files" >&2 ||
    fail "the installer did not put exactly the package's files in place"
for link in "Лампомер 1 (4 на 3).lnk" "Лампомер 1 (16 на 9).lnk" "Удалить Лампомер 1.lnk"; do
    [ -e "$menu/$link" ] || fail "no Start-menu entry \"$link\""
done
echo "installed: $(wc -l <"$session_dir/installed.files") files and the uninstaller in C:\\Program Files\\Лампомер 1, three Start-menu entries"
# entry_is VERSION PUBLISHER ICON MIN_KB: the installed-programs entry "Лампомер 1".
entry_is() {
    local got name version publisher size icon
    got=$(tool entry) || fail "no installed-programs entry"
    IFS='|' read -r name version publisher size icon <<<"$got"
    [ "$name|$version|$publisher|$icon" = "Лампомер 1|$1|$2|$3" ] && [ "${size:-0}" -ge "$4" ] ||
        fail "installed-programs entry \"$got\""
}
entry_is 1.0 "Lampomer team" 'C:\Program Files\Лампомер 1\Лампомер 1(3-4).exe,0' 1000
has_version "$installed/uninstall.exe"
speaks ru_RU.UTF-8 "Удаление Лампомер 1: Подтверждение|Уд&алить|Отмена" wine "$wintool" uninstall
speaks C.UTF-8 "Лампомер 1 Uninstall: Confirmation|&Uninstall|Cancel" wine "$wintool" uninstall
echo "installed-programs entry: $(tool entry); the uninstaller: icon, version, Russian and English"

start_program 'C:\Program Files\Лампомер 1\Лампомер 1(9-16).exe'
wait_for 10 tray_is "visible=0 enabled=0" || fail "task bar not hidden by the 16:9 program: $(tool tray)"
tool close || fail "could not close the window"
wait_for 20 ended || fail "the closed window did not end the program"
wait_for 10 tray_is "visible=1 enabled=1" || fail "the task bar is not back after WM_CLOSE: $(tool tray)"
echo "installed 16:9 program closed by the system (WM_CLOSE): ended, the task bar is back"

# --- Two copies at once: the task bar stays hidden until the last one ends -----------------
copies_are() { [ "$(tool count)" = "$1" ]; }
for first in kill close; do
    last=close
    [ "$first" = close ] && last=kill
    start_program "$(winpath "$folder/Лампомер 1(3-4).exe")"
    one=$app
    start_program 'C:\Program Files\Лампомер 1\Лампомер 1(9-16).exe'
    wait_for 60 copies_are 2 || fail "two copies: the second window did not appear"
    tray_is "visible=0 enabled=0" || fail "two copies: the task bar is not hidden: $(tool tray)"
    tool "$first" || fail "two copies: could not $first one"
    wait_for 20 copies_are 1 || fail "two copies: the one told to $first did not end"
    # Time for the ended copy, and for its watcher, to give the task bar back if they would.
    sleep 2
    tray_is "visible=0 enabled=0" ||
        fail "two copies: the task bar came back while one still runs ($first first): $(tool tray)"
    tool "$last" || fail "two copies: could not $last the other"
    wait_for 20 copies_are 0 || fail "two copies: the other did not end ($last)"
    wait_for 10 tray_is "visible=1 enabled=1" ||
        fail "two copies: the task bar is not back after the last ended ($last): $(tool tray)"
    wait "$one" "$app" 2>/dev/null || true # one was killed: no job report
    echo "two copies, one ended by $first: the task bar stays hidden; back when the other ended by $last"
done

# The uninstaller runs from a copy of itself in the temporary folder, and returns at once.
# Silent, while a copy of the program runs, it waits for that one to end.
start_program 'C:\Program Files\Лампомер 1\Лампомер 1(3-4).exe'
wine 'C:\Program Files\Лампомер 1\uninstall.exe' /S >/dev/null 2>&1 || fail "the uninstaller failed"
sleep 3
(cd "$installed" && find . -type f ! -name uninstall.exe | sort) >"$session_dir/left.files"
diff -q "$session_dir/package.files" "$session_dir/left.files" >/dev/null ||
    fail "the uninstaller took files away while the program ran"
tool close || fail "could not close the window"
wait_for 20 ended || fail "the closed window did not end the program"
all_gone() { [ ! -e "$installed" ] && [ ! -e "$menu" ]; }
wait_for 60 all_gone || fail "the uninstaller left: $(find "$installed" "$menu" 2>/dev/null)"
! tool entry >/dev/null || fail "the installed-programs entry is left: $(tool entry)"
echo "uninstalled while a copy ran: it waited for it to end, then left no file, Start-menu or installed-programs entry"

# --- The MSI -------------------------------------------------------------------------------
# As on a Russian Windows: Wine writes the target of a shortcut in the ANSI code page only,
# which must hold the Cyrillic names.
russian() { env LOCPATH="$session_dir/locale" LC_ALL=ru_RU.UTF-8 "$@"; }
russian wine msiexec /i "$(winpath "$msi")" /qn >/dev/null 2>&1 || fail "msiexec /i failed"
(cd "$installed" && find . -type f | sort) >"$session_dir/msi.files"
diff "$session_dir/package.files" "$session_dir/msi.files" >&2 ||
    fail "the MSI did not put exactly the package's files in place"
# Windows puts a per-machine package's entries in the common Start menu; Wine 8 in the user's.
user_menu=$(winepath -u 'C:\users\'"$(id -un)"'\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Лампомер 1' 2>/dev/null)
[ -d "$menu" ] || menu=$user_menu
for link in "Лампомер 1 (4 на 3).lnk" "Лампомер 1 (16 на 9).lnk" "Удалить Лампомер 1.lnk"; do
    [ -e "$menu/$link" ] || fail "MSI: no Start-menu entry \"$link\""
done
# Wine's installer service writes neither size nor icon: Windows takes them from the package.
entry_is 1.0 "Lampomer team" "" 0
msiinfo export "$msi" Property | tr -d '\r' | grep -qx 'ARPPRODUCTICON	lampomer.ico' &&
    msiinfo export "$msi" Property | tr -d '\r' | grep -qE '^ARPSIZE	[0-9]{4,}$' ||
    fail "the MSI names no icon or size for the installed-programs entry"
for link in "Лампомер 1 (4 на 3).lnk" "Лампомер 1 (16 на 9).lnk"; do
    russian wine "$wintool" open "$(russian winepath -w "$menu/$link")" </dev/null >/dev/null 2>&1 ||
        fail "MSI: could not open \"$link\""
    wait_for 60 copies_are 1 || fail "MSI: \"$link\" started no program"
    wait_for 10 tray_is "visible=0 enabled=0" || fail "MSI: \"$link\": task bar not hidden"
    tool close || fail "could not close the window"
    wait_for 20 copies_are 0 || fail "MSI: the program of \"$link\" did not end"
    wait_for 10 tray_is "visible=1 enabled=1" || fail "MSI: the task bar is not back"
done
echo "MSI installed silently: the package's files, three Start-menu entries, both programs run from them"
russian wine msiexec /x "$(winpath "$msi")" /qn >/dev/null 2>&1 || fail "msiexec /x failed"
all_gone() { [ ! -e "$installed" ] && [ ! -e "$menu" ] && [ ! -e "$user_menu" ]; }
wait_for 30 all_gone || fail "msiexec /x left: $(find "$installed" "$menu" "$user_menu" 2>/dev/null)"
! tool entry >/dev/null || fail "msiexec /x left the installed-programs entry: $(tool entry)"
! wine reg query 'HKLM\Software\Lampomer team' /reg:64 >/dev/null 2>&1 ||
    fail "msiexec /x left HKLM\\Software\\Lampomer team"
echo "MSI removed with msiexec /x: no file, Start-menu entry, installed-programs entry or key left"
echo "PASS"
