#!/usr/bin/env bash
# The separation engine beside ONNX Runtime (through the program's own ONNX backend)
# running the same full-size network: a random-weight four-source weight file, its
# ONNX export (tools/onnx-export/export_demucs.py), one chunk at 1 and 4 threads and a
# 60 s song at 4 threads. Each side runs in its own process (its own peak memory) and
# the two alternate; each chunk process prints its first call apart and times at least
# three more (best and median). Prints the agreement of the two chunk outputs in dB and
# fails when it is under 60 dB (then the export and the engine compute different
# networks and the timing would mean nothing).
#
#   bench/onnx/side_by_side.sh <build dir>
#
# Needs the build's bench/onnx/bench_onnx_side, tools/separate/separate and
# bin/libonnxruntime.so.1, and Debian's python3-onnx and python3-numpy (installed here
# when missing).
#
# BENCH_SMOKE=1 runs the chunk once a side on one thread and no song (the song's two programs
# have smoke runs of their own), and judges no figure but the agreement (the test suite uses it to show the benchmark still runs).
set -euo pipefail
smoke=${BENCH_SMOKE:-}
song_seconds=60

build=$(cd "${1:?usage: side_by_side.sh <build dir>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
repo=$here/../..
side=$build/bench/onnx/bench_onnx_side
separate=$build/tools/separate/separate
library=$build/bin/libonnxruntime.so.1
export BENCH_MACHINE=${BENCH_MACHINE:-$build/bench/machine/bench_machine}
# shellcheck source=../machine.sh
source "$here/../machine.sh"
# Every figure line ends with the label of the processor and both sides' kernels.
set_bench_label engine+onnxruntime
say() {
  labelled engine+onnxruntime "$@"
}
for file in "$side" "$separate" "$library"; do
  [ -e "$file" ] || { echo "missing $file (build bench_onnx_side, separate, onnxruntime_library)" >&2; exit 2; }
done
if ! /usr/bin/python3 -c 'import onnx, numpy' 2>/dev/null; then
  apt-get install -y python3-onnx python3-numpy >/dev/null
fi

work=${BENCH_ONNX_WORK:-$(mktemp -d)}
[ -n "${BENCH_ONNX_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work"
[ -f "$work/weights.bin" ] || /usr/bin/python3 "$repo/tools/demucs-weights/generate.py" --stems 4 --seed 1 --out "$work/weights.bin" >/dev/null
[ -f "$work/model.onnx" ] || /usr/bin/python3 "$repo/tools/onnx-export/export_demucs.py" "$work/weights.bin" "$work/model.onnx" >/dev/null
# One chunk of tones and noise, and a song of the same kind.
/usr/bin/python3 - "$work" "$song_seconds" <<'PY'
import sys, wave
import numpy as np
work = sys.argv[1]
seconds = int(sys.argv[2])
rng = np.random.default_rng(7)
def music(frames):
    t = np.arange(frames) / 44100.0
    left = 0.3 * np.sin(2 * np.pi * 220 * t) + 0.1 * np.sin(2 * np.pi * 1330 * t * (1 + 0.01 * np.sin(t)))
    right = 0.3 * np.sin(2 * np.pi * 331 * t) + 0.05 * np.sign(np.sin(2 * np.pi * 2 * t))
    return np.stack([left, right]) + 0.05 * rng.standard_normal((2, frames))
music(343980).astype("<f4").tofile(f"{work}/mix.f32")
song = np.clip(music(seconds * 44100), -1, 1)
with wave.open(f"{work}/song.wav", "wb") as out:
    out.setnchannels(2); out.setsampwidth(2); out.setframerate(44100)
    out.writeframes((song.T * 32767).astype("<i2").tobytes())
PY

value() {  # key, output
  sed -n "s/^$1: //p" <<<"$2"
}
ratio() {
  /usr/bin/python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.2f}')" "$1" "$2"
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
# Each side in its own process, the two alternating for $ROUNDS rounds per thread count.
# In a process the first call is printed apart (a fresh session or fresh buffers pay for
# their first touches of memory) and the next $RUNS calls give the best and the median.
# The headline ratio is the best engine call over the best runtime call of all rounds;
# the rounds' own ratios of best calls and of medians show the spread.
ROUNDS=${BENCH_ONNX_ROUNDS:-2}
[ -z "$smoke" ] || ROUNDS=1
RUNS=${BENCH_ONNX_RUNS:-3}
chunk_threads=(1 4)
if [ -n "$smoke" ]; then
  RUNS=0 chunk_threads=(1)
else
  [ "$RUNS" -ge 3 ] || { echo "BENCH_ONNX_RUNS must be 3 or more" >&2; exit 2; }
fi
spread() {  # values... -> "low-high"
  /usr/bin/python3 -c "import sys; v = [float(x) for x in sys.argv[1:]]; print(f'{min(v):.2f}-{max(v):.2f}')" "$@"
}
for threads in "${chunk_threads[@]}"; do
  best_engine=1e30 best_onnx=1e30 best_ratios=() median_ratios=()
  for round in $(seq 1 "$ROUNDS"); do
    engine=$("$side" engine-chunk "$work/weights.bin" "$work/mix.f32" "$threads" "$RUNS" "$work/engine.f32") ||
      { echo "FAIL: the engine's chunk at $threads thread(s) exited with status $?" >&2; exit 1; }
    onnx=$("$side" onnx-chunk "$library" "$work/model.onnx" "$work/mix.f32" "$threads" "$RUNS" "$work/onnx.f32") ||
      { echo "FAIL: ONNX Runtime's chunk at $threads thread(s) exited with status $?" >&2; exit 1; }
    say "one chunk, $threads thread(s), round $round (load $(cut -d' ' -f1 /proc/loadavg)):" \
      "engine first $(value "first call seconds" "$engine") s, best $(value "best seconds" "$engine") s," \
      "median $(value "median seconds" "$engine") s, peak $(value "peak memory KiB" "$engine") KiB;" \
      "onnxruntime first $(value "first call seconds" "$onnx") s, best $(value "best seconds" "$onnx") s," \
      "median $(value "median seconds" "$onnx") s, peak $(value "peak memory KiB" "$onnx") KiB"
    best_engine=$(/usr/bin/python3 -c "print(min($best_engine, $(value "best seconds" "$engine")))")
    best_onnx=$(/usr/bin/python3 -c "print(min($best_onnx, $(value "best seconds" "$onnx")))")
    best_ratios+=("$(ratio "$(value "best seconds" "$engine")" "$(value "best seconds" "$onnx")")")
    median_ratios+=("$(ratio "$(value "median seconds" "$engine")" "$(value "median seconds" "$onnx")")")
    if [ "$threads" = 1 ] && [ "$round" = 1 ]; then
      agreement=$(/usr/bin/python3 - "$work" <<'PY'
import sys
import numpy as np
a = np.fromfile(f"{sys.argv[1]}/engine.f32", "<f4").astype(np.float64)
b = np.fromfile(f"{sys.argv[1]}/onnx.f32", "<f4").astype(np.float64)
if a.shape != b.shape:
    print(f"-inf (sizes {a.size} and {b.size})")
else:
    print(f"{10 * np.log10(np.sum(a * a) / max(np.sum((a - b) ** 2), 1e-300)):.1f}")
PY
)
      say "agreement of the two outputs (signal to difference): $agreement dB"
      if ! /usr/bin/python3 -c "import sys; sys.exit(0 if float('$agreement'.split()[0]) >= 60 else 1)"; then
        echo "FAIL: the export does not compute the engine's network (under 60 dB)" >&2
        exit 1
      fi
    fi
  done
  say "one chunk, $threads thread(s): engine best $best_engine s; onnxruntime best $best_onnx s"
  say "ratio: engine / onnxruntime, one chunk at $threads thread(s): $(ratio "$best_engine" "$best_onnx")" \
    "(rounds' best calls $(spread "${best_ratios[@]}"), medians $(spread "${median_ratios[@]}"))"
  say "ratio: engine / onnxruntime peak memory, one chunk at $threads thread(s):" \
    "$(ratio "$(value "peak memory KiB" "$engine")" "$(value "peak memory KiB" "$onnx")")"
done

# The 60 s song at 4 threads, each side as the program runs it (engine: its driver;
# ONNX Runtime: the backend's segment loop), wall time and peak from /usr/bin/time, and
# processor time (user, system) of each run. The two sides alternate for $SONG_RUNS runs
# each (3); the lines give the best and the median wall time per side.
SONG_RUNS=${BENCH_ONNX_SONG_RUNS:-3}
if [ -n "$smoke" ]; then
  echo "smoke run: the song is left out"
  exit 0
fi
timed() {  # output file, command...
  local out=$1
  shift
  /usr/bin/time -f "wall: %e\npeak memory KiB: %M\nuser: %U\nsystem: %S" -o "$out" "$@" >/dev/null 2>&1
}
# Each engine song run is set beside a lone chunk measured right before it (one thread, its
# own process, the median processor time of its $LONE_RUNS steady calls, 5 by default): the
# song's processor time
# (user and system, everything from loading to the last write) per network run it made, over
# the lone chunk's (target 1.03 or less), and the song's system time (target under 1 s).
LONE_RUNS=${BENCH_ONNX_LONE_RUNS:-5}
engine_walls=() onnx_walls=() engine_peak=0 onnx_peak=0 per_run_ratios=() systems=()
for run in $(seq 1 "$SONG_RUNS"); do
  rm -rf "$work/engine-song" "$work/onnx-song"
  lone=$("$side" engine-chunk "$work/weights.bin" "$work/mix.f32" 1 "$LONE_RUNS" "$work/engine.f32") ||
    { echo "FAIL: the engine's lone chunk exited with status $?" >&2; exit 1; }
  lone_cpu=$(value "median processor seconds" "$lone")
  # The same beside three more at once, one per core the song uses: on a shared machine
  # the song meets every other process on its four cores, where a lone thread may keep to
  # the quietest one; this tells the song's own cost from the machine's.
  for k in 1 2 3 4; do
    "$side" engine-chunk "$work/weights.bin" "$work/mix.f32" 1 "$LONE_RUNS" "$work/engine-$k.f32" \
      >"$work/lone-$k.out" &
  done
  wait
  four_cpu=$(/usr/bin/python3 -c "import statistics, sys; print(f'{statistics.median(float(v) for v in sys.argv[1:]):.3f}')" \
    $(for k in 1 2 3 4; do sed -n 's/^median processor seconds: //p' "$work/lone-$k.out"; done))
  song_load=$(cut -d' ' -f1 /proc/loadavg)
  # Not quiet: the engine writes one line per network run ("apply model w/ split").
  /usr/bin/time -f "wall: %e\npeak memory KiB: %M\nuser: %U\nsystem: %S" -o "$work/engine-song.time" \
    "$separate" "$work/weights.bin" "$work/song.wav" "$work/engine-song" --threads 4 \
    >"$work/engine-song.out" 2>/dev/null ||
    { echo "FAIL: the engine's song run exited with status $?" >&2; exit 1; }
  network_runs=$(grep -c 'apply model w/ split' "$work/engine-song.out" || true)
  timed "$work/onnx-song.time" "$side" onnx-song "$library" "$work/model.onnx" "$work/song.wav" 4 "$work/onnx-song" ||
    { echo "FAIL: ONNX Runtime's song run exited with status $?" >&2; exit 1; }
  engine=$(cat "$work/engine-song.time")
  onnx=$(cat "$work/onnx-song.time")
  e_wall=$(value wall "$engine") o_wall=$(value wall "$onnx")
  busy=$(/usr/bin/python3 -c "print(f'{100 * ($(value user "$engine") + $(value system "$engine")) / $e_wall:.0f}')")
  say "$song_seconds s song, 4 threads, run $run (load $song_load): engine $e_wall s" \
    "(user $(value user "$engine") s, system $(value system "$engine") s, $busy % busy)," \
    "peak $(value "peak memory KiB" "$engine") KiB; onnxruntime $o_wall s" \
    "(user $(value user "$onnx") s, system $(value system "$onnx") s)," \
    "peak $(value "peak memory KiB" "$onnx") KiB"
  e_cpu=$(/usr/bin/python3 -c "print(f'{$(value user "$engine") + $(value system "$engine"):.2f}')")
  per_run=$(/usr/bin/python3 -c "print(f'{$e_cpu / max($network_runs, 1):.3f}')")
  per_run_ratio=$(/usr/bin/python3 -c "print(f'{$per_run / $lone_cpu:.3f}')")
  say "$song_seconds s song, 4 threads, run $run (load $song_load): engine processor time per network" \
    "run $per_run s ($e_cpu s over $network_runs runs) against a lone chunk's $lone_cpu s (one" \
    "thread, median of $LONE_RUNS steady calls just before): $per_run_ratio (target <= 1.03);" \
    "against four lone chunks at once (the median of their medians) $four_cpu s:" \
    "$(/usr/bin/python3 -c "print(f'{$per_run / $four_cpu:.3f}')");" \
    "engine system time $(value system "$engine") s (target < 1 s)"
  per_run_ratios+=("$per_run_ratio") systems+=("$(value system "$engine")")
  engine_walls+=("$e_wall") onnx_walls+=("$o_wall")
  engine_peak=$(/usr/bin/python3 -c "print(max($engine_peak, $(value "peak memory KiB" "$engine")))")
  onnx_peak=$(/usr/bin/python3 -c "print(max($onnx_peak, $(value "peak memory KiB" "$onnx")))")
done
best_median() {  # values... -> "best B s, median M s"
  /usr/bin/python3 -c "import sys, statistics; v = [float(x) for x in sys.argv[1:]]; print(f'best {min(v):.2f} s, median {statistics.median(v):.2f} s')" "$@"
}
pick() {  # best|median, values...
  /usr/bin/python3 -c "import sys, statistics; v = [float(x) for x in sys.argv[2:]]; print(min(v) if sys.argv[1] == 'best' else statistics.median(v))" "$@"
}
say "$song_seconds s song, 4 threads: engine $(best_median "${engine_walls[@]}"), peak $engine_peak KiB;" \
  "onnxruntime $(best_median "${onnx_walls[@]}"), peak $onnx_peak KiB"
say "ratio: engine / onnxruntime, $song_seconds s song at 4 threads:" \
  "$(ratio "$(pick best "${engine_walls[@]}")" "$(pick best "${onnx_walls[@]}")") (best)," \
  "$(ratio "$(pick median "${engine_walls[@]}")" "$(pick median "${onnx_walls[@]}")") (median)"
say "ratio: engine / onnxruntime peak memory, $song_seconds s song at 4 threads: $(ratio "$engine_peak" "$onnx_peak")"
say "ratio: engine song processor time per network run / lone chunk's, $song_seconds s song at 4" \
  "threads: $(spread "${per_run_ratios[@]}") over $SONG_RUNS runs (target <= 1.03 in each);" \
  "engine system time $(spread "${systems[@]}") s (target < 1 s in each)"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
