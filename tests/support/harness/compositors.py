"""Compositors nested in a session's Xvfb (their x11 backends), each with a
runtime folder, configuration and (KWin, mutter) session bus of its own, and
the program on them as a native Wayland client: sway, KWin and mutter.

Each one is asked about its windows in its own way: sway through its IPC
(`swaymsg -t get_tree`), KWin through a script loaded over D-Bus, mutter
through its own record of the Wayland messages (WAYLAND_DEBUG=server,
WaylandRecord) and of where it put each window (MUTTER_DEBUG=geometry,
MutterGeometry).  Used by tests/e2e/e2e_desktops.py and
scripts/check-desktop-closes.py."""

import glob
import json
import os
import pwd
import re
import subprocess
import time

from .base import TIMEOUT, Failure, expect, note, poll, read_text
from .bus import Daemons, start_session_bus
from .desktops import kwin_wayland_program, native_wayland_environment
from .frames import client_geometry
from .wayland_log import ProtocolLog, object_number

WAIT = 60  # seconds for a compositor, a window or an answer on a busy machine
MAIN, CHOOSER = "Vellox", "ファイル参照"
UNPRIVILEGED = "nobody"
LOST = 10       # seconds after which an input that left no trace is taken as lost
TRIES = 4       # inputs made in all, at most, while each is seen lost
STILL = 2       # seconds without a new window geometry: the window has settled
BAR_MIDDLE = 15  # Qt's title bar (qtwayland's bradient): 30 high, its buttons
# centred this many pixels left of the window's right edge:
BUTTONS_FROM_RIGHT = {"close": 18, "maximise": 41}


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
        return read_text(os.path.join(self.s.work, name + ".log"))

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


def sway_setup(session, config_text, backend):
    """The folders, configuration, environment and command of a sway of the
    session, run as the user UNPRIVILEGED (sway refuses root) with the
    wlroots backend `backend` ("x11": nested in the session's Xvfb;
    "headless": no output device, no input): (runtime folder, env, command)."""
    user = pwd.getpwnam(UNPRIVILEGED)
    root = os.path.join(session.work, "sway")
    runtime = os.path.join(root, "runtime")
    home = os.path.join(root, "home")
    for folder in (root, runtime, home):
        os.mkdir(folder, 0o700)
        os.chown(folder, user.pw_uid, user.pw_gid)
    os.chmod(root, 0o711)
    config = os.path.join(root, "config")
    with open(config, "w") as f:
        f.write(config_text)
    os.chmod(config, 0o644)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
           "XDG_RUNTIME_DIR": runtime, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
           "FONTCONFIG_FILE": session.env["FONTCONFIG_FILE"], "LANG": "C.UTF-8",
           "LC_ALL": "C.UTF-8", "WLR_BACKENDS": backend, "WLR_RENDERER": "pixman",
           "WLR_LIBINPUT_NO_DEVICES": "1"}
    if backend == "x11":
        env["DISPLAY"] = session.display
    command = ["sway", "-c", config]
    if os.geteuid() == 0:
        command = ["setpriv", "--reuid", str(user.pw_uid), "--regid", str(user.pw_gid),
                   "--clear-groups", "--"] + command
    return runtime, env, command


class Sway(Desktop):
    """sway, run as an unprivileged user (it refuses root)."""

    def __init__(self, session):
        super().__init__(session)
        self.runtime, env, command = sway_setup(session, SWAY_CONFIG, "x11")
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
    """kwin_wayland on a private session bus, asked through its scripting."""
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


# --- the record of the Wayland messages ----------------------------------------

