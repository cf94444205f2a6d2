#!/usr/bin/python3
"""The real programs in a real X window.

Starts a private Xvfb, runs vellox or vellox-zero in a temp folder (with HOME
and XDG_RUNTIME_DIR of their own) and drives them with synthetic keyboard
input through xdotool, as a user would: type, Tab, Space on buttons, Space on
the boxes.  By default no window manager runs, so a window is given the input
focus with `xdotool windowfocus --sync` before keys are sent to it; a Session
made with window_manager=True runs openbox on the display and activates
windows through it (`xdotool windowactivate --sync`).  Every wait polls with a
bounded timeout.

    e2e_vellox.py SCENARIO FILL_PROGRAM ZERO_PROGRAM

Scenarios: fill, zero, single-instance.
"""

import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TIMEOUT = 20.0  # seconds for any one thing to happen
SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support")
XVFB_SH = os.path.join(SUPPORT, "xvfb.sh")
# The fonts and the window manager's configuration of every session
# (tests/support/session/): nothing else the machine has reaches a window.
SESSION_FILES = os.path.join(SUPPORT, "session")
SPARE_KEYCODE = 248  # no key of Xvfb's keyboard uses it


class Failure(Exception):
    pass


def poll(what, condition, timeout=TIMEOUT):
    """Returns the first true value of condition(), or fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.05)


def bus_address(read_end):
    """The address that a dbus-daemon started with --print-address=FD writes
    into the pipe whose reading end is `read_end` (closed here)."""
    address = b""
    deadline = time.monotonic() + TIMEOUT
    try:
        while not address.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(deadline - time.monotonic(), 0))
            if not ready:
                raise Failure("dbus-daemon reported no address")
            chunk = os.read(read_end, 512)
            if not chunk:
                raise Failure("dbus-daemon ended without an address")
            address += chunk
    finally:
        os.close(read_end)
    return address.decode().strip()


class Session:
    """An Xvfb server, a work folder and the programs started in it."""

    def __init__(self, fill_program, zero_program, window_manager=False):
        self.programs = {"vellox": fill_program, "vellox-zero": zero_program}
        self.work = tempfile.mkdtemp(prefix="vellox-e2e-")
        self.out = os.path.join(self.work, "out")
        self.home = os.path.join(self.work, "home")
        self.runtime = os.path.join(self.work, "runtime")
        for folder in (self.out, self.home, self.runtime):
            os.mkdir(folder, 0o700)
        self.processes = []
        self.display = None
        self.wm = None
        self.wm_log = None
        self._start_xvfb()
        self.env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORMTHEME", "DBUS_SESSION_BUS_ADDRESS",
                     "SESSION_MANAGER", "XAUTHORITY"):
            self.env.pop(name, None)
        self.env.update({
            "DISPLAY": self.display,
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "QT_QPA_PLATFORM": "xcb",
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        })
        self._hermetic()
        # xdotool types a character that has no key by binding a spare key
        # to it for a moment and back; a program that reads the key after it
        # was bound back gets nothing.  A key of its own for あ, bound before
        # any program starts, makes typing it as safe as typing a digit.
        subprocess.run(["xmodmap", "-e", "keycode %d = U3042" % SPARE_KEYCODE], env=self.env,
                       check=True, timeout=TIMEOUT)
        if window_manager:
            self._start_window_manager()

    def _hermetic(self):
        """The session's own fonts and XDG folders: the fontconfig of
        tests/support/session, copied into the work folder so that a program
        run as another user reads it too, and XDG folders under HOME, so that
        nothing of the machine's or the user's configuration reaches a
        program, the window manager or an input method."""
        os.chmod(self.work, os.stat(self.work).st_mode | 0o011)
        for name in ("fonts.conf", "openbox-rc.xml"):
            shutil.copy(os.path.join(SESSION_FILES, name), self.work)
            os.chmod(os.path.join(self.work, name), 0o644)
        self.env["FONTCONFIG_FILE"] = os.path.join(self.work, "fonts.conf")
        for name, folder in (("XDG_CONFIG_HOME", ".config"), ("XDG_CACHE_HOME", ".cache"),
                             ("XDG_DATA_HOME", ".local/share"), ("XDG_STATE_HOME", ".local/state")):
            path = os.path.join(self.home, folder)
            os.makedirs(path, exist_ok=True)
            self.env[name] = path
        self.openbox_rc = os.path.join(self.work, "openbox-rc.xml")

    def _start_window_manager(self):
        """openbox with the session's configuration (its stock behaviour, its
        stock theme, a title font named outright); ready once it has
        announced itself on the root window (_NET_SUPPORTING_WM_CHECK)."""
        self.wm_log = open(os.path.join(self.work, "openbox.log"), "wb")
        self.wm = subprocess.Popen(["openbox", "--sm-disable", "--config-file", self.openbox_rc],
                                   env=self.env,
                                   stdout=self.wm_log, stderr=self.wm_log)

        def announced():
            if self.wm.poll() is not None:
                raise Failure("openbox ended: " + self._file(self.wm_log.name))
            result = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                    env=self.env, capture_output=True, text=True,
                                    timeout=TIMEOUT)
            return "window id" in result.stdout
        poll("openbox to start", announced)

    def _start_xvfb(self):
        """The shared starter (tests/support/xvfb.sh), on self.work."""
        result = subprocess.run(["sh", XVFB_SH, "start", self.work, "1024x768x24"],
                                capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            raise Failure("Xvfb did not start: " + result.stderr)
        self.display = result.stdout.strip()

    @staticmethod
    def _file(path):
        with open(path, "rb") as f:
            return f.read().decode(errors="replace")

    def close(self):
        for process, log in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
            log.close()
        if self.wm and self.wm.poll() is None:
            self.wm.terminate()
            try:
                self.wm.wait(5)
            except subprocess.TimeoutExpired:
                self.wm.kill()
                self.wm.wait()
        if self.wm_log:
            self.wm_log.close()
        subprocess.run(["sh", XVFB_SH, "stop", self.work], timeout=30)
        shutil.rmtree(self.work, ignore_errors=True)

    # --- programs -------------------------------------------------------

    def start(self, program):
        log = open(os.path.join(self.work, "%s-%d.log" % (program, len(self.processes))), "wb")
        process = subprocess.Popen([self.programs[program]], cwd=self.out, env=self.env,
                                   stdout=log, stderr=log)
        self.processes.append((process, log))
        return process

    def logs(self):
        text = []
        for process, log in self.processes:
            log.flush()
            text.append("--- %s (pid %d, exit %s)\n%s" % (
                log.name, process.pid, process.poll(), self._file(log.name)))
        return "\n".join(text)

    def wait_exit(self, process, what):
        poll(what, lambda: process.poll() is not None)
        return process.returncode

    # --- X --------------------------------------------------------------

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool"] + list(args), env=self.env, capture_output=True,
                                text=True, timeout=TIMEOUT)
        if check and result.returncode != 0:
            raise Failure("xdotool %s: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def windows(self, title=None, pid=None):
        """The visible windows with this exact title and/or of this process."""
        args = ["search", "--onlyvisible"]
        if pid is not None and title is not None:
            args.append("--all")  # both, not either
        if pid is not None:
            args += ["--pid", str(pid)]
        if title is not None:
            args += ["--name", "^%s$" % title]
        elif pid is None:
            args += ["--name", ".+"]
        return [int(w) for w in self.xdotool(*args, check=False).split()]

    def window_list(self):
        lines = []
        for w in self.windows():
            name = self.xdotool("getwindowname", str(w), check=False).strip()
            lines.append("%d %r" % (w, name))
        return "\n".join(lines)

    def wait_window(self, title, pid=None, other_than=()):
        def found():
            ids = [w for w in self.windows(title, pid) if w not in other_than]
            return ids[0] if ids else None
        return poll("a window %r" % title, found)

    def wait_gone(self, window):
        poll("window %d to close" % window, lambda: window not in self.windows())

    def focus(self, window):
        if self.wm:
            self.xdotool("windowactivate", "--sync", str(window))
        else:
            self.xdotool("windowfocus", "--sync", str(window))

    def keys(self, window, *keys):
        self.focus(window)
        for key in keys:
            self.xdotool("key", "--clearmodifiers", key)

    def type(self, window, text):
        self.focus(window)
        self.xdotool("type", "--delay", "40", text)

    def press_box(self, title, other_than=()):
        """Waits for a message box, presses its focused button, waits until it
        has closed, and returns its window id."""
        box = self.wait_window(title, other_than=other_than)
        self.keys(box, "space")
        self.wait_gone(box)
        return box

    def main_window(self, process):
        return self.wait_window("Vellox", pid=process.pid)

    def read(self, name):
        path = os.path.join(self.out, name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()


def expect(condition, message):
    if not condition:
        raise Failure(message)


# --- scenarios --------------------------------------------------------------

def scenario_fill(s):
    """100 KB filled with あ; then 3 byte with あ refused; then 終了."""
    app = s.start("vellox")
    main = s.main_window(app)

    # The focus starts in the size box.
    s.type(main, "100")
    s.keys(main, "Tab", "Down")          # CmbByte: byte -> KB
    s.keys(main, *["Tab"] * 6)           # TxtFileNm CmdRef CmdMake CmdClear CmdEnd TxtChar
    s.type(main, "あ")                   # one character: the focus goes on to 参照
    s.keys(main, "Tab", "space")         # 作成

    confirm = s.press_box("確認")       # OK is the default button
    s.press_box("確認", other_than=(confirm,))  # the success box
    content = s.read("100KB.txt")
    expect(content is not None, "100KB.txt was not written")
    expect(len(content) == 102400, "100KB.txt has %d bytes" % len(content))
    expect(content == b"\x82\xA0" * 51200, "100KB.txt is not あ (82 A0) repeated")

    # 3 byte with あ: refused, nothing written.  The focus is still on 作成.
    s.keys(main, "Tab", "space")         # クリア: focus to the size box
    s.type(main, "3")
    s.keys(main, "shift+Tab")            # Shift+Tab from TxtByte: TxtChar
    s.type(main, "あ")
    s.keys(main, "Tab", "space")         # 作成
    s.press_box("入力エラー")
    # The check has stopped the command: no confirmation follows the box.
    expect(not s.windows("確認"), "a confirmation came after the input error")
    expect(s.read("3byte.txt") is None, "3byte.txt was written")
    expect(os.listdir(s.out) == ["100KB.txt"], "files: %s" % os.listdir(s.out))

    # 終了 ends the program.  The focus is in the size box again.
    s.keys(main, "shift+Tab", "shift+Tab", "space")
    expect(s.wait_exit(app, "vellox to end") == 0, "vellox ended with %s" % app.returncode)


def scenario_zero(s):
    """Vellox-zero: 3 byte gives 000 (an odd size passes); 0012 gives 12 bytes."""
    app = s.start("vellox-zero")
    main = s.main_window(app)

    s.type(main, "3")
    s.keys(main, "Tab", "Tab", "Tab", "Tab", "space")   # CmbByte TxtFileNm CmdRef CmdMake
    confirm = s.press_box("確認")
    s.press_box("確認", other_than=(confirm,))
    expect(s.read("3byte.txt") == b"000", "3byte.txt holds %r" % s.read("3byte.txt"))

    s.keys(main, "Tab", "space")                         # クリア
    s.type(main, "0012")
    s.keys(main, "shift+Tab", "shift+Tab", "shift+Tab", "space")  # CmdEnd CmdClear CmdMake
    confirm = s.press_box("確認")
    s.press_box("確認", other_than=(confirm,))
    expect(s.read("12byte.txt") == b"0" * 12, "12byte.txt holds %r" % s.read("12byte.txt"))

    s.keys(main, "Tab", "Tab", "space")                  # 終了
    expect(s.wait_exit(app, "vellox-zero to end") == 0, "vellox-zero ended with %s" % app.returncode)


def scenario_single_instance(s):
    """A second start ends silently while one runs; the other edition may run
    beside it; after kill -9 of the first, the next start works."""
    first = s.start("vellox")
    s.main_window(first)

    second = s.start("vellox")
    def ended():
        expect(not s.windows(pid=second.pid), "the second instance showed a window")
        return second.poll() is not None
    poll("the second instance to end", ended)
    expect(second.returncode == 0, "the second instance ended with %s" % second.returncode)
    expect(first.poll() is None, "the first instance ended")
    expect(len(s.windows("Vellox")) == 1, "windows:\n" + s.window_list())

    zero = s.start("vellox-zero")
    s.main_window(zero)
    expect(zero.poll() is None, "vellox-zero did not start beside vellox")
    zero.terminate()
    s.wait_exit(zero, "vellox-zero to end")

    first.send_signal(signal.SIGKILL)
    s.wait_exit(first, "the first instance to die")

    after = s.start("vellox")
    main = s.main_window(after)
    expect(after.poll() is None, "the start after kill -9 ended")
    s.keys(main, "shift+Tab", "shift+Tab", "space")      # TxtChar, CmdEnd: 終了
    expect(s.wait_exit(after, "vellox to end") == 0, "vellox ended with %s" % after.returncode)


SCENARIOS = {
    "fill": scenario_fill,
    "zero": scenario_zero,
    "single-instance": scenario_single_instance,
}


def missing_tool(tools, lists="tests.txt"):
    """Reports the first of `tools` that is not installed (a name on PATH or a
    full path); `lists` names the scripts/deps lists that install them."""
    for tool in tools:
        found = os.access(tool, os.X_OK) if os.path.isabs(tool) else shutil.which(tool)
        if not found:
            print("%s is not installed (scripts/deps/%s)" % (tool, lists), file=sys.stderr)
            return True
    return False


def run_scenario(name, session, body):
    """Runs body() against the session and closes the session afterwards.
    Prints PASS, or FAIL with the windows and the programs' output, and
    returns the exit status: 0, 1, or what body() returns when it returns a
    number of its own."""
    try:
        status = body()
        if status is None:
            print("PASS", name)
            status = 0
        return status
    except Failure as failure:
        print("FAIL %s: %s" % (name, failure), file=sys.stderr)
        print("windows:\n" + session.window_list(), file=sys.stderr)
        print(session.logs(), file=sys.stderr)
        return 1
    finally:
        session.close()


def main(argv):
    if len(argv) != 4 or argv[1] not in SCENARIOS:
        print(__doc__, file=sys.stderr)
        return 2
    if missing_tool(("Xvfb", "xdotool", "xmodmap")):
        return 1
    session = Session(argv[2], argv[3])
    return run_scenario(argv[1], session, lambda: SCENARIOS[argv[1]](session))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
