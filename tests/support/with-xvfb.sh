#!/bin/sh
# Runs a command against a private Xvfb server, started here and stopped when
# the command ends:  with-xvfb.sh COMMAND [ARG...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'sh "$here/xvfb.sh" stop "$work"; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
display=$(sh "$here/xvfb.sh" start "$work")

DISPLAY=$display QT_QPA_PLATFORM=xcb "$@"
