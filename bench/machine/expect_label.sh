#!/usr/bin/env bash
# Runs a bench (its smoke run) and fails when it fails, or when its last figure line
# does not end with the machine label: expect_label.sh <kernels text> <command...>
# The label's kernels part must be <kernels text> (say "avx" or "none (no engine code)").
set -uo pipefail
kernels=${1:?usage: expect_label.sh <kernels text> <command...>}
shift
out=$("$@")
status=$?
printf '%s\n' "$out"
[ "$status" -eq 0 ] || exit "$status"
last=$(grep -E '(ratio|[0-9] ?(ms|s)\b)' <<<"$out" | tail -n 1)
if ! grep -qF "; kernels: $kernels" <<<"$last" || [[ "$last" != *"]" ]]; then
  echo "FAIL: the last figure line does not end with the machine label (kernels: $kernels): $last" >&2
  exit 1
fi
