#!/bin/sh
# Builds the libFuzzer targets of tests/fuzz with clang (coverage, address
# and undefined-behaviour sanitizers) in a build folder of their own, and runs
# each one for a fixed time on a copy of its seed corpus
# (tests/fuzz/corpus/<target>).  A crash, a report of a sanitizer or a broken
# oracle fails the run; the input that did it is left in the run folder.
#
#   fuzz.sh [SECONDS]        seconds for each target (60)
#   fuzz.sh --help           this text
#
# BUILD_FUZZ names the build folder (build-fuzz), JOBS the build jobs.
set -eu
usage() { sed -n '2,/^set -eu/{/^set -eu/d;s/^# \{0,1\}//;p}' "$0"; }
case ${1:-} in
    -h|--help) usage; exit 0 ;;
esac
if [ $# -gt 1 ] || case ${1:-60} in ""|*[!0-9]*) true ;; *) false ;; esac; then
    echo "fuzz.sh: usage: fuzz.sh [SECONDS] (a number of seconds; --help)" >&2
    exit 2
fi
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${BUILD_FUZZ:-build-fuzz}
jobs=${JOBS:-$(nproc)}
targets="fuzz_filter fuzz_mount_table fuzz_code_page fuzz_size_rules"

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLOX_FUZZ=ON -DBUILD_TESTING=OFF
cmake --build "$build" -j "$jobs" --target vellox_fuzzers

export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/fuzz/lsan-suppressions.txt:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen

status=0
for target in $targets; do
    run="$PWD/$build/fuzz-run/$target"
    rm -rf "$run"
    mkdir -p "$run/corpus"
    cp tests/fuzz/corpus/"$target"/* "$run/corpus/"
    if "$PWD/$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=25 \
           -print_final_stats=1 -artifact_prefix="$run/" "$run/corpus" >"$run/log" 2>&1; then
        done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$run/log" | tail -n 1)
        echo "$target: ${done_line:-finished}"
    else
        echo "$target: FAILED (log $run/log)"
        grep -vE '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse|RELOAD)' "$run/log" | tail -n 40
        status=1
    fi
done
exit $status
