#!/bin/sh
# Runs what CI runs on a fresh minimal Debian system: a root made by
# `debootstrap --variant=minbase` of Debian 12 (bookworm) or 13 (trixie),
# holding a clean copy of the repository's committed HEAD and nothing else
# (no make, no git), in a chroot as root with /dev, /proc and /sys bound.
# The run starts with the README's command, `sh make.sh test`, and so shows
# that the project's own scripts install everything the build and the tests
# need.  Exits with the run's status.
#
#   scripts/check-fresh-debian.sh [options]
#
#   --suite S         bookworm (the default) or trixie
#   --linux-only      run `sh make.sh test-linux` (the Linux build and its
#                     tests) instead of the whole of CI (`sh make.sh test`,
#                     then make test-sanitize fuzz-ci: the Linux suite, the
#                     Windows build and its tests under Wine, the sanitized
#                     suite and the fuzz targets)
#   --more-fonts      install, before the run, the fonts and themes that
#                     desktops bring (fonts-noto-core, fonts-noto-cjk,
#                     fonts-dejavu-extra, fonts-liberation2, and the GTK and
#                     icon themes of a desktop, gnome-themes-extra and
#                     adwaita-icon-theme): the tests must give the same
#                     results
#   --reuse-qt-cache  bind the machine's Qt-for-Windows builds
#                     (${XDG_CACHE_HOME:-~/.cache}/vellox/qt-*) read-only into
#                     the chroot's cache, which skips the long one-time build
#                     of Qt for Windows when the machine has one for the
#                     release's Qt; use it when only the packages and the
#                     tests are being checked.  Without it the check is wholly
#                     fresh and builds Qt for Windows inside the chroot.
#   --cores N         let the run see only N processor cores (taskset), to
#                     time it as on a smaller machine
#   --cpus LIST       the same with the cores named (taskset's list, e.g.
#                     4-5), so that two checks at once do not share cores
#   --keep-going      make -k: a failing part does not keep the later ones
#                     (the Windows build and its tests, the sanitized suite,
#                     the fuzz targets) from running
#   --keep            leave the chroot in place afterwards (its path is
#                     printed); by default it is deleted
#   --commit REV      check REV instead of HEAD
#
# Needs root (debootstrap, mount, chroot); installs debootstrap if missing.
# The pristine root is kept as a tarball in
# ${XDG_CACHE_HOME:-~/.cache}/vellox/SUITE-minbase.tar, so later runs start
# in seconds; delete it to bootstrap anew.  The packages that the run
# downloads are kept in ${XDG_CACHE_HOME:-~/.cache}/vellox/apt-SUITE and
# bound into the next root's apt cache, so a later run downloads nothing that
# an earlier one had (it still installs everything afresh).  The whole output
# of the last run is also written to
# ${XDG_CACHE_HOME:-~/.cache}/vellox/fresh-SUITE.log, each line prefixed with
# the minutes and seconds since the run started, as it happens.
set -eu

usage() {
    sed -n '2,/^set -eu/{/^set -eu/d;s/^# \{0,1\}//;p}' "$0"
}

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/vellox

suite=bookworm
linux_only=""
more_fonts=""
reuse_qt=""
cores=""
keep=""
make_flags=""
rev=HEAD
while [ $# -gt 0 ]; do
    case "$1" in
        --suite) shift; suite=${1:?--suite needs bookworm or trixie} ;;
        --linux-only) linux_only=1 ;;
        --more-fonts) more_fonts=1 ;;
        --reuse-qt-cache) reuse_qt=1 ;;
        --cores) shift; cores=0-$((${1:?--cores needs a number} - 1)) ;;
        --cpus) shift; cores=${1:?--cpus needs a list of cores} ;;
        --keep) keep=1 ;;
        --keep-going) make_flags=-k ;;
        --commit) shift; rev=${1:?--commit needs a revision} ;;
        -h|--help) usage; exit 0 ;;
        *) echo "unknown option: $1" >&2; usage >&2; exit 2 ;;
    esac
    shift
done

case $suite in
    bookworm|trixie) ;;
    *) echo "--suite: bookworm or trixie, not '$suite'" >&2; exit 2 ;;
esac
tarball=$cache/$suite-minbase.tar
archives=$cache/apt-$suite
log=$cache/fresh-$suite.log

