#!/usr/bin/env bash
# Runs a program under a virtual X server of its own, on a display number drawn at random from
# a range no desktop session uses, so suites running side by side never meet: with -displayfd
# alone every server searched from :0 up, and a launch could start on a number another suite's
# server had just held and lose its display to that server's going away ("could not connect to
# display :0"). Xvfb refuses a number another server holds; then another is drawn. -displayfd
# tells when the server is ready, and the display must answer a client (xdpyinfo, when
# x11-utils is installed) before the program starts.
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

answers() {
  ! command -v xdpyinfo >/dev/null || xdpyinfo -display ":$1" >/dev/null 2>&1
}

number=
for attempt in $(seq 1 20); do
  wanted=$((1000 + (RANDOM * 32768 + RANDOM) % 30000))
  rm -f "$dir/display"
  mkfifo "$dir/display"
  # -noreset: the probe's leaving is the server's last client going; without it the server
  # starts over at that moment, as the program connects.
  Xvfb ":$wanted" -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  xvfb=$!
  if read -r number <"$dir/display" && answers "$number"; then break; fi
  echo "virtual-display: display :$wanted did not start (attempt $attempt): $(tail -c 300 "$dir/xvfb.log")" >&2
  stop_xvfb
  number=
done
if [ -z "$number" ]; then
  echo "virtual-display: no display started in 20 attempts" >&2
  exit 1
fi
DISPLAY=":$number" "$@" &
program=$!
wait "$program"
status=$?
if [ "$status" -ne 0 ] && ! kill -0 "$xvfb" 2>/dev/null; then
  echo "virtual-display: the X server of :$number had ended: $(tail -c 300 "$dir/xvfb.log")" >&2
fi
exit "$status"
