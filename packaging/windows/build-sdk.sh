#!/usr/bin/env bash
# build-sdk.sh PREFIX SOURCES...: cross-builds for 64-bit Windows what the programs link, from
# Debian's own source packages (SOURCES: name=version), and installs it into PREFIX: Qt 6 (Core,
# Gui, Widgets, Network and Concurrent, which Multimedia needs, Multimedia with the Windows
# audio sink), the host Qt tools being Debian's own, and libmpg123. Works in PREFIX.work,
# removed at the end; PREFIX/.complete marks a whole SDK. Prints each stage's time. The SDK
# stays where it was built: Qt's CMake files and the toolchain file in it know their place.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=${1:?PREFIX}
shift
work=$prefix.work
jobs=$(nproc)
triple=x86_64-w64-mingw32
quiet=(nice -n 10)

stage_start=$SECONDS
stage() {
    echo "== windows sdk: $1 (+$((SECONDS - stage_start)) s)"
}
# run LOG CMD...: the command's output goes to LOG, shown only when it fails.
run() {
    local log=$work/$1.log
    shift
    if ! "${quiet[@]}" "$@" >"$log" 2>&1; then
        tail -n 60 "$log" >&2
        echo "windows sdk: failed, see $log" >&2
        exit 1
    fi
}

rm -rf "$work" "$prefix"
mkdir -p "$work/src" "$prefix"
install_dir=$prefix
toolchain=$prefix/mingw-w64.cmake
cp "$here/mingw-w64.cmake" "$toolchain"
stage "sources: $*"
(
    cd "$work/src"
    # A detached signature the archive lacks fails the download of one file only; apt has
    # already checked every file it fetched against the signed index.
    apt-get source --download-only "$@" >"$work/sources.log" 2>&1 || true
    # The upstream trees, each in a folder named after its source package.
    for tarball in *.orig.tar.*; do
        mkdir "${tarball%%_*}"
        tar xf "$tarball" -C "${tarball%%_*}" --strip-components=1
    done
)
source_dir() {
    [ -d "$work/src/$1" ] || {
        echo "windows sdk: no source of $1 (see $work/sources.log)" >&2
        exit 1
    }
    echo "$work/src/$1"
}
qtbase=$(source_dir qt6-base)
shadertools=$(source_dir qt6-shadertools)
multimedia=$(source_dir qt6-multimedia)
mpg123=$(source_dir mpg123)

stage "qtbase"
run qtbase-configure cmake -G Ninja -S "$qtbase" -B "$work/qtbase" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$install_dir" -DCMAKE_BUILD_TYPE=Release \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_testlib=OFF -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_xml=OFF -DFEATURE_openssl=OFF -DFEATURE_network=ON -DFEATURE_concurrent=ON \
    -DFEATURE_tabletevent=OFF
# Debian's source leaves out wintab.h, hence no tablet events. OpenGL stays on: the Windows
# platform plug-in of this version does not build without it.
run qtbase-build cmake --build "$work/qtbase" --parallel "$jobs"
run qtbase-install cmake --install "$work/qtbase"

stage "qtshadertools"
run shadertools-configure "$install_dir/bin/qt-cmake" -G Ninja -S "$shadertools" \
    -B "$work/shadertools" -DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
run shadertools-build cmake --build "$work/shadertools" --parallel "$jobs"
run shadertools-install cmake --install "$work/shadertools"

stage "qtmultimedia"
# Some Windows headers are included in mixed case, which mingw-w64 spells in lower case; and
# one Qt header by a name of its own.
case_dir=$work/case-include
mkdir -p "$case_dir"
grep -rhoE '#include\s*[<"][A-Za-z_]+\.h[>"]' "$multimedia/src" |
    sed -E 's/#include\s*[<"]//; s/[>"]$//' | sort -u |
    while read -r header; do
        lower=$(printf '%s' "$header" | tr 'A-Z' 'a-z')
        if [ ! -e "/usr/$triple/include/$header" ] && [ -e "/usr/$triple/include/$lower" ]; then
            ln -sf "/usr/$triple/include/$lower" "$case_dir/$header"
        fi
    done
ln -sf "$install_dir/include/QtCore/qurl.h" "$case_dir/QUrl.h"
# The audio sink converts to the device's format with Media Foundation, whose library this
# version asks for as "Mfplat.dll", to which QSystemLibrary adds ".dll" once more: found
# nowhere, so every tone whose format is not the device's own stayed silent.
sed -i 's/QStringLiteral("Mfplat.dll")/QStringLiteral("Mfplat")/' \
    "$multimedia/src/multimedia/windows/qwindowsmediafoundation_p.h"
grep -q 'QStringLiteral("Mfplat")' "$multimedia/src/multimedia/windows/qwindowsmediafoundation_p.h"
# The find module asks for mixed-case library names: name each one.
wmf=()
for lib in mf mfplat mfcore mfuuid propsys; do
    wmf+=("-DWMF_$(printf '%s' "$lib" | tr 'a-z' 'A-Z')_LIBRARY=/usr/$triple/lib/lib$lib.a")
done
run multimedia-configure "$install_dir/bin/qt-cmake" -G Ninja -S "$multimedia" \
    -B "$work/multimedia" -DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_spatialaudio=OFF -DFEATURE_ffmpeg=OFF "${wmf[@]}" \
    -DCMAKE_CXX_FLAGS="-I$case_dir" -DCMAKE_C_FLAGS="-I$case_dir"
grep -q 'Windows Media Foundation .* yes' "$work/multimedia-configure.log" || {
    grep -A30 'Qt Multimedia' "$work/multimedia-configure.log" >&2
    echo "windows sdk: qtmultimedia without Windows Media Foundation: no audio sink" >&2
    exit 1
}
run multimedia-build cmake --build "$work/multimedia" --parallel "$jobs"
run multimedia-install cmake --install "$work/multimedia"

stage "mpg123"
mkdir -p "$work/mpg123"
(
    cd "$work/mpg123"
    # Only the decoder is used; the output library gets the Windows output alone, and the
    # host's pkg-config files (PulseAudio's) must not be taken for the target's.
    PKG_CONFIG_LIBDIR=$install_dir/lib/pkgconfig run mpg123-configure "$mpg123/configure" \
        --host=$triple --prefix="$install_dir" --enable-shared --disable-static \
        --disable-modules --with-audio=win32 --with-default-audio=win32 CC=$triple-gcc-posix
    run mpg123-build make -j"$jobs"
    run mpg123-install make install
)

rm -rf "$work"
touch "$prefix/.complete"
stage "done"
