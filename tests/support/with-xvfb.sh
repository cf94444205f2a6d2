#!/bin/sh
# Runs a command against a private Xvfb server, started here and stopped when
# the command ends:  with-xvfb.sh COMMAND [ARG...]
set -eu
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (Debian package xvfb)" >&2; exit 1; }

work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT INT TERM
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
read -r number <"$work/display" || { cat "$work/xvfb.log" >&2; exit 1; }

DISPLAY=":$number" QT_QPA_PLATFORM=xcb "$@"
