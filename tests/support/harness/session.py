"""A session of the real programs: its hermetic environment, an X server
(with openbox if asked), a work folder and the programs started in it,
driven with xdotool as a user would."""

import os
import shutil
import subprocess
import sys
import tempfile

from . import display
from .base import SESSION_FILES, TIMEOUT, Failure, poll, read_text

# What a session takes from the machine's environment of none of these: the
# desktop, display, bus and theme of whoever runs the tests.
FOREIGN = ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_QPA_PLATFORMTHEME",
           "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "DBUS_SESSION_BUS_ADDRESS",
           "SESSION_MANAGER", "XAUTHORITY", "QT_WAYLAND_DISABLE_WINDOWDECORATION")
XDG_FOLDERS = (("XDG_CONFIG_HOME", ".config"), ("XDG_CACHE_HOME", ".cache"),
               ("XDG_DATA_HOME", ".local/share"), ("XDG_STATE_HOME", ".local/state"))


def make_work(prefix, *folders):
    """A fresh work folder with the folders out, home, runtime and `folders`
    (0700) in it: (work, {name: path})."""
    work = tempfile.mkdtemp(prefix=prefix)
    paths = {}
    for name in ("out", "home", "runtime") + folders:
        paths[name] = os.path.join(work, name)
        os.mkdir(paths[name], 0o700)
    return work, paths


def hermetic_environment(work, home, runtime):
    """A copy of os.environ for the programs, tools and daemons of a session:
    without FOREIGN, with HOME and XDG_RUNTIME_DIR of its own, the C.UTF-8
    locale, the session's own fonts and XDG folders.  The fontconfig of
    tests/support/session is copied into the work folder, with openbox's
    configuration, so that a program run as another user reads them too;
    the XDG folders lie under HOME, so that nothing of the machine's or the
    user's configuration reaches a program, the window manager or an input
    method."""
    env = dict(os.environ)
    for name in FOREIGN:
        env.pop(name, None)
    env.update({"HOME": home, "XDG_RUNTIME_DIR": runtime, "LANG": "C.UTF-8",
                "LC_ALL": "C.UTF-8"})
    os.chmod(work, os.stat(work).st_mode | 0o011)
    for name in ("fonts.conf", "openbox-rc.xml"):
        shutil.copy(os.path.join(SESSION_FILES, name), work)
        os.chmod(os.path.join(work, name), 0o644)
    env["FONTCONFIG_FILE"] = os.path.join(work, "fonts.conf")
    for name, folder in XDG_FOLDERS:
        path = os.path.join(home, folder)
        os.makedirs(path, exist_ok=True)
        env[name] = path
    return env


def japanese_locale(work, messages=False):
    """ja_JP.UTF-8 built into a folder of the session's own (for LOCPATH), or
    None where it cannot be built; with `messages`, only where the C
    library's Japanese messages are installed too."""
    localedef = shutil.which("localedef")
    if not localedef or (messages and
                         not os.path.exists("/usr/share/locale/ja/LC_MESSAGES/libc.mo")):
        return None
    folder = os.path.join(work, "locales")
    os.mkdir(folder)
    result = subprocess.run([localedef, "-i", "ja_JP", "-f", "UTF-8",
                             os.path.join(folder, "ja_JP.UTF-8")],
                            capture_output=True, timeout=60)
    if not os.path.isdir(os.path.join(folder, "ja_JP.UTF-8")):
        print("localedef could not build ja_JP.UTF-8: %s" % result.stderr.decode(errors="replace"),
              file=sys.stderr)
        return None
    return folder


class Session:
    """An Xvfb server, a work folder and the programs started in it.

    By default no window manager runs, so a window is given the input focus
    with `xdotool windowfocus --sync` before keys are sent to it; a Session
    made with window_manager=True runs openbox on the display and activates
    windows through it (`xdotool windowactivate --sync`).  Every wait polls
    with a bounded timeout."""

    def __init__(self, fill_program, zero_program, window_manager=False):
        self.programs = {"vellox": fill_program, "vellox-zero": zero_program}
        self.work, folders = make_work("vellox-e2e-")
        self.out, self.home, self.runtime = folders["out"], folders["home"], folders["runtime"]
        self.processes = []
        self.display = None
        self.wm = None      # the window manager's process, when one runs
        self.wm_log = None
        try:
            self.display = display.start_xvfb(self.work, "1024x768x24")
            self.env = hermetic_environment(self.work, self.home, self.runtime)
            self.openbox_rc = os.path.join(self.work, "openbox-rc.xml")
            self.env.update({"DISPLAY": self.display, "QT_QPA_PLATFORM": "xcb"})
            # xdotool types a character that has no key by binding a spare
            # key to it for a moment and back; a program that reads the key
            # after it was bound back gets nothing.  A key of its own for あ,
            # bound before any program starts, makes typing it as safe as
            # typing a digit.
            display.bind_key(self.env, display.SPARE_KEYCODE, "U3042")
            if window_manager:
                self._start_window_manager()
        except BaseException:
            self.close()
            raise

    def _start_window_manager(self):
        """openbox with the session's configuration."""
        openbox = display.Openbox(self.env, self.work, self.openbox_rc)
        self.wm, self.wm_log = openbox.process, openbox.log

    _file = staticmethod(read_text)

    def close(self):
        for process, log in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
            log.close()
        if self.wm:
            display.end(self.wm)
        if self.wm_log:
            self.wm_log.close()
        display.stop_xvfb(self.work)
        shutil.rmtree(self.work, ignore_errors=True)

    # --- programs -------------------------------------------------------

    def start(self, program, env=None, command=None, **popen):
        """Starts the program (or `command` in its stead, logged under the
        program's name) in the output folder, with the session's environment
        or `env`; `popen` goes to subprocess.Popen."""
        log = open(os.path.join(self.work, "%s-%d.log" % (program, len(self.processes))), "wb")
        process = subprocess.Popen(command or [self.programs[program]], cwd=self.out,
                                   env=env or self.env, stdout=log, stderr=log, **popen)
        self.processes.append((process, log))
        return process

    def logs(self):
        text = []
        for process, log in self.processes:
            log.flush()
            text.append("--- %s (pid %d, exit %s)\n%s" % (
                log.name, process.pid, process.poll(), read_text(log.name)))
        return "\n".join(text)

    def wait_exit(self, process, what):
        poll(what, lambda: process.poll() is not None)
        return process.returncode

    def read(self, name):
        path = os.path.join(self.out, name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    # --- X --------------------------------------------------------------

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool"] + list(args), env=self.env, capture_output=True,
                                text=True, timeout=TIMEOUT)
        if check and result.returncode != 0:
            raise Failure("xdotool %s: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def xprop(self, window, name):
        return display.xprop(self.env, "-id", str(window), name)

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

    def fill_then_size_box(self, main, fill):
        """From the start (focus in the size box): in the fill edition the
        fill character "a" (the full box passes the focus on to 参照), then
        back to the size box."""
        if fill:
            self.keys(main, "shift+Tab")            # TxtChar
            self.type(main, "a")
            self.keys(main, "shift+Tab", "shift+Tab", "shift+Tab")  # TxtFileNm CmbByte TxtByte

    def press_box(self, title, other_than=()):
        """Waits for a message box, presses its focused button, waits until it
        has closed, and returns its window id."""
        box = self.wait_window(title, other_than=other_than)
        self.keys(box, "space")
        self.wait_gone(box)
        return box

    def main_window(self, process):
        return self.wait_window("Vellox", pid=process.pid)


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
