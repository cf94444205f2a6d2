#!/bin/sh
# Builds Qt for Windows (x86_64, MinGW-w64 with posix threads) from Debian's
# qt6-base source package, unmodified, into a cache outside the clone that
# later runs reuse.  Only what the zip ships and the tests load is built:
# Core, Gui, Widgets, Test, the windows and offscreen platform plugins (and
# the minimal one, which Qt always builds) and the Windows styles; no Direct2D
# platform plugin and no image-format plugins.
#
#   scripts/build-qt-windows.sh        prints the install folder on standard
#                                      output, its progress on standard error
#   scripts/build-qt-windows.sh --help this text
#
# JOBS gives the build jobs (all cores).  The first build takes 11 minutes
# on 2 cores and 5 at 10 jobs (docs/windows.md, "Qt for Windows").
#
# The source is fetched with a private apt configuration, so the machine's
# own apt configuration is not touched.  The cache is keyed by the Qt version
# and a digest of the options below; a finished build is marked by a stamp
# file and reused as it is.
set -eu
usage() { sed -n '2,/^set -eu/{/^set -eu/d;s/^# \{0,1\}//;p}' "$0"; }
case ${1:-} in
    -h|--help) usage; exit 0 ;;
    "") ;;
    *) echo "build-qt-windows.sh: unknown argument '$1' (it takes none; --help)" >&2; exit 2 ;;
esac
say() { echo "build-qt-windows.sh: $*" >&2; }

here=$(cd "$(dirname "$0")" && pwd)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/vellox

# The version of the host Qt (qt6-base-dev), whose moc, rcc and uic the
# Windows Qt is built with and the programs are built with later: the two
# must be one version, so Qt for Windows is built from the same release's
# source (Debian 12: 6.4.2, Debian 13: 6.8.2).  The upstream version, without
# Debian's epoch, "+dfsg" and revision.
host_qt() { dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null | sed 's/^[0-9]*://; s/[+~-].*//'; }
QT_VERSION=$(host_qt || true)
if [ -z "$QT_VERSION" ]; then
    # A new machine: the host Qt comes with the build's packages.
    "$here/install-deps.sh" build windows/build >&2
    QT_VERSION=$(host_qt || true)
fi
case $QT_VERSION in
    6.[0-9]*.[0-9]*) ;;
    *) say "cannot tell the version of the host Qt (qt6-base-dev: '$QT_VERSION')"; exit 1 ;;
esac

# direct2d1_1 rather than direct2d: Qt's Gui builds its DirectWrite font
# database, which the windows plugin needs, only with the direct2d feature.
options="-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
-DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
-DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF
-DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_concurrent=OFF
-DFEATURE_printsupport=OFF -DFEATURE_xml=OFF -DFEATURE_testlib=ON
-DFEATURE_tabletevent=OFF -DFEATURE_accessibility=ON
-DFEATURE_direct2d1_1=OFF -DFEATURE_gif=OFF -DFEATURE_ico=OFF -DFEATURE_jpeg=OFF"
# What a later Qt needs in addition; 6.4's options (and with them the key of
# its cache) stay as they are.
case $QT_VERSION in
    6.4.*) ;;
    *) ;;
esac
key=$(printf '%s\n%s\n' "$options" "$(cat "$here/windows/mingw64-toolchain.cmake")" | sha256sum | cut -c1-12)
prefix=$cache/qt-$QT_VERSION-mingw64-$key
work=$cache/work-qt-$QT_VERSION

# What the Windows package says about the Qt it ships: the Debian source
# package (name and version, from its .dsc) and the options it was built with.
write_source_note() {
    dsc=$(ls "$work"/qt6-base_${QT_VERSION}*.dsc 2>/dev/null | head -n1)
    [ -n "$dsc" ] || return 0
    {
        echo "Source: qt6-base $(sed -n 's/^Version: //p' "$dsc") (Debian source package, unmodified)"
        echo "Options: $(echo $options)"
    } >"$prefix/vellox-qt-source.txt"
}

if [ -f "$prefix/.complete" ]; then
    [ -f "$prefix/vellox-qt-source.txt" ] || write_source_note
    echo "$prefix"
    exit 0
fi

# One build at a time; a second caller waits and then finds it done.
mkdir -p "$cache"
exec 9>"$cache/qt-$QT_VERSION-$key.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

jobs=${JOBS:-$(nproc)}
say "building Qt $QT_VERSION for Windows once into $prefix; this took 11 minutes"
say "on 2 cores and 5 at 10 jobs (here: $jobs jobs); later builds reuse it."

