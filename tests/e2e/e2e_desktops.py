#!/usr/bin/python3
"""The real programs as native Wayland clients of the compositors of Debian's
desktops, which draw the title bar themselves (server-side decorations): a
fixed-size window must stay one there.

Each scenario starts a private Xvfb (the harness's Session: its own HOME,
XDG folders and fonts), the compositor nested in it as one X window (its x11
backend), with a runtime folder and configuration of its own, and the program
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
         geometry it had.  A click that mutter never passed on (its record
         shows no button for the window 10 s later) is made again, printed
         as RETRY.
EDITION is vellox or vellox-zero.
"""

import glob
import json
import os
import pwd
import re
import subprocess
import sys
import time

from harness.base import Failure, expect, missing_tool, poll
from harness.bus import Daemons, start_session_bus
from harness.desktops import kwin_wayland_program, native_wayland_environment
from harness.session import Session, run_scenario

WAIT = 60  # seconds for a compositor, a window or an answer on a busy machine
MAIN, CHOOSER = "Vellox", "ファイル参照"
UNPRIVILEGED = "nobody"


class Desktop:
    """A compositor nested in the session's Xvfb and the program on it."""

    def __init__(self, session):
        self.s = session
        # Every process of the desktop, each in a process group of its own
        # that close() ends whole, with its output in work/NAME.log.
        self.daemons = Daemons(session.work)
        self.children = []  # (name, process)
        self.program = None
        # The program's environment: no X server, the compositor's socket by
        # its full path, the session's fonts and folders.
        self.app_env = native_wayland_environment(session.env)

    def spawn(self, name, args, env, **options):
        process = self.daemons.start(args, env, log=self.daemons.log(name), **options)
        self.children.append((name, process))
        return process

    def log(self, name):
        path = os.path.join(self.s.work, name + ".log")
        try:
            with open(path, "rb") as f:
                return f.read().decode(errors="replace")
        except OSError:
            return ""

    def logs(self):
        return "\n".join("--- %s (exit %s)\n%s" % (name, process.poll(), self.log(name)[-6000:])
                         for name, process in self.children)

    def close(self):
        self.daemons.close()

    def session_bus(self):
        """A dbus-daemon of the session's own; returns the environment that
        reaches it."""
        env = dict(self.s.env)
        env["DBUS_SESSION_BUS_ADDRESS"] = start_session_bus(self.daemons, env)
        return env

    def start(self, edition, socket):
        self.app_env["WAYLAND_DISPLAY"] = socket
        self.program = self.spawn(edition, [self.s.programs[edition]], self.app_env,
                                  cwd=self.s.out)

    def running(self, what):
        code = self.program.poll()
        expect(code is None, "the program ended (exit %s) while waiting for %s" % (code, what))

    def output_window(self):
        """The compositor's X window on Xvfb (the only window there)."""
        found = poll("the compositor's window on Xvfb",
                     lambda: self.s.xdotool("search", "--onlyvisible", "--name", ".*",
                                            check=False).split(), timeout=WAIT)
        return found[0]

    def open_chooser(self):
        """Tab Tab Tab Space from the size box, where the main window has its
        focus when it opens: 参照.  The keys go to the compositor's window,
        which passes them on to the active window."""
        self.s.xdotool("windowfocus", "--sync", self.output_window())
        for key in ("Tab", "Tab", "Tab", "space"):
            self.s.xdotool("key", "--clearmodifiers", key)
            time.sleep(0.3)


# --- sway ---------------------------------------------------------------------

SWAY_CONFIG = """\
xwayland disable
output * bg #204060 solid_color
"""


