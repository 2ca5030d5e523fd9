#!/usr/bin/env bash
# One whole run with sound interference while 1000.mp3 is a hostile file made here; the lamps
# must keep their time and the memory stay bounded (tonerun checks both).
# Usage: hostile.sh TONERUN TONE_DIR CASE MAX_LATE_MS MAX_PEAK_MB, CASE one of
#   long       a valid MP3 of 10 minutes
#   huge       a valid MP3 of about 330 MB (2 h 20 min), made by doubling a short one
#   random     200 MB of random bytes
#   directory  a directory of that name
# With PulseAudio installed the tones go to a private server's null sink; without, nowhere.
set -euo pipefail

tonerun=${1:?TONERUN}
tones=${2:?TONE_DIR}
case=${3:?CASE}
max_late=${4:?MAX_LATE_MS}
max_peak=${5:?MAX_PEAK_MB}
# shellcheck source=../desktop/session.sh
. "$(dirname "$0")/../desktop/session.sh"

dir=$session_dir/program
mkdir -p "$dir"
cp "$tones/3000.mp3" "$tones/4000.mp3" "$dir/"
target=$dir/1000.mp3

# frames SECONDS FILE: a 1000 Hz tone as plain MP3 frames, with no tag and no bit reservoir,
# so that copies of it put one after another are one valid stream.
frames() {
    sox -n -r 44100 -c 2 -b 16 "$session_dir/tone.wav" synth "$1" sine 1000 vol 0.5
    lame --quiet --nores -t --cbr -b 320 "$session_dir/tone.wav" "$2"
}
# grow FILE BYTES: doubles FILE until it holds at least BYTES.
grow() {
    while [ "$(stat -c %s "$1")" -lt "$2" ]; do
        cat "$1" "$1" >"$1.2"
        mv "$1.2" "$1"
    done
}

case $case in
long)
    frames 75 "$target"
    grow "$target" 20000000 # 8 copies: 10 minutes
    ;;
huge)
    frames 2 "$target"
    grow "$target" 300000000
    ;;
random) head -c 200M /dev/urandom >"$target" ;;
directory) mkdir "$target" ;;
*) fail "no such case: $case" ;;
esac
ls -ld "$target" | awk '{ print "1000.mp3:", $1, $5, "bytes" }'

if command -v pulseaudio >/dev/null && command -v pactl >/dev/null; then
    start_sound
else
    echo "no PulseAudio: the tones go nowhere"
    no_sound
fi
"$tonerun" "$dir" "$max_late" "$max_peak"
