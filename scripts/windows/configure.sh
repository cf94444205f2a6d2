#!/bin/sh
# Configures a Windows build of the tree in BUILD_DIR: MinGW-w64 against the
# Qt for Windows that scripts/build-qt-windows.sh builds (or finds in its
# cache).  `ctest` in that folder runs the test programs under Wine.
#
#   scripts/windows/configure.sh BUILD_DIR [CMAKE_ARG...]
set -eu
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [CMAKE_ARG...]" >&2; exit 2; }
build=$1
shift
root=$(cd "$(dirname "$0")/../.." && pwd)
prefix=$("$root/scripts/build-qt-windows.sh" | tail -n1)
[ -x "$prefix/bin/qt-cmake" ] || { echo "no Qt for Windows in '$prefix'" >&2; exit 1; }
exec "$prefix/bin/qt-cmake" -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
