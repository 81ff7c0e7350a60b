#!/usr/bin/env bash
# Runs one libFuzzer target over its checked-in corpus for a bounded amount of work.
#   tools/fuzz/run.sh <fuzz build dir> <target> <budget> [extra libFuzzer options]
# <budget> is a number of inputs ("20000runs": the same work on any machine, what the
# tests use) or of seconds ("600", for long runs by hand).
# New inputs the run finds go to a scratch folder, never into the checked-in corpus.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$1 target=$2 budget=$3
shift 3
case $budget in
  *runs) limit=(-runs="${budget%runs}") ;;
  *) limit=(-max_total_time="$budget") ;;
esac
binary="$build/fuzz/fuzz_$target"
if [ ! -x "$binary" ]; then
  echo "missing $binary: build it with 'make fuzz'" >&2
  exit 1
fi
# Options given after the budget come last and override these (e.g. a smaller -max_len).
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# close_fd_mask=3: the parsers' own progress lines would drown the fuzzer's.
"$binary" "${limit[@]}" -rss_limit_mb=2048 -malloc_limit_mb=1024 -max_len=65536 \
  -close_fd_mask=3 -print_final_stats=1 "$@" "$scratch" "fuzz/corpus/$target"