if [ "$(id -u)" -ne 0 ]; then
    echo "needs root (debootstrap, mount and chroot): sudo $0 $*" >&2
    exit 2
fi

now() { date +%s; }
since() { s=$(( $(now) - $1 )); printf '%dm%02ds' $((s / 60)) $((s % 60)); }
started=$(now)

# The machine's Debian mirror, which holds both releases: the first URIs of a
# stanza for bookworm or trixie in the deb822 sources, else the first such
# line of sources.list.
mirror=""
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    mirror=$(awk '
        /^[ \t]*$/ { if (uris != "" && suites ~ /(^| )(bookworm|trixie)( |$)/) { print uris; exit } uris = ""; suites = ""; next }
        /^URIs:/   { uris = $2 }
        /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0 }
        END        { if (uris != "" && suites ~ /(^| )(bookworm|trixie)( |$)/) print uris }
    ' /etc/apt/sources.list.d/debian.sources | head -n1)
fi
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
    mirror=$(awk '$1 == "deb" && ($3 == "bookworm" || $3 == "trixie") { print $2; exit }' /etc/apt/sources.list)
fi
mirror=${mirror:-http://deb.debian.org/debian}

commit=$(git -c safe.directory="$repo" -C "$repo" rev-parse --verify "$rev^{commit}")
echo "== checking $suite with $(git -c safe.directory="$repo" -C "$repo" log -1 --format='%h %s' "$commit")"
echo "== mirror $mirror"

# --- The pristine root, bootstrapped once ------------------------------------
mkdir -p "$cache"
if [ ! -s "$tarball" ]; then
    if ! command -v debootstrap >/dev/null 2>&1; then
        echo "== installing debootstrap"
        apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"; }
        apt_get install -y -qq debootstrap || { apt_get update -qq && apt_get install -y -qq debootstrap; }
    fi
    echo "== debootstrap --variant=minbase $suite (once; kept in $tarball)"
    boot=$(mktemp -d "${TMPDIR:-/var/tmp}/vellox-bootstrap.XXXXXX")
    chmod 755 "$boot"
    if ! debootstrap --variant=minbase "$suite" "$boot" "$mirror"; then
        rm -rf --one-file-system "$boot"
        exit 1
    fi
    tar -C "$boot" --numeric-owner -cf "$tarball.part" .
    mv "$tarball.part" "$tarball"
    rm -rf --one-file-system "$boot"
fi

# --- A new root for this run ---------------------------------------------------
root=$(mktemp -d "${TMPDIR:-/var/tmp}/vellox-fresh.XXXXXX")
# Ends the processes still running inside the chroot (all of them started by
# this script, e.g. when it is interrupted); false when some remain.
end_chroot_processes() {
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        left=""
        for p in /proc/[0-9]*; do
            case "$(readlink "$p/root" 2>/dev/null)" in
                "$root"|"$root (deleted)") left=1; kill -9 "${p#/proc/}" 2>/dev/null ;;
            esac
        done
        [ -z "$left" ] && return 0
        sleep 1
    done
    return 1
}
cleanup() {
    rc=$?
    trap '' INT TERM HUP
    if ! end_chroot_processes; then
        echo "== processes still run in $root; it is left in place" >&2
    elif [ -n "$keep" ]; then
        echo "== the chroot stays in $root"
    elif [ -n "$root" ] && [ -d "$root" ]; then
        # Only ever delete a tree with nothing mounted in it.
        if grep -q " $root/" /proc/self/mountinfo; then
            echo "== something is still mounted under $root; it is left in place" >&2
        else
            rm -rf --one-file-system "$root"
        fi
    fi
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

tar -C "$root" --numeric-owner -xpf "$tarball"
# The root folder is the system's "/": every user may pass through it.
chmod 755 "$root"
# A fresh machine has its network configured; the chroot uses the machine's.
cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
# Packages installed inside must not start their services on this machine.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

# The committed tree only, as a clean clone would have it.
mkdir -p "$root/root/vellox"
git -c safe.directory="$repo" -C "$repo" archive --format=tar "$commit" | tar -C "$root/root/vellox" -xf -

qt_caches=""
if [ -n "$reuse_qt" ]; then
    for d in "$cache"/qt-*; do
        [ -d "$d" ] && qt_caches="$qt_caches $d"
    done
    [ -n "$qt_caches" ] || echo "== --reuse-qt-cache: no $cache/qt-* here; Qt for Windows is built inside"
fi

# --- The run, in a private mount namespace ------------------------------------
# Nothing mounted for the chroot can be seen from the machine, and whatever
# happens, the mounts end with the namespace; the trap also takes them down.
inner=$(cat <<'EOF'
set -eu
root=$1; shift
cores=$1; shift
make_flags=$1; shift
linux_only=$1; shift
more_fonts=$1; shift
archives=$1; shift
mounted=""
teardown() {
    rc=$?
    # Processes left running inside the chroot (by its root) are ended first.
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && kill -9 "${p#/proc/}" 2>/dev/null
    done
    for m in $mounted; do
        umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true
    done
    exit "$rc"
}
trap teardown EXIT
trap 'exit 130' INT TERM HUP
bind() {
    mkdir -p "$root$2"
    mount --bind "$1" "$root$2"
    mounted="$root$2 $mounted"
}
# The root itself is a mount, so that the mount table inside shows "/" as on
# a real system.
mount --bind "$root" "$root"
mounted="$root"
bind /dev /dev
bind /dev/pts /dev/pts
if ! mountpoint -q "$root/dev/shm"; then
    mkdir -p "$root/dev/shm"
    mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
    mounted="$root/dev/shm $mounted"
fi
bind /proc /proc
bind /sys /sys
# The packages downloaded by earlier runs, and those this one downloads.
bind "$archives" /var/cache/apt/archives
for d in "$@"; do
    bind "$d" "/root/.cache/vellox/$(basename "$d")"
    mount -o remount,bind,ro "$root/root/.cache/vellox/$(basename "$d")"
done

# A login shell's environment of root, nothing of this machine's.
run() {
    env -i HOME=/root TERM="${TERM:-dumb}" \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        ${cores:+taskset -c "$cores"} chroot "$root" "$@"
}
# Downloaded packages stay in the cache bound above.
echo 'Binary::apt::APT::Keep-Downloaded-Packages "true";' >"$root/etc/apt/apt.conf.d/99keep-downloads"
rm -f "$root/etc/apt/apt.conf.d/docker-clean"
if [ -n "$more_fonts" ]; then
    fonts="fonts-noto-core fonts-noto-cjk fonts-dejavu-extra fonts-liberation2 gnome-themes-extra adwaita-icon-theme"
    echo "== installing what desktops bring: $fonts"
    run sh -c "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $fonts"
fi
if [ -n "$linux_only" ]; then
    echo "== sh make.sh $make_flags test-linux"
    run sh -c "cd /root/vellox && sh make.sh $make_flags test-linux"
else
    # What .ci/run runs on the machine itself.
    echo "== sh make.sh $make_flags test test-sanitize fuzz-ci"
    if [ -n "$make_flags" ]; then
        run sh -c "cd /root/vellox && { sh make.sh $make_flags test; a=\$?; make $make_flags test-sanitize fuzz-ci && exit \$a; }"
    else
        run sh -c "cd /root/vellox && sh make.sh test && make test-sanitize fuzz-ci"
    fi
fi
EOF
)

# Each line as it comes, prefixed with the minutes and seconds since the run
# started.  A shell loop: Debian's awk (mawk) holds a pipe's lines back until
# its buffer is full, so the log would show nothing for many minutes.
stamp() {
    t0=$(now)
    while IFS= read -r line; do
        s=$(( $(now) - t0 ))
        printf '[%3d:%02d] %s\n' $((s / 60)) $((s % 60)) "$line"
    done
}

mkdir -p "$archives/partial"
# Two checks of one release share its package cache: one at a time.
exec 7>"$archives.lock"
if ! flock -n 7; then
    echo "== waiting for another check of $suite to end (it holds $archives)"
    flock 7
fi
status=$(mktemp "${TMPDIR:-/tmp}/vellox-fresh-status.XXXXXX")
# shellcheck disable=SC2086
{ rc=0
  unshare --mount --propagation private sh -c "$inner" inner "$root" "$cores" "$make_flags" \
      "$linux_only" "$more_fonts" "$archives" $qt_caches || rc=$?
  echo "$rc" >"$status"; } 2>&1 | stamp | tee "$log"
rc=$(cat "$status" 2>/dev/null || echo 1)
rm -f "$status"
echo "== the run exited with $rc after $(since "$started") in all; log in $log"
exit "$rc"