class WaylandRecord:
    """A compositor's record of its Wayland messages (WAYLAND_DEBUG=server,
    in the log named `record`), read by a Desktop.  The compositors here have
    the program as their only client at a time, so the object numbers in it
    are the program's."""
    record = None
    base = 0  # where the messages of the program's connection begin in the record

    @property
    def wayland(self):
        return ProtocolLog(os.path.join(self.s.work, self.record + ".log"), "debug")

    def mark(self):
        return self.wayland.mark()

    def messages(self, since=0):
        return self.wayland.messages(since)

    def summary(self, since, interfaces=("wl_pointer", "xdg_toplevel", "xdg_surface")):
        seen = [str(m) for m in self.messages(since)
                if m.interface in interfaces and m.name != "frame"]
        return "; ".join(seen[-12:]) or "nothing"

    def toplevel(self, title, since=0):
        """The request that made the toplevel with this title since `since`
        (xdg_surface.get_toplevel), or None."""
        made, titled = {}, None
        for m in self.messages(since):
            if m.event:
                continue
            if m.interface == "xdg_surface" and m.name == "get_toplevel":
                made[object_number(m.args[0])] = m
            elif m.interface == "xdg_toplevel" and m.name == "set_title" \
                    and m.args[:1] == ['"%s"' % title] and m.object in made:
                titled = made[m.object]
        return titled

    def window(self, title, since=0):
        """(xdg_surface, xdg_toplevel, wl_surface) of the window with this
        title made since `since`, or None."""
        made = self.toplevel(title, since)
        if made is None:
            return None
        wl_surface = None
        for m in self.messages(since):
            if m.at >= made.at:
                break
            if not m.event and m.interface == "xdg_wm_base" and m.name == "get_xdg_surface" \
                    and object_number(m.args[0]) == made.object:
                wl_surface = object_number(m.args[1])
        return made.object, object_number(made.args[0]), wl_surface

    def window_geometry(self, xdg_surface, since=0):
        """The last window geometry (x, y, width, height) that the program
        gave this window since `since`, or None."""
        found = None
        for m in self.messages(since):
            if not m.event and m.interface == "xdg_surface" and m.object == xdg_surface \
                    and m.name == "set_window_geometry":
                found = tuple(int(a) for a in m.args[:4])
        return found

    def geometry(self, xdg_surface, since=0):
        """The size (width, height) of the last window geometry, or None."""
        found = self.window_geometry(xdg_surface, since)
        return found and found[2:]

    def pointer_on(self, wl_surface, since):
        """Where the compositor last told the program its pointer is on this
        surface (surface coordinates) since `since`, or None.  Whether the
        pointer is on the surface at all follows from the whole log."""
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

    def pointer_events(self, since):
        """Every pointer event passed on to the program since `since`."""
        return [m for m in self.messages(since)
                if m.event and m.interface == "wl_pointer" and m.name != "frame"]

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


# --- mutter ---------------------------------------------------------------------

class MutterGeometry:
    """Where mutter put a window on its output, from its own debug messages
    in its log (MUTTER_DEBUG=geometry,placement,window-ops): each move or
    resize is a pass through its constraints, "Constraining W3 in move from
    ..." and then "info->current is RECT after constrain_..." for each
    constraint, the last of them the rectangle it gives the window (the
    window geometry's, in the output's coordinates), written in a form of
    RECTANGLES, which differs by release (mutter 43 "X,Y +W,H", mutter 48
    "X,Y WxH"); the passes before "Placing window W3" are of a window not
    yet placed (at 0,0); "Maximizing W3" keeps the rectangle that "Unmaximizing W3" gives back.
    mutter names its windows W0, W1, ... in the order they are made: as it
    handles xdg_surface.get_toplevel, before anything else about the window
    is written."""
    TOPIC = re.compile(r"Message: [\d:.]+: ([A-Z_]+): (.*?)\s*$")
    NAME = re.compile(r"\bW\d+\b")
    CONSTRAINING = re.compile(r"^Constraining (W\d+)\b.* in move from ")
    # A rectangle as mutter's releases write it: x, y, width, height.
    RECTANGLES = (
        r"(?P<x>-?\d+),(?P<y>-?\d+) \+(?P<width>\d+),(?P<height>\d+)",  # mutter 43
        r"(?P<x>-?\d+),(?P<y>-?\d+) (?P<width>\d+)x(?P<height>\d+)",    # mutter 48
    )
    CURRENTS = tuple(re.compile(r"^info->current is %s after " % rectangle)
                     for rectangle in RECTANGLES)
    PLACING = re.compile(r"^Placing window (W\d+)\b")
    MAXIMIZING = re.compile(r"^(Maximizing|Unmaximizing) (W\d+)\b(?!.* just before freeing)")

    def __init__(self, messages):
        self.messages = messages  # the log's ProtocolLog

    @classmethod
    def current(cls, text):
        """The rectangle (x, y, width, height) of an "info->current is"
        message in any release's form, or None for another message."""
        for pattern in cls.CURRENTS:
            match = pattern.match(text)
            if match:
                return tuple(int(match.group(k)) for k in ("x", "y", "width", "height"))
        return None

    def frame(self, made):
        """(mutter's name, (x, y, width, height)) of the window whose
        toplevel the request `made` made, or (name or None, None) while
        mutter has not placed it."""
        name, rect, saved, passing, placed = None, None, None, None, False
        earlier = set()
        for at, line in self.messages.lines():
            topic = self.TOPIC.search(line)
            if not topic:
                continue
            text = topic.group(2)
            if at < made.at:
                earlier.update(self.NAME.findall(text))
                continue
            if name is None:
                new = [n for n in self.NAME.findall(text) if n not in earlier]
                if not new:
                    continue
                name = new[0]
            constraining = self.CONSTRAINING.match(text)
            current = self.current(text)
            placing = self.PLACING.match(text)
            maximizing = self.MAXIMIZING.match(text)
            if constraining:
                passing = constraining.group(1) == name
            elif placing and placing.group(1) == name:
                placed = True
            elif current and passing and placed:
                rect = current
            elif maximizing and maximizing.group(2) == name:
                if maximizing.group(1) == "Maximizing":
                    saved = rect
                elif saved:
                    rect = saved
        return name, rect


