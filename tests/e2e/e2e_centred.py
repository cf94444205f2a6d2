#!/usr/bin/python3
"""The main window centred through X under each window manager.

    e2e_centred.py WM EDITION FILL_PROGRAM ZERO_PROGRAM

WM is the window manager of the session, on a 1024 x 768 screen without a
panel:
  openbox       openbox on the test's own Xvfb (the session's configuration)
  kwin-x11      KWin's X11 window manager on the test's own Xvfb
  kwin-wayland  KWin as a Wayland compositor (its virtual output, 1024 x 768)
                with Xwayland, the program on Xwayland
  mutter-x11    GNOME's mutter as the X11 window manager on the test's Xvfb
EDITION is vellox or vellox-zero.

The edition is started STARTS times, one after the other, and every start
counts (none is made again): the main window must stand with its frame,
title bar included, in the middle of the screen within a pixel, once it has
settled, and the place the program has asked for (WM_NORMAL_HINTS) must be
that of the frame's corner, with north-west gravity.  The frame is the one
the window manager reports (_NET_FRAME_EXTENTS) around the client area
(xwininfo).  After the last start the folder chooser must stand in the
middle too.  Each window is the program's own (found by its process): the
frame that mutter 44 and later draw around a window is a window of another
client, mutter-x11-frames, with the same title.  KWin and mutter run with a
session bus of their own.
"""

import os
import re
import subprocess
import sys
import time

from harness.base import TIMEOUT, Failure, expect, missing_tool, poll
from harness.bus import Daemons, start_session_bus
from harness.desktops import kwin_wayland_program
from harness.session import Session, run_scenario

STARTS = 10
SCREEN = (1024, 768)
SETTLE = 3.0  # seconds in which a frame must come to stand in the middle

# What each window manager needs: the command, and whether its frame always
# has a title bar (KWin's decoration is a QML theme of its own that may not
# load without the rest of Plasma; then KWin draws no frame at all).
WINDOW_MANAGERS = {
    "openbox": {"tools": ("Xvfb", "openbox"), "title_bar": True},
    "kwin-x11": {"tools": ("Xvfb", "kwin_x11", "dbus-daemon"), "title_bar": False},
    "kwin-wayland": {"tools": ("kwin_wayland", "dbus-daemon"), "title_bar": False},
    "mutter-x11": {"tools": ("Xvfb", "mutter", "dbus-daemon"), "title_bar": True},
}


def start_helper(s, name, command):
    """A window manager (or its bus) among the session's daemons: its
    process and the path of its log."""
    log = s.daemons.log(name)
    return s.daemons.start(command, s.env, log=log), log.name


def wait_announced(s, process, log):
    """Until the window manager has announced itself on the root window."""
    def announced():
        if process.poll() is not None:
            raise Failure("the window manager ended:\n" + s._file(log))
        result = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=s.env,
                                capture_output=True, text=True, timeout=TIMEOUT)
        return "window id" in result.stdout
    poll("the window manager to start", announced)


def start_window_manager(s, wm):
    if wm == "openbox":
        s._start_window_manager()
        return
    s.env["DBUS_SESSION_BUS_ADDRESS"] = start_session_bus(s.daemons, s.env)
    if wm == "kwin-x11":
        process, log = start_helper(s, "kwin_x11", ["kwin_x11", "--replace"])
    elif wm == "mutter-x11":
        process, log = start_helper(s, "mutter", ["mutter", "--x11", "--replace", "--sm-disable"])
    else:
        # The programs go on Xwayland: kwin_wayland starts it and runs the
        # command given with DISPLAY set to it; the command writes it down.
        display_file = os.path.join(s.work, "xwayland-display")
        process, log = start_helper(s, "kwin_wayland", [
            kwin_wayland_program(s.work), "--virtual", "--xwayland", "--socket", "vellox-centred",
            "--width", str(SCREEN[0]), "--height", str(SCREEN[1]),
            "sh -c 'echo \"$DISPLAY\" >%s.new && mv %s.new %s && exec sleep 3600'"
            % (display_file, display_file, display_file)])
        def display():
            if process.poll() is not None:
                raise Failure("kwin_wayland ended:\n" + s._file(log))
            if os.path.exists(display_file):
                return open(display_file).read().strip()
            return None
        s.env["DISPLAY"] = poll("Xwayland's display", display)
        s.env["WAYLAND_DISPLAY"] = "vellox-centred"
    wait_announced(s, process, log)


