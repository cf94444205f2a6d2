#!/bin/sh
# Checks that a release is reproducible: makes the release files of HEAD
# (scripts/release.sh) twice, from two fresh clones in two different folders,
# one after the other (so at different times), the second under another
# umask, time zone and locale, and compares the files byte for byte.  When
# they differ it shows how (diffoscope where it is installed, else the zip
# members or the package files that differ) and keeps the clones.
#
#   scripts/check-reproducible.sh [--jobs N] [--keep]
#   scripts/check-reproducible.sh --help
#
# Both builds use the cached Qt for Windows (scripts/build-qt-windows.sh).
set -eu
usage() { sed -n '2,/^set -eu/{/^set -eu/d;s/^# \{0,1\}//;p}' "$0"; }
jobs=$(nproc)
keep=no
while [ $# -gt 0 ]; do
    case $1 in
        -h|--help) usage; exit 0 ;;
        --jobs) jobs=${2:?--jobs needs a number}; shift 2 ;;
        --keep) keep=yes; shift ;;
        *) echo "usage: $0 [--jobs N] [--keep] (--help)" >&2; exit 2 ;;
    esac
done
root=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$root" rev-parse HEAD)
base=$(mktemp -d "${TMPDIR:-/tmp}/vellox-reproducible.XXXXXX")
cleanup() { [ "$keep" = yes ] || rm -rf "$base"; }
trap cleanup EXIT
trap 'exit 130' INT TERM

one=$base/one
two=$base/second/clone-two
for clone in "$one" "$two"; do
    git clone -q --no-checkout "$root" "$clone"
    git -C "$clone" checkout -q --detach "$commit"
done

echo "== release 1 in $one"
start=$(date +%s)
(cd "$one" && umask 022 && ./scripts/release.sh --jobs "$jobs") > "$base/one.log" 2>&1 \
    || { cat "$base/one.log"; keep=yes; echo "release 1 failed (kept in $base)" >&2; exit 1; }
echo "   $(( $(date +%s) - start )) s"
sleep 2
echo "== release 2 in $two"
start=$(date +%s)
(cd "$two" && umask 002 && TZ=Asia/Tokyo LANG=ja_JP.UTF-8 ./scripts/release.sh --jobs "$jobs") \
    > "$base/two.log" 2>&1 \
    || { cat "$base/two.log"; keep=yes; echo "release 2 failed (kept in $base)" >&2; exit 1; }
echo "   $(( $(date +%s) - start )) s"

status=0
files=$(cd "$one/dist" && ls)
[ "$files" = "$(cd "$two/dist" && ls)" ] || { echo "the two releases hold different files" >&2; status=1; }
for name in $files; do
    if cmp -s "$one/dist/$name" "$two/dist/$name"; then
        echo "identical: $name"
        continue
    fi
    status=1
    echo "DIFFERENT: $name" >&2
    if command -v diffoscope >/dev/null 2>&1; then
        diffoscope --no-progress "$one/dist/$name" "$two/dist/$name" >&2 || true
        continue
    fi
    case $name in
        *.zip)
            python3 - "$one/dist/$name" "$two/dist/$name" <<'PY' >&2
import sys, zipfile
a, b = (zipfile.ZipFile(p) for p in sys.argv[1:3])
ia, ib = ({i.filename: i for i in z.infolist()} for z in (a, b))
for name in sorted(set(ia) | set(ib)):
    x, y = ia.get(name), ib.get(name)
    if x is None or y is None:
        print("  only in one:", name)
    elif a.read(name) != b.read(name):
        print("  content differs:", name)
    elif (x.date_time, x.external_attr, x.extra) != (y.date_time, y.external_attr, y.extra):
        print("  attributes differ:", name)
PY
            ;;
        *.deb)
            for n in one two; do
                mkdir -p "$base/deb-$n"
                eval dir=\$$n
                dpkg-deb -R "$dir/dist/$name" "$base/deb-$n"
            done
            diff -r "$base/deb-one" "$base/deb-two" >&2 || true
            ;;
    esac
    echo "  (diffoscope, Debian package diffoscope, shows every difference)" >&2
done
if [ $status -ne 0 ]; then
    keep=yes
    echo "not reproducible: the two releases of $commit differ (kept in $base)" >&2
    exit 1
fi
echo "reproducible: both releases of $commit are byte for byte the same"
