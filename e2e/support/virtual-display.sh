#!/usr/bin/env bash
# Runs a program under a virtual X server of its own: Xvfb picks a free display itself and
# says which (-displayfd), so programs started at the same moment never share one (xvfb-run -a
# picks by looking for lock files, and two runs at once could take one number, the second
# then failing with "could not connect to display"). The display must answer a client
# (xdpyinfo) before the program starts: a server that named a display it does not serve
# (seen on a loaded machine while another server on that number was going away) is
# replaced by a new one, at most five times, each told on stderr.
#   virtual-display.sh <screen, e.g. 1400x900x24> <program> [arguments...]
set -uo pipefail
screen=$1
shift
dir=$(mktemp -d)
xvfb=
stop_xvfb() {
  [ -n "$xvfb" ] || return 0
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  xvfb=
}
stop() {
  stop_xvfb
  rm -rf "$dir"
}
trap stop EXIT
trap 'exit 143' TERM INT

number=
for attempt in 1 2 3 4 5; do
  rm -f "$dir/display"
  mkfifo "$dir/display"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  xvfb=$!
  if ! read -r number <"$dir/display"; then
    echo "virtual-display: Xvfb did not start: $(cat "$dir/xvfb.log")" >&2
    exit 1
  fi
  # (without x11-utils installed the display is taken as it is named)
  if ! command -v xdpyinfo >/dev/null || xdpyinfo -display ":$number" >/dev/null 2>&1; then break; fi
  echo "virtual-display: display :$number did not answer (attempt $attempt); starting another server: $(cat "$dir/xvfb.log")" >&2
  stop_xvfb
  number=
done
if [ -z "$number" ]; then
  echo "virtual-display: no display answered in five attempts" >&2
  exit 1
fi
DISPLAY=":$number" "$@" &
program=$!
wait "$program"
