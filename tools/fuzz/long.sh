#!/usr/bin/env bash
# Longer fuzz runs by hand (`make fuzz-long`): every libFuzzer target for a number of seconds
# each and every UI property target for a number of runs each, or one target by its name.
#   tools/fuzz/long.sh <fuzz build dir> <target|all> <seconds> <ui runs> <jobs> [seed]
# Native targets run one after another, each with <jobs> workers; UI targets run <jobs> at a
# time, each from <seed> (by default one taken from the clock and printed, so a run can be
# repeated with FUZZ_SEED). Failures: libFuzzer's crash files in the working folder, UI
# reproducers in fuzz-failures/ui, each named with the command that replays it.
set -uo pipefail
cd "$(dirname "$0")/../.."
build=$1 target=$2 seconds=$3 ui_runs=$4 jobs=$5
seed=${6:-$(date +%s)}
native=$(sed -nE '/^set\(TAMBLEWICK_FUZZ_TARGETS/,/\)/p' fuzz/CMakeLists.txt | tr -d '()' |
  sed -E 's/set|TAMBLEWICK_FUZZ_TARGETS//g' | xargs)
ui=$(cd ui && node testing/fuzz/run.mjs --list | xargs)
run_native=() run_ui=()
if [ "$target" = all ]; then
  read -r -a run_native <<<"$native"
  read -r -a run_ui <<<"$ui"
elif [[ " $native " == *" $target "* ]]; then
  run_native=("$target")
elif [[ " $ui " == *" $target "* ]]; then
  run_ui=("$target")
else
  echo "no fuzz target named $target (native: $native; UI: $ui)" >&2
  exit 2
fi
failed=0
for t in "${run_native[@]}"; do
  echo "=== native $t: $seconds s, $jobs workers ==="
  tools/fuzz/run.sh "$build" "$t" "$seconds" -jobs="$jobs" -workers="$jobs" || failed=1
done
if [ ${#run_ui[@]} -gt 0 ]; then
  echo "=== UI targets: $ui_runs runs each, seed $seed (FUZZ_SEED=$seed repeats it) ==="
  printf '%s\n' "${run_ui[@]}" |
    (cd ui && xargs -P "$jobs" -I{} node testing/fuzz/run.mjs --target {} --runs "$ui_runs" --seed "$seed") ||
    failed=1
fi
exit $failed
