#!/bin/sh
# Runs a command on a private D-Bus session with a fresh, unlocked gnome-keyring as its
# Secret Service, so credential-store tests never touch the user's own keyring.
# Usage: tools/with-test-keyring.sh <command> [args...]
set -eu
if [ "${TW_IN_TEST_KEYRING:-}" != 1 ]; then
  export TW_IN_TEST_KEYRING=1
  exec dbus-run-session -- "$0" "$@"
fi
home=$(mktemp -d /tmp/tw-keyring-XXXXXX)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# The login keyring is created with this throwaway password and left unlocked.
printf 'tw-test-keyring' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
"$@"
