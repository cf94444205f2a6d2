#!/bin/sh
# Installs the Debian packages that the build, the tests and the program need
# and that are missing.  The lists live in scripts/deps/*.txt, one package a
# line, each with the reason it is there.  Works on Debian 12 (bookworm) and
# 13 (trixie): a name that only one release has is written NAME@CODENAME
# (for example foo@trixie) and is installed on that release only; the list
# says why.
#
#   install-deps.sh            the Linux build, its tests and the program
#   install-deps.sh windows    the Windows build and its tests under Wine
#                              (scripts/deps/windows/*.txt)
#   install-deps.sh all        both
#   install-deps.sh LIST...    the lists named, e.g. build windows/build
set -eu
here=$(cd "$(dirname "$0")" && pwd)
lists=""
for group in "${@:-linux}"; do
    case $group in
        linux) lists="$lists $here/deps/*.txt" ;;
        windows) lists="$lists $here/deps/windows/*.txt" ;;
        all) lists="$lists $here/deps/*.txt $here/deps/windows/*.txt" ;;
        *) [ -f "$here/deps/$group.txt" ] ||
               { echo "install-deps.sh: unknown group or list '$group' (linux, windows, all, or a list of scripts/deps)" >&2; exit 2; }
           lists="$lists $here/deps/$group.txt" ;;
    esac
done
# shellcheck disable=SC2086
words=$(cat $lists | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
release=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
wanted=""
for w in $words; do
    case $w in
        *@"$release") wanted="$wanted ${w%@*}" ;;
        *@*) ;;
        *) wanted="$wanted $w" ;;
    esac
done

missing=""
for p in $wanted; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    case "$status" in
        *"install ok installed"*) ;;
        *) missing="$missing $p" ;;
    esac
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "Installing:$missing"
# Another apt run on the same machine holds the lock for a while: wait for it.
lock="-o DPkg::Lock::Timeout=900"
$sudo apt-get $lock update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get $lock install -y -qq $missing
