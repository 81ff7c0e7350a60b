#!/usr/bin/env bash
# Runs one libFuzzer target over its checked-in corpus for a bounded time.
#   tools/fuzz/run.sh <fuzz build dir> <target> <seconds> [extra libFuzzer options]
# New inputs the run finds go to a scratch folder, never into the checked-in corpus.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$1 target=$2 seconds=$3
shift 3
binary="$build/fuzz/fuzz_$target"
if [ ! -x "$binary" ]; then
  echo "missing $binary: build it with 'make fuzz'" >&2
  exit 1
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# close_fd_mask=3: the parsers' own progress lines would drown the fuzzer's.
"$binary" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=1024 -max_len=65536 \
  -close_fd_mask=3 -print_final_stats=1 "$@" "$scratch" "fuzz/corpus/$target"
