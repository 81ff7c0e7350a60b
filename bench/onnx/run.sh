#!/usr/bin/env bash
# The ONNX backend's segment loop on a 5-minute track with a tiny model (each stem the
# input scaled): steady time per segment, the model's own run time, the loop's overhead
# (reading input.wav, blending, writing the four stems) and peak memory; then the same at
# 1 and 15 minutes to show that memory stays flat with the track's length.
#
#   bench/onnx/run.sh <build dir>
#
# Needs the build's bench/onnx/bench_onnx and bin/libonnxruntime.so.1, and Debian's
# python3-onnx for the model. Fails when the 15-minute peak exceeds the 1-minute peak by
# more than 8 MiB. The last line is "onnx loop overhead per segment: N.NN ms [label]"
# (every figure line ends with the machine's label, bench/machine.sh).
# BENCH_SMOKE=1 takes tracks of 0.5, 0.25 and 0.75 minutes and judges no figure (the test
# suite uses it to show the benchmark still runs).
set -euo pipefail
smoke=${BENCH_SMOKE:-}

build=$(cd "${1:?usage: run.sh <build dir>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
export BENCH_MACHINE=${BENCH_MACHINE:-$build/bench/machine/bench_machine}
# shellcheck source=../machine.sh
source "$here/../machine.sh"
set_bench_label onnxruntime
bench=$build/bench/onnx/bench_onnx
library=$build/bin/libonnxruntime.so.1
[ -x "$bench" ] || { echo "missing $bench (build the bench_onnx target)" >&2; exit 2; }
[ -f "$library" ] || { echo "missing $library (tools/onnxruntime/fetch.sh $build/bin)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$here/../../tools/onnxruntime/make_test_models.py" "$work/models"

value() {  # key, output
  sed -n "s/^$1: //p" <<<"$2"
}

# The track lengths in minutes: the figured one, a short and a long one.
lengths=(5 1 15)
[ -z "$smoke" ] || lengths=(0.5 0.25 0.75)
peak=()
for minutes in "${lengths[@]}"; do
  out=$("$bench" "$library" "$work/models/scale.onnx" "$work/job-$minutes" "$minutes")
  rm -rf "$work/job-$minutes"
  peak+=("$(value "peak memory KiB" "$out")")
  if [ "$minutes" = "${lengths[0]}" ]; then
    echo "${lengths[0]}-minute track:"
    while IFS= read -r line; do labelled onnxruntime "  $line"; done <<<"$out"
    overhead=$(value "loop overhead ms" "$out")
  fi
done
for kib in "${peak[@]}"; do
  [ -n "$kib" ] || { echo "a run printed no peak memory" >&2; exit 1; }
done
[ -n "$overhead" ] || { echo "the run printed no loop overhead" >&2; exit 1; }

labelled onnxruntime "peak memory KiB by length: ${lengths[1]} min ${peak[1]}, ${lengths[0]} min ${peak[0]}, ${lengths[2]} min ${peak[2]}"
growth=$(( peak[2] - peak[1] ))
if [ -n "$smoke" ]; then
  echo "smoke run: the figures of short tracks are not judged"
elif [ "$growth" -gt 8192 ]; then
  echo "FAIL: peak memory grew by $growth KiB from 1 to 15 minutes" >&2
  exit 1
fi
[ -n "$smoke" ] || labelled onnxruntime "memory flat with length: growth $growth KiB from 1 to 15 minutes"
labelled onnxruntime "onnx loop overhead per segment: $overhead ms"
