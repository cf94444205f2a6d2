#!/bin/sh
# make TARGET... on a system that may not have make yet (a fresh minimal
# Debian has neither make nor git): installs the build tools, make among them
# (scripts/deps/build.txt), when make is missing, then runs it.
#
#   sh make.sh run     installs what building and running need and is
#                      missing (scripts/deps/build.txt, runtime.txt), builds
#                      and starts Vellox
#   sh make.sh test    installs what is missing of every package list (the
#                      tests' tools too), builds and runs every test
#   sh make.sh package builds the Debian package (the packaging tools too)
#   sh make.sh --help  this text and the Makefile's targets
#
# Any other target of the Makefile works the same way.  Run it as root or as
# a user with sudo.
set -eu
cd "$(dirname "$0")"
case ${1:-} in
    -h|--help)
        sed -n '2,/^set -eu/{/^set -eu/d;s/^# \{0,1\}//;p}' make.sh
        echo
        sed -n '/^[A-Z]/q;s/^# \{0,1\}//p' Makefile
        exit 0 ;;
esac
# make's own options pass on; any other is refused before anything is
# installed.
for arg in "$@"; do
    case $arg in
        -k|--keep-going|-s|--silent|-n|--dry-run|-i|-j|-j[0-9]*|-l[0-9]*) ;;
        -*) echo "make.sh: unknown option '$arg' (--help)" >&2; exit 2 ;;
    esac
done
if ! command -v make >/dev/null 2>&1; then
    sh scripts/install-deps.sh build
fi
exec make "$@"
