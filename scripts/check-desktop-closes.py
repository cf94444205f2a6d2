#!/usr/bin/python3
"""How often the program ends when it is closed natively on GNOME's and KDE's
compositors, counted, and whether a start after a stuck earlier instance
shows its window.  Too long for the test suite; run by hand:

    scripts/check-desktop-closes.py [--count N] [--desktops mutter,kwin]
                                    [--editions vellox,vellox-zero] BUILD_DIR

For each compositor and edition, one session of the harness's compositors
(tests/support/harness/compositors.py, as tests/e2e/e2e_desktops.py runs
them: a private Xvfb, the compositor nested in it on a private session bus,
with its record of the Wayland messages: WAYLAND_DEBUG=server) and in it the
program started N times (default 100) as a native Wayland client and closed:
under mutter by turns with 終了 (Tab six times from the size box, then
Space) and with the close button of Qt's title bar, under KWin with 終了.
Every close counts: it is good when the process has ended within 10 s after
its window went (the program destroyed its toplevel); a process still there
then hangs: its threads' backtrace is taken (gdb -p, where gdb is installed)
and it is killed, never made again.  An input that the compositor never
passed on (its record shows no key or click for the window 10 s later) is
made again and printed as RETRY; that is not a close.

Then, in each session, the start after a stuck instance:
  held   an instance is held by gdb where its event loop has returned
         (vellox::platform::endAfterEventLoop: its window has gone, its lock is
         let go, its teardown not yet run), as one that hangs in Qt's
         teardown is; a new start must show its window.
  stop   an instance is stopped (SIGSTOP) as soon as its window has gone, if
         it is caught before it ends; the table says what a new start did.
The table of results is printed at the end; the exit status is 1 when any
close hung or any start after a held instance showed no window.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# Not run by ctest, which gives the tests the harness's folder on PYTHONPATH:
# the harness is found here.
sys.path[:0] = [os.path.join(HERE, os.pardir, "tests", "support")]
from harness import compositors, wayland_log  # noqa: E402
from harness.base import SESSION_FILES, Failure, note, poll, thread_stacks  # noqa: E402
from harness.session import Session  # noqa: E402

ENDED = 10    # seconds in which a process must end after its window went
WAIT = 60     # seconds for a window, a compositor, an answer on a busy machine
KEY_TAB, KEY_SPACE = 15, 57  # as wl_keyboard.key carries them
TABS_TO_QUIT = 6             # size box -> 参照 (3) -> 作成 クリア 終了
PRINT = threading.Lock()


def say(name, text):
    with PRINT:
        print("[%s] %s" % (name, text), flush=True)


class RecordedKWin(compositors.WaylandRecord, compositors.KWin):
    record = "kwin"
    extra_env = {"WAYLAND_DEBUG": "server"}


class RecordedMutter(compositors.Mutter):
    pass


DESKTOPS = {"mutter": RecordedMutter, "kwin": RecordedKWin}


class Run:
    """One compositor and edition: its session, the closes and the table row."""

    def __init__(self, build, desktop, edition, count, hangs_folder):
        self.build, self.desktop_name, self.edition = build, desktop, edition
        self.count = count
        self.name = "%s %s" % (desktop, edition)
        self.hangs_folder = hangs_folder
        self.results = {"good": 0, "hang": 0, "window stayed": 0, "lost": 0, "error": 0}
        self.ended_after = []  # seconds from the window's going to the process's end
        self.held = self.stopped = "not run"
        self.notes = []

    # --- input with the record as evidence ----------------------------------

    def keyboard_on(self, d, wl_surface, since):
        on = False
        for m in d.messages(since):
            if m.event and m.interface == "wl_keyboard":
                if m.name == "enter":
                    on = wayland_log.object_number(m.args[1]) == wl_surface
                elif m.name == "leave":
                    on = False
        return on

    def key(self, d, name, code):
        """A key through the compositor's window, made again while the
        record shows that the program never got it."""
        for attempt in range(1, compositors.TRIES + 1):
            since = d.mark()
            d.s.xdotool("key", "--clearmodifiers", name)
            deadline = time.monotonic() + compositors.LOST
            while time.monotonic() < deadline:
                if any(m.event and m.interface == "wl_keyboard" and m.name == "key"
                       and m.args[2] == str(code) and m.args[3] == "0"
                       for m in d.messages(since)):
                    return since
                if d.program.poll() is not None:
                    return since
                time.sleep(0.05)
            if attempt < compositors.TRIES:
                with PRINT:
                    note("retry", "[%s] key %s (try %d of %d): the record shows no %s for"
                         " the program in %d s" % (self.name, name, attempt + 1,
                                                   compositors.TRIES, name, compositors.LOST))
        raise Failure("key %s never reached the program in %d tries" % (name, compositors.TRIES))

    def quit_by_keys(self, d, window):
        # The size box has the focus when the window opens, once the window
        # has the keyboard.
        since = self.started
        poll("the keyboard on the new window", lambda: d.running("the keyboard")
             or self.keyboard_on(d, window[2], since), timeout=WAIT)
        for _ in range(TABS_TO_QUIT):
            self.key(d, "Tab", KEY_TAB)
        return self.key(d, "space", KEY_SPACE)

    def window_gone(self, d, window, since):
        return d.requested(window[1], since, "destroy")

    # --- one start and close -------------------------------------------------

    def start(self, d):
        self.started = d.base = d.mark()
        d.start(self.edition, d.socket)
        return poll("the main window", lambda: d.running("its window")
                    or d.window(compositors.MAIN, self.started), timeout=WAIT)

    def close_once(self, d, number):
        window = self.start(d)
        fixed = None
        if self.desktop_name == "mutter":
            fixed = d.settled_geometry(window[0], "the main window to settle")
        by_button = self.desktop_name == "mutter" and number % 2 == 1
        if by_button:
            since = d.click_button(window, fixed, "the main window", "close")
            how = "close button"
        else:
            since = self.quit_by_keys(d, window)
            how = "終了"
        process = d.program
        deadline = time.monotonic() + WAIT
        while not self.window_gone(d, window, since) and process.poll() is None:
            if time.monotonic() > deadline:
                self.results["window stayed"] += 1
                self.notes.append("close %d (%s): the window stayed %d s" % (number, how, WAIT))
                process.kill()
                process.wait()
                return
            time.sleep(0.02)
        gone = time.monotonic()
        try:
            process.wait(ENDED)
        except subprocess.TimeoutExpired:
            self.results["hang"] += 1
            report = self.backtrace(process.pid)
            path = os.path.join(self.hangs_folder, "hang-%s-%s-%d.txt" % (
                self.desktop_name, self.edition, number))
            with open(path, "w") as f:
                f.write(report)
            self.notes.append("close %d (%s): hangs, backtrace in %s" % (number, how, path))
            say(self.name, "HANG at close %d (%s): %s" % (number, how, path))
            process.kill()
            process.wait()
            return
        self.ended_after.append(time.monotonic() - gone)
        if process.returncode != 0:
            self.results["error"] += 1
            self.notes.append("close %d (%s): exit status %s" % (number, how, process.returncode))
        else:
            self.results["good"] += 1

    backtrace = staticmethod(thread_stacks)

    # --- a start after a stuck instance --------------------------------------

    def second_start(self, d):
        """Starts another instance; returns whether it showed its window
        (and closes it), or how it ended."""
        first = d.program
        try:
            window = self.start(d)
        except Failure as failure:
            code = d.program.poll()
            if code is not None:
                return "ended (exit %s) without a window" % code
            return "no window: %s" % failure
        self.quit_by_keys(d, window)
        poll("the second instance to end", lambda: d.program.poll() is not None, timeout=WAIT)
        d.program = first
        return "showed its window"

    def held_instance(self, d, work):
        if not shutil.which("gdb"):
            return "not run: gdb is not installed"
        window = self.start(d)
        first = d.program
        hit, done = os.path.join(work, "held"), os.path.join(work, "release")
        for path in (hit, done):
            if os.path.exists(path):
                os.unlink(path)
        gdb = subprocess.Popen(
            ["gdb", "-batch", "-p", str(first.pid),
             "-ex", "break vellox::platform::endAfterEventLoop", "-ex", "continue",
             "-ex", "shell touch " + hit,
             "-ex", "shell sh -c 'while [ ! -e %s ]; do sleep 0.1; done'" % done,
             "-ex", "kill"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        try:
            # gdb has attached and let the process run on once its breakpoint
            # is set: the process answers the compositor's pings again.
            time.sleep(3)
            self.quit_by_keys(d, window)
            poll("gdb to hold the instance where its event loop has returned",
                 lambda: os.path.exists(hit) or gdb.poll() is not None, timeout=WAIT)
            if not os.path.exists(hit):
                return "not run: gdb did not stop at the breakpoint: " + gdb.stdout.read()[-500:]
            gone = self.window_gone(d, window, self.started)
            outcome = self.second_start(d)
            return "%s (held instance's window gone: %s)" % (outcome, "yes" if gone else "no")
        finally:
            open(done, "w").close()
            try:
                gdb.wait(30)
            except subprocess.TimeoutExpired:
                gdb.kill()
                gdb.wait()
            if first.poll() is None:
                first.kill()
            first.wait()

    def stopped_instance(self, d):
        window = self.start(d)
        first = d.program
        since = self.quit_by_keys(d, window)
        while not self.window_gone(d, window, since) and first.poll() is None:
            time.sleep(0.001)
        try:
            os.kill(first.pid, signal.SIGSTOP)
        except ProcessLookupError:
            return "not caught: the process had ended"
        time.sleep(0.2)
        with open("/proc/%d/stat" % first.pid) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        if state == "Z":
            first.wait()
            return "not caught: the process had ended"
        try:
            return "caught; a new start " + self.second_start(d)
        finally:
            first.kill()
            first.wait()

    # --- the whole run --------------------------------------------------------

    def __call__(self):
        programs = [os.path.join(self.build, "main_window", name) for name in
                    ("vellox", "vellox-zero")]
        session = Session(*programs)
        d = None
        try:
            d = DESKTOPS[self.desktop_name](session)
            d.s.xdotool("windowfocus", "--sync", d.output_window())
            for number in range(1, self.count + 1):
                try:
                    self.close_once(d, number)
                except Failure as failure:
                    self.results["lost"] += 1
                    self.notes.append("close %d: %s" % (number, str(failure).splitlines()[0]))
                    if d.program and d.program.poll() is None:
                        d.program.kill()
                        d.program.wait()
                if number % 10 == 0:
                    say(self.name, "%d of %d: %s" % (number, self.count, self.results))
            for attempt in ("held", "stopped"):
                try:
                    outcome = (self.held_instance(d, session.work) if attempt == "held"
                               else self.stopped_instance(d))
                except Failure as failure:
                    outcome = "failed: " + str(failure).splitlines()[0]
                setattr(self, attempt, outcome)
                say(self.name, "%s instance: %s" % (attempt, outcome))
        except Exception as error:  # the session itself: reported in the table
            self.notes.append("session: %s" % str(error).splitlines()[0])
        finally:
            if d:
                d.close()
            session.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", help="the build folder (with main_window/vellox)")
    parser.add_argument("--count", type=int, default=100)
    parser.add_argument("--desktops", default="mutter,kwin")
    parser.add_argument("--editions", default="vellox,vellox-zero")
    parser.add_argument("--hangs", default=None, help="folder for the backtraces of hangs")
    args = parser.parse_args()
    hangs = args.hangs or os.path.join(os.path.abspath(args.build), "desktop-closes")
    os.makedirs(hangs, exist_ok=True)
    env = os.environ
    env.setdefault("FONTCONFIG_FILE", os.path.join(SESSION_FILES, "fonts.conf"))
    env.setdefault("LANG", "C.UTF-8")
    env.setdefault("LC_ALL", "C.UTF-8")
    runs = [Run(os.path.abspath(args.build), desktop, edition, args.count, hangs)
            for desktop in args.desktops.split(",") for edition in args.editions.split(",")]
    for desktop in {run.desktop_name for run in runs}:
        if desktop not in DESKTOPS:
            parser.error("no such desktop: " + desktop)
    started = time.monotonic()
    threads = [threading.Thread(target=run) for run in runs]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()

    # The packages' versions (Debian's kwin_wayland may not run here by its
    # own name: the harness runs a copy of it).
    versions = {}
    for package in ("mutter", "kwin-wayland"):
        result = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", package],
                                capture_output=True, text=True, timeout=30)
        versions[package] = "%s %s" % (package, result.stdout.strip() or "not installed")
    print()
    print("closes of the program natively (%s; %.0f s in all)" % (
        ", ".join(versions.values()), time.monotonic() - started))
    print("| desktop | edition | closes | good | hang | window stayed | lost input |"
          " exit status | slowest end | start after a held instance | after a stopped one |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    failed = False
    for run in runs:
        r = run.results
        print("| %s | %s | %d | %d | %d | %d | %d | %d | %s | %s | %s |" % (
            run.desktop_name, run.edition, sum(r.values()), r["good"], r["hang"],
            r["window stayed"], r["lost"], r["error"],
            "%.2f s" % max(run.ended_after) if run.ended_after else "-", run.held, run.stopped))
        failed |= r["hang"] > 0 or not run.held.startswith("showed its window") \
            or sum(r.values()) != run.count
    for run in runs:
        for line in run.notes:
            print("%s: %s" % (run.name, line))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
