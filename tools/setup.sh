#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine: the Debian
# packages listed in tools/apt-packages.txt (only those missing) and the UI's npm
# packages (npm ci, only when the lock file changed since the last install).
set -euo pipefail
cd "$(dirname "$0")/.."

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

mapfile -t wanted < <(grep -v '^\s*#' tools/apt-packages.txt | sed '/^\s*$/d')
# One query for the whole list: a query per package takes many seconds on a busy machine.
mapfile -t installed < <(dpkg-query -W -f='${Status} ${Package}\n' "${wanted[@]}" 2>/dev/null |
  sed -n 's/^install ok installed //p')
missing=()
for pkg in "${wanted[@]}"; do
  [[ " ${installed[*]} " == *" $pkg "* ]] || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing Debian packages: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "setup: installing Node.js and npm"
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq nodejs npm
fi

stamp=ui/node_modules/.tamblewick-lock-stamp
if [ ! -f "$stamp" ] || ! cmp -s ui/package-lock.json "$stamp"; then
  echo "setup: installing the UI's npm packages"
  (cd ui && npm ci --no-fund --no-audit)
  cp ui/package-lock.json "$stamp"
fi