def frame_place(s, window, title_bar):
    """The frame's x, y, width and height, and the frame (left, right, top,
    bottom), or None while the window manager has not framed the window."""
    extents = s.xprop(window, "_NET_FRAME_EXTENTS").partition("=")[2].strip()
    if not extents:
        return None
    left, right, top, bottom = (int(v) for v in extents.split(","))
    expect(top > 0 or not title_bar, "no title bar on %#x: %s" % (window, extents))
    info = subprocess.run(["xwininfo", "-id", str(window)], env=s.env, capture_output=True,
                          text=True, timeout=TIMEOUT).stdout
    value = lambda name: int(re.search(name + r":\s+(-?\d+)", info).group(1))
    x, y = value("Absolute upper-left X"), value("Absolute upper-left Y")
    width, height = value("Width"), value("Height")
    return (x - left, y - top, width + left + right, height + top + bottom), \
        (left, right, top, bottom)


def asked_place(s, window):
    """The position and gravity in the window's WM_NORMAL_HINTS."""
    hints = s.xprop(window, "WM_NORMAL_HINTS")
    position = re.search(r"(?:user|program) specified location: (-?\d+), (-?\d+)", hints)
    gravity = re.search(r"window gravity: (\w+)", hints)
    return (tuple(int(v) for v in position.groups()) if position else None,
            gravity.group(1) if gravity else None)


def check_centred(s, window, what, title_bar):
    """None when the window's frame stands in the middle within a pixel and
    the program has asked for the frame's corner; else what is wrong."""
    def state():
        place = frame_place(s, window, title_bar)
        if place is None:
            return None, "not framed"
        (x, y, width, height), extents = place
        off = (x + width / 2 - SCREEN[0] / 2, y + height / 2 - SCREEN[1] / 2)
        asked, gravity = asked_place(s, window)
        wrong = []
        if abs(off[0]) > 1 or abs(off[1]) > 1:
            wrong.append("the frame %dx%d+%d+%d (extents %s) is off the centre by %+.1f, %+.1f"
                         % (width, height, x, y, extents, off[0], off[1]))
        if asked != (x, y) or gravity != "NorthWest":
            wrong.append("the program asked for %s with %s gravity, not the frame's corner %s"
                         % (asked, gravity, (x, y)))
        return place, "; ".join(wrong)
    deadline = time.monotonic() + SETTLE
    while True:
        place, wrong = state()
        if place is not None and not wrong:
            return None, place
        if time.monotonic() > deadline:
            return "%s: %s" % (what, wrong), place
        time.sleep(0.05)


def scenario(s, wm, edition):
    title_bar = WINDOW_MANAGERS[wm]["title_bar"]
    start_window_manager(s, wm)
    failures = []
    for number in range(1, STARTS + 1):
        app = s.start(edition)
        main = s.wait_window("Vellox", pid=app.pid)
        wrong, place = check_centred(s, main, "start %d, main window" % number, title_bar)
        print("start %d: %s%s" % (number, "centred" if not wrong else "NOT centred",
                                  ", frame %s, extents %s" % place if place else ""))
        if wrong:
            failures.append(wrong)
        if number == STARTS:
            s.focus(main)
            s.keys(main, "Tab", "Tab", "Tab", "Return")  # CmbByte TxtFileNm CmdRef: 参照
            # The program's own window: mutter 44 and later draw their X11
            # frames in a client of their own (mutter-x11-frames), whose frame
            # window bears the title of the window it frames.
            chooser = s.wait_window("ファイル参照", pid=app.pid)
            wrong, place = check_centred(s, chooser, "folder chooser", title_bar)
            print("folder chooser: %s%s" % ("centred" if not wrong else "NOT centred",
                                           ", frame %s, extents %s" % place if place else ""))
            if wrong:
                failures.append(wrong)
        expect(app.poll() is None, "start %d: the program ended" % number)
        app.terminate()
        s.wait_exit(app, "the program to end")
    print("%s under %s: %d of %d starts centred"
          % (edition, wm, STARTS - len([f for f in failures if "chooser" not in f]), STARTS))
    expect(not failures, "\n".join(failures))


def main(argv):
    if len(argv) != 5 or argv[1] not in WINDOW_MANAGERS or argv[2] not in ("vellox",
                                                                             "vellox-zero"):
        print(__doc__, file=sys.stderr)
        return 2
    tools = ("xdotool", "xmodmap", "xprop", "xwininfo") + WINDOW_MANAGERS[argv[1]]["tools"]
    if missing_tool(tools, "tests.txt, wm.txt, desktops.txt"):
        return 1
    session = Session(argv[3], argv[4])
    # The window manager and its bus, ended (each with its whole process
    # group) before the session's display goes.
    session.daemons = Daemons(session.work)
    close = session.close

    def close_all():
        session.daemons.close()
        close()
    session.close = close_all
    return run_scenario("%s %s" % (argv[1], argv[2]), session,
                            lambda: scenario(session, argv[1], argv[2]))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
