#!/usr/bin/python3
"""The real programs as native Wayland clients of the compositors of Debian's
desktops, which draw the title bar themselves (server-side decorations): a
fixed-size window must stay one there.

Each scenario starts a private Xvfb (e2e_vellox.Session: its own HOME, XDG
folders and fonts), the compositor nested in it as one X window (its x11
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
EDITION is vellox or vellox-zero.
"""

import glob
import json
import os
import pwd
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_vellox as e2e  # noqa: E402
from e2e_vellox import Failure, expect, poll  # noqa: E402

WAIT = 60  # seconds for a compositor, a window or an answer on a busy machine
MAIN, CHOOSER = "Vellox", "ファイル参照"
UNPRIVILEGED = "nobody"


class Desktop:
    """A compositor nested in the session's Xvfb and the program on it."""

    def __init__(self, session):
        self.s = session
        self.children = []  # (name, process, log path)
        self.program = None
        # The program's environment: no X server, the compositor's socket by
        # its full path, the session's fonts and folders.
        self.app_env = dict(session.env)
        for name in ("DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP",
                     "QT_WAYLAND_DISABLE_WINDOWDECORATION"):
            self.app_env.pop(name, None)

    def spawn(self, name, args, env, **options):
        path = os.path.join(self.s.work, name + ".log")
        log = open(path, "wb")
        process = subprocess.Popen(args, env=env, stdout=log, stderr=log, **options)
        log.close()
        self.children.append((name, process, path))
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
                         for name, process, _ in self.children)

    def close(self):
        for name, process, _ in reversed(self.children):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()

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
    def __init__(self, session):
        super().__init__(session)
        self.reports = 0
        self.bus_env = dict(session.env)
        read_end, write_end = os.pipe()
        self.spawn("dbus", ["dbus-daemon", "--session", "--nofork",
                            "--print-address=%d" % write_end], self.bus_env,
                   pass_fds=(write_end,))
        os.close(write_end)
        self.bus_env["DBUS_SESSION_BUS_ADDRESS"] = e2e.bus_address(read_end)
        program = shutil.which("kwin_wayland")
        if not self._can_run(program):
            # Debian gives kwin_wayland a file capability (cap_sys_resource);
            # where this process's bounding set lacks it (a container), the
            # kernel refuses to run the file at all.  A copy carries no
            # capability and runs as KWin runs without one.
            copy = os.path.join(session.work, "kwin_wayland")
            shutil.copy(program, copy)
            print("kwin_wayland cannot be run with its file capability here: a copy runs",
                  flush=True)
            program = copy
        env = dict(self.bus_env, QT_LOGGING_RULES="js.debug=true;kwin_scripting.debug=true")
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

    @staticmethod
    def _can_run(program):
        try:
            subprocess.run([program, "--version"], capture_output=True, timeout=30)
            return True
        except PermissionError:
            return False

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


SCENARIOS = {"sway": (scenario_sway, ("sway", "swaymsg", "setpriv")),
             "kwin": (scenario_kwin, ("kwin_wayland", "dbus-daemon", "dbus-send"))}


def main(argv):
    if len(argv) != 5 or argv[1] not in SCENARIOS or argv[2] not in ("vellox", "vellox-zero"):
        print(__doc__, file=sys.stderr)
        return 2
    scenario, tools = SCENARIOS[argv[1]]
    if e2e.missing_tool(("Xvfb", "xdotool", "xmodmap")) \
            or e2e.missing_tool(tools, "desktops.txt"):
        return 1
    session = e2e.Session(os.path.abspath(argv[3]), os.path.abspath(argv[4]))
    name = "%s %s" % (argv[1], argv[2])
    return e2e.run_scenario(name, session, lambda: scenario(session, argv[2]))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
