#!/usr/bin/python3
"""The real programs as native Wayland clients of the compositors of Debian's
desktops, which draw the title bar themselves (server-side decorations): a
fixed-size window must stay one there.

Each scenario starts a private Xvfb (the harness's Session: its own HOME,
XDG folders and fonts), the compositor nested in it as one X window (its x11
backend; harness.compositors), with a runtime folder and configuration of
its own, and the program
with WAYLAND_DISPLAY alone (no X server), so that Qt takes native Wayland.
Keys go through the compositor's X window (xdotool), as a keyboard's would:
Tab Tab Tab Space opens the folder chooser from the size box.  Then the
compositor itself is asked how it treats the main window and the chooser.

    e2e_desktops.py SCENARIO EDITION FILL_PROGRAM ZERO_PROGRAM

Scenarios:
  sway   sway (run as an unprivileged user: it refuses root), asked with
         `swaymsg -t get_tree`: both windows must float (a window whose
         minimum size is its maximum), not be tiled to fill the screen.
  kwin   KWin (kwin_wayland) on a private session bus, asked through a KWin
         script loaded over D-Bus: both windows must be neither maximisable
         nor resizable, so that KWin draws no maximise button for them.
  mutter GNOME's compositor (mutter --nested --no-x11) on a private session
         bus, which offers no server-side decoration: Qt draws its own title
         bar with a maximise button.  A click on that button, in the main
         window and in the chooser, must leave each window at its fixed size,
         read from mutter's own record of the Wayland messages
         (WAYLAND_DEBUG=server): the program asks to be maximised, takes
         mutter's size, asks to leave the state again and ends at the window
         geometry it had.  Each window is found where mutter says it put
         it (MUTTER_DEBUG=geometry in its log) and the place is checked
         once, with the pointer at the window's middle.  A move or click
         that mutter never passed on (its record shows no pointer event or
         no button for the window 10 s later) is made again, printed as
         RETRY.
EDITION is vellox or vellox-zero.
"""

import os
import sys

from harness.base import Failure, expect, missing_tool, poll
from harness.compositors import CHOOSER, MAIN, WAIT, KWin, Mutter, Sway
from harness.session import Session, run_scenario


def on_desktop(desktop, steps):
    """Runs steps() with the desktop and closes it; a failure carries the
    logs of the desktop's processes."""
    try:
        steps()
    except Failure as failure:
        raise Failure("%s\n%s" % (failure, desktop.logs()))
    finally:
        desktop.close()


# --- sway ---------------------------------------------------------------------

def scenario_sway(s, edition):
    desktop = Sway(s)

    def steps():
        desktop.start(edition, desktop.socket)
        poll("sway to give the main window the focus", lambda: desktop.running("its window")
             or desktop.windows().get(MAIN, (0, 0))[1], timeout=WAIT)
        desktop.open_chooser()
        poll("the folder chooser in sway's tree", lambda: desktop.running("the chooser")
             or CHOOSER in desktop.windows(), timeout=WAIT)
        print("sway:", desktop.summary())
        windows = desktop.windows()
        for title in (MAIN, CHOOSER):
            expect(windows[title][0], "sway tiles %s as a resizable window: %s" % (
                title, desktop.summary()))
    on_desktop(desktop, steps)


# --- KWin ---------------------------------------------------------------------

def scenario_kwin(s, edition):
    desktop = KWin(s)

    def steps():
        desktop.start(edition, desktop.socket)
        poll("KWin to activate the main window", lambda: desktop.running("its window")
             or desktop.windows().get(MAIN, {}).get("active"), timeout=WAIT)
        desktop.open_chooser()
        windows = poll("the folder chooser in KWin's window list",
                       lambda: desktop.running("the chooser")
                       or (lambda w: CHOOSER in w and w)(desktop.windows()), timeout=WAIT)
        for title in (MAIN, CHOOSER):
            print("KWin: %r %s" % (title, windows[title]))
            expect(not windows[title]["maximizable"] and not windows[title]["resizeable"],
                   "KWin lets the user resize or maximise %s: %s" % (title, windows[title]))
    on_desktop(desktop, steps)


# --- mutter -------------------------------------------------------------------

def await_requests(desktop, toplevel, since, action):
    """The click reached Qt's title bar: the program asks to be maximised,
    takes mutter's size and asks to leave the state."""
    for request in ("set_maximized", "unset_maximized"):
        try:
            poll("the program to send %s after %s" % (request, action),
                 lambda: desktop.running(action)
                 or desktop.requested(toplevel, since, request), timeout=WAIT)
        except Failure as failure:
            raise Failure("%s (mutter's record: %s)" % (failure, desktop.summary(since)))


def expect_fixed(desktop, window, fixed, since, what, action):
    """The window back at its fixed geometry, and mutter's last configure
    of it its fixed size (or none, the client's choice)."""
    xdg_surface, toplevel, _ = window
    now = desktop.settled_geometry(xdg_surface, "%s after %s" % (what, action))
    sizes = desktop.configures(toplevel, since)
    print("mutter: %s: configured %s, window geometry now %dx%d (fixed %dx%d)" % (
        (action, " ".join("%dx%d" % s for s in sizes)) + now + fixed), flush=True)
    expect(now == fixed, "after %s the window is %dx%d, not its fixed %dx%d" % (
        (action,) + now + fixed))
    expect(sizes and sizes[-1] in ((0, 0), fixed),
           "after %s mutter's last configure of the window is %s, not its fixed size" % (
               action, sizes[-1:] or "none"))


def check_maximise(desktop, title, what):
    """Two clicks on the maximise button of the window with this title, each
    leaving it at its fixed size."""
    window = poll(what + " in mutter's record", lambda: desktop.running(what)
                  or desktop.window(title), timeout=WAIT)
    fixed = desktop.settled_geometry(window[0], what + " to settle")
    for click in ("", " again"):
        action = "the maximise button of %s%s" % (what, click)
        since = desktop.click_button(window, fixed, what)
        await_requests(desktop, window[1], since, action)
        expect_fixed(desktop, window, fixed, since, what, action)


def scenario_mutter(s, edition):
    desktop = Mutter(s)

    def steps():
        desktop.start(edition, desktop.socket)
        check_maximise(desktop, MAIN, "the main window")
        # The main window keeps the keyboard after the clicks on its title
        # bar: Tab Tab Tab Space from the size box reaches 参照.
        desktop.open_chooser()
        check_maximise(desktop, CHOOSER, "the folder chooser")
    on_desktop(desktop, steps)


SCENARIOS = {"sway": (scenario_sway, ("sway", "swaymsg", "setpriv")),
             "kwin": (scenario_kwin, ("kwin_wayland", "dbus-daemon", "dbus-send")),
             "mutter": (scenario_mutter, ("mutter", "dbus-daemon", "xwininfo"))}


def main(argv):
    if len(argv) != 5 or argv[1] not in SCENARIOS or argv[2] not in ("vellox", "vellox-zero"):
        print(__doc__, file=sys.stderr)
        return 2
    scenario, tools = SCENARIOS[argv[1]]
    if missing_tool(("Xvfb", "xdotool", "xmodmap")) \
            or missing_tool(tools, "desktops.txt"):
        return 1
    session = Session(os.path.abspath(argv[3]), os.path.abspath(argv[4]))
    name = "%s %s" % (argv[1], argv[2])
    return run_scenario(name, session, lambda: scenario(session, argv[2]))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