class Mutter(WaylandRecord, Desktop):
    """mutter --nested --no-x11 on a private session bus, its settings in
    memory, its log holding its record of the Wayland messages and of where
    it puts each window."""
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
        # every Wayland message in its log, and where it puts each window.
        env.update(GSETTINGS_BACKEND="memory", WAYLAND_DEBUG="server",
                   MUTTER_DEBUG="geometry,placement,window-ops")
        env.pop("MUTTER_VERBOSE", None)
        mutter = self.spawn("mutter", ["mutter", "--nested", "--no-x11",
                                       "--wayland-display=" + self.SOCKET], env)
        self.socket = os.path.join(session.runtime, self.SOCKET)

        def ready():
            if mutter.poll() is not None:
                raise Failure("mutter ended: " + self.log("mutter"))
            return os.path.exists(self.socket)
        poll("mutter to start", ready, timeout=WAIT)
        self.output = self.output_window()
        x, y, width, height = client_geometry(session.env, self.output)
        self.origin, self.size = (x, y), (width, height)

    def settled_geometry(self, xdg_surface, what):
        """The window's geometry once it has held for STILL seconds."""
        state = {"size": None, "since": time.monotonic()}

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
        relative move came; after one it passed on every move.  Neither move
        waits (--sync): a move to where the pointer already is would block
        xdotool for seconds."""
        self.s.xdotool("mousemove", str(self.origin[0] + x - 1), str(self.origin[1] + y),
                       "mousemove_relative", "1", "0")

    def corner(self, xdg_surface, what):
        """The top left corner of the window's surface on mutter's output:
        where mutter says it put the window geometry, less the geometry's
        place on the surface."""
        made = self.toplevel_request(xdg_surface)
        name, rect = poll("mutter to place %s (MUTTER_DEBUG=geometry)" % what,
                          lambda: self.running(what) or
                          (lambda f: f[1] and f)(MutterGeometry(self.wayland).frame(made)),
                          timeout=WAIT)
        geometry = self.window_geometry(xdg_surface) or (0, 0)
        return name, (rect[0] - geometry[0], rect[1] - geometry[1])

    def toplevel_request(self, xdg_surface):
        """The last xdg_surface.get_toplevel of this surface in the record."""
        made = None
        for m in self.messages(self.base):
            if not m.event and m.interface == "xdg_surface" and m.name == "get_toplevel" \
                    and m.object == xdg_surface:
                made = m
        expect(made, "no toplevel of xdg_surface@%d in mutter's record" % xdg_surface)
        return made

    def locate(self, wl_surface, xdg_surface, size, what):
        """The top left corner of the window on mutter's output, from
        mutter's own account of where it put the window, checked with the
        pointer at the window's middle: mutter must report the pointer there
        on the window.  A move that mutter passed on nowhere (no pointer
        event for the program in LOST seconds) is made again; one that
        arrived elsewhere fails."""
        name, corner = self.corner(xdg_surface, what)
        middle = (size[0] // 2, size[1] // 2)
        for attempt in range(1, TRIES + 1):
            since = self.mark()
            self.move(corner[0] + middle[0], corner[1] + middle[1])
            deadline = time.monotonic() + LOST
            while time.monotonic() < deadline:
                seen = self.pointer_on(wl_surface, since)
                if seen and (round(seen[0]), round(seen[1])) == middle:
                    return corner
                time.sleep(0.05)
            events = self.pointer_events(since)
            # Only the first of the two moves arrived (move()): the second is
            # made again, as a move that arrived nowhere.
            first_half = seen and (round(seen[0]) + 1, round(seen[1])) == middle
            if events and not first_half:
                raise Failure(
                    "mutter placed %s (%s) with its corner at %s, yet the pointer moved to "
                    "its middle %s is at %s on it (pointer events: %s)" % (
                        what, name, corner, middle, seen,
                        "; ".join(str(m) for m in events[-8:])))
            if attempt < TRIES:
                note("retry", "the pointer to the middle of %s on mutter's output (try %d of"
                     " %d): %s in %d s" % (
                         what, attempt + 1, TRIES,
                         "mutter passed on the absolute move but not the relative one after it"
                         if first_half else "mutter passed on no pointer event to the program"
                         " (the move was lost, or no window of the program is there)", LOST))
        raise Failure("mutter placed %s (%s) with its corner at %s, yet in %d tries it passed"
                      " on no pointer at its middle %s" % (what, name, corner, TRIES, middle))

    def click_button(self, window, fixed, what, name="maximise"):
        """A click on a button of Qt's title bar of the window; returns the
        place in mutter's record where the click arrived."""
        xdg_surface, toplevel, wl_surface = window
        button = (fixed[0] - BUTTONS_FROM_RIGHT[name], BAR_MIDDLE)
        for attempt in range(1, TRIES + 1):
            corner = self.locate(wl_surface, xdg_surface, fixed, what)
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
                note("retry", "the click on the %s button of %s (try %d of %d): %s" % (
                    name, what, attempt + 1, TRIES, lost))
        raise Failure("the click on the %s button of %s never arrived in %d tries: %s" % (
            name, what, TRIES, lost))


