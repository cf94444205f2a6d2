#!/bin/sh
# Installs the Debian packages that the build, the tests and the program need
# and that are missing.  The lists live in scripts/deps/*.txt, one package a
# line, each with the reason it is there.  Works on Debian 12 (bookworm) and
# 13 (trixie): a name that only one release has is written NAME@CODENAME
# (for example foo@trixie) and is installed on that release only; the list
# says why.  A list whose first line is "# no-recommends" is installed
# without the packages its packages only recommend (a desktop's compositor
# recommends the whole desktop).
#
#   install-deps.sh            the Linux build, its tests and the program
#   install-deps.sh run        the Linux build and the program alone
#                              (scripts/deps/build.txt and runtime.txt)
#   install-deps.sh windows    the Windows build and its tests under Wine
#                              (scripts/deps/windows/*.txt)
#   install-deps.sh all        both
#   install-deps.sh LIST...    the lists named, e.g. build windows/build
#   install-deps.sh --help     this text
#
# Run it as root or as a user with sudo.  What it installed stays after the
# build; the README ("What the build installs") says how to remove it.
set -eu
usage() { sed -n '2,/^set -eu/{/^set -eu/d;s/^# \{0,1\}//;p}' "$0"; }
here=$(cd "$(dirname "$0")" && pwd)
case ${1:-} in
    -h|--help) usage; exit 0 ;;
esac
lists=""
for group in "${@:-linux}"; do
    case $group in
        linux) lists="$lists $here/deps/*.txt" ;;
        run) lists="$lists $here/deps/build.txt $here/deps/runtime.txt" ;;
        windows) lists="$lists $here/deps/windows/*.txt" ;;
        all) lists="$lists $here/deps/*.txt $here/deps/windows/*.txt" ;;
        -*) echo "install-deps.sh: unknown option '$group' (--help)" >&2; exit 2 ;;
        *) [ -f "$here/deps/$group.txt" ] ||
               { echo "install-deps.sh: unknown group or list '$group' (linux, run, windows, all, or a list of scripts/deps)" >&2; exit 2; }
           lists="$lists $here/deps/$group.txt" ;;
    esac
done
# Prints the packages of the lists given, NAME@CODENAME resolved for this
# release, those already installed left out.
release=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
missing_of() {
    # shellcheck disable=SC2086
    words=$(cat "$@" /dev/null | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
    for w in $words; do
        case $w in
            *@"$release") p=${w%@*} ;;
            *@*) continue ;;
            *) p=$w ;;
        esac
        status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
        case "$status" in
            *"install ok installed"*) ;;
            *) printf ' %s' "$p" ;;
        esac
    done
}
full="" bare=""
for list in $lists; do
    if head -n 1 "$list" | grep -qx '# no-recommends'; then bare="$bare $list"; else full="$full $list"; fi
done
# shellcheck disable=SC2086
missing=$(missing_of $full)
# shellcheck disable=SC2086
missing_bare=$(missing_of $bare)
[ -z "$missing$missing_bare" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "Installing:$missing$missing_bare"
# Another apt run on the same machine holds the lock for a while: wait for it.
lock="-o DPkg::Lock::Timeout=900"
$sudo apt-get $lock update -qq
if [ -n "$missing" ]; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get $lock install -y -qq $missing
fi
if [ -n "$missing_bare" ]; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get $lock install -y -qq --no-install-recommends $missing_bare
fi
