"""Windows programs under Wine in a session of their own: the build's
package unpacked into a folder whose path has Japanese characters and
spaces, a Wine prefix made by tests/windows/wine-session.sh, the exit code
of each program as Windows keeps it (through exit_code.exe), and the ways
in which a test reaches a Wine window (the X clipboard, the system's
message boxes, Wine's +key trace)."""

import ctypes
import ctypes.util
import os
import re
import subprocess
import zipfile

from . import display
from .base import SUPPORT, Failure, expect, note, poll
from .input_method import InputMethod
from .session import Session, japanese_locale

WINE = "/usr/lib/wine/wine64"
WINE_SESSION_SH = os.path.join(os.path.dirname(SUPPORT), "windows", "wine-session.sh")
TIMEOUT = 60.0  # seconds for any one thing; a first start in a fresh prefix is slow
# Wine's debug channels that every program is started with: the keys that
# reach its windows (+key) and its clipboard with Wine's clipboard manager
# (+clipboard), the evidence of what became of a key and of a copy.  Their
# lines go to the program's log only.
EVIDENCE = ("key", "clipboard")
COPY_WAIT = 5.0  # seconds for a copy that Wine's trace does not show arriving
VK_A, VK_C, VK_V, VK_7 = 0x41, 0x43, 0x56, 0x37  # Windows' virtual keys of A, C, V, 7
CONTROL_MASK = 0x4  # X's modifier state of Ctrl


def presses(lines, vkey):
    """The presses of the virtual key that the program's message loop took
    (TranslateMessage, in Wine's +key trace), each as the modifier state
    that Wine gave it (its "faked state", X's modifier bits; None where the
    trace does not say)."""
    states = []
    for at, line in enumerate(lines):
        if "trace:key:NtUserTranslateMessage Translating key" in line and "(%04x)" % vkey in line:
            state = None
            for later in lines[at + 1:at + 6]:
                found = re.search(r"faked state = 0x([0-9a-fA-F]+)", later)
                if found:
                    state = int(found.group(1), 16)
                    break
            states.append(state)
    return states


def translated(lines, vkey):
    """Whether the program's message loop took a press of the virtual key."""
    return bool(presses(lines, vkey))


def clipboard_evidence(lines):
    """The lines of a +clipboard trace that tell what became of a copy: who
    emptied Windows' clipboard from which owner, the text put on it, the
    clipboard manager's loss of the clipboard and its taking of the X
    selection."""
    words = ("NtUserEmptyClipboard", "SetClipboardData CF_UNICODETEXT", "NtUserCloseClipboard",
             "WM_DESTROYCLIPBOARD", "acquire_selection", "release_selection", "importing")
    return [line for line in lines
            if "trace:clipboard:" in line and any(word in line for word in words)]