HEADLESS_WAIT = 60  # seconds for sway to start on a busy machine


class HeadlessSway:
    """sway without any output device or input (WLR_BACKENDS=headless) in a
    runtime folder of its own, asked and steered through swaymsg."""

    def __init__(self, session, daemons):
        self.runtime, env, command = sway_setup(session, "xwayland disable\n", "headless")
        self.process = daemons.start(command, env, log=daemons.log("sway"))

        def ready():
            if self.process.poll() is not None:
                raise Failure("sway ended with %s" % self.process.returncode)
            sockets = [p for p in glob.glob(os.path.join(self.runtime, "wayland-*"))
                       if not p.endswith(".lock")]
            ipc = glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock"))
            return sockets and ipc and (sockets[0], ipc[0])
        self.socket, self.ipc = poll("sway to start", ready, timeout=HEADLESS_WAIT)

    def swaymsg(self, *args):
        result = subprocess.run(["swaymsg", "-s", self.ipc] + list(args), capture_output=True,
                                text=True, timeout=TIMEOUT)
        if result.returncode != 0:
            raise Failure("swaymsg %s: %s%s" % (" ".join(args), result.stdout, result.stderr))
        return result.stdout

    def windows_of(self, pid):
        """{title: app id} of the windows of process `pid` in sway's tree."""
        found = {}

        def walk(node):
            if node.get("pid") == pid and node.get("name"):
                found[node["name"]] = node.get("app_id")
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(json.loads(self.swaymsg("-t", "get_tree", "-r")))
        return found
