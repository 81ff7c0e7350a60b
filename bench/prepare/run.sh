#!/usr/bin/env bash
# Preparing a 10-minute 48 kHz FLAC (decode, resample to 44.1 kHz, write input.wav):
# wall time, real-time factor and peak memory, against ffmpeg doing the same conversion
# on the same file, plus a 1-minute run to show that peak memory does not grow with
# length. The media is generated here, in a temporary folder, and removed afterwards.
#
#   bench/prepare/run.sh <path to the prepare-source tool> [runs per measurement, default 3]
#
# The last line is "ratio: N.NN [label]" (our best wall time / ffmpeg's best; every figure
# line ends with the machine's label, bench/machine.sh). The script fails
# when the ratio is above 1.50 or the 10-minute peak exceeds the 1-minute peak by more
# than 8 MiB. BENCH_SMOKE=1 runs each step once on 6 s and 1 s sources and judges no figure
# (the test suite uses it to show the benchmark still runs).
set -euo pipefail

tool=${1:?usage: run.sh <prepare-source> [runs]}
here=$(cd "$(dirname "$0")" && pwd)
export BENCH_MACHINE=${BENCH_MACHINE:-$(dirname "$tool")/../../bench/machine/bench_machine}
# shellcheck source=../machine.sh
source "$here/../machine.sh"
# Decoding and resampling: no engine code.
set_bench_label none
runs=${2:-3}
smoke=${BENCH_SMOKE:-}
long=600 short=60
[ -z "$smoke" ] || { long=6 short=1 runs=1; }
command -v ffmpeg >/dev/null || { echo "ffmpeg is needed" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_flac() {  # seconds, output
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "sine=frequency=220:sample_rate=48000:duration=$1" \
    -f lavfi -i "sine=frequency=331:sample_rate=48000:duration=$1" \
    -f lavfi -i "anoisesrc=r=48000:d=$1:a=0.05:c=pink" \
    -filter_complex "[0][2]amix=inputs=2[l];[1][2]amix=inputs=2[r];[l][r]amerge=inputs=2" \
    -c:a flac "$2"
}

# One timed run of a command: appends "wall rss" to $work/<name> and the run's wall time, its
# processor time (user + system) and its waits (voluntary: for the disk or another process;
# involuntary: taken off the processor for other work) to $work/runs-<name>, so a slow run says
# what it waited on.
timed() {
  local name=$1
  shift
  /usr/bin/time -f "%e %M %U %S %w %c" -o "$work/time" "$@" >/dev/null 2>&1
  read -r t rss user sys voluntary involuntary < "$work/time"
  echo "$t $rss" >>"$work/$name"
  echo "$t s wall, $(awk "BEGIN{print $user + $sys}") s processor, waits: $voluntary voluntary, $involuntary involuntary" >>"$work/runs-$name"
}

# Best wall time (s) and the largest peak resident set (KiB) over the runs of <name>.
best() {
  awk 'NR == 1 || $1 < t { t = $1 } $2 > r { r = $2 } END { print t, r }' "$work/$1"
}

echo "generating $long s and $short s 48 kHz FLAC sources..."
make_flac "$long" "$work/long.flac"
make_flac "$short" "$work/short.flac"

# Ours and ffmpeg take turns, so both see the same machine: a processor shared with other work
# slows a run without it waiting (its processor time grows with its wall time), and measured
# one after the other the two sides met different loads.
for _ in $(seq "$runs"); do
  timed ours "$tool" "$work/long.flac" "$work/ours.wav"
  timed ffmpeg ffmpeg -nostdin -hide_banner -loglevel error -y -i "$work/long.flac" \
    -ar 44100 -ac 2 -sample_fmt s16 "$work/ffmpeg.wav"
done
for _ in $(seq "$runs"); do timed short "$tool" "$work/short.flac" "$work/short.wav"; done
read -r ours_time ours_rss < <(best ours)
read -r short_time short_rss < <(best short)
read -r ff_time ff_rss < <(best ffmpeg)

for name in ours ffmpeg; do
  while read -r line; do echo "  $name $long s: $line"; done <"$work/runs-$name"
done
frames=$(( ($(stat -c %s "$work/ours.wav") - 44) / 4 ))
want=$(( long * 44100 ))
[ "$frames" -eq "$want" ] || { echo "unexpected length: $frames frames (want $want)" >&2; exit 1; }

awk -v label="$bench_label" -v smoke="$smoke" -v long="$long" -v short="$short" -v t="$ours_time" -v rss="$ours_rss" -v st="$short_time" -v srss="$short_rss" \
    -v ft="$ff_time" -v frss="$ff_rss" 'BEGIN {
  # /usr/bin/time gives hundredths: a short source can take "0.00"
  if (t < 0.01) t = 0.01; if (st < 0.01) st = 0.01; if (ft < 0.01) ft = 0.01
  printf "prepare %4d s 48 kHz FLAC: %.2f s wall, real-time factor %.0fx, peak %.1f MiB %s\n", long, t, long / t, rss / 1024, label
  printf "prepare %4d s 48 kHz FLAC: %.2f s wall, real-time factor %.0fx, peak %.1f MiB %s\n", short, st, short / st, srss / 1024, label
  printf "ffmpeg  %4d s 48 kHz FLAC: %.2f s wall, peak %.1f MiB %s\n", long, ft, frss / 1024, label
  printf "peak memory growth %d -> %d s: %.1f MiB %s\n", short, long, (rss - srss) / 1024, label
  printf "ratio: %.2f %s\n", t / ft, label
  if (smoke != "") { print "smoke run: the figures of short sources are not judged"; exit 0 }
  exit !((t / ft) <= 1.5 && (rss - srss) <= 8192)
}'
