#!/bin/sh
# Configures a Windows build of the tree in BUILD_DIR: MinGW-w64 against the
# Qt for Windows that scripts/build-qt-windows.sh builds (or finds in its
# cache).  `ctest` in that folder runs the test programs under Wine.
#
#   scripts/windows/configure.sh BUILD_DIR [-DNAME=VALUE...]
#   scripts/windows/configure.sh --help
#
# JOBS gives the jobs of the one-time Qt build.
set -eu
usage() { sed -n '2,/^set -eu/{/^set -eu/d;s/^# \{0,1\}//;p}' "$0"; }
case ${1:-} in
    -h|--help) usage; exit 0 ;;
    ""|-*) echo "usage: $0 BUILD_DIR [-DNAME=VALUE...] (--help)" >&2; exit 2 ;;
esac
build=$1
shift
# Only CMake's settings follow the folder.
for arg in "$@"; do
    case $arg in
        -D?*|-U?*) ;;
        *) echo "$0: '$arg' is not a CMake setting (-DNAME=VALUE or -UNAME); --help" >&2; exit 2 ;;
    esac
done
root=$(cd "$(dirname "$0")/../.." && pwd)
# Not in a pipeline: a failed Qt build must end this script, not leave it with
# an empty folder.
out=$("$root/scripts/build-qt-windows.sh") ||
    { echo "$0: Qt for Windows could not be built (scripts/build-qt-windows.sh, above)" >&2; exit 1; }
prefix=$(printf '%s\n' "$out" | tail -n1)
[ -n "$prefix" ] && [ -x "$prefix/bin/qt-cmake" ] ||
    { echo "$0: no Qt for Windows in '$prefix'" >&2; exit 1; }
# A folder configured before keeps its toolchain and settings: configuring it
# again through qt-cmake would name the toolchain file once more, which CMake
# then reports as unused.
if [ -f "$build/CMakeCache.txt" ]; then
    exec cmake -S "$root" -B "$build" "$@"
fi
# Qt's toolchain file loads the MinGW toolchain file by the path that the Qt
# build was made with, which may be another clone's; this clone's own is the
# same file (the cache key holds its content).
exec "$prefix/bin/qt-cmake" -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/scripts/windows/mingw64-toolchain.cmake" "$@"
