#!/usr/bin/env python3
"""The real programs started where no display can show their window.

Usage: e2e_no_display.py VELLOX VELLOX_ZERO

Each edition is started with no display named, with a display whose server
has gone (an X display number nobody serves, a Wayland socket left behind),
with an X "server" that takes the connection and drops it at once, with one
that accepts the client's setup and stops reading, and with a platform the
user names himself that cannot start.  Every time the program must end by
itself with status 1 and the one line that says so in Japanese and English,
never abort (a core dump, status 134), die of a signal or hang.

The programs are started as a desktop or a shell starts them: subprocess
sets SIGPIPE back to its default action (restore_signals, which Python
ignores itself), so that a write to a dropped X connection that raises it
ends the program here as it would there (status -13).  The server that
drops the connection at once makes that write only now and then (the
client's first write races the server's close); the one that stops reading
makes it every time: its client's next request after the setup is written
to a connection whose other end no longer reads.
"""

import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading

MESSAGE = ("表示できるディスプレイがありません。DISPLAY と WAYLAND_DISPLAY を確かめてください"
           " (no display to show the window on: check DISPLAY and WAYLAND_DISPLAY)")
TIMEOUT = 30


def free_x_number():
    """A display number with neither a socket file nor an abstract socket."""
    for number in range(931, 999):
        path = f"/tmp/.X11-unix/X{number}"
        if os.path.exists(path):
            continue
        probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            probe.connect("\0" + path)
        except OSError:
            return number
        finally:
            probe.close()
    raise SystemExit("no free X display number between 931 and 998")


class FakeServer:
    """Listens on an X display's abstract socket and hands each connection
    to handle() (on the thread that accepts them) until closed."""

    def __init__(self, number):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.bind(f"\0/tmp/.X11-unix/X{number}")
        self.sock.listen(8)
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.handle(conn)

    def handle(self, conn):
        raise NotImplementedError

    def close(self):
        self.sock.close()


class DroppingServer(FakeServer):
    """Closes every connection at once."""

    def __init__(self, number):
        self.accepted = 0
        super().__init__(number)

    def handle(self, conn):
        self.accepted += 1
        conn.close()


def setup_reply(order):
    """An X server's answer to a connection setup that accepts it, in the
    client's byte order ("<" or ">"): one 800x600 screen of depth 24 with
    one TrueColor visual."""
    vendor = b"vellox test"
    vendor += b"\0" * (-len(vendor) % 4)
    formats = struct.pack(order + "BBB5x", 1, 1, 32) + struct.pack(order + "BBB5x", 24, 32, 32)
    visual = struct.pack(order + "IBBHIII4x", 0x21, 4, 8, 256, 0xFF0000, 0xFF00, 0xFF)
    depth = struct.pack(order + "BxH4x", 24, 1) + visual
    screen = struct.pack(order + "IIIIIHHHHHHIBBBB", 0x100, 0x20, 0xFFFFFF, 0, 0,
                         800, 600, 211, 158, 1, 1, 0x21, 0, 0, 24, 1) + depth
    body = struct.pack(order + "IIIIHHBBBBBBBB4x", 1, 0x200000, 0x1FFFFF, 256,
                       len("vellox test"), 65535, 1, 2, 0, 0, 32, 32, 8, 255)
    body += vendor + formats + screen
    return struct.pack(order + "BxHHH", 1, 11, 0, len(body) // 4) + body


class DeafServer(FakeServer):
    """Reads each client's connection setup, stops reading (shutdown for
    reading: every later write of the client fails with EPIPE) and then
    accepts the setup.  The connection stays open until the client has
    gone."""

    def __init__(self, number):
        self.answered = 0
        self.conns = []
        super().__init__(number)

    def handle(self, conn):
        self.conns.append(conn)
        threading.Thread(target=self._answer, args=(conn,), daemon=True).start()

    @staticmethod
    def _read(conn, size):
        data = b""
        while len(data) < size:
            chunk = conn.recv(size - len(data))
            if not chunk:
                return None
            data += chunk
        return data

    def _answer(self, conn):
        try:
            head = self._read(conn, 12)
            if head is None:
                return  # the display check's connection, let go at once
            order = "<" if head[:1] == b"l" else ">"
            name, data = struct.unpack(order + "HH", head[6:10])
            if self._read(conn, -name % 4 + name + -data % 4 + data) is None:
                return
            conn.shutdown(socket.SHUT_RD)
            conn.sendall(setup_reply(order))
            self.answered += 1
        except OSError:
            pass

    def close(self):
        super().close()
        for conn in self.conns:
            conn.close()


def stale_socket(path):
    """A socket file whose server has ended."""
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.bind(path)
    s.listen(1)
    s.close()
    return path


def run(program, env, args=()):
    try:
        done = subprocess.run([program, *args], env=env, capture_output=True, timeout=TIMEOUT,
                              restore_signals=True)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"{os.path.basename(program)} did not end within {TIMEOUT} s")
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


