#!/bin/sh
# Runs a test in a D-Bus session bus of its own, with a home folder of its own, so the
# keyring daemon the test starts is private to it; the bus starts no service on demand.
# Exits 77 (skipped) only when the Secret Service daemon or dbus-run-session is not
# installed.
#   run_in_session_bus.sh <test program> [arguments...]
set -eu
for tool in gnome-keyring-daemon dbus-run-session; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed (scripts/bootstrap installs gnome-keyring and dbus)"
        exit 77
    fi
done
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home"
export XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
export XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# No display: an unlock prompt can never be answered, so a locked keyring stays locked.
unset DISPLAY WAYLAND_DISPLAY
status=0
dbus-run-session --config-file="$(dirname "$0")/private_session_bus.conf" -- "$@" || status=$?
exit $status
