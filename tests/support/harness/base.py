"""What every part of the harness shares: the failure of a check, bounded
waits, and the paths of the session files."""

import os
import shutil
import subprocess
import sys
import time

TIMEOUT = 20.0  # seconds for any one thing to happen
SUPPORT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))  # tests/support
# The fonts and the window manager's configuration of every session
# (tests/support/session/): nothing else the machine has reaches a window.
SESSION_FILES = os.path.join(SUPPORT, "session")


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


def expect(condition, message):
    if not condition:
        raise Failure(message)


def missing_tool(tools, lists="tests.txt", files=()):
    """Reports the first of `tools` (a name on PATH or a full path) that is not
    installed, or of `files` (full paths of data that a tool reads) that is
    not there; `lists` names the scripts/deps lists that install them."""
    for tool in list(tools) + list(files):
        if tool in files:
            found = os.path.exists(tool)
        else:
            found = os.access(tool, os.X_OK) if os.path.isabs(tool) else shutil.which(tool)
        if not found:
            print("%s is not installed (scripts/deps/%s)" % (tool, lists), file=sys.stderr)
            return True
    return False


def read_text(path):
    """A log's text so far ("" when there is none)."""
    try:
        with open(path, "rb") as f:
            return f.read().decode(errors="replace")
    except OSError:
        return ""


def thread_stacks(pid):
    """Where the threads of the process `pid` stand, for the report of a
    program that does not end: each thread's kernel wait, and gdb's
    backtraces when gdb is installed."""
    lines = []
    try:
        for task in sorted(os.listdir("/proc/%d/task" % pid)):
            with open("/proc/%d/task/%s/wchan" % (pid, task)) as f:
                lines.append("thread %s waits in %s" % (task, f.read().strip() or "-"))
    except OSError:
        pass
    if shutil.which("gdb"):
        result = subprocess.run(["gdb", "-batch", "-p", str(pid), "-ex", "thread apply all bt"],
                                capture_output=True, text=True, timeout=120)
        lines.append(result.stdout)
    else:
        lines.append("(gdb is not installed: no backtrace)")
    return "\n".join(lines)


# Every retry, re-sent input and skipped step of a test is written to one
# file of the suite (VELLOX_RETRY_LOG, set by ctest for every test; see
# tests/CMakeLists.txt) besides the test's own output, so that the end of a
# run can count them per test (scripts/ctest-run.sh): a green run that needed
# retries is seen as such.
NOTE_KINDS = ("retry", "re-sent", "skipped")


def note(kind, text):
    """Prints `text` as the test's RETRY, RE-SENT or SKIP line and records it
    in the suite's retry log with the test's name (VELLOX_TEST_NAME)."""
    if kind not in NOTE_KINDS:
        raise ValueError("unknown note kind: %s" % kind)
    label = {"retry": "RETRY", "re-sent": "RE-SENT", "skipped": "SKIP"}[kind]
    print("%s %s" % (label, text), flush=True)
    record_note(kind, text)


def record_note(kind, text):
    """Records a note (printed by the caller) in the suite's retry log."""
    path = os.environ.get("VELLOX_RETRY_LOG")
    if not path:
        return
    test = os.environ.get("VELLOX_TEST_NAME") or " ".join(
        [os.path.basename(sys.argv[0])] + sys.argv[1:3])
    line = "%s\t%s\t%s\n" % (test, kind, " ".join(text.split()))
    # One write of one line in append mode: lines of tests that run side by
    # side never mix.
    fd = os.open(path, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
    try:
        os.write(fd, line.encode())
    finally:
        os.close(fd)
