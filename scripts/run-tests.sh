#!/usr/bin/env bash
# `make test`: installs what is missing, builds with the address and undefined-behaviour
# sanitizers, runs every test, then the sound graph's tests under ThreadSanitizer. Ends with one
# line per stage and its seconds, and the names of the failed tests.
#   scripts/run-tests.sh            every stage
#   scripts/run-tests.sh sound-tsan the ThreadSanitizer stage alone
# JOBS sets the parallel jobs (default: the number of cores).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-$(nproc)}

# The sound and audio graph's suites that run under ThreadSanitizer.
sound_tsan_suites='^test_(sound|audio):(Mixer|MixerSlide|Splitter|Sync|SyncDelivery|DSPSwap|Slide|Playback|SilentOutput|PushStream|Fx|CueLoop|MixerConcurrency|ChannelControlConcurrency|Tempo|DSPChain|ProcedureStream|Record|Formats/RecordFormat|SinkPlayback|SoundCardThreads|Sources/BassSourceCueMode|BassPeakAnalyzerCache|WasapiEndpoint|BassWasapiDevice|BassWasapiRecord|BassAsioDevice|AsioGrouping)Test?($|\.|:quiet$)'

timings=()
failed=0

# Runs one stage, timing it; a failed stage is marked and the run goes on where that makes sense.
stage() {
    local name=$1
    shift
    local start=$SECONDS
    "$@"
    local rc=$?
    local line="Timing: $name $((SECONDS - start)) s"
    [ $rc -ne 0 ] && line+=" (failed)"
    timings+=("$line")
    return $rc
}

# The GoogleTest names behind failed CTest entries (an entry runs a whole suite).
failed_tests() {
    local log=$1/Testing/Temporary/LastTest.log
    [ -f "$log" ] || return 0
    grep -o '^\[  FAILED  \] [^ ,]*\.[^ ,]*' "$log" | sort -u | sed 's/^\[  FAILED  \] /Failed test: /'
}

asan_build() {
    # -g1: line tables for the sanitizers' stacks and the crash reports, without the variables'
    # records, which cost a tenth to a fifth of each file's compile.
    cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTROVA_SANITIZE=ON -DCMAKE_CXX_FLAGS_DEBUG="-g1" &&
        cmake --build build/test -j "$jobs"
}

asan_ctest() {
    (cd build/test && ctest --output-on-failure --no-tests=error -j "$jobs")
}

sound_tsan() {
    # -O1 -g1: the thread checker needs no more, and the build takes a third less.
    cmake -S . -B build/tsan-sound -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_TSAN=ON \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" &&
        cmake --build build/tsan-sound -j "$jobs" --target test_sound_suites test_audio_suites &&
        (cd build/tsan-sound &&
            TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp" \
                ctest --output-on-failure --no-tests=error -j "$jobs" -R "$sound_tsan_suites")
}

summary() {
    echo
    printf '%s\n' "${timings[@]}"
    failed_tests build/test
    failed_tests build/tsan-sound
}
trap summary EXIT

case "${1:-all}" in
all)
    stage apt bash scripts/install-deps.sh || exit 1
    mkdir -p build && touch build/.deps-installed
    stage build asan_build || exit 1
    stage ctest asan_ctest || failed=1
    stage "sound TSan set" sound_tsan || failed=1
    ;;
sound-tsan)
    stage "sound TSan set" sound_tsan || failed=1
    ;;
*)
    echo "usage: $0 [all|sound-tsan]" >&2
    exit 2
    ;;
esac
exit $failed
