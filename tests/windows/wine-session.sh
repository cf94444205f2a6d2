#!/bin/sh
# The Wine session that the Windows tests of one build folder share: a private
# Wine prefix, made once and kept, and a private Xvfb server for the length of
# a test run (Wine needs a display even for Qt's offscreen platform).
#
#   wine-session.sh prefix DIR   makes DIR/prefix if it is missing
#   wine-session.sh start DIR    the prefix, and an Xvfb (+ openbox with --wm)
#   wine-session.sh stop DIR     ends the Xvfb and the prefix's wineserver
#
# DIR/display then holds the display (":N") while the server runs
# (tests/support/xvfb.sh, on DIR).
set -eu
support=$(cd "$(dirname "$0")/../support" && pwd)
xvfb_sh=$support/xvfb.sh
command=$1
dir=$2
wm=${3:-}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

WINEPREFIX=$dir/prefix
WINEDEBUG=-all
# No Mono or Gecko: the programs need neither, and Wine would offer to fetch them.
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || { echo "wine64 is not installed (Debian package wine64)" >&2; exit 1; }

make_prefix() {
    # One maker at a time; the others wait for it and find the prefix made.
    exec 8>"$dir/prefix.lock"
    flock -w 180 8 || { echo "the Wine prefix in $dir stays locked" >&2; exit 1; }
    if [ ! -f "$WINEPREFIX/.vellox-ready" ]; then
        rm -rf "$WINEPREFIX"
        timeout -k 5 170 "$wine" wineboot -i >"$dir/wineboot.log" 2>&1 ||
            { cat "$dir/wineboot.log" >&2; exit 1; }
        # Japanese in the system's own dialogs (MessageBoxW): the dialog
        # fonts are replaced by a font that has the glyphs.
        for face in "MS Shell Dlg" "MS Shell Dlg 2" "Tahoma" "MS UI Gothic" "Segoe UI"; do
            timeout -k 5 60 "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' \
                /v "$face" /t REG_SZ /d IPAGothic /f >>"$dir/wineboot.log" 2>&1
        done
        # Qt's offscreen platform on Windows reads fonts from one folder
        # (QT_QPA_FONTDIR), not from the system: a folder of links to the
        # fonts of the test sessions (those that tests/support/session/
        # fonts.conf names), not to whatever else the machine has.  Wine
        # passes no QT_* variable from Linux, so the variable is set in the
        # prefix's own environment.
        rm -rf "$dir/fonts" && mkdir -p "$dir/fonts"
        sed -n 's:^ *<dir>\(.*\)</dir>.*:\1:p' "$support/session/fonts.conf" |
            while read -r folder; do
                [ -d "$folder" ] && find -L "$folder" -type f \( -name '*.ttf' -o -name '*.otf' -o -name '*.ttc' \)
            done |
            while read -r font; do ln -sf "$font" "$dir/fonts/"; done
        timeout -k 5 60 "$wine" reg add 'HKCU\Environment' /v QT_QPA_FONTDIR /t REG_SZ \
            /d "$(printf 'Z:%s' "$dir/fonts" | tr / '\\')" /f >>"$dir/wineboot.log" 2>&1
        # A program that crashes ends; no debugger dialog waits for a click.
        timeout -k 5 60 "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog \
            /t REG_DWORD /d 0 /f >>"$dir/wineboot.log" 2>&1
        timeout -k 5 60 "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
            /v Auto /t REG_SZ /d 0 /f >>"$dir/wineboot.log" 2>&1
        # The registry is written when the server ends.
        timeout -k 5 60 wineserver -w || true
        touch "$WINEPREFIX/.vellox-ready"
    fi
    exec 8>&-
}

stop_server() {
    if [ -f "$dir/openbox.pid" ]; then
        kill "$(cat "$dir/openbox.pid")" 2>/dev/null || true
        rm -f "$dir/openbox.pid"
    fi
    sh "$xvfb_sh" stop "$dir"
    [ -d "$WINEPREFIX" ] && timeout -k 5 30 wineserver -k 2>/dev/null || true
}

case $command in
prefix)
    make_prefix
    ;;
start)
    stop_server
    # Detached from the caller's output, so that a test that starts the
    # session ends while the server goes on running.
    display=$(sh "$xvfb_sh" start "$dir" 1280x1024x24)
    if [ "$wm" = "--wm" ]; then
        command -v openbox >/dev/null || { echo "openbox is not installed" >&2; exit 1; }
        # The test sessions' configuration: openbox's stock behaviour and
        # theme with a title font named outright.
        DISPLAY=$display setsid openbox --sm-disable --config-file "$support/session/openbox-rc.xml" \
            </dev/null >"$dir/openbox.log" 2>&1 &
        echo $! >"$dir/openbox.pid"
    fi
    make_prefix
    ;;
stop)
    stop_server
    ;;
*)
    echo "usage: wine-session.sh prefix|start|stop DIR [--wm]" >&2
    exit 2
    ;;
esac
