"""Windows programs under Wine in a session of their own: the build's
package unpacked into a folder whose path has Japanese characters and
spaces, a Wine prefix made by tests/windows/wine-session.sh, the exit code
of each program as Windows keeps it (through exit_code.exe), and the ways
in which a test reaches a Wine window (the X clipboard, the system's
message boxes, Wine's +key trace)."""

import os
import subprocess
import zipfile

from . import display
from .base import SUPPORT, Failure, expect, poll
from .input_method import InputMethod
from .session import Session, japanese_locale

WINE = "/usr/lib/wine/wine64"
WINE_SESSION_SH = os.path.join(os.path.dirname(SUPPORT), "windows", "wine-session.sh")
TIMEOUT = 60.0  # seconds for any one thing; a first start in a fresh prefix is slow


def windows_path(path):
    """A Linux path as Wine's programs see it: drive Z: is the root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WineProcess:
    """A Windows program started through exit_code.exe (VELLOX_EXIT_CODE_EXE),
    which waits for it and writes the exit code that Windows keeps for it
    into a file.  Wine's exit status of the process itself is not always the
    program's code: an ending process closes its connection to the
    wineserver before the C library's exit runs, and the server kills
    (SIGKILL) a process that is still there half a second later, which a
    busy machine now and then lets happen.  The returncode is the code from
    the file; without one (exit_code.exe killed or failed before its program
    ended), exit_code.exe's own status."""

    def __init__(self, popen, code_file):
        self._popen = popen
        self._code_file = code_file
        self._told = False

    @property
    def pid(self):
        return self._popen.pid

    @property
    def returncode(self):
        status = self._popen.returncode
        if status is None:
            return None
        try:
            with open(self._code_file) as f:
                code = int(f.read())
        except (OSError, ValueError):
            return status
        if status != code and not self._told:
            self._told = True
            print("exit_code.exe (pid %d) ended with %s under Wine; its program with %d"
                  % (self.pid, status, code))
        return code

    def poll(self):
        return None if self._popen.poll() is None else self.returncode

    def wait(self, timeout=None):
        self._popen.wait(timeout)
        return self.returncode

    def kill(self):
        self._popen.kill()

    def send_signal(self, signal_number):
        self._popen.send_signal(signal_number)