class XSelection:
    """The owner of the X clipboard (the CLIPBOARD selection), read through a
    connection of its own to the display (libX11 by ctypes).  Wine's
    clipboard manager takes the selection with a window made for it each
    time the program has put something on Windows' clipboard, so a new
    owner is a new copy."""

    def __init__(self, display_name):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XInternAtom.restype = ctypes.c_ulong
        self.x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x.XGetSelectionOwner.restype = ctypes.c_ulong
        self.x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(display_name.encode())
        if not self.display:
            raise Failure("no X connection to %s for the clipboard's owner" % display_name)
        self.atom = self.x.XInternAtom(self.display, b"CLIPBOARD", 0)

    def owner(self):
        """The window that owns the X clipboard (0: none)."""
        return self.x.XGetSelectionOwner(self.display, self.atom)

    def close(self):
        if self.display:
            self.x.XCloseDisplay(self.display)
            self.display = None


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
        self.selection = None
        self.im = None
        self._process_of = {}   # main windows and their programs
        self.exit_code_exe = os.environ["VELLOX_EXIT_CODE_EXE"]

    def start(self, program, trace=()):
        """Starts the program; its log gets Wine's trace of the EVIDENCE
        channels and of those that trace names (read with trace_since)."""
        log = open(os.path.join(self.work, "%s-%d.log" % (program, len(self.processes))), "wb")
        env = dict(self.env)
        channels = list(EVIDENCE) + [c for c in trace or () if c not in EVIDENCE]
        env["WINEDEBUG"] = "-all," + ",".join("+" + channel for channel in channels)
        code_file = os.path.join(self.work, "exit-code-%d.txt" % len(self.processes))
        popen = subprocess.Popen([WINE, self.exit_code_exe, windows_path(code_file),
                                  windows_path(self.programs[program])],
                                 cwd=self.out, env=env, stdout=log, stderr=log,
                                 stdin=subprocess.DEVNULL)
        process = WineProcess(popen, code_file)
        self.processes.append((process, log))
        return process

    def set_registry(self, *values):
        """Sets values, each (key, name, kind, value) with the key under
        HKCU and the kind REG_DWORD or REG_SZ, in the prefix's registry; a
        program started later reads them.  One `reg import` of them all:
        each Wine program started without a running wineserver starts the
        prefix's session first, which takes seconds."""
        roots = {"HKCU": "HKEY_CURRENT_USER"}
        lines = ["Windows Registry Editor Version 5.00", ""]
        for key, name, kind, value in values:
            root, _, rest = key.partition("\\")
            lines.append("[%s\\%s]" % (roots[root], rest))
            if kind == "REG_DWORD":
                lines.append('"%s"=dword:%08x' % (name, int(value)))
            elif kind == "REG_SZ":
                lines.append('"%s"="%s"' % (name, str(value).replace("\\", "\\\\")
                                             .replace('"', '\\"')))
            else:
                raise ValueError("a registry value of kind %s" % kind)
            lines.append("")
        path = os.path.join(self.work, "values.reg")
        with open(path, "w", encoding="utf-16", newline="\r\n") as f:
            f.write("\n".join(lines) + "\n")
        result = subprocess.run([WINE, "reg", "import", windows_path(path)], env=self.env,
                                capture_output=True, timeout=TIMEOUT)
        expect(result.returncode == 0, "reg import of %s: %s" % (
            values, (result.stdout + result.stderr).decode(errors="replace").strip()))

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
        """The programs' output without Wine's debug lines (its traces, its
        warnings and fixmes: a failure says what of them explains it), but
        for the input-context calls and commits and Wine's errors."""
        kept = ("ImmAssociateContext", "ImmSetOpenStatus", "updateResultStr", "updateCompStr")
        debug = re.compile(r"^[0-9a-f]{4}:(trace|warn|fixme):")
        return "\n".join(line for line in super().logs().splitlines()
                         if not debug.match(line) or any(word in line for word in kept))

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
        if self.selection:
            self.selection.close()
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
        window = poll("the main window %r" % self.title, found, TIMEOUT)
        self._process_of[window] = process
        return window

    def clipboard_text(self):
        result = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.env,
                                capture_output=True, timeout=TIMEOUT)
        return result.stdout.decode(errors="replace") if result.returncode == 0 else None

    def clipboard_owner(self):
        if not self.selection:
            self.selection = XSelection(self.display)
        return self.selection.owner()

    def ready(self, window):
        """Waits until the window takes keys: a Wine window that has just
        been mapped and activated drops the first keys now and then.  Types
        7 into the focused size box until the program takes it (Wine's
        +key trace shows its message loop translating the key; a 7 that
        never got there is typed again, and said so) and a copy of the box
        (Ctrl+A, Ctrl+C) holds it, then empties the box again; the box keeps
        the focus."""
        process = self._process_of[window]
        for attempt in range(1, 5):
            mark = self.trace_mark(process)
            self.keys(window, "ctrl+a")
            self.type(window, "7")
            try:
                poll("the program to take the 7", lambda: translated(
                    self.trace_since(process, mark), VK_7), COPY_WAIT)
                break
            except Failure:
                if attempt == 4:
                    raise Failure("the window %#x took none of 4 presses of 7 (Wine's +key "
                                  "trace shows no 7 reaching its message loop)" % window)
                note("re-sent", "the window %#x has not taken the 7 typed into the size box "
                     "(Wine's +key trace shows none reaching its message loop): typed again"
                     % window)
        text = self.copy(window, "the size box, where 7 was typed")
        expect(text == "7", "the size box holds %r after 7 was typed into it" % text)
        self.keys(window, "ctrl+a", "BackSpace")

    def with_ctrl(self, process, key, vkey):
        """Presses key with Ctrl held as a hand holds it: Ctrl goes up once
        Wine's +key trace shows the program taking the key (through ibus a
        release sent right after the presses now and then reaches the
        program before the key, which then comes without Ctrl).  Returns
        the modifier states with which the program took the key (none: it
        never got there in COPY_WAIT seconds)."""
        mark = self.trace_mark(process)
        self.xdotool("keydown", "ctrl")
        try:
            self.xdotool("key", key)
            try:
                poll("the program to take Ctrl+%s" % key.upper(),
                     lambda: presses(self.trace_since(process, mark), vkey), COPY_WAIT)
            except Failure:
                pass
        finally:
            self.xdotool("keyup", "ctrl")
        return presses(self.trace_since(process, mark), vkey)

    def copy(self, window, box):
        """The text of the focused box (box names it for a failure), copied
        with Ctrl+A, Ctrl+C into the X clipboard, where Wine's clipboard
        manager puts it with a new owner window.  The X clipboard is left
        with its owner meanwhile: taking it (to empty it first) would make
        the manager the owner of Windows' clipboard, and then the program's
        copy must tell the manager so (WM_DESTROYCLIPBOARD), which Wine now
        and then does not deliver; the manager then holds itself the owner
        and never takes the X clipboard again.  A Ctrl+A or Ctrl+C that
        Wine's +key trace shows never reaching the program's message loop
        with Ctrl held is pressed once more (said so); a Ctrl+C that reached
        it and brought no copy fails with what the +clipboard trace tells."""
        process = self._process_of[window]
        for attempt in range(1, 4):
            owner = self.clipboard_owner()
            mark = self.trace_mark(process)
            self.focus(window)
            taken = {name: self.with_ctrl(process, name.lower(), vkey)
                     for name, vkey in (("A", VK_A), ("C", VK_C))}
            lost = [name for name, states in taken.items()
                    if not any(state is not None and state & CONTROL_MASK for state in states)]
            if not lost:
                def copied():
                    now = self.clipboard_owner()
                    return now not in (0, owner) and self.clipboard_text()
                try:
                    return poll("a copy of %s" % box, copied, TIMEOUT)
                except Failure:
                    lines = self.trace_since(process, mark)
                    raise Failure(
                        "no copy of %s: Ctrl+A and Ctrl+C reached the program (Wine's +key "
                        "trace), and the X clipboard still has its owner of before, window "
                        "%#x; the clipboard in Wine's +clipboard trace since the keys:\n%s"
                        % (box, owner, "\n".join(clipboard_evidence(lines)[-12:])
                           or "(nothing)")) from None
            told = "; ".join("Ctrl+%s %s" % (name, "taken with the modifier states %s"
                                              % ["%#x" % state if state is not None else "?"
                                                 for state in taken[name]]
                                              if taken[name] else "not taken")
                             for name in lost)
            if attempt == 3:
                raise Failure("no copy of %s: in 3 tries Wine's +key trace shows no Ctrl+A and "
                              "Ctrl+C reaching the program with Ctrl held (the last: %s)"
                              % (box, told))
            note("re-sent", "a copy of %s: Wine's +key trace shows the program without "
                 "Ctrl+A or Ctrl+C with Ctrl held (%s): both pressed again" % (box, told))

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
                note("re-sent", "the box %r (window %#x) is open and Wine's +key trace shows "
                     "no key press reaching it: %s sent again" % (title, box, key))

    def paste(self, window, text):
        """Puts text on the X clipboard and pastes it with Ctrl+V (xdotool
        cannot type Japanese into a Wine window).  Wine's clipboard manager
        takes the X clipboard's text for Windows' clipboard and gives it to
        the program when the program asks (WM_RENDERFORMAT); now and then,
        just after it took the text, the manager does not answer, and the
        program gets no text (Wine's +clipboard trace: GetClipboardData
        returning 0): Ctrl+V is pressed once more (said so)."""
        self.set_clipboard(text)
        process = self._process_of.get(window)
        if process is None:
            self.keys(window, "ctrl+v")
            return
        # The program's GetClipboardData of the text: "needs unmarshaling"
        # once it has the text, "returning 0" without it.
        answer = re.compile(r"NtUserGetClipboardData CF_UNICODETEXT "
                            r"(returning \S+|needs unmarshaling)")
        for attempt in range(1, 4):
            mark = self.trace_mark(process)
            self.focus(window)
            states = self.with_ctrl(process, "v", VK_V)
            if any(state is not None and state & CONTROL_MASK for state in states):
                def answered():
                    found = [answer.search(line) for line in self.trace_since(process, mark)]
                    return [m.group(1) for m in found if m]
                texts = poll("the program to ask Wine's clipboard for the text", answered,
                             TIMEOUT)
                if "returning 0" not in texts:
                    return
                told = "the program's paste got no text from Wine's clipboard manager " \
                       "(+clipboard: GetClipboardData CF_UNICODETEXT returning 0)"
            else:
                told = "Wine's +key trace shows no Ctrl+V taken with Ctrl held (%s)" % [
                    "%#x" % state if state is not None else "?" for state in states]
            if attempt == 3:
                raise Failure("no paste of %r in 3 tries: %s" % (text, told))
            note("re-sent", "a paste of %r: %s: Ctrl+V pressed again" % (text, told))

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
