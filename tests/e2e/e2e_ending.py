#!/usr/bin/python3
"""How the real programs end once their window has closed.

    e2e_ending.py SCENARIO EDITION FILL_PROGRAM ZERO_PROGRAM FAULT_SHIM

EDITION is vellox or vellox-zero.  Scenarios:

wayland  The program as a native Wayland client of sway (its headless
         backend, run as an unprivileged user: sway refuses root).  Its
         window names the program's menu entry (its app id is the name of
         the desktop file in packaging/ that starts it), by which a desktop
         finds the window's icon and name.  Then the compositor closes the
         window (`swaymsg kill`: the close request of a title bar's close
         button), and the program must end promptly with status 0 while its
         display's teardown never returns: the fault shim holds
         wl_display_disconnect() for good.  On Qt's Wayland platform the
         toolkit's own ending can wait forever (under mutter and KWin it
         does now and then), so the program ends on its own once its event
         loop has returned and never reaches that teardown.
"""

import glob
import os
import re
import subprocess
import sys

from harness.base import TIMEOUT, Failure, expect, missing_tool, poll, thread_stacks
from harness.bus import Daemons
from harness.compositors import HeadlessSway
from harness.desktops import native_wayland_environment
from harness.session import Session, run_scenario
from harness.shim import preload

WAIT = 60  # seconds for the compositor and the window on a busy machine
ENDED = TIMEOUT  # seconds within which the program must end after its window
PACKAGING = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                         "packaging")


def desktop_id(program):
    """The name (without .desktop) of the menu entry in packaging/ whose Exec
    starts `program`."""
    for path in glob.glob(os.path.join(PACKAGING, "*.desktop")):
        with open(path, encoding="utf-8") as f:
            if re.search(r"^Exec=%s(\s|$)" % re.escape(program), f.read(), re.M):
                return os.path.basename(path)[:-len(".desktop")]
    raise Failure("no desktop file in %s starts %s" % (PACKAGING, program))


def scenario_wayland(s, daemons, edition, shim):
    sway = HeadlessSway(s, daemons)
    mark = os.path.join(s.work, "in-display-disconnect")
    env = native_wayland_environment(s.env)
    env["WAYLAND_DISPLAY"] = sway.socket
    program = s.start(edition, env=preload(env, shim, hold_disconnect=mark))

    def shown():
        expect(program.poll() is None, "the program ended (exit %s) before its window showed"
               % program.returncode)
        return "Vellox" in sway.windows_of(program.pid)
    poll("the main window in sway's tree", shown, timeout=WAIT)
    app_id = sway.windows_of(program.pid)["Vellox"]
    expect(app_id == desktop_id(edition),
           "the main window's app id is %r, not that of its menu entry %r"
           % (app_id, desktop_id(edition)))

    sway.swaymsg("[pid=%d] kill" % program.pid)
    poll("the main window to leave sway's tree",
         lambda: program.poll() is not None or not sway.windows_of(program.pid), timeout=WAIT)
    try:
        program.wait(ENDED)
    except subprocess.TimeoutExpired:
        where = ("it waits in wl_display_disconnect, the toolkit's teardown"
                 if os.path.exists(mark) else "it never reached wl_display_disconnect")
        raise Failure("the program still runs %d s after its window closed (%s):\n%s"
                      % (ENDED, where, thread_stacks(program.pid)))
    expect(program.returncode == 0, "the program ended with %s" % program.returncode)


SCENARIOS = {"wayland": (scenario_wayland, ("sway", "swaymsg", "setpriv"))}
EDITIONS = ("vellox", "vellox-zero")


def main(argv):
    if len(argv) != 6 or argv[1] not in SCENARIOS or argv[2] not in EDITIONS:
        print(__doc__, file=sys.stderr)
        return 2
    scenario, tools = SCENARIOS[argv[1]]
    if missing_tool(("Xvfb",) + tools, lists="desktops.txt"):
        return 1
    session = Session(argv[3], argv[4])
    daemons = Daemons(session.work)

    def body():
        try:
            return scenario(session, daemons, argv[2], argv[5])
        except Failure as failure:
            raise Failure("%s\n%s" % (failure, daemons.log_text()))
        finally:
            daemons.close()
    return run_scenario("%s %s" % (argv[1], argv[2]), session, body)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