class Sway(Desktop):
    def __init__(self, session):
        super().__init__(session)
        user = pwd.getpwnam(UNPRIVILEGED)
        root = os.path.join(session.work, "sway")
        self.runtime = os.path.join(root, "runtime")
        home = os.path.join(root, "home")
        for folder in (root, self.runtime, home):
            os.mkdir(folder, 0o700)
            os.chown(folder, user.pw_uid, user.pw_gid)
        os.chmod(root, 0o711)
        config = os.path.join(root, "config")
        with open(config, "w") as f:
            f.write(SWAY_CONFIG)
        os.chmod(config, 0o644)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
               "XDG_RUNTIME_DIR": self.runtime, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
               "DISPLAY": session.display, "FONTCONFIG_FILE": session.env["FONTCONFIG_FILE"],
               "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "WLR_BACKENDS": "x11",
               "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1"}
        # sway will not run as root.
        command = ["sway", "-c", config]
        if os.geteuid() == 0:
            command = ["setpriv", "--reuid", str(user.pw_uid), "--regid", str(user.pw_gid),
                       "--clear-groups", "--"] + command
        sway = self.spawn("sway", command, env)

        def ready():
            if sway.poll() is not None:
                raise Failure("sway ended: " + self.log("sway"))
            sockets = [p for p in glob.glob(os.path.join(self.runtime, "wayland-*"))
                       if not p.endswith(".lock")]
            ipc = glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock"))
            return sockets and ipc and (sockets[0], ipc[0])
        self.socket, self.ipc = poll("sway to start", ready, timeout=WAIT)

    def tree(self):
        result = subprocess.run(["swaymsg", "-s", self.ipc, "-t", "get_tree", "-r"],
                                capture_output=True, text=True, timeout=20)
        if result.returncode != 0:
            raise Failure("swaymsg: " + result.stderr.strip())
        return json.loads(result.stdout)

    def windows(self):
        """{title: (floating, focused, node)} of every window in sway's tree."""
        found = {}

        def walk(node, floating):
            if node.get("type") in ("con", "floating_con") and node.get("name") \
                    and not node.get("nodes") and not node.get("floating_nodes"):
                found[node["name"]] = (floating, node.get("focused"), node)
            for child in node.get("nodes", []):
                walk(child, floating)
            for child in node.get("floating_nodes", []):
                walk(child, True)
        walk(self.tree(), False)
        return found

    def summary(self):
        return "; ".join("%r %s %dx%d" % (name, "floating" if floating else "tiled",
                                           node["rect"]["width"], node["rect"]["height"])
                         for name, (floating, _, node) in self.windows().items()) or "no window"


def scenario_sway(s, edition):
    desktop = Sway(s)
    try:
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
    except Failure as failure:
        raise Failure("%s\n%s" % (failure, desktop.logs()))
    finally:
        desktop.close()


# --- KWin ---------------------------------------------------------------------

# Every window's caption and the two properties that KWin's maximise button
# and its resizing follow; the same names in KWin 5 (clientList) and 6
# (windowList).
KWIN_REPORT = """\
const windows = workspace.windowList ? workspace.windowList() : workspace.clientList();
for (const w of windows)
    print("VELLOX-WINDOW " + JSON.stringify({caption: w.caption, active: w.active,
        maximizable: w.maximizable, resizeable: w.resizeable,
        width: w.width, height: w.height}));
print("VELLOX-END %(tag)s");
"""


