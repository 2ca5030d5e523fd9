#!/usr/bin/env bash
# Builds the Debian package with the README's own lines ("Installing in a test room"), in a
# copy of the sources and in the POSIX locale of a root shell; installs it as a test room
# would, starts both commands from the installed tree under Xvfb and removes it again.
# As root it installs with dpkg into this machine; otherwise (or with
# LAMPOMER_PACKAGE_INSTALL=extract, or when lampomer is already installed) it
# unpacks into a scratch root with dpkg -x.
# Usage: install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
export LC_ALL=C.UTF-8  # xwininfo prints window names in the locale's encoding
build=$(cd "${1:?build dir}" && pwd)
source_dir=$(cd "${2:?source dir}" && pwd)
# shellcheck source=../desktop/session.sh
. "$source_dir/tests/desktop/session.sh"

# The README's lines: install-deps, the build, cpack and the install, as written.
mapfile -t readme < <(sed -n '/^## Installing in a test room/,/^On a fresh/p' "$source_dir/README.md" |
    sed -n 's/^    //p')
[ ${#readme[@]} -eq 4 ] && [[ ${readme[3]} == *"apt install ./build/lampomer_"* ]] ||
    fail "the README's test-room lines are not the four expected: ${readme[*]}"
# The sources without their build folders; the build tree under test stays as it was.
copy=$session_dir/sources
mkdir "$copy"
tar -C "$source_dir" --exclude=./.git --exclude='./build*' -c . | tar -C "$copy" -x
for line in "${readme[@]:0:3}"; do
    echo "README: $line"
    (cd "$copy" && env -u LANG -u LC_ALL -u LC_CTYPE bash -euo pipefail -c "$line") \
        >"$session_dir/readme.log" 2>&1 || { cat "$session_dir/readme.log"; fail "the README's line failed: $line"; }
done
grep -q '^BUILD_TESTING:BOOL=OFF' "$copy/build/CMakeCache.txt" ||
    fail "the README's build line builds the tests"
debs=("$copy"/build/lampomer_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single lampomer_*.deb"
deb=${debs[0]}
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"

for p in qt6-qpa-plugins sound-theme-freedesktop fonts-paratype libc6 libqt6widgets6; do
    grep -Eq "(^|, )$p( |,|$)" <<<"$depends" || fail "Depends lacks $p"
done

# Every dependency must already be satisfied on a machine set up by install-deps.
satisfied() { # satisfied "name (op version)"
    local name=${1%% *} rel ver have
    have=$(dpkg-query -W -f='${Status} ${Version}' "$name" 2>/dev/null) || return 1
    [[ $have == "install ok installed "* ]] || return 1
    [[ $1 == *"("*")" ]] || return 0
    read -r rel ver <<<"${1#*(}"
    dpkg --compare-versions "${have##* }" "$rel" "${ver%)}"
}
IFS=',' read -ra clauses <<<"$depends"
for clause in "${clauses[@]}"; do
    ok=
    IFS='|' read -ra alternatives <<<"$clause"
    for alt in "${alternatives[@]}"; do
        alt=$(sed -E 's/^ +| +$//g; s/:any//' <<<"$alt")
        satisfied "$alt" && ok=1 && break
    done
    [ -n "$ok" ] || fail "dependency not satisfied here: $clause"
done

lintian --fail-on error "$deb" 2>&1 |
    tee "$session_dir/lintian.log" || fail "lintian reports errors"

mode=extract
if [ "${LAMPOMER_PACKAGE_INSTALL:-}" != extract ] && [ "$(id -u)" -eq 0 ]; then
    if dpkg-query -W -f='${Status}' lampomer 2>/dev/null | grep -q 'ok installed'; then
        echo "note: lampomer is already installed here; left alone, testing in a scratch root"
    else
        mode=dpkg
    fi
fi

if [ $mode = dpkg ]; then
    root=/
    remove_package() { dpkg -r lampomer >/dev/null 2>&1 || true; }
    trap 'remove_package; session_end' EXIT
    # The README's install line, as root needs no sudo.
    install=${readme[3]%%#*}
    install=${install#sudo }
    echo "README: $install"
    (cd "$copy" && env -u LANG -u LC_ALL -u LC_CTYPE DEBIAN_FRONTEND=noninteractive \
        bash -euo pipefail -c "${install/apt install/apt install -y}") ||
        fail "the README's install line failed"
    # The commands are on the PATH of every user.
    cmd_4x3=$(command -v lampomer-4x3) || fail "lampomer-4x3 is not on the PATH"
    cmd_16x9=$(command -v lampomer-16x9) || fail "lampomer-16x9 is not on the PATH"
else
    root=$session_dir/root
    dpkg -x "$deb" "$root"
    cmd_4x3=$root/usr/bin/lampomer-4x3
    cmd_16x9=$root/usr/bin/lampomer-16x9
fi
echo "installed with $mode into $root"
usr=${root%/}/usr
program_dir=$usr/lib/lampomer

# The commands are relative links into the program folder.
for cmd in lampomer-4x3:"Лампомер 1(3-4)" lampomer-16x9:"Лампомер 1(9-16)"; do
    link=$usr/bin/${cmd%%:*}
    [ -L "$link" ] || fail "$link is not a symbolic link"
    [ "$(readlink "$link")" = "../lib/lampomer/${cmd#*:}" ] || fail "$link points to $(readlink "$link")"
    [ -x "$program_dir/${cmd#*:}" ] || fail "no program $program_dir/${cmd#*:}"
done

# The tone files lie beside the programs, as in the source tree.
for tone in 1000.mp3 3000.mp3 4000.mp3; do
    if [ -f "$source_dir/assets/$tone" ]; then
        cmp -s "$source_dir/assets/$tone" "$program_dir/$tone" || fail "$tone is not installed beside the programs"
        echo "tone file: $program_dir/$tone"
    else
        echo "note: no assets/$tone in this tree, nothing to install"
    fi
done

for entry in lampomer-4x3 lampomer-16x9; do
    desktop=$usr/share/applications/$entry.desktop
    desktop-file-validate "$desktop" || fail "$desktop does not validate"
    grep -qx "Exec=$entry" "$desktop" || fail "$desktop does not start $entry"
done
grep -qx 'Name=Лампомер 1 (4:3)' "$usr/share/applications/lampomer-4x3.desktop" || fail "4:3 entry name"
grep -qx 'Name=Лампомер 1 (16:9)' "$usr/share/applications/lampomer-16x9.desktop" || fail "16:9 entry name"
for entry in lampomer-4x3 lampomer-16x9; do
    grep -Eqx 'Categories=Education;.*' "$usr/share/applications/$entry.desktop" ||
        fail "$entry.desktop is not filed under Education"
done
for size in 16 22 24 32 48 64 128 256; do
    icon=$usr/share/icons/hicolor/${size}x${size}/apps/lampomer.png
    [ "$(identify -format '%m %wx%h' "$icon")" = "PNG ${size}x${size}" ] || fail "icon is not a ${size}x${size} PNG"
done
grep -q '^<svg ' "$usr/share/icons/hicolor/scalable/apps/lampomer.svg" || fail "no scalable icon"

# Software centres list the programs from the AppStream file.
metainfo=$usr/share/metainfo/example.lampomer.Lampomer.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "$metainfo does not validate"
for launchable in $(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo"); do
    [ -f "$usr/share/applications/$launchable" ] || fail "the AppStream file names $launchable, which is not installed"
done

# One manual page for both commands, in English and in Russian, without groff warnings.
for page in man1/lampomer-4x3.1.gz man1/lampomer-16x9.1.gz ru/man1/lampomer-4x3.1.gz ru/man1/lampomer-16x9.1.gz; do
    file=$usr/share/man/$page
    [ -e "$file" ] || fail "no manual page $page"
    warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >"$session_dir/page.txt")
    [ -z "$warnings" ] || fail "$page: $warnings"
    for heading in NAME KEYS "EXIT STATUS" DESKTOPS; do
        case $page in ru/*) heading=$(sed 's/^NAME$/ИМЯ/; s/^KEYS$/КЛАВИШИ/; s/^EXIT STATUS$/КОД ВОЗВРАТА/; s/^DESKTOPS$/РАБОЧИЕ СТОЛЫ/' <<<"$heading") ;; esac
        grep -qx "$heading" "$session_dir/page.txt" || fail "$page has no section $heading"
    done
done

# Both commands start the real program, which runs from the program folder.
start_x 1920x1080
no_sound
window_of() { xwininfo -root -tree | grep -F '"Лампомер 1"' | grep -F "${window_width}x$window_height+" | awk '{print $1}' | head -n1; }
has_window() { [ -n "$(window_of)" ]; }
for cmd in "$cmd_4x3" "$cmd_16x9"; do
    (cd /; exec "$cmd") </dev/null >"$session_dir/program.log" 2>&1 &
    pid=$!
    session_pids+=("$pid")
    wait_for 30 has_window || { cat "$session_dir/program.log"; fail "$cmd shows no window"; }
    exe=$(readlink "/proc/$pid/exe")
    case $cmd in
        *4x3) want="$program_dir/Лампомер 1(3-4)" ;;
        *) want="$program_dir/Лампомер 1(9-16)" ;;
    esac
    [ "$(readlink -f "$exe")" = "$(readlink -f "$want")" ] || fail "$cmd runs $exe, not $want"
    # ps and pgrep see the command's name, not the Cyrillic file name cut to 15 bytes.
    name=$(basename "$cmd")
    [ "$(cat "/proc/$pid/comm")" = "$name" ] || fail "the process is named '$(cat "/proc/$pid/comm")', not $name"
    pgrep -x "$name" | grep -qx "$pid" || fail "pgrep -x $name does not find $pid"
    echo "$(basename "$cmd"): window $(window_of) \"Лампомер 1\" ${window_width}x$window_height, running $exe"
    kill "$pid"
    wait_for 10 test ! -e "/proc/$pid" || fail "$cmd did not end on SIGTERM"
    wait "$pid" 2>/dev/null || true
done

if [ $mode = dpkg ]; then
    listing=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|')
    dpkg -r lampomer || fail "dpkg -r failed"
    status=$(dpkg-query -W -f='${Status}' lampomer 2>/dev/null || true)
    [[ -z $status || $status == *not-installed ]] || fail "after dpkg -r lampomer is '$status'"
    left=0
    # Every file of the package and its own folders are gone; shared folders stay.
    while IFS= read -r path; do
        case $path in */) continue ;; esac
        if [ -e "$path" ] || [ -L "$path" ]; then
            echo "left behind: $path" >&2
            left=1
        fi
    done <<<"$listing"
    for dir in /usr/lib/lampomer /usr/share/doc/lampomer; do
        [ ! -e "$dir" ] || { echo "left behind: $dir" >&2; left=1; }
    done
    [ $left -eq 0 ] || fail "dpkg -r left files of the package behind"
    trap session_end EXIT
    echo "removed: nothing of lampomer left"
fi
echo "package test passed ($mode)"
