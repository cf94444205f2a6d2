"""Where a window and the frame that the window manager drew round it stand
on the X screen."""

import re
import subprocess

from .base import TIMEOUT, Failure, expect, poll
from .display import xprop


def window_info(env, window):
    """xwininfo's numbers of the window ("Width", "Absolute upper-left X",
    ...), as strings."""
    result = subprocess.run(["xwininfo", "-id", str(window)], env=env, capture_output=True,
                            text=True, timeout=TIMEOUT)
    if result.returncode != 0:
        raise Failure("xwininfo: " + result.stderr.strip())
    return dict(re.findall(r"^\s*([A-Za-z -]+):\s+(-?\d+)\s*$", result.stdout, re.M))


def client_geometry(env, window):
    """x, y, width, height of the window's client area on the screen
    (xdotool's geometry of a framed window counts the frame's offset twice;
    xwininfo's absolute corner is the client area's own)."""
    info = window_info(env, window)
    return tuple(int(info[name]) for name in ("Absolute upper-left X", "Absolute upper-left Y",
                                              "Width", "Height"))


def frame_extents(env, window):
    """The frame's widths (_NET_FRAME_EXTENTS: left, right, top, bottom),
    once the window manager has set them."""
    def extents():
        found = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)",
                          xprop(env, "-id", str(window), "_NET_FRAME_EXTENTS"))
        return found and tuple(int(n) for n in found.groups())
    return poll("the frame of %#x" % window, extents)


def frame_geometry(env, window, titled=False):
    """x, y, width, height of the window with the frame that the window
    manager put around it; with `titled`, the frame must have a title bar."""
    left, right, top, bottom = frame_extents(env, window)
    expect(not titled or top > 0, "no title bar on %#x: %s" % (window, (left, right, top, bottom)))
    x, y, width, height = client_geometry(env, window)
    return x - left, y - top, width + left + right, height + top + bottom


def expect_centred(s, window, what, tolerance=1.0, low=0.0, timeout=3, titled=False):
    """The window of session `s` with its frame, title bar included, stands in
    the middle of the screen within tolerance pixels, once it has settled
    (within `timeout` seconds); `low` pixels lower where the frame drawn is
    not the one that the program sees.  Returns the frame's geometry."""
    screen = [int(n) for n in s.xdotool("getdisplaygeometry").split()]

    def place():
        x, y, width, height = frame_geometry(s.env, window, titled)
        off = (x + width / 2 - screen[0] / 2, y + height / 2 - screen[1] / 2)
        return (x, y, width, height), off

    def centred():
        off = place()[1]
        return abs(off[0]) <= tolerance and abs(off[1] - low) <= tolerance
    try:
        poll("the centred frame of " + what, centred, timeout)
    except Failure:
        (x, y, width, height), off = place()
        raise Failure("%s: the frame %dx%d+%d+%d is off the centre by %+.1f, %+.1f%s"
                      % (what, width, height, x, y, off[0], off[1],
                         " (%+.1f expected)" % low if low else ""))
    return place()[0]
