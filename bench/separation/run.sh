#!/usr/bin/env bash
# Separation benchmark: a 60 s synthetic track through the four-stem model with
# 1, 2, 3 and 4 threads (wall time, real-time factor, peak resident memory),
# then a 5 min track to check that memory stays flat with length.
#
#   run.sh <separate executable> <work folder> [segment seconds]
set -euo pipefail
separate=$1
work=$2
segment=${3:-12}
here=$(cd "$(dirname "$0")" && pwd)
generator="$here/../../tools/demucs-weights/generate.py"
mkdir -p "$work"

weights="$work/weights-4s.bin"
[ -f "$weights" ] || /usr/bin/python3 "$generator" --stems 4 --seed 1 --out "$weights" > /dev/null
for seconds in 60 300; do
  [ -f "$work/track-$seconds.wav" ] || /usr/bin/python3 "$here/make_track.py" "$seconds" "$work/track-$seconds.wav"
done

# Runs one separation; prints "wall rtf rss_mib".
run() {
  local seconds=$1 threads=$2
  local out="$work/out-$seconds-$threads"
  rm -rf "$out"
  "$separate" "$weights" "$work/track-$seconds.wav" "$out" --threads "$threads" --segment "$segment" \
    2> "$work/log-$seconds-$threads.txt" > /dev/null
  sed -n 's/^done: .* wall \([0-9.]*\) s, real-time factor \([0-9.]*\), peak RSS \([0-9]*\) MiB$/\1 \2 \3/p' \
    "$work/log-$seconds-$threads.txt"
}

echo "four-stem model, 60 s synthetic track, segments of $segment s"
printf '%-8s %10s %16s %14s\n' threads "wall (s)" "real-time factor" "peak RSS (MiB)"
for threads in 1 2 3 4; do
  read -r wall rtf rss <<< "$(run 60 "$threads")"
  printf '%-8s %10s %16s %14s\n' "$threads" "$wall" "$rtf" "$rss"
  [ "$threads" = 4 ] && rss_short=$rss
done

read -r wall rtf rss_long <<< "$(run 300 4)"
echo "5 min track, 4 threads: wall $wall s, real-time factor $rtf, peak RSS $rss_long MiB (60 s: $rss_short MiB)"
if awk -v a="$rss_short" -v b="$rss_long" 'BEGIN { exit !(b <= a * 1.10 && b >= a * 0.90) }'; then
  echo "memory flat with length: peak within 10%"
else
  echo "memory NOT flat with length: peak differs by more than 10%"
  exit 1
fi