class KWin(Desktop):
    extra_env = {}  # more of KWin's environment, for a caller's own record

    def __init__(self, session):
        super().__init__(session)
        self.reports = 0
        self.bus_env = self.session_bus()
        program = kwin_wayland_program(session.work)
        env = dict(self.bus_env, QT_LOGGING_RULES="js.debug=true;kwin_scripting.debug=true")
        env.update(self.extra_env)
        for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        kwin = self.spawn("kwin", [program, "--x11-display", session.display,
                                   "--socket", "wayland-vellox", "--width", "1000",
                                   "--height", "720", "--no-lockscreen"], env)
        self.socket = os.path.join(session.runtime, "wayland-vellox")

        def ready():
            if kwin.poll() is not None:
                raise Failure("kwin_wayland ended: " + self.log("kwin"))
            # Its scripting on the bus: KWin takes its bus name before it
            # has made the objects under it.
            return os.path.exists(self.socket) and self._call(
                "/Scripting", "org.kde.kwin.Scripting.isScriptLoaded", "string:vellox",
                check=False).returncode == 0
        poll("KWin to start", ready, timeout=WAIT)

    def _call(self, path, method, *args, check=True):
        result = subprocess.run(["dbus-send", "--session", "--print-reply",
                                 "--dest=org.kde.KWin", path, method] + list(args),
                                env=self.bus_env, capture_output=True, text=True, timeout=20)
        if check and result.returncode != 0:
            raise Failure("dbus-send %s %s: %s" % (path, method, result.stderr.strip()))
        return result

    def windows(self):
        """{caption: properties} of every window, from a KWin script."""
        self.reports += 1
        tag = "report-%d" % self.reports
        script = os.path.join(self.s.work, "kwin-%s.js" % tag)
        with open(script, "w") as f:
            f.write(KWIN_REPORT % {"tag": tag})
        reply = self._call("/Scripting", "org.kde.kwin.Scripting.loadScript",
                           "string:" + script, "string:vellox-" + tag).stdout
        number = reply.split()[-1]
        # The script's object: /Scripting/ScriptN in KWin 6, /N in KWin 5.
        for path in ("/Scripting/Script" + number, "/" + number):
            if self._call(path, "org.kde.kwin.Script.run", check=False).returncode == 0:
                break
        else:
            raise Failure("KWin did not run its script %s (loadScript: %s)" % (script, reply))
        end = "VELLOX-END " + tag
        log = poll("KWin's script to report", lambda: end in self.log("kwin")
                   and self.log("kwin"), timeout=WAIT)
        lines = log[:log.index(end)].splitlines()
        start = max((i for i, line in enumerate(lines) if "VELLOX-END" in line), default=-1)
        found = {}
        for line in lines[start + 1:]:
            if "VELLOX-WINDOW " in line:
                properties = json.loads(line.split("VELLOX-WINDOW ", 1)[1])
                found[properties["caption"]] = properties
        return found


def scenario_kwin(s, edition):
    desktop = KWin(s)
    try:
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
    except Failure as failure:
        raise Failure("%s\n%s" % (failure, desktop.logs()))
    finally:
        desktop.close()


# --- mutter -------------------------------------------------------------------

# One message in libwayland's record of a compositor's messages
# (WAYLAND_DEBUG=server): "-> " before an event to a client.  mutter here has
# one client, the program, so the object numbers are the program's.
WAYLAND_MESSAGE = re.compile(r"^\[\s*[\d.]+\]\s+(?:\{[^}]*\}\s+)?(-> )?(\w+)[@#](\d+)\.(\w+)\((.*)\)\s*$")
LOST = 10       # seconds after which an input that left no trace is taken as lost
TRIES = 4       # inputs made in all, at most, while each is seen lost
STILL = 2       # seconds without a new window geometry: the window has settled
GRID = 90       # pixels between the pointer's stops while looking for a window
BAR_MIDDLE = 15  # Qt's title bar (qtwayland's bradient): 30 high, its buttons
# centred this many pixels left of the window's right edge:
BUTTONS_FROM_RIGHT = {"close": 18, "maximise": 41}


def object_number(argument):
    """The number of an object in a message's argument: "wl_surface@23",
    "new id xdg_surface@27" (libwayland 1.21), "wl_surface#23" (1.23)."""
    match = re.search(r"[@#](\d+)$", argument)
    return int(match.group(1)) if match else None


class WaylandMessage:
    def __init__(self, match, at):
        self.at = at  # where the message starts in the log
        self.event = bool(match.group(1))
        self.interface, self.object = match.group(2), int(match.group(3))
        self.name = match.group(4)
        self.args = [a.strip() for a in match.group(5).split(",")] if match.group(5) else []

    def __str__(self):
        return "%s%s@%d.%s(%s)" % ("-> " if self.event else "", self.interface, self.object,
                                   self.name, ", ".join(self.args))


