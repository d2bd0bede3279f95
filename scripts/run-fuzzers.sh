#!/usr/bin/env bash
# Runs the parsers' libFuzzer programs of `make fuzz` on their corpora, a few at a time, each for
# a fixed time; new inputs go to build/fuzz/corpus/<target> (the checked-in seeds stay as they
# are), findings to build/fuzz/findings/<target>. Ends with one line per target: runs, coverage
# and what was found.
#   scripts/run-fuzzers.sh [target...]   every target when none is named
# FUZZ_SECONDS (default 600) per target, FUZZ_PARALLEL (default 4) programs at once. With
# FUZZ_SECONDS=0 every seed and kept finding (tests/fuzz/regressions/<target>) is run once: the
# clang build's sanitizers also check float-to-integer conversions, which GCC's do not.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${FUZZ_SECONDS:-600}
parallel=${FUZZ_PARALLEL:-4}
programs=build/fuzz/tests/fuzz

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for program in "$programs"/fuzz_*; do
        [ -x "$program" ] && targets+=("${program##*/fuzz_}")
    done
fi
if [ ${#targets[@]} -eq 0 ]; then
    echo "no fuzz programs in $programs: run make fuzz first" >&2
    exit 2
fi

run_one() {
    local target=$1
    local corpus=build/fuzz/corpus/$target findings=build/fuzz/findings/$target
    mkdir -p "$corpus" "$findings"
    # -timeout=1: an input that takes longer than a second is a hang; -rss_limit_mb and
    # -malloc_limit_mb catch unbounded allocations.
    local limit=-max_total_time="$seconds"
    [ "$seconds" = 0 ] && limit=-runs=0
    mkdir -p "tests/fuzz/regressions/$target"
    "$programs/fuzz_$target" "$corpus" "tests/fuzz/corpus/$target" "tests/fuzz/regressions/$target" \
        "$limit" -timeout=1 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
        -artifact_prefix="$findings/" -print_final_stats=1 \
        >"build/fuzz/$target.log" 2>&1
    local rc=$?
    local runs cov
    runs=$(grep -o '^stat::number_of_executed_units: *[0-9]*' "build/fuzz/$target.log" | grep -o '[0-9]*$')
    cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "build/fuzz/$target.log" | tail -1)
    local found
    found=$(find "$findings" -type f | wc -l)
    printf '%-20s exit %d, %s runs, %s, %s finding(s)\n' "$target" "$rc" "${runs:-?}" "${cov:-no coverage line}" "$found"
}

mkdir -p build/fuzz
export -f run_one
export programs seconds
printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one {}' | tee build/fuzz/summary.txt
# A program that ended with an error code found something.
! grep -q ' exit [1-9]' build/fuzz/summary.txt
