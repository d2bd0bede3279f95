#!/usr/bin/env bash
# Runs the parsers' libFuzzer programs of `make fuzz` on their corpora, a few at a time, each for
# a fixed time; new inputs go to build/fuzz/corpus/<target> (the checked-in seeds stay as they
# are), findings to build/fuzz/findings/<target>. Ends with one line per target: runs, coverage
# and what was found.
#   scripts/run-fuzzers.sh [target...]   every target when none is named
# FUZZ_SECONDS (default 600) per target, FUZZ_PARALLEL (default 4) programs at once, FUZZ_TIMEOUT
# (default 1) seconds after which an input counts as a hang (inputs of a second or more are
# logged as "Slowest unit" in any case; on a machine busy with other work, a larger timeout keeps
# the scheduler's pauses from ending a run). With
# FUZZ_SECONDS=0 every seed and kept finding (tests/fuzz/regressions/<target>) is run once: the
# clang build's sanitizers also check float-to-integer conversions, which GCC's do not.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${FUZZ_SECONDS:-600}
timeout=${FUZZ_TIMEOUT:-1}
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
    # -timeout: an input that takes longer is a hang; -rss_limit_mb and -malloc_limit_mb catch
    # unbounded allocations. No leak check after each input: what the test instance keeps (its
    # recorded log) would have every input scan the whole heap.
    local limit=-max_total_time="$seconds"
    [ "$seconds" = 0 ] && limit=-runs=0
    mkdir -p "tests/fuzz/regressions/$target"
    "$programs/fuzz_$target" "$corpus" "tests/fuzz/corpus/$target" "tests/fuzz/regressions/$target" \
        "$limit" -timeout="$timeout" -report_slow_units=1 -detect_leaks=0 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
        -artifact_prefix="$findings/" -print_final_stats=1 \
        >"build/fuzz/$target.log" 2>&1
    local rc=$?
    local runs cov slowest
    runs=$(grep -o '^stat::number_of_executed_units: *[0-9]*' "build/fuzz/$target.log" | grep -o '[0-9]*$')
    cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "build/fuzz/$target.log" | tail -1)
    slowest=$(grep -o '^Slowest unit: [0-9]* s' "build/fuzz/$target.log" | tail -1 | grep -o '[0-9]* s')
    local found
    # Slow inputs are kept for a look, but only crashes, hangs and memory faults are findings.
    found=$(find "$findings" -type f ! -name 'slow-unit-*' | wc -l)
    printf '%-20s exit %d, %s runs, %s, slowest input %s, %s finding(s)\n' "$target" "$rc" \
        "${runs:-?}" "${cov:-no coverage line}" "${slowest:-under 1 s}" "$found"
}

mkdir -p build/fuzz
# The entries write each input to a file: in memory, a busy disk makes no one-second hangs.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    export TMPDIR=/dev/shm
fi
export -f run_one
export programs seconds timeout
printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one {}' | tee build/fuzz/summary.txt
# A program that ended with an error code found something.
! grep -q ' exit [1-9]' build/fuzz/summary.txt