class WaylandRecord:
    """A compositor's record of its Wayland messages (WAYLAND_DEBUG=server,
    in the log named `record`), read by a Desktop.  The compositors here have
    the program as their only client at a time, so the object numbers in it
    are the program's."""
    record = None
    base = 0  # where the messages of the program's connection begin in the record

    def mark(self):
        try:
            return os.path.getsize(os.path.join(self.s.work, self.record + ".log"))
        except OSError:
            return 0

    def messages(self, since=0):
        with open(os.path.join(self.s.work, self.record + ".log"), "rb") as f:
            f.seek(since)
            data = f.read()
        at = since
        for line in data[:data.rfind(b"\n") + 1].splitlines(keepends=True):
            match = WAYLAND_MESSAGE.search(line.decode(errors="replace"))
            if match:
                yield WaylandMessage(match, at)
            at += len(line)

    def summary(self, since, interfaces=("wl_pointer", "xdg_toplevel", "xdg_surface")):
        seen = [str(m) for m in self.messages(since)
                if m.interface in interfaces and m.name != "frame"]
        return "; ".join(seen[-12:]) or "nothing"

    def window(self, title, since=0):
        """(xdg_surface, xdg_toplevel, wl_surface) of the window with this
        title made since `since`, or None."""
        toplevels, surfaces, titled = {}, {}, None
        for m in self.messages(since):
            if m.event:
                continue
            if m.interface == "xdg_wm_base" and m.name == "get_xdg_surface":
                surfaces[object_number(m.args[0])] = object_number(m.args[1])
            elif m.interface == "xdg_surface" and m.name == "get_toplevel":
                toplevels[object_number(m.args[0])] = m.object
            elif m.interface == "xdg_toplevel" and m.name == "set_title" \
                    and m.args[:1] == ['"%s"' % title] and m.object in toplevels:
                titled = m.object
        if titled is None:
            return None
        xdg_surface = toplevels[titled]
        return xdg_surface, titled, surfaces.get(xdg_surface)

    def geometry(self, xdg_surface, since=0):
        """The last window geometry (width, height) that the program gave
        this window since `since`, or None."""
        found = None
        for m in self.messages(since):
            if not m.event and m.interface == "xdg_surface" and m.object == xdg_surface \
                    and m.name == "set_window_geometry":
                found = (int(m.args[2]), int(m.args[3]))
        return found

    def pointer_on(self, wl_surface, since):
        """Where mutter last told the program its pointer is on this surface
        (surface coordinates) since `since`, or None.  Whether the pointer
        is on the surface at all follows from the whole log."""
        place, on = None, False
        for m in self.messages(self.base):
            if not m.event or m.interface != "wl_pointer":
                continue
            if m.name == "enter":
                on = object_number(m.args[1]) == wl_surface
                place = on and m.at >= since and (float(m.args[2]), float(m.args[3]))
            elif m.name == "leave":
                on, place = False, None
            elif m.name == "motion" and on and m.at >= since:
                place = (float(m.args[1]), float(m.args[2]))
        return place or None

    def clicked(self, since):
        """The left button pressed and released, passed on to the program."""
        pressed = False
        for m in self.messages(since):
            if m.event and m.interface == "wl_pointer" and m.name == "button" \
                    and m.args[2] == "272":
                if m.args[3] == "1":
                    pressed = True
                elif pressed:
                    return True
        return False

    def requested(self, toplevel, since, name):
        return any(not m.event and m.interface == "xdg_toplevel" and m.object == toplevel
                   and m.name == name for m in self.messages(since))

    def configures(self, toplevel, since):
        return [(int(m.args[0]), int(m.args[1])) for m in self.messages(since)
                if m.event and m.interface == "xdg_toplevel" and m.object == toplevel
                and m.name == "configure"]


