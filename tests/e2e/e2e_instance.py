#!/usr/bin/python3
"""One instance per edition, on the real programs in a private Xvfb.

    e2e_instance.py SCENARIO EDITION FILL_PROGRAM ZERO_PROGRAM FAULT_SHIM

EDITION is vellox or vellox-zero.  Scenarios:

leftover  A lock file left behind in each state a dead or foreign process can
          leave it (empty, garbage, a dead process's number, another host's,
          unreadable, another user's, a dangling link) does not keep the
          program from starting, and the program that took it over keeps a
          second start out.  Then starts killed at once, some while they make
          the lock, leave nothing that blocks the next start.
race      Four starts at the same moment give one window and three silent
          ends, with no lock file and over unusable ones.
no-locks  On a file system that keeps no locks (flock() of the lock file
          fails with ENOLCK: the fault shim) no start is kept out: the first
          shows its window, and so does the next.
held      An instance whose window has closed but that hangs in the
          toolkit's teardown (the fault shim holds it in QApplication's
          destructor) keeps no later start from showing its window: the lock
          goes with the window, not with the process.

When the tests run as root, the programs run as an ordinary user (nobody),
as they do on a desktop: root opens a file whatever its mode, so an
unreadable lock file would test nothing.
"""

import os
import pwd
import random
import shutil
import signal
import subprocess
import sys

from harness.base import Failure, expect, missing_tool, poll
from harness.session import Session, run_scenario
from harness.shim import preload

STARTS = 4  # simultaneous starts in each round of the race


class Runner:
    """Starts the programs of a Session as the user that runs them."""

    def __init__(self, session, program, shim):
        self.s = session
        self.program = program
        self.shim = shim
        self.lock = os.path.join(session.runtime, program + ".lock")
        self.as_root = os.geteuid() == 0
        if self.as_root:
            nobody = pwd.getpwnam("nobody")
            self.uid, self.gid = nobody.pw_uid, nobody.pw_gid
            os.chmod(session.work, 0o711)
            for folder in (session.out, session.home, session.runtime):
                os.chown(folder, self.uid, self.gid)
            # The program as built may lie where that user cannot reach it (a
            # clone under /root); it links only system libraries, so a copy
            # in the work folder runs the same.
            self.path = os.path.join(session.work, program)
            shutil.copy2(session.programs[program], self.path)
            os.chmod(self.path, 0o755)
            self.shim = os.path.join(session.work, os.path.basename(shim))
            shutil.copy2(shim, self.shim)
            os.chmod(self.shim, 0o755)
        else:
            self.uid, self.gid = os.geteuid(), os.getegid()
            self.path = session.programs[program]

    def start(self, go=None, env=None):
        """Starts the program (with the session's environment or `env`); with
        `go` (a pipe's read end) it starts only when a line arrives there, so
        that several can start at once."""
        command = [self.path]
        pass_fds = ()
        if go is not None:
            command = ["/bin/sh", "-c", 'read -r _ <&%d; exec "$0" %d<&-' % (go, go)] + command
            pass_fds = (go,)
        extra = {}
        if self.as_root:
            extra = {"user": self.uid, "group": self.gid, "extra_groups": []}
        return self.s.start(self.program, env=env, command=command, pass_fds=pass_fds, **extra)

    def leave(self, kind):
        """Leaves a lock file of this kind, as a dead or foreign process would."""
        if os.path.lexists(self.lock):
            os.unlink(self.lock)
        if kind == "link":
            os.symlink("missing", self.lock)
            os.lchown(self.lock, self.uid, self.gid)
            return
        dead = subprocess.Popen(["true"])
        dead.wait()
        content, mode, owner = {
            "empty": (b"", 0o600, self.uid),
            "garbage": (b"\x00\xff\xfe\nnot a lock\n", 0o600, self.uid),
            "dead process": (b"%d\n%s\n%s\n" % (dead.pid, self.program.encode(),
                                                os.uname().nodename.encode()), 0o600, self.uid),
            "another host": (b"1\n%s\nanother-host.invalid\n" % self.program.encode(),
                             0o600, self.uid),
            "unreadable": (b"1\n", 0o000, self.uid),
            "another user's": (b"1\n", 0o000, 0),
        }[kind]
        with open(self.lock, "wb") as f:
            f.write(content)
        os.chown(self.lock, owner, self.gid if owner == self.uid else 0)
        os.chmod(self.lock, mode)

    def kinds(self):
        """The kinds of leftover lock files this run can make."""
        kinds = ["empty", "garbage", "dead process", "another host", "unreadable", "link"]
        if self.as_root:
            kinds.append("another user's")  # a file of another user needs root to make
        return kinds


