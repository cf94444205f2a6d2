"""Private D-Bus buses and the daemons on them.

Daemons starts each daemon in a process group of its own, with its output in
a log of the session's work folder; close() ends each group and then
whatever the daemon left behind in it (the engines, helpers and buses that
daemons start as their children), so that no process of a test outlives it.
"""

import os
import select
import signal
import subprocess
import time

from .base import TIMEOUT, Failure


class Daemons:
    """Processes of a session started in groups of their own, ended in the
    reverse order, each with its whole group."""

    def __init__(self, folder):
        self.folder = folder
        self.processes = []
        self.logs = []

    def log(self, name):
        log = open(os.path.join(self.folder, name + ".log"), "wb")
        self.logs.append(log)
        return log

    def start(self, command, env, log=None, **kwargs):
        """Starts command (its output into the log named after it, or into
        the log given) in a process group of its own."""
        log = log or self.log(os.path.basename(command[0]))
        process = subprocess.Popen(list(command), env=env, stdout=log, stderr=subprocess.STDOUT,
                                   start_new_session=True, **kwargs)
        self.processes.append(process)
        return process

    def log_text(self):
        text = []
        for log in self.logs:
            log.flush()
            with open(log.name, "rb") as f:
                text.append("--- %s\n%s" % (os.path.basename(log.name),
                                            f.read().decode(errors="replace")[-3000:]))
        return "\n".join(text)

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                signal_group(process, signal.SIGTERM)
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    signal_group(process, signal.SIGKILL)
                    process.wait()
            # Whatever the daemon left behind in its group.
            signal_group(process, signal.SIGKILL)
        self.processes = []
        for log in self.logs:
            log.close()
        self.logs = []


def signal_group(process, number):
    """Sends the signal to the process group that `process` leads, if any of
    it is left."""
    try:
        os.killpg(process.pid, number)
    except ProcessLookupError:
        pass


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


def start_session_bus(daemons, env):
    """A private session bus, started among `daemons`: its address."""
    read_end, write_end = os.pipe()
    try:
        daemons.start(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                       "--print-address=%d" % write_end],
                      env, log=daemons.log("dbus-session"), pass_fds=(write_end,),
                      stdin=subprocess.DEVNULL)
    except BaseException:
        os.close(read_end)
        raise
    finally:
        os.close(write_end)
    return bus_address(read_end)


def call(address, *arguments, env=None):
    """dbus-send's literal reply to a method call on the bus at `address`
    (None where the call fails)."""
    result = subprocess.run(["dbus-send", "--bus=" + address, "--print-reply=literal",
                             "--reply-timeout=2000"] + list(arguments),
                            env=env, capture_output=True, text=True, timeout=TIMEOUT)
    return result.stdout.strip() if result.returncode == 0 else None


def has_owner(address, name, env=None):
    """Whether a process holds `name` on the bus at `address`."""
    reply = call(address, "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                 "org.freedesktop.DBus.NameHasOwner", "string:" + name, env=env)
    return reply is not None and reply.endswith("true")
