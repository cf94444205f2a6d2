#!/usr/bin/python3
"""Faults that the real programs must survive while they write.

Each scenario runs one edition in a real X window (a Session of the
harness: a private Xvfb, a temp folder, xdotool), makes a file that
fails, reads the texts of the two boxes that follow, checks that the program
is still running and then makes a file that works.  The output folder is the
program's working folder (the folder box stays empty).

    e2e_faults.py SCENARIO EDITION FILL_PROGRAM ZERO_PROGRAM SELECTION_HELPER FAULT_SHIM

Scenarios:
  size-limit    started under a file-size limit of 4,096 bytes (ulimit -f 4),
                8 KB fails with "File too large" after 4,096 bytes
  reader-quits  256 MB into a FIFO whose reader quits after 1,000 bytes
                fails with "Broken pipe"
  no-reader     8 KB into a FIFO that nobody reads fails at once with the
                system's text, here with LANG=C beside a Japanese LC_MESSAGES
  close-fails   8 KB whose close() fails with EIO (the fault shim, preloaded:
                the data never reached the disk) fails with "Input/output
                error", although every write went through

The programs are started by subprocess with restore_signals=True, which sets
SIGPIPE and SIGXFSZ back to their default actions (Python ignores them): the
set-up of a program that a desktop or a shell starts.  The program then
ignores SIGPIPE itself, for its X connection, and leaves SIGXFSZ at its
default action: a write beyond the file-size limit that the writer did not
guard would end it here.  (The file service's guard of both signals under
their default actions is tst_file_system's.)  The texts of the boxes
are read by a triple-click on the text, which selects it, and the helper that
prints the X primary selection.
"""

import os
import resource
import select
import subprocess
import sys
import threading
import time

from harness.base import TIMEOUT, Failure, expect, missing_tool, poll
from harness.session import Session, japanese_locale, run_scenario
from harness.shim import preload

SIGPIPE, SIGXFSZ = 13, 25
PROMPTLY = 5.0  # seconds within which a failing open must be reported

FAILED = "ファイルの作成に失敗しました"
SUCCEEDED = "正常にファイルが作成されました"


