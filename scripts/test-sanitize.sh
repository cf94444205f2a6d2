#!/bin/sh
# The Linux build and its whole test suite under AddressSanitizer (leak
# detection on) and UndefinedBehaviorSanitizer, in a build folder of its own
# (Debug, gcc).  Any report fails the run.
#
#   test-sanitize.sh [CTEST-OPTION...]
#                             build, run every test (or those the options
#                             pick, e.g. -R e2e_wayland), fail on any report
#   SANITIZE_CENSUS=1 test-sanitize.sh
#                             the same suite, but every sanitized process
#                             writes its statistics at exit: lists the
#                             programs in which the options were in effect
#   test-sanitize.sh --help   this text
#
# The ctest options taken are those that pick tests or set how they run:
# -R, -E, -L, -LE, -I, -j, --repeat, --timeout with their values, and -V,
# -VV, -N, --output-on-failure, --stop-on-failure, --schedule-random.
# BUILD_SANITIZE names the build folder (build-sanitize), JOBS the jobs.
set -eu
usage() { sed -n '2,/^set -eu/{/^set -eu/d;s/^# \{0,1\}//;p}' "$0"; }
# Every argument is checked before anything is built.
expect_value=""
for arg in "$@"; do
    if [ -n "$expect_value" ]; then expect_value=""; continue; fi
    case $arg in
        -h|--help) usage; exit 0 ;;
        -R|-E|-L|-LE|-I|-j|--repeat|--timeout) expect_value=$arg ;;
        -R?*|-E?*|-L?*|-j[0-9]*|--repeat=*|--timeout=*) ;;
        -V|-VV|-N|--output-on-failure|--stop-on-failure|--schedule-random) ;;
        *) echo "test-sanitize.sh: '$arg' is not a ctest option it takes (--help)" >&2; exit 2 ;;
    esac
done
[ -z "$expect_value" ] || { echo "test-sanitize.sh: $expect_value needs a value" >&2; exit 2; }
cd "$(dirname "$0")/.."
build=${BUILD_SANITIZE:-build-sanitize}
jobs=${JOBS:-$(nproc)}

sanitize="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="$sanitize" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build "$build" -j "$jobs"

# The options reach every test through ctest's environment, and from there
# every program that a test starts, the real programs of the e2e tests
# included (those run as the user nobody when the suite runs as root).  So
# the suppressions and the reports live in a folder that every user can
# reach, outside the clone.  A report goes to a file there as well as ending
# the process with exit code 66: a report in a process whose exit code no
# test looks at fails the run all the same.
work=$(mktemp -d /tmp/vellox-sanitize.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cp tests/lsan-suppressions.txt "$work/lsan-suppressions.txt"
chmod 644 "$work/lsan-suppressions.txt"
mkdir "$work/reports"
chmod 1777 "$work/reports"

# The suppressions name library code only: a probe whose own code leaks, once
# through malloc, once through libc (strdup) and once through libstdc++
# (new), must have all three leaks reported with them in force.
cat >"$work/own-leak.cpp" <<'PROBE'
#include <cstdlib>
#include <cstring>
void* volatile kept[3];
__attribute__((noinline)) void vellox_probe_leaks() {
    kept[0] = std::malloc(100);
    kept[1] = strdup("a string the probe never frees");
    kept[2] = new int[25];
    kept[0] = kept[1] = kept[2] = nullptr;
}
int main() { vellox_probe_leaks(); return 0; }
PROBE
c++ -g -O0 -fsanitize=address -fno-omit-frame-pointer -o "$work/own-leak" "$work/own-leak.cpp"
leaks=$(ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 \
        LSAN_OPTIONS="suppressions=$work/lsan-suppressions.txt:print_suppressions=0" \
        "$work/own-leak" 2>&1 | grep -c "^\(Direct\|Indirect\) leak of" || true)
if [ "$leaks" -ne 3 ]; then
    echo "test-sanitize: the suppressions hide a leak of a program's own code ($leaks of 3 reported)" >&2
    exit 1
fi

# Qt unloads its plugins when the program ends, before LeakSanitizer looks:
# what a plugin's libraries left allocated then shows with no module at all,
# and no suppression can name it.  A dlclose that keeps every library loaded
# keeps their names in the reports.
printf 'int dlclose(void *handle) { (void)handle; return 0; }\n' >"$work/keep-loaded.c"
cc -shared -fPIC -o "$work/keep-loaded.so" "$work/keep-loaded.c"
chmod 755 "$work/keep-loaded.so"
export LD_PRELOAD="$work/keep-loaded.so"

# verify_asan_link_order=0: the preloaded library comes before ASan's.
# fast_unwind_on_malloc=0: the whole stack of every allocation, also through
# libraries built without frame pointers (Debian's Qt): the fast unwinder
# stops at their first frame, and a leak inside Qt then shows no function a
# suppression could name.
asan="detect_leaks=1:halt_on_error=1:exitcode=66:log_path=$work/reports/asan:log_exe_name=1"
asan="$asan:verify_asan_link_order=0:fast_unwind_on_malloc=0"
[ "${SANITIZE_CENSUS:-0}" = 1 ] && asan="$asan:atexit=1"
export ASAN_OPTIONS="$asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=66:log_path=$work/reports/ubsan:log_exe_name=1"
export LSAN_OPTIONS="suppressions=$work/lsan-suppressions.txt:print_suppressions=0"

status=0
./scripts/ctest-run.sh "$build" --output-on-failure -j "$jobs" "$@" || status=$?

if [ "${SANITIZE_CENSUS:-0}" = 1 ]; then
    echo "Sanitized processes that ended normally, by program:"
    ls "$work/reports" | sed 's/^asan\.//; s/\.[0-9]*$//' | sort | uniq -c
    exit 0
fi

if [ -n "$(ls -A "$work/reports")" ]; then
    for report in "$work/reports"/*; do
        echo "=== sanitizer report: $(basename "$report")"
        cat "$report"
    done
    echo "test-sanitize: the sanitizers reported errors (above)" >&2
    status=1
fi
exit $status
