#!/usr/bin/env bash
# Makes the package of the build given as the argument (the local network's, so with the
# explicit switch), installs it with apt, checks the installed program and its desktop
# integration, starts it under Xvfb to its first frame, and removes it again, leaving
# nothing behind. Needs root; skipped (77) otherwise, or when the package is installed
# already (a user's own installation is never touched).
set -euo pipefail
build=$1
source_dir=$2
package=norvanenetwork
fail() { echo "package_test: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || { echo "package_test: needs root to install a package; skipped"; exit 77; }
if dpkg-query -W -f '${Status}' "$package" 2>/dev/null | grep -q "installed"; then
    echo "package_test: $package is installed on this machine already; skipped"
    exit 77
fi

work=$(mktemp -d)
installed=0
# Ends the process of the id given, as a request first, then for good.
end_process() {
    local pid=$1
    kill "$pid" 2>/dev/null || return 0
    for _ in $(seq 1 60); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.5
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}
cleanup() {
    [ -n "${client_pid:-}" ] && end_process "$client_pid"
    [ -n "${xvfb_pid:-}" ] && end_process "$xvfb_pid"
    if [ "$installed" -eq 1 ]; then
        apt-get remove --purge -y -o DPkg::Lock::Timeout=300 "$package" > /dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

echo "== making the package"
# No compression: the test checks the layout and the installation, not the archive's size.
cpack --config "$build/CPackConfig.cmake" -B "$work/out" -D NORVANE_ALLOW_LOCAL_NETWORK=ON \
    -D CPACK_DEBIAN_COMPRESSION_TYPE=none > "$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/out/*.deb)
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's#^\./#/#' > "$work/contents"

echo "== checking that the package depends on every QML module the screens load"
# The screens' own imports and those of Qt Quick's file dialog, which the dialogs load
# where the desktop has no native one; each module's owner must be a dependency.
qml=/usr/lib/x86_64-linux-gnu/qt6/qml
depends=$(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed 's/(.*//; s/ //g')
imports=$({ grep -rhoE '^import [A-Za-z.]+' --include='*.qml' "$source_dir/src"
            grep -hoE '^import [A-Za-z.]+' "$qml"/QtQuick/Dialogs/quickimpl/qml/*.qml; } |
          awk '{print $2}' | grep -v '^Norvane' | sort -u)
for module in $imports; do
    qmldir="$qml/${module//.//}/qmldir"
    owner=$(dpkg-query -S "$qmldir" 2>/dev/null | cut -d: -f1) ||
        fail "no installed package holds the QML module $module"
    grep -qx "$owner" <<< "$depends" || fail "the package does not depend on $owner (QML $module)"
done

echo "== installing $(basename "$deb")"
installed=1
apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=300 "$deb" > "$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt-get install failed"; }

echo "== checking the installed program"
version=$(/usr/bin/norvanenetwork --version) || fail "--version failed"
case "$version" in *1.0.0*) ;; *) fail "--version printed '$version'" ;; esac
/usr/bin/norvanenetwork --help > "$work/help" || fail "--help failed"
MANWIDTH=200 man -l /usr/share/man/man1/norvanenetwork.1.gz > "$work/man" 2>/dev/null ||
    fail "the man page does not render"
# Every option of --help is in the man page.
for option in $(grep -o -E -- '(^| )--?[a-z][a-z-]*' "$work/help" | tr -d ' ' | sort -u); do
    grep -q -- "$option" "$work/man" || fail "the man page does not list $option"
done
desktop-file-validate /usr/share/applications/norvanenetwork.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net /usr/share/metainfo/network.norvane.norvanenetwork.metainfo.xml ||
    fail "appstreamcli validate"
unit=/usr/lib/systemd/user/norvanenetwork.service
[ -f "$unit" ] || fail "the systemd user service is missing"
if command -v systemd-analyze > /dev/null 2>&1; then
    mkdir -m 700 "$work/unit-runtime"
    XDG_RUNTIME_DIR="$work/unit-runtime" systemd-analyze --user --man=no verify "$unit" ||
        fail "systemd-analyze verify $unit"
fi
for size in 16 32 48 64 128 256; do
    [ -f "/usr/share/icons/hicolor/${size}x${size}/apps/norvanenetwork.png" ] || fail "icon ${size} missing"
done

# The system-wide association, seen by a user with no settings of their own.
home="$work/home"
mkdir -p "$home"
handler=$(env -i PATH="$PATH" HOME="$home" XDG_DATA_DIRS=/usr/local/share:/usr/share \
    xdg-mime query default x-scheme-handler/norvanenetwork)
[ "$handler" = "norvanenetwork.desktop" ] || fail "x-scheme-handler/norvanenetwork is handled by '$handler'"

echo "== starting the installed program under Xvfb"
# An X server of the test's own, and no session bus (without an address, a client on an
# X display has one launched for it, which outlives the test); both the server and the
# client are ended by their ids.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 40); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
    sleep 0.25
done
[ -s "$work/display" ] || fail "Xvfb gave no display within 10 s"
display=":$(head -n 1 "$work/display")"
trace="$work/trace"
mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
# env replaces itself with the program, so the id is the program's.
env -i PATH="$PATH" HOME="$home" XDG_RUNTIME_DIR="$home/runtime" NORVANE_HOST_TRACE="$trace" \
    DISPLAY="$display" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus" \
    QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:-}" \
    /usr/bin/norvanenetwork > "$work/client.log" 2>&1 &
client_pid=$!
for _ in $(seq 1 240); do
    grep -q "^shown " "$trace" 2>/dev/null && break
    kill -0 "$client_pid" 2>/dev/null || { cat "$work/client.log"; fail "the program ended before its first frame"; }
    sleep 0.5
done
grep -q "^shown " "$trace" 2>/dev/null || { cat "$work/client.log"; fail "no first frame within 120 s"; }
end_process "$client_pid"
client_pid=""
end_process "$xvfb_pid"
xvfb_pid=""

echo "== removing the package"
apt-get remove --purge -y -o DPkg::Lock::Timeout=300 "$package" > "$work/remove.log" 2>&1 ||
    { cat "$work/remove.log"; fail "apt-get remove failed"; }
installed=0
left=""
while read -r path; do
    [ -f "$path" ] && left="$left $path"
done < "$work/contents"
[ -z "$left" ] || fail "left behind after removal:$left"
if grep -rqs "norvanenetwork" /usr/share/applications/mimeinfo.cache; then
    fail "the scheme handler is still registered after removal"
fi
echo "package_test: passed"
