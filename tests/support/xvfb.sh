#!/bin/sh
# The private X server of a test: an Xvfb that picks a free display number
# itself (-displayfd), started detached from the caller's terminal and output,
# so that a caller that reads this script's output does not wait for the
# server to end.
#
#   xvfb.sh start DIR [SCREEN [ARG...]]
#                      starts it (SCREEN default 1024x768x24; ARGs go to
#                      Xvfb, e.g. -fbdir DIR) and prints its display (":N");
#                      DIR then holds display, xvfb.pid and xvfb.log
#   xvfb.sh stop DIR   ends the server started in DIR, if any, and waits
#                      until it has ended
#
# The one starter of Xvfb: used by with-xvfb.sh (the C++ tests that need a
# display), the harness of the real-window tests (tests/support/harness/
# display.py) and the Wine session of the Windows tests (tests/windows/).
set -eu
[ $# -ge 2 ] || { echo "usage: xvfb.sh start|stop DIR [SCREEN [ARG...]]" >&2; exit 2; }
command=$1
dir=$2
screen=${3:-1024x768x24}
shift 2
if [ $# -ge 1 ]; then shift; fi

stop() {
    [ -f "$dir/xvfb.pid" ] || return 0
    pid=$(cat "$dir/xvfb.pid")
    kill "$pid" 2>/dev/null || true
    # No child of this shell, so no `wait`: watch it go (a zombie has gone).
    tries=0
    while kill -0 "$pid" 2>/dev/null; do
        [ "$(sed -n 's/^.*) \(.\).*$/\1/p' "/proc/$pid/stat" 2>/dev/null)" = Z ] && break
        tries=$((tries + 1))
        if [ "$tries" -ge 50 ]; then
            kill -9 "$pid" 2>/dev/null || true
            break
        fi
        sleep 0.1
    done
    rm -f "$dir/xvfb.pid" "$dir/display"
}

case $command in
start)
    command -v Xvfb >/dev/null || { echo "Xvfb is not installed (Debian package xvfb)" >&2; exit 1; }
    mkdir -p "$dir"
    stop
    rm -f "$dir/xvfb.fifo"
    mkfifo "$dir/xvfb.fifo"
    setsid Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset "$@" \
        3>"$dir/xvfb.fifo" </dev/null >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/xvfb.pid"
    number=$(timeout 30 head -n1 "$dir/xvfb.fifo") || number=""
    rm -f "$dir/xvfb.fifo"
    if [ -z "$number" ]; then
        echo "Xvfb reported no display number:" >&2
        cat "$dir/xvfb.log" >&2
        stop
        exit 1
    fi
    echo ":$number" >"$dir/display"
    echo ":$number"
    ;;
stop)
    stop
    ;;
*)
    echo "usage: xvfb.sh start|stop DIR [SCREEN [ARG...]]" >&2
    exit 2
    ;;
esac
