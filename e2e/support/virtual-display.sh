#!/usr/bin/env bash
# Runs a program under a virtual X server of its own: Xvfb picks a free display itself and
# says which (-displayfd), so programs started at the same moment never share one (xvfb-run -a
# picks by looking for lock files, and two runs at once could take one number, the second
# then failing with "could not connect to display").
#   virtual-display.sh <screen, e.g. 1400x900x24> <program> [arguments...]
set -uo pipefail
screen=$1
shift
dir=$(mktemp -d)
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb=$!
stop() {
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  rm -rf "$dir"
}
trap stop EXIT
trap 'exit 143' TERM INT
if ! read -r number <"$dir/display"; then
  echo "virtual-display: Xvfb did not start: $(cat "$dir/xvfb.log")" >&2
  exit 1
fi
DISPLAY=":$number" "$@" &
program=$!
wait "$program"
