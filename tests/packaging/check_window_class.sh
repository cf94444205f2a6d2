#!/bin/sh
# A desktop ties a running window to its menu entry through the window's class
# (WM_CLASS) and the entry's StartupWMClass.  Starts each program in a private
# X server and compares the two.
#
#   check_window_class.sh <with-xvfb.sh> <program> <desktop file> [<program> <desktop file>...]
set -eu

if [ -z "${VELLOX_IN_XVFB:-}" ]; then
    for tool in Xvfb xdotool xprop timeout; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "$tool is not installed (Debian packages xvfb, xdotool, x11-utils; scripts/deps/tests.txt)" >&2
            exit 1
        fi
    done
    xvfb=$1
    shift
    VELLOX_IN_XVFB=1 exec sh "$xvfb" sh "$0" "$@"
fi

work=$(mktemp -d)
pid=""
cleanup() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

faults=0
while [ $# -ge 2 ]; do
    program=$1 entry=$2
    shift 2
    expected=$(sed -n 's/^StartupWMClass=//p' "$entry")
    if [ -z "$expected" ]; then
        echo "FAIL: $entry has no StartupWMClass"
        faults=$((faults + 1))
        continue
    fi

    # A runtime folder of its own, so that no other instance keeps it from starting.
    runtime="$work/runtime-$(basename "$program")"
    mkdir -m 700 "$runtime"
    XDG_RUNTIME_DIR="$runtime" LC_ALL=C.UTF-8 "$program" &
    pid=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -n 1) || true
    if [ -z "$window" ]; then
        echo "FAIL: $program showed no window within 20 seconds"
        faults=$((faults + 1))
    else
        # WM_CLASS(STRING) = "instance", "class"
        class=$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
        if [ "$class" = "$expected" ]; then
            echo "ok: $(basename "$program") has the window class $class of $(basename "$entry")"
        else
            echo "FAIL: $(basename "$program") has the window class '$class', $(basename "$entry") expects '$expected'"
            faults=$((faults + 1))
        fi
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
done

[ "$faults" -eq 0 ]