def expect_silent_end(s, process, what):
    def ended():
        expect(not s.windows(pid=process.pid), what + " showed a window")
        return process.poll() is not None
    poll(what + " to end", ended)
    expect(process.returncode == 0, "%s ended with %s" % (what, process.returncode))


def kill(s, process, what):
    process.send_signal(signal.SIGKILL)
    s.wait_exit(process, what)


def scenario_leftover(s, runner):
    for kind in runner.kinds():
        try:
            runner.leave(kind)
            first = runner.start()
            s.main_window(first)
            expect(first.poll() is None, "the first start ended")
            expect_silent_end(s, runner.start(), "a second start")
            expect(first.poll() is None, "the first start ended after the second")
            kill(s, first, "the first start")
        except Failure as failure:
            raise Failure("lock file left (%s): %s" % (kind, failure))

    # Starts killed at random moments of their start-up, many of them while
    # they open and lock the file.
    if os.path.lexists(runner.lock):
        os.unlink(runner.lock)
    rng = random.Random(8)
    for _ in range(30):
        process = runner.start()
        try:
            process.wait(rng.uniform(0.0, 0.03))
        except subprocess.TimeoutExpired:
            pass
        kill(s, process, "a start killed at once")
    after = runner.start()
    s.main_window(after)
    expect(after.poll() is None, "the start after the killed ones ended")
    kill(s, after, "the start after the killed ones")


def scenario_race(s, runner):
    kinds = [None, "unreadable", "link"] + (["another user's"] if runner.as_root else [])
    for kind in kinds:
        if kind:
            runner.leave(kind)
        read_end, write_end = os.pipe()
        starts = [runner.start(go=read_end) for _ in range(STARTS)]
        os.close(read_end)
        os.write(write_end, b"\n" * STARTS)  # one write: all of them go at once
        os.close(write_end)
        what = "the race with " + (("a lock file left (%s)" % kind) if kind else "no lock file")

        def settled():
            running = [p for p in starts if p.poll() is None]
            if len(running) != 1:
                return None
            return s.windows(pid=running[0].pid) and running[0]
        try:
            survivor = poll(what + " to leave one instance with its window", settled)
        except Failure:
            states = ", ".join("pid %d: %s" % (p.pid, "running" if p.poll() is None
                                               else "exit %s" % p.returncode) for p in starts)
            raise Failure("%s left no single instance (%s)" % (what, states))
        for p in starts:
            if p is not survivor:
                expect(p.returncode == 0, "%s: a start ended with %s" % (what, p.returncode))
        expect(len(s.windows("Vellox")) == 1, "%s: windows:\n%s" % (what, s.window_list()))
        kill(s, survivor, "the instance that won " + what)


def expect_window(s, process, what):
    def shown():
        if process.poll() is not None:
            raise Failure("%s ended (exit %s) without a window" % (what, process.returncode))
        return s.windows("Vellox", pid=process.pid)
    poll(what + " to show its window", shown)


def scenario_no_locks(s, runner):
    env = preload(s.env, runner.shim, flock_path=os.path.realpath(runner.lock))
    first = runner.start(env=env)
    expect_window(s, first, "a start where no lock can be taken")
    second = runner.start(env=env)
    expect_window(s, second, "a second start where no lock can be taken")
    kill(s, second, "the second start")
    kill(s, first, "the first start")


def scenario_held(s, runner):
    mark = os.path.join(s.out, "held-in-teardown")
    first = runner.start(env=preload(s.env, runner.shim, hold_teardown=mark))
    main = s.main_window(first)
    s.keys(main, *["Tab"] * 6, "space")  # from the size box: 終了
    s.wait_gone(main)
    poll("the closed instance to reach its teardown",
         lambda: os.path.exists(mark) or first.poll() is not None)
    expect(first.poll() is None, "the closed instance ended (exit %s): the shim did not hold it"
           % first.returncode)

    second = runner.start()
    expect_window(s, second, "a start after an instance held in its teardown")
    expect(first.poll() is None, "the held instance ended")
    kill(s, second, "the second start")
    kill(s, first, "the held instance")


SCENARIOS = {"leftover": scenario_leftover, "race": scenario_race, "no-locks": scenario_no_locks,
             "held": scenario_held}
EDITIONS = ("vellox", "vellox-zero")


def main(argv):
    if len(argv) != 6 or argv[1] not in SCENARIOS or argv[2] not in EDITIONS:
        print(__doc__, file=sys.stderr)
        return 2
    if missing_tool(("Xvfb", "xdotool", "xmodmap")):
        return 1
    session = Session(argv[3], argv[4])
    return run_scenario("%s %s" % (argv[1], argv[2]), session,
                        lambda: SCENARIOS[argv[1]](session, Runner(session, argv[2], argv[5])))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
