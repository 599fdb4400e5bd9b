#!/usr/bin/env bash
# Cold and warm build times of the dev preset, without the compiler cache: clones a commit
# into a temporary folder, builds it from nothing, then touches one source file of the app
# and builds again.
#   bench/build/build_times.sh [commit=HEAD] [file touched=src/app/feature/tray/tray_status.cpp]
# Prints the wall times and the ten slowest steps of the cold build (from ninja's log).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
commit=${1:-HEAD}
touched=${2:-src/app/feature/tray/tray_status.cpp}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git -C "$root" worktree add --detach "$work/src" "$commit" >/dev/null 2>&1 ||
    git clone -q --no-checkout "$root" "$work/src"
git -C "$work/src" checkout -q "$commit"
for dir in tests/oracles devnet assets/fonts; do
    [ -d "$root/$dir/node_modules" ] && ln -s "$root/$dir/node_modules" "$work/src/$dir/node_modules"
done

cd "$work/src"
export CCACHE_DISABLE=1
cmake --preset dev >/dev/null
start=$(date +%s.%N)
cmake --build --preset dev -j "$(nproc)" >/dev/null
cold=$(echo "$(date +%s.%N) - $start" | bc)

touch "$touched"
start=$(date +%s.%N)
cmake --build --preset dev -j "$(nproc)" >/dev/null
warm=$(echo "$(date +%s.%N) - $start" | bc)

printf 'commit %s on %s cores\n' "$(git rev-parse --short HEAD)" "$(nproc)"
printf 'cold build   %7.1f s\n' "$cold"
printf 'warm rebuild %7.1f s (after touching %s)\n' "$warm" "$touched"
echo "slowest steps of the cold build (s):"
awk -F'\t' '!/^#/ { print ($2 - $1) / 1000, $4 }' build/dev/.ninja_log | sort -rn | head -n 10
git -C "$root" worktree remove --force "$work/src" >/dev/null 2>&1 || true
