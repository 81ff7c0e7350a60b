#!/usr/bin/env bash
# Runs the tool on generated sources and checks the prepared WAV's header and length.
#   check.sh <prepare-source> <scratch folder>
set -euo pipefail
tool=$1
dir=$2
mkdir -p "$dir"
gen() { ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:sample_rate=$1:duration=1.5" -ac 2 "$dir/$2"; }
gen 48000 src48.flac
gen 22050 src22.ogg

expect_frames() {  # wav frames
  local size
  size=$(stat -c %s "$1")
  [ "$size" -eq $((44 + 4 * $2)) ] || { echo "$1: $size bytes, want $((44 + 4 * $2))" >&2; exit 1; }
  [ "$(head -c 4 "$1")" = RIFF ] || { echo "$1: no RIFF header" >&2; exit 1; }
}

out=$("$tool" "$dir/src48.flac" "$dir/a.wav" --start 0.25 --end 1.25 2>/dev/null)
echo "$out" | head -1 | grep -q '"name":"src48.flac","durationSeconds":1.5,"staged":false' || { echo "bad PreparedSource: $out" >&2; exit 1; }
expect_frames "$dir/a.wav" 44100

"$tool" "file://$dir/src22.ogg" "$dir/b.wav" >/dev/null 2>&1
frames=$(( ($(stat -c %s "$dir/b.wav") - 44) / 4 ))
[ "$frames" -ge 66150 ] || { echo "b.wav: only $frames frames" >&2; exit 1; }

# A Vorbis stream shorter than one Ogg page is prepared whole: the frames libvorbisfile (soxi)
# reads, at 44.1 kHz the prepared WAV's own.
sox -n -r 44100 -c 1 "$dir/page.ogg" synth 0.25 sine 440 vol -6dB
"$tool" "$dir/page.ogg" "$dir/d.wav" >/dev/null 2>&1
expect_frames "$dir/d.wav" "$(soxi -s "$dir/page.ogg")"

if "$tool" "$dir/src48.flac" "$dir/c.wav" --start 0 --end 0.5 2>"$dir/err"; then
  echo "a half-second selection was accepted" >&2; exit 1
fi
grep -qx "Select at least one second of audio to separate" "$dir/err"
echo ok