def main(argv):
    programs = argv[1:3]
    failures = []
    with tempfile.TemporaryDirectory(prefix="vellox-nodisplay-") as work:
        runtime = os.path.join(work, "runtime")
        os.mkdir(runtime, 0o700)
        home = os.path.join(work, "home")
        os.mkdir(home)
        base = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            "XDG_RUNTIME_DIR": runtime,
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        }
        for name in ("FONTCONFIG_FILE", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                base[name] = os.environ[name]
        stale = stale_socket(os.path.join(runtime, "wayland-stale"))
        gone = free_x_number()
        # Each server on the next display number that is free.
        servers = []
        number = gone
        for kind in (DroppingServer, DeafServer):
            for number in range(number + 1, 999):
                try:
                    servers.append((kind(number), number))
                    break
                except OSError:
                    continue
            else:
                for server, _ in servers:
                    server.close()
                raise SystemExit("no X display number free for the %s" % kind.__name__)
        (dropping, dropping_number), (deaf, deaf_number) = servers

        # (what, environment, only this line on stderr)
        cases = [
            ("no display at all", {}, True),
            ("an X display nobody serves", {"DISPLAY": f":{gone}"}, True),
            ("an X display on a host that does not exist", {"DISPLAY": "host.invalid:0"}, True),
            ("a Wayland socket left behind", {"WAYLAND_DISPLAY": "wayland-stale"}, True),
            ("a Wayland session with no compositor", {"XDG_SESSION_TYPE": "wayland"}, True),
            ("both gone", {"DISPLAY": f":{gone}", "WAYLAND_DISPLAY": stale,
                           "XDG_SESSION_TYPE": "wayland"}, True),
            # The server is there but the connection fails inside Qt: Qt's
            # own words may come first, the program's line ends the output.
            ("an X server that drops the connection", {"DISPLAY": f":{dropping_number}"}, False),
            # libX11 says the connection broke and ends the process itself.
            ("an X server that stops reading after the setup", {"DISPLAY": f":{deaf_number}"},
             False),
            ("the user's QT_QPA_PLATFORM=xcb without DISPLAY", {"QT_QPA_PLATFORM": "xcb"}, False),
            ("the user's QT_QPA_PLATFORM=wayland without a compositor",
             {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "wayland-stale"}, False),
        ]
        try:
            for program in programs:
                name = os.path.basename(program)
                for what, extra, alone in cases:
                    env = dict(base, **extra)
                    status, out, err = run(program, env)
                    lines = [line for line in err.splitlines() if line.strip()]
                    ok = status == 1 and lines and lines[-1] == MESSAGE and out == ""
                    if alone:
                        ok = ok and lines == [MESSAGE]
                    print(f"{'ok  ' if ok else 'FAIL'} {name}: {what}: status {status}")
                    if not ok:
                        failures.append(f"{name}: {what}")
                        print("  stderr:\n    " + "\n    ".join(err.splitlines() or ["(empty)"]))
                        if out:
                            print("  stdout:\n    " + "\n    ".join(out.splitlines()))
            if dropping.accepted == 0:
                failures.append("the dropping X server was never connected to")
            if deaf.answered < len(programs):
                failures.append("the X server that stops reading accepted %d setups, not %d"
                                % (deaf.answered, len(programs)))
        finally:
            dropping.close()
            deaf.close()
    if failures:
        print("FAILED: " + "; ".join(failures))
        return 1
    print("all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
