#!/usr/bin/env bash
# Starts the built program under a virtual X server with fresh user folders and
# writes a PNG of its screen. Usage: tools/screenshot.sh [out.png] [seconds to wait]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-screenshots/window.png}
wait_s=${2:-10}
mkdir -p "$(dirname "$out")"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache XDG_CONFIG_HOME=$home/config
export XDG_RUNTIME_DIR=$home/runtime HOME=$home
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
out_abs=$(realpath -m "$out")
e2e/support/virtual-display.sh 1400x900x24 bash -c "
  ./build/bin/tamblewick & pid=\$!
  sleep $wait_s
  import -window root '$out_abs'
  kill \$pid; wait \$pid 2>/dev/null || true"
echo "screenshot: $out"
