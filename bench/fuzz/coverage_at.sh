#!/usr/bin/env bash
# Measures fuzz targets from their committed seed corpus: the coverage (edges, features) each
# reaches and its speed, at a checkpoint and at the end of the run. Compares fuzz builds, e.g.
# with and without our libraries instrumented (a second build configured with
# -DNORVANE_FUZZ_INSTRUMENT_LIBRARIES=OFF). Every run starts from the same seeds with the same
# seed; the corpus is not changed. The inputs a run found stay in <build>/runs/coverage/<target>/new
# (merge them with `<target> -merge=1 <corpus> <that folder>`).
#   bench/fuzz/coverage_at.sh <fuzz build dir> [seconds] [--at seconds] [target...]
#   (default: 60 s, checkpoint at 60 s, every target)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: coverage_at.sh <fuzz build dir> [seconds] [--at seconds] [target...]}" && pwd)
shift
seconds=60
checkpoint=60
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
    seconds=$1
    shift
fi
if [ $# -gt 1 ] && [ "$1" = --at ]; then
    checkpoint=$2
    shift 2
fi

declare -A corpus_of=()
all_targets=()
while IFS=$'\t' read -r name corpus; do
    corpus_of[$name]=$corpus
    all_targets+=("$name")
done <"$build/fuzz/targets.tsv"
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

# A field of the last status line at or before a second of the run, from lines
# "<second> #1234 NEW cov: 812 ft: 2301 corp: 95/12Kb lim: 4096 exec/s: 20 rss: 61Mb".
# "end" takes the last line.
field() {
    awk -v until="$2" '(until == "end" || $1 <= until + 0) && $2 ~ /^#[0-9]+$/' "$1" | tail -n 1 |
        grep -oE "$3: [0-9]+" | grep -oE '[0-9]+$' || echo "?"
}

printf '%-28s %7s %9s %8s | %7s %9s %8s\n' target "edges" "features" "exec/s" "edges" "features" "exec/s"
printf '%-28s %26s | %26s\n' "" "at ${checkpoint} s" "at ${seconds} s"
for name in "${targets[@]}"; do
    binary=$(find "$build/fuzz" -type f -name "$name" -perm -u+x | head -n 1)
    [ -n "$binary" ] || { echo "coverage_at: $name is not built in $build" >&2; exit 2; }
    work="$build/runs/coverage/$name"
    rm -rf "$work"
    mkdir -p "$work/seeds" "$work/new"
    # The seed corpus as committed, so that runs of different builds start alike.
    relative=${corpus_of[$name]#"$root"/}
    git -C "$root" archive HEAD "$relative" |
        tar -x -C "$work/seeds" --strip-components="$(tr -cd / <<<"$relative/" | wc -c)"
    log="$work/run.log"
    start=$(date +%s)
    status=0
    "$binary" -seed=1 -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$work/" "$work/new" "$work/seeds" 2>&1 |
        while IFS= read -r line; do
            printf -v now '%(%s)T' -1
            printf '%s %s\n' "$((now - start))" "$line"
        done >"$log" || status=$?
    if [ "$status" -ne 0 ] || ! grep -q 'stat::number_of_executed_units' "$log"; then
        tail -n 30 "$log"
        echo "coverage_at: $name failed; log: $log" >&2
        exit 1
    fi
    printf '%-28s %7s %9s %8s | %7s %9s %8s\n' "$name" \
        "$(field "$log" "$checkpoint" cov)" "$(field "$log" "$checkpoint" ft)" \
        "$(field "$log" "$checkpoint" exec/s)" "$(field "$log" end cov)" \
        "$(field "$log" end ft)" "$(field "$log" end exec/s)"
done
