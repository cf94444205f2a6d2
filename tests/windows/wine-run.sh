#!/bin/sh
# Runs a Windows test program under Wine: the emulator through which ctest
# starts the test programs of a Windows build (CMAKE_CROSSCOMPILING_EMULATOR).
#
#   wine-run.sh --session DIR --dll-path DIR1:DIR2 [--timeout S] PROGRAM.exe [ARG...]
#
# The session (wine-session.sh) gives the prefix and the display; without a
# running one, a private Xvfb is started for this program alone.  A Qt Test
# program's standard output stays empty under Wine, so its results are
# written to a file (-o FILE,txt) and shown afterwards.  The exit code is the
# program's; a program that outlives the time limit is killed (exit 124).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
session="" dllpath="" limit=100
while [ $# -gt 0 ]; do
    case $1 in
        --session) session=$2; shift 2 ;;
        --dll-path) dllpath=$2; shift 2 ;;
        --timeout) limit=$2; shift 2 ;;
        --) shift; break ;;
        *) break ;;
    esac
done
[ $# -ge 1 ] && [ -n "$session" ] || {
    echo "usage: wine-run.sh --session DIR --dll-path DIRS [--timeout S] PROGRAM [ARG...]" >&2; exit 2; }
program=$1
shift

# A Linux path as Wine sees it: drive Z: is the root of the file system.
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

"$here/wine-session.sh" prefix "$session"
session=$(cd "$session" && pwd)
export WINEPREFIX="$session/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

work=$(mktemp -d)
trap 'sh "$here/../support/xvfb.sh" stop "$work"; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

if [ -f "$session/display" ] && [ -f "$session/xvfb.pid" ] &&
   kill -0 "$(cat "$session/xvfb.pid")" 2>/dev/null; then
    DISPLAY=$(cat "$session/display")
else
    DISPLAY=$(sh "$here/../support/xvfb.sh" start "$work" 1280x1024x24)
fi
export DISPLAY

# The DLLs: Qt's, and the MinGW runtime's, found through Wine's search path.
wpath=""
oldifs=$IFS; IFS=':'
for d in $dllpath; do
    [ -n "$d" ] && wpath="$wpath${wpath:+;}$(winpath "$d")"
done
IFS=$oldifs
export WINEPATH="$wpath"

case $(basename "$program") in
    tst_*) set -- -o "$(winpath "$work/result.txt"),txt" "$@" ;;
esac

# Wine hands no variable whose name begins with "QT_" to a Windows program,
# but names in Windows are not case-sensitive: Qt finds qt_qpa_platform.
for name in $(env | sed -n 's/^\(QT_[A-Za-z0-9_]*\)=.*/\1/p'); do
    eval "value=\${$name}"
    export "$(printf %s "$name" | tr '[:upper:]' '[:lower:]')=$value"
done

# The wineserver that the first program of a prefix starts inherits the
# program's output: files, not ctest's pipes, so that ctest does not wait for
# the server to end.
status=0
timeout -k 5 "$limit" /usr/lib/wine/wine64 "$program" "$@" \
    >"$work/stdout" 2>"$work/stderr" </dev/null || status=$?
cat "$work/stdout" "$work/stderr"
[ -f "$work/result.txt" ] && cat "$work/result.txt"
[ "$status" -eq 124 ] && echo "wine-run.sh: $(basename "$program") did not end within $limit s; killed" >&2
exit "$status"