class WineSession(Session):
    """A Session whose programs are Windows programs run by Wine in the
    unpacked package."""

    def __init__(self, zip_path, prefix_dir):
        subprocess.run(["sh", WINE_SESSION_SH, "prefix", prefix_dir],
                       check=True, timeout=240)
        super().__init__(None, None, window_manager=True)
        # A fresh folder with Japanese and a space in its path; the programs
        # start from another such folder, where they write their file.
        self.unpacked = os.path.join(self.work, "ツール 置き場")
        os.mkdir(self.unpacked)
        with zipfile.ZipFile(zip_path) as z:
            z.extractall(self.unpacked)
            top = {name.split("/")[0] for name in z.namelist()}
        expect(len(top) == 1, "the zip holds more than one top folder: %s" % sorted(top))
        self.package = os.path.join(self.unpacked, top.pop())
        self.out = os.path.join(self.work, "出力 先")
        os.mkdir(self.out)
        self.programs = {"vellox": os.path.join(self.package, "vellox.exe"),
                         "vellox-zero": os.path.join(self.package, "vellox-zero.exe")}
        self.env.update({
            "WINEPREFIX": os.path.join(os.path.abspath(prefix_dir), "prefix"),
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
        })
        self.env.pop("WINEPATH", None)
        locales = japanese_locale(self.work)
        if locales:
            self.env.update({"LOCPATH": locales, "LANG": "ja_JP.UTF-8", "LC_ALL": "ja_JP.UTF-8"})
        self.clipboard = None
        self.im = None
        self.exit_code_exe = os.environ["VELLOX_EXIT_CODE_EXE"]

    def start(self, program, trace=None):
        """Starts the program; trace names Wine debug channels whose trace
        goes to the program's log (read with trace_since)."""
        log = open(os.path.join(self.work, "%s-%d.log" % (program, len(self.processes))), "wb")
        env = dict(self.env)
        if trace:
            env["WINEDEBUG"] = "-all," + ",".join("+" + channel for channel in trace)
        code_file = os.path.join(self.work, "exit-code-%d.txt" % len(self.processes))
        popen = subprocess.Popen([WINE, self.exit_code_exe, windows_path(code_file),
                                  windows_path(self.programs[program])],
                                 cwd=self.out, env=env, stdout=log, stderr=log,
                                 stdin=subprocess.DEVNULL)
        process = WineProcess(popen, code_file)
        self.processes.append((process, log))
        return process

    def set_registry(self, key, name, kind, value):
        """Sets a value in the prefix's registry; a program started later
        reads it."""
        subprocess.run([WINE, "reg", "add", key, "/v", name, "/t", kind, "/d", str(value), "/f"],
                       env=self.env, capture_output=True, timeout=TIMEOUT, check=True)

    def end_wine_session(self):
        """Waits until the prefix's wineserver has ended, as it does by
        itself a few seconds after the last program of the prefix."""
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=TIMEOUT, check=False)

    def trace_mark(self, process):
        """Where the program's log ends now."""
        return os.path.getsize(self._log_of(process))

    def trace_since(self, process, mark):
        """The lines that the program has logged since mark."""
        with open(self._log_of(process), "rb") as f:
            f.seek(mark)
            return f.read().decode(errors="replace").splitlines()

    def logs(self):
        """The programs' output; of a trace, only the input-context calls
        and commits."""
        kept = ("ImmAssociateContext", "ImmSetOpenStatus", "updateResultStr", "updateCompStr")
        return "\n".join(line for line in super().logs().splitlines()
                         if "trace:" not in line or any(word in line for word in kept))

    def _log_of(self, process):
        return next(log.name for p, log in self.processes if p is process)

    def start_ibus(self):
        """ibus with the anthy engine on a private session bus, as the input
        method of the display: Wine's X11 driver reaches it through XIM.
        anthy starts in direct mode (keys pass as typed); Zenkaku_Hankaku,
        which Xvfb's keyboard lacks, is given a key and switches hiragana on
        and off."""
        self.im = InputMethod(self, "ibus", xim=True, timeout=TIMEOUT)
        self.env = self.im.env
        display.bind_key(self.env, display.ZENKAKU_HANKAKU_KEYCODE, "Zenkaku_Hankaku")

    def close(self):
        if self.clipboard and self.clipboard.poll() is None:
            self.clipboard.kill()
            self.clipboard.wait()
        # ibus-daemon and the engines and XIM bridge that it started, then
        # the bus.
        if self.im:
            self.im.close()
        super().close()
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=TIMEOUT, check=False)

    def windows(self, title=None, pid=None):
        """Visible windows of the Windows programs, by title."""
        ids = [int(w) for w in self.xdotool("search", "--onlyvisible", "--class", r"\.exe$",
                                            check=False).split()]
        if pid is not None:
            ids = [w for w in ids if self._pid(w) == pid]
        if title is not None:
            ids = [w for w in ids
                   if self.xdotool("getwindowname", str(w), check=False).strip() == title]
        return ids

    def _pid(self, window):
        text = self.xdotool("getwindowpid", str(window), check=False).strip()
        return int(text) if text.isdigit() else None

    def main_window(self, process):
        def found():
            if process.poll() is not None:
                raise Failure("the program ended with %s\n%s" % (process.returncode, self.logs()))
            ids = self.windows(self.title)
            return ids[0] if ids else None
        return poll("the main window %r" % self.title, found, TIMEOUT)

    def clipboard_text(self):
        result = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.env,
                                capture_output=True, timeout=TIMEOUT)
        return result.stdout.decode(errors="replace") if result.returncode == 0 else None

    def ready(self, window):
        """Waits until the window takes keys: a Wine window that has just
        been mapped and activated drops the first keys now and then.  Types
        a mark into the focused size box until a copy of the box's text
        (Ctrl+A, Ctrl+C, through Wine's clipboard) shows it, then empties the
        box again; the box keeps the focus."""
        def took_keys():
            self.keys(window, "ctrl+a")
            self.type(window, "7")
            self.keys(window, "ctrl+a", "ctrl+c")
            try:
                return poll("the copy of the size box", lambda: self.clipboard_text() == "7", 2)
            except Failure:
                return False
        poll("the window %d to take keys" % window, took_keys, TIMEOUT)
        self.keys(window, "ctrl+a", "BackSpace")

    def answer(self, title, key, other_than=(), traced=None):
        """Waits for the system's message box with this title, answers it with
        key (Return: the default button, Escape: cancel) and waits until it
        has closed.  With traced, a program started with Wine's +key trace
        (as under ibus, where a freshly mapped box now and then loses the
        first key): a box still open while the trace shows no key press
        reaching its window since the key was sent has not had the key, which
        is sent again (and said so); a box that had the key and stays open
        fails."""
        box = poll("a box %r; windows:\n%s" % (title, "(later)"),
                   lambda: next(iter(w for w in self.windows(title) if w not in other_than), None),
                   TIMEOUT)
        pressed = "type 2, window %x," % box
        for attempt in range(4):
            mark = self.trace_mark(traced) if traced else None
            self.keys(box, key)
            try:
                poll("the box %r to close" % title, lambda: box not in self.windows(),
                     5 if traced and attempt < 3 else TIMEOUT)
                return box
            except Failure:
                if not traced or attempt == 3:
                    raise
                if any(pressed in line for line in self.trace_since(traced, mark)
                       if "trace:key:" in line):
                    poll("the box %r to close" % title, lambda: box not in self.windows(),
                         TIMEOUT)
                    return box
                print("the box %r (window %#x) is open and Wine's +key trace shows no key "
                      "press reaching it: %s sent again" % (title, box, key))

    def paste(self, window, text):
        """Puts text on the X clipboard and pastes it with Ctrl+V (xdotool
        cannot type Japanese into a Wine window)."""
        self.set_clipboard(text)
        self.keys(window, "ctrl+v")

    def copy(self, window):
        """The text of the focused box, copied with Ctrl+A, Ctrl+C (again
        until the copy is there: with ibus running, a key right after a
        switch of its input mode is lost now and then)."""
        mark = "(nothing copied)"
        self.set_clipboard(mark)

        def copied():
            self.keys(window, "ctrl+a", "ctrl+c")
            try:
                return poll("a copy of the box", lambda: self.clipboard_text() not in (None, mark)
                            and self.clipboard_text(), 2)
            except Failure:
                return None
        return poll("a copy of the focused box", copied, TIMEOUT)

    def set_clipboard(self, text):
        if self.clipboard and self.clipboard.poll() is None:
            self.clipboard.kill()
            self.clipboard.wait()
        self.clipboard = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard"],
                                          stdin=subprocess.PIPE, env=self.env,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.clipboard.stdin.write(text.encode())
        self.clipboard.stdin.close()
        poll("the clipboard to hold the text", lambda: subprocess.run(
            ["xclip", "-o", "-selection", "clipboard"], env=self.env, capture_output=True,
            timeout=TIMEOUT).stdout == text.encode(), TIMEOUT)