# The host Qt, CMake and Ninja (scripts/deps/build.txt), MinGW-w64 and xz
# (scripts/deps/windows/build.txt).
"$here/install-deps.sh" build windows/build >&2

mkdir -p "$work"
cd "$work"

# The source: Debian's qt6-base .orig tarball, through a private apt
# configuration whose sources are the machine's own turned into deb-src.
if ! ls qt6-base_${QT_VERSION}*.orig.tar.xz >/dev/null 2>&1; then
    rm -rf apt && mkdir -p apt/sources apt/lists/partial apt/cache/archives/partial
    found=""
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        sed 's/^Types:.*/Types: deb-src/' "$f" >"apt/sources/$(basename "$f")"
        found=1
    done
    if [ -f /etc/apt/sources.list ]; then
        grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >apt/sources/machine.list || true
        [ -s apt/sources/machine.list ] && found=1
    fi
    [ -n "$found" ] || { echo "no apt sources found to fetch qt6-base's source from" >&2; exit 1; }
    aptopts="-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts=$work/apt/sources
             -o Dir::State::Lists=$work/apt/lists -o Dir::Cache=$work/apt/cache
             -o APT::Sandbox::User=root"
    say "fetching Debian's qt6-base $QT_VERSION source"
    apt-get $aptopts -qq update >&2 ||
        { say "cannot read the package lists of the machine's apt sources (deb-src)"; exit 1; }
    srcversion=$(apt-cache $aptopts showsrc qt6-base |
        sed -n "s/^Version: \(${QT_VERSION}[+~-][^ ]*\)$/\1/p" | head -n1)
    [ -n "$srcversion" ] || {
        say "the machine's apt sources hold no qt6-base $QT_VERSION source package"
        say "(the version of the host's qt6-base-dev; found: $(apt-cache $aptopts showsrc qt6-base |
            sed -n 's/^Version: //p' | sort -u | tr '\n' ' '))"
        exit 1
    }
    apt-get $aptopts -qq source --download-only "qt6-base=$srcversion" >&2 ||
        { say "cannot fetch qt6-base $srcversion's source"; exit 1; }
fi
tarball=$(ls qt6-base_${QT_VERSION}*.orig.tar.xz 2>/dev/null | head -n1)
[ -n "$tarball" ] || { say "no qt6-base_${QT_VERSION}*.orig.tar.xz in $work after fetching"; exit 1; }
src=$work/qtbase-everywhere-src-$QT_VERSION
if [ ! -f "$src/CMakeLists.txt" ]; then
    rm -rf "$src"
    tar xf "$tarball"
fi

build=$work/build-$key
log=$work/build-$key.log
rm -rf "$build" "$prefix"
say "configuring (log: $work/configure-$key.log)"
# shellcheck disable=SC2086
cmake -S "$src" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/windows/mingw64-toolchain.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_INSTALL_PREFIX="$prefix" $options >"$work/configure-$key.log" 2>&1 ||
    { tail -n 40 "$work/configure-$key.log" >&2; exit 1; }
grep -q "Dynamic OpenGL .* no" "$build/config.summary" ||
    { echo "Qt's configure left Dynamic OpenGL on" >&2; exit 1; }
# Every 50th of ninja's "[done/total]" lines as one line of progress.  A shell
# loop, not awk: mawk holds a pipe's lines back until its buffer is full.
progress() {
    start=$(date +%s)
    while IFS= read -r line; do
        case $line in
            "["[0-9]*/[0-9]*"]"*) ;;
            *) continue ;;
        esac
        done_steps=${line%%/*}
        done_steps=${done_steps#?}
        total=${line#*/}
        total=${total%%]*}
        case $done_steps$total in *[!0-9]*) continue ;; esac
        if [ $((done_steps % 50)) -eq 0 ] || [ "$done_steps" -eq "$total" ]; then
            echo "build-qt-windows.sh: step $done_steps of $total, $((($(date +%s) - start) / 60)) min"
        fi
    done
}
# Every 50th of Ninja's steps, with the minutes so far; the whole output in
# the log, whose end is shown when the build fails.
say "building (log: $log)"
status=$work/build-$key.status
{ NINJA_STATUS="[%f/%t] " cmake --build "$build" --parallel "$jobs" 2>&1 && echo 0 >"$status" ||
    echo $? >"$status"; } |
    tee "$log" | progress >&2
[ "$(cat "$status")" -eq 0 ] || { tail -n 40 "$log" >&2; exit 1; }
cmake --install "$build" >/dev/null
write_source_note
touch "$prefix/.complete"
rm -rf "$build"
echo "$prefix"
