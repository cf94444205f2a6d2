#!/bin/sh
# Runs ctest in a build folder and then prints, per test, the retries,
# re-sent inputs and skipped steps that the tests recorded in the build's
# retry log (BUILD/retries.log, emptied first), so that a green run that
# needed any of them is seen.  Exits with ctest's status.
#
#   scripts/ctest-run.sh BUILD [CTEST_ARGUMENT...]
set -eu
case ${1:-} in
    -h|--help) sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    ""|-*) echo "usage: scripts/ctest-run.sh BUILD [CTEST_ARGUMENT...]" >&2; exit 2 ;;
esac
build=$1; shift
[ -d "$build" ] || { echo "ctest-run.sh: no build folder '$build'" >&2; exit 2; }
log=$(cd "$build" && pwd)/retries.log
: >"$log"
status=0
(cd "$build" && ctest "$@") || status=$?
python3 "$(dirname "$0")/retry-report.py" "$log"
exit "$status"
