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
#
# Any other target of the Makefile works the same way.  Run it as root or as
# a user with sudo.
set -eu
cd "$(dirname "$0")"
if ! command -v make >/dev/null 2>&1; then
    sh scripts/install-deps.sh build
fi
exec make "$@"
