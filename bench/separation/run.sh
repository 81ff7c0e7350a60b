#!/usr/bin/env bash
# Separation benchmark: a 60 s synthetic track through the four-stem model on 1
# and 4 workers (wall time, real-time factor, peak resident memory, network
# chunks run per minute of audio), then the same on a 5 min track to check that
# memory stays flat with length. A 2 s track on 1 and 4 workers shows what
# idle threads give a block too short to split over all of them (its chunk's
# two branches run side by side). The last line is the parallel efficiency,
# four-worker RTF / one-worker RTF on the 60 s track, both measured in this
# run (ideal 0.25).
#
#   run.sh <separate executable> <work folder> [segment seconds]
#
# BENCH_SMOKE=1 separates one 2 s track on 1 and 4 workers and judges no figure: the test
# suite uses it to show the benchmark still runs.
set -euo pipefail
separate=$1
work=$2
segment=${3:-12}
here=$(cd "$(dirname "$0")" && pwd)
export BENCH_MACHINE=${BENCH_MACHINE:-$(dirname "$separate")/../../bench/machine/bench_machine}
# shellcheck source=../machine.sh
source "$here/../machine.sh"
set_bench_label engine
generator="$here/../../tools/demucs-weights/generate.py"
mkdir -p "$work"
smoke=${BENCH_SMOKE:-}
if [ -n "$smoke" ]; then
  song=2 long=2
else
  song=60 long=300
fi

weights="$work/weights-4s.bin"
[ -f "$weights" ] || /usr/bin/python3 "$generator" --stems 4 --seed 1 --out "$weights" > /dev/null
for seconds in $(printf "%s\n" 2 "$song" "$long" | sort -un); do
  [ -f "$work/track-$seconds.wav" ] || /usr/bin/python3 "$here/make_track.py" "$seconds" "$work/track-$seconds.wav"
done

# Runs one separation; prints "wall rtf rss_mib chunks_per_minute". The engine
# writes one line per network chunk ("apply model w/ split") on standard output.
run() {
  local seconds=$1 threads=$2
  local out="$work/out-$seconds-$threads"
  rm -rf "$out"
  "$separate" "$weights" "$work/track-$seconds.wav" "$out" --threads "$threads" --segment "$segment" \
    2> "$work/log-$seconds-$threads.txt" > "$work/stdout-$seconds-$threads.txt"
  local chunks
  chunks=$(grep -c 'apply model w/ split' "$work/stdout-$seconds-$threads.txt" || true)
  sed -n 's/^done: .* wall \([0-9.]*\) s, real-time factor \([0-9.]*\), peak RSS \([0-9]*\) MiB$/\1 \2 \3/p' \
    "$work/log-$seconds-$threads.txt" | tr '\n' ' '
  awk -v c="$chunks" -v s="$seconds" 'BEGIN { printf "%.1f\n", c * 60 / s }'
}

echo "four-stem model, synthetic tracks, segments of $segment s; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "figures below: $bench_label"
printf '%-7s %-8s %10s %16s %14s %16s\n' track workers "wall (s)" "real-time factor" "peak RSS (MiB)" "chunks / minute"
for threads in 1 4; do
  read -r wall rtf rss chunks <<< "$(run "$song" "$threads")"
  printf '%-7s %-8s %10s %16s %14s %16s %s\n' "${song}s" "$threads" "$wall" "$rtf" "$rss" "$chunks" "$bench_label"
  eval "rtf_$threads=$rtf rss_$threads=$rss"
done
if [ -n "$smoke" ]; then
  # the 2 s track already ran on 1 and 4 workers
  rss_long=$rss_4 short_rtf_1=$rtf_1 short_rtf_4=$rtf_4
else
  read -r wall rtf rss_long chunks <<< "$(run "$long" 4)"
  printf '%-7s %-8s %10s %16s %14s %16s %s\n' "${long}s" 4 "$wall" "$rtf" "$rss_long" "$chunks" "$bench_label"
  for threads in 1 4; do
    read -r wall rtf rss chunks <<< "$(run 2 "$threads")"
    printf '%-7s %-8s %10s %16s %14s %16s %s\n' 2s "$threads" "$wall" "$rtf" "$rss" "$chunks" "$bench_label"
    eval "short_rtf_$threads=$rtf"
  done
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

status=0
for value in "$rtf_1" "$rtf_4" "$rss_long" "$short_rtf_1" "$short_rtf_4"; do
  [ -n "$value" ] || { echo "a run printed no figures (see $work/log-*.txt)" >&2; exit 1; }
done
if [ -n "$smoke" ]; then
  echo "smoke run: the figures of short tracks are not judged"
elif awk -v a="$rss_4" -v b="$rss_long" 'BEGIN { exit !(b <= a * 1.05 && b >= a * 0.95) }'; then
  labelled engine "memory flat with length: 5 min peak within 5% of the 60 s peak"
else
  labelled engine "memory NOT flat with length: 5 min peak differs from the 60 s peak by more than 5%"
  status=1
fi
labelled engine "$(awk -v a="$short_rtf_4" -v b="$short_rtf_1" \
  'BEGIN { printf "2 s track, idle threads helping its one chunk: four-worker RTF / one-worker RTF %.3f", a / b }')"
labelled engine "$(awk -v a="$rtf_4" -v b="$rtf_1" 'BEGIN { printf "ratio: %.3f", a / b }')"
exit $status
