#!/bin/sh
# The systemd user service as systemd reads it: `systemd-analyze verify` finds nothing to
# say about it (run against this build's program), and its command line is one the
# program takes. Skipped (77) where systemd-analyze is missing.
# Usage: systemd_unit_test.sh <unit file> <program>
set -eu
unit=$1
program=$2
command -v systemd-analyze > /dev/null 2>&1 || { echo "systemd-analyze is missing"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
# The installed program's path becomes this build's; nothing else changes.
sed "s#^ExecStart=/usr/bin/norvanenetwork #ExecStart=$program #" "$unit" > "$work/norvanenetwork.service"
grep -q "^ExecStart=$program " "$work/norvanenetwork.service" ||
    { echo "the unit does not start /usr/bin/norvanenetwork"; exit 1; }

status=0
XDG_RUNTIME_DIR="$work/runtime" systemd-analyze --user --man=no verify \
    "$work/norvanenetwork.service" > "$work/verify.log" 2>&1 || status=$?
if [ "$status" -ne 0 ] || [ -s "$work/verify.log" ]; then
    cat "$work/verify.log"
    echo "systemd-analyze verify: exit $status"
    exit 1
fi

# Every option of ExecStart is one the program lists.
"$program" --help > "$work/help"
for option in $(sed -n 's/^ExecStart=[^ ]*//p' "$work/norvanenetwork.service"); do
    grep -q -- "$option" "$work/help" || { echo "the program does not take $option"; exit 1; }
done
echo "systemd_unit_test: passed"
