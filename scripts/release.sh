#!/bin/sh
# Makes the release files of the committed tree (HEAD) in dist/:
#
#   vellox_<version>~deb<N>_<arch>.deb   the Debian package (both editions) for
#                                        Debian N, the release this runs on
#   vellox-<version>-windows-x64.zip     the portable Windows package
#   vellox-<version>.tar.gz              the source: `git archive` of HEAD
#   SHA256SUMS                           the checksums of the three
#
# The files depend on the commit alone, not on the folder, the time or the
# user's umask: both builds start from the `git archive` of HEAD, with
# SOURCE_DATE_EPOCH set to the commit's time, umask 022, the source and build
# folders mapped out of the programs, the zip packed with fixed times, and the
# Windows programs linked and stripped without a time stamp.  Uncommitted
# changes are not part of a release.  The work folder is build-release/.
#
#   scripts/release.sh [--jobs N]
#   scripts/release.sh --help
set -eu
usage() { sed -n '2,/^set -eu/{/^set -eu/d;s/^# \{0,1\}//;p}' "$0"; }
jobs=$(nproc)
while [ $# -gt 0 ]; do
    case $1 in
        -h|--help) usage; exit 0 ;;
        --jobs) jobs=${2:?--jobs needs a number}; shift 2 ;;
        *) echo "usage: $0 [--jobs N] (--help)" >&2; exit 2 ;;
    esac
done
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

umask 022
export TZ=UTC LC_ALL=C.UTF-8
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct HEAD)
export SOURCE_DATE_EPOCH
commit=$(git rev-parse HEAD)
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "release.sh: the tree has uncommitted changes; the release is made of HEAD ($commit) without them" >&2
fi

work=$root/build-release
dist=$root/dist
rm -rf "$work" "$dist"
mkdir -p "$work/src" "$dist"

version=$(sed -n 's/^set(VELLOX_FILL_VERSION "\([^"]*\)")$/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "release.sh: no VELLOX_FILL_VERSION in CMakeLists.txt" >&2; exit 1; }

# The source archive, and the tree that both builds are made from.
git archive --format=tar --prefix="vellox-$version/" "$commit" | gzip -9n > "$dist/vellox-$version.tar.gz"
tar -xzf "$dist/vellox-$version.tar.gz" -C "$work/src"
src=$work/src/vellox-$version

# Linux: the programs and the Debian package, without the tests.
cmake -S "$src" -B "$work/linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUILD_TESTING=OFF -DVELLOX_REPRODUCIBLE=ON
cmake --build "$work/linux" -j "$jobs"
(cd "$work/linux" && cpack -G DEB -B "$work/deb")
# One package, named by its control fields (version 1.01~deb12 on Debian 12):
# releases made on two Debian releases put their packages side by side.
set -- "$work"/deb/vellox_"$version"*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "release.sh: cpack made no single package: $*" >&2; exit 1; }
cp "$1" "$dist/"

# Windows: the programs and the zip, against the cached Qt for Windows.
JOBS=$jobs "$src/scripts/windows/configure.sh" "$work/windows" -DBUILD_TESTING=OFF -DVELLOX_REPRODUCIBLE=ON
cmake --build "$work/windows" -j "$jobs"
cp "$work/windows/vellox-$version-windows-x64.zip" "$dist/"

(cd "$dist" && sha256sum -- *.deb *.zip *.tar.gz > SHA256SUMS)
echo "release of $commit ($(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%dT%H:%M:%SZ)) in $dist:"
(cd "$dist" && ls -l && cat SHA256SUMS)