class Mutter(WaylandRecord, Desktop):
    record = "mutter"
    SOCKET = "wayland-vellox"

    def __init__(self, session):
        super().__init__(session)
        offered = subprocess.run(["mutter", "--help"], capture_output=True, text=True,
                                 timeout=30).stdout
        if "--nested" not in offered:
            # mutter releases without a nested mode cannot be reached by X input.
            raise Failure("this mutter offers no --nested mode: " + offered)
        env = self.session_bus()
        for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        # Its settings in memory only (none of the machine's or the user's),
        # and every Wayland message in its log.
        env.update(GSETTINGS_BACKEND="memory", WAYLAND_DEBUG="server")
        mutter = self.spawn("mutter", ["mutter", "--nested", "--no-x11",
                                       "--wayland-display=" + self.SOCKET], env)
        self.socket = os.path.join(session.runtime, self.SOCKET)

        def ready():
            if mutter.poll() is not None:
                raise Failure("mutter ended: " + self.log("mutter"))
            return os.path.exists(self.socket)
        poll("mutter to start", ready, timeout=WAIT)
        self.output = self.output_window()
        info = subprocess.run(["xwininfo", "-id", self.output], env=session.env,
                              capture_output=True, text=True, timeout=20).stdout
        values = dict(re.findall(r"^\s*([A-Za-z -]+):\s+(-?\d+)\s*$", info, re.M))
        self.origin = (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]))
        self.size = (int(values["Width"]), int(values["Height"]))

    def settled_geometry(self, xdg_surface, what):
        """The window's geometry once it has held for STILL seconds."""
        state = {"size": None, "mark": 0, "since": time.monotonic()}

        def still():
            self.running(what)
            size = self.geometry(xdg_surface)
            now = time.monotonic()
            if size != state["size"]:
                state.update(size=size, since=now)
                return None
            return size and now - state["since"] >= STILL and size
        return poll(what, still, timeout=WAIT)

    def move(self, x, y):
        """The pointer to (x, y) on mutter's output: next to it, then one
        pixel on by a relative move.  mutter 43 nested passed on no motion
        after the pointer's first entry into a window while the pointer only
        jumped (xdotool's absolute moves, with or without --sync) until a
        relative move came; after one it passed on every move.  Each move is
        seen arriving in mutter's log."""
        self.s.xdotool("mousemove", str(self.origin[0] + x - 1), str(self.origin[1] + y),
                       "mousemove_relative", "1", "0")

    def locate(self, wl_surface, size, what):
        """The top left corner of the window on mutter's output: the pointer
        stops on a grid until mutter reports it over the window, and the
        corner found is checked with the pointer at the window's middle.  A
        move comes in two reports (move()): the place is read once both had
        time to arrive, and a check that shows the window elsewhere starts
        the search again."""
        width, height = self.size
        middle = (size[0] // 2, size[1] // 2)
        for attempt in range(1, TRIES + 1):
            lost = "mutter reported the pointer on it nowhere"
            for y in range(GRID // 2, height, GRID):
                for x in range(GRID // 2, width, GRID):
                    since = self.mark()
                    self.move(x, y)
                    deadline = time.monotonic() + 0.3
                    while not self.pointer_on(wl_surface, since) \
                            and time.monotonic() < deadline:
                        time.sleep(0.02)
                    if not self.pointer_on(wl_surface, since):
                        continue
                    time.sleep(0.3)
                    place = self.pointer_on(wl_surface, since)
                    corner = (x - round(place[0]), y - round(place[1]))
                    since = self.mark()
                    self.move(corner[0] + middle[0], corner[1] + middle[1])
                    deadline = time.monotonic() + LOST
                    while time.monotonic() < deadline:
                        seen = self.pointer_on(wl_surface, since)
                        if seen and (round(seen[0]), round(seen[1])) == middle:
                            return corner
                        time.sleep(0.05)
                    lost = "the pointer at the middle of %s found at %s is at %s on it" % (
                        what, corner, seen)
                    break
                else:
                    continue
                break
            if attempt < TRIES:
                print("RETRY looking for %s on mutter's output (try %d of %d): %s" % (
                    what, attempt + 1, TRIES, lost), flush=True)
        raise Failure("mutter never reported the pointer on %s: %s" % (what, lost))

    def click_button(self, window, fixed, what, name="maximise"):
        """A click on a button of Qt's title bar of the window; returns the
        place in mutter's record where the click arrived."""
        xdg_surface, toplevel, wl_surface = window
        button = (fixed[0] - BUTTONS_FROM_RIGHT[name], BAR_MIDDLE)
        for attempt in range(1, TRIES + 1):
            corner = self.locate(wl_surface, fixed, what)
            since = self.mark()
            self.move(corner[0] + button[0], corner[1] + button[1])
            try:
                poll("mutter to report the pointer on the %s button of %s" % (name, what),
                     lambda: self.pointer_on(wl_surface, since) == button, timeout=LOST)
            except Failure:
                lost = "the pointer moved there never arrived (%s)" % self.summary(since)
            else:
                since = self.mark()
                self.s.xdotool("click", "1")
                deadline = time.monotonic() + LOST
                while time.monotonic() < deadline:
                    if self.clicked(since):
                        return since
                    self.running(what)
                    time.sleep(0.1)
                lost = "mutter passed on no click in %d s (%s)" % (LOST, self.summary(since))
            if attempt < TRIES:
                print("RETRY the click on the %s button of %s (try %d of %d): %s" % (
                    name, what, attempt + 1, TRIES, lost), flush=True)
        raise Failure("the click on the %s button of %s never arrived in %d tries: %s" % (
            name, what, TRIES, lost))

    def check_maximise(self, title, what):
        window = poll(what + " in mutter's record", lambda: self.running(what)
                      or self.window(title), timeout=WAIT)
        xdg_surface, toplevel, _ = window
        fixed = self.settled_geometry(xdg_surface, what + " to settle")
        for click in ("", " again"):
            action = "the maximise button of %s%s" % (what, click)
            since = self.click_button(window, fixed, what)
            # The click reached Qt's title bar: the program asks to be
            # maximised, takes mutter's size and asks to leave the state.
            for request in ("set_maximized", "unset_maximized"):
                try:
                    poll("the program to send %s after %s" % (request, action),
                         lambda: self.running(action)
                         or self.requested(toplevel, since, request), timeout=WAIT)
                except Failure as failure:
                    raise Failure("%s (mutter's record: %s)" % (failure, self.summary(since)))
            now = self.settled_geometry(xdg_surface, "%s after %s" % (what, action))
            sizes = self.configures(toplevel, since)
            print("mutter: %s: configured %s, window geometry now %dx%d (fixed %dx%d)" % (
                (action, " ".join("%dx%d" % s for s in sizes)) + now + fixed), flush=True)
            expect(now == fixed, "after %s the window is %dx%d, not its fixed %dx%d" % (
                (action,) + now + fixed))
            expect(sizes and sizes[-1] in ((0, 0), fixed),
                   "after %s mutter's last configure of the window is %s, not its fixed size" % (
                       action, sizes[-1:] or "none"))


def scenario_mutter(s, edition):
    desktop = Mutter(s)
    try:
        desktop.start(edition, desktop.socket)
        desktop.check_maximise(MAIN, "the main window")
        # The main window keeps the keyboard after the clicks on its title
        # bar: Tab Tab Tab Space from the size box reaches 参照.
        desktop.open_chooser()
        desktop.check_maximise(CHOOSER, "the folder chooser")
    except Failure as failure:
        raise Failure("%s\n%s" % (failure, desktop.logs()))
    finally:
        desktop.close()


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