class Faults:
    def __init__(self, session, edition, selection_helper, shim):
        self.s = session
        self.edition = edition
        self.helper = selection_helper
        self.shim = shim
        self.fill = b"a" if edition == "vellox" else b"0"

    # --- programs -------------------------------------------------------

    def start(self, env=None, preexec_fn=None):
        """Starts the edition through Session.start, with its own environment
        and set-up; restore_signals stays True."""
        return self.s.start(self.edition, env=env, preexec_fn=preexec_fn, restore_signals=True)

    @staticmethod
    def signal_masks(process):
        masks = {}
        with open("/proc/%d/status" % process.pid) as f:
            for line in f:
                key, _, value = line.partition(":")
                if key in ("SigIgn", "SigBlk"):
                    masks[key] = int(value.strip(), 16)
        return masks

    def expect_program_signals(self, process):
        """The running program ignores SIGPIPE, as its main() sets it up (an X
        connection that the server drops must not end it by that signal),
        and neither ignores nor blocks SIGXFSZ, nor blocks SIGPIPE: if it
        survives a write beyond the file-size limit, the write itself was
        safe."""
        # Qt blocks every signal of the main thread for a moment while it
        # starts a thread of its own: a mask that holds is the program's.
        pipe, xfsz = (1 << (sig - 1) for sig in (SIGPIPE, SIGXFSZ))
        deadline = time.monotonic() + 3
        while True:
            masks = self.signal_masks(process)
            settled = (masks["SigIgn"] & (pipe | xfsz) == pipe
                       and not masks["SigBlk"] & (pipe | xfsz))
            if settled or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        expect(masks["SigIgn"] & pipe, "the program does not ignore signal %d" % SIGPIPE)
        expect(not masks["SigIgn"] & xfsz, "the program ignores signal %d" % SIGXFSZ)
        for sig in (SIGPIPE, SIGXFSZ):
            expect(not masks["SigBlk"] & (1 << (sig - 1)), "the program blocks signal %d" % sig)

    # --- the window -----------------------------------------------------

    def request(self, main, size, unit_downs):
        """Types a request into the cleared window, whose focus is in the size
        box, and presses 作成."""
        s = self.s
        s.type(main, size)
        s.keys(main, "Tab", *["Down"] * unit_downs)            # CmbByte
        if self.edition == "vellox":
            s.keys(main, *["Tab"] * 6)     # TxtFileNm CmdRef CmdMake CmdClear CmdEnd TxtChar
            s.type(main, self.fill.decode())                  # one character: on to 参照
            s.keys(main, "Tab", "space")                      # 作成
        else:
            s.keys(main, "Tab", "Tab", "Tab", "space")        # TxtFileNm CmdRef 作成

    def helper_run(self, *args):
        result = subprocess.run([self.helper] + list(args), env=self.s.env, capture_output=True,
                                timeout=TIMEOUT)
        if result.returncode != 0:
            raise Failure("selection helper: " + result.stderr.decode(errors="replace"))
        return result.stdout.decode()

    def box_text(self, box):
        """The text of a message box: a triple-click on it selects it whole."""
        self.helper_run("--clear")
        shell = self.s.xdotool("getwindowgeometry", "--shell", str(box))
        geometry = dict(line.split("=", 1) for line in shell.split())
        width, height = int(geometry["WIDTH"]), int(geometry["HEIGHT"])
        # The text lies above the button row, which takes the bottom 40
        # pixels.  Each try waits out the double-click interval (400 ms), so
        # that its clicks do not count on from the try before.
        for y in range(8, max(9, height - 40), 3):
            time.sleep(0.5)
            self.s.xdotool("mousemove", "--window", str(box), str(width // 2), str(y),
                           "click", "--repeat", "3", "--delay", "60", "1")
            text = self.helper_run()
            if text:
                return text
        raise Failure("no text could be selected in box %d" % box)

    def wait_box(self, app, title, known):
        """A new window of the program with this title.  The title is compared
        with the one that xdotool reads (_NET_WM_NAME), as `xdotool search
        --name` misses Japanese titles of a program that runs under LANG=C."""
        s = self.s

        def found():
            if app.poll() is not None:
                raise Failure("the program ended with %s while a box %r was awaited"
                              % (app.returncode, title))
            for w in s.windows(pid=app.pid):
                if w not in known and s.xdotool("getwindowname", str(w),
                                                check=False).strip() == title:
                    return w
            return None
        return poll("a box %r" % title, found)

    def answer(self, box, key):
        self.s.keys(box, key)
        self.s.wait_gone(box)

    def read_and_close(self, app, title, known, expected):
        """Waits for a box with one OK, checks its text and closes it.  The
        click that selects the text gives the text the focus, so the box is
        answered with Escape, which presses its lone OK."""
        box = self.wait_box(app, title, known)
        text = self.box_text(box)
        expect(text == expected, "the box %r says %r, not %r" % (title, text, expected))
        self.answer(box, "Escape")

    def failure_boxes(self, app, main, description, started=None):
        """The writer's box with the system's description, then the make
        command's failure box; the program is still running after both."""
        box = self.wait_box(app, "Vellox", (main,))
        if started is not None:
            waited = time.monotonic() - started
            expect(waited < PROMPTLY, "the error box came after %.1f s" % waited)
        text = self.box_text(box)
        expect(text == description, "the writer's box says %r, not %r" % (text, description))
        self.answer(box, "Escape")
        self.read_and_close(app, "エラー", (main,), FAILED)
        expect(app.poll() is None, "the program ended with %s" % app.returncode)

    def confirm(self, app, main):
        """OK on the confirmation (the focused button); returns when it has
        closed."""
        self.answer(self.wait_box(app, "確認", (main,)), "space")

    def keeps_working(self, app, main):
        """クリア, 1 KB, OK: the success box and the file; then 終了."""
        s = self.s
        s.keys(main, "Tab", "space")                          # from 作成: クリア
        self.request(main, "1", 1)
        self.confirm(app, main)
        self.read_and_close(app, "確認", (main,), SUCCEEDED)
        content = s.read("1KB.txt")
        expect(content == self.fill * 1024, "1KB.txt holds %r" % (content and content[:16]))
        s.keys(main, "Tab", "Tab", "space")                   # from 作成: 終了
        expect(s.wait_exit(app, "the program to end") == 0,
               "the program ended with %s" % app.returncode)


# --- scenarios --------------------------------------------------------------

def scenario_size_limit(f):
    """ulimit -f 4: 8 KB stops at 4,096 bytes with "File too large"."""
    def limit():
        resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
    app = f.start(preexec_fn=limit)
    main = f.s.main_window(app)
    f.expect_program_signals(app)

    f.request(main, "8", 1)
    f.confirm(app, main)
    f.failure_boxes(app, main, "File too large")
    size = os.path.getsize(os.path.join(f.s.out, "8KB.txt"))
    expect(size == 4096, "8KB.txt has %d bytes" % size)
    f.keeps_working(app, main)


def scenario_reader_quits(f):
    """256 MB into a FIFO whose reader takes 1,000 bytes and quits."""
    fifo = os.path.join(f.s.out, "256MB.txt")
    os.mkfifo(fifo)
    # Opened before the program starts, so that the program's open finds a
    # reader; the reads wait for the writer, each bounded.
    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    got = bytearray()
    errors = []

    def read_then_quit():
        try:
            deadline = time.monotonic() + 2 * TIMEOUT
            while len(got) < 1000 and time.monotonic() < deadline:
                ready, _, _ = select.select([reader], [], [], 0.2)
                if ready:
                    try:
                        got.extend(os.read(reader, 1000 - len(got)))
                    except BlockingIOError:
                        pass
        except OSError as e:
            errors.append(e)
        finally:
            os.close(reader)

    app = f.start()
    main = f.s.main_window(app)
    f.expect_program_signals(app)
    thread = threading.Thread(target=read_then_quit)
    thread.start()
    try:
        f.request(main, "256", 2)
        f.confirm(app, main)
        f.failure_boxes(app, main, "Broken pipe")
    finally:
        thread.join()
    expect(not errors, "the reader failed: %s" % errors)
    expect(bytes(got) == f.fill * 1000, "the reader got %r" % bytes(got[:16]))
    f.keeps_working(app, main)


def scenario_no_reader(f):
    """8 KB into a FIFO that nobody reads: the error at once, the window
    still answers.  The program runs with LANG=C and a Japanese LC_MESSAGES:
    the system's text is Japanese, not "?"."""
    fifo = os.path.join(f.s.out, "8KB.txt")
    os.mkfifo(fifo)
    env = dict(f.s.env)
    for name in ("LC_ALL", "LANGUAGE", "LC_CTYPE"):
        env.pop(name, None)
    env["LANG"] = "C"
    locales = japanese_locale(f.s.work, messages=True)
    if locales:
        env.update({"LOCPATH": locales, "LC_MESSAGES": "ja_JP.UTF-8"})
        description = "そのようなデバイスやアドレスはありません"
    else:
        print("ja_JP.UTF-8 is not available: the English text is checked", file=sys.stderr)
        description = "No such device or address"

    app = f.start(env=env)
    main = f.s.main_window(app)
    f.expect_program_signals(app)
    f.request(main, "8", 1)
    f.confirm(app, main)
    f.failure_boxes(app, main, description, started=time.monotonic())
    expect(os.path.exists(fifo) and not os.path.isfile(fifo), "8KB.txt is no longer a FIFO")
    f.keeps_working(app, main)


def scenario_close_fails(f):
    """8 KB whose close() reports EIO: every byte was written, yet the file
    is not safe, and the user must be told so, not told it was made."""
    path = os.path.join(os.path.realpath(f.s.out), "8KB.txt")
    app = f.start(env=preload(f.s.env, f.shim, close_path=path, close_errno=5))
    main = f.s.main_window(app)
    f.request(main, "8", 1)
    f.confirm(app, main)
    f.failure_boxes(app, main, "Input/output error")
    size = os.path.getsize(path)
    expect(size == 8192, "8KB.txt has %d bytes" % size)
    f.keeps_working(app, main)


SCENARIOS = {
    "size-limit": scenario_size_limit,
    "reader-quits": scenario_reader_quits,
    "no-reader": scenario_no_reader,
    "close-fails": scenario_close_fails,
}


def main(argv):
    if len(argv) != 7 or argv[1] not in SCENARIOS or argv[2] not in ("vellox", "vellox-zero"):
        print(__doc__, file=sys.stderr)
        return 2
    scenario, edition = argv[1], argv[2]
    if missing_tool(("Xvfb", "xdotool", "xmodmap")):
        return 1
    session = Session(argv[3], argv[4])
    return run_scenario("%s %s" % (scenario, edition), session,
                           lambda: SCENARIOS[scenario](Faults(session, edition, argv[5], argv[6])))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
