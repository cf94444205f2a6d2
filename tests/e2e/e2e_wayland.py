#!/usr/bin/python3
"""The real programs under a Wayland compositor.

Starts a private Xvfb and weston (10 or 14) on it (its x11 backend: the
compositor's output is one X window, and xdotool's keys and clicks on that
window reach weston's clients as Wayland input), with a runtime folder, socket and
configuration of its own.  The screen is read from Xvfb's frame buffer file
(-fbdir); weston paints a plain background, so a program's window is where
the picture is not that colour.  weston writes every Wayland message of its
clients into its log (log scope "proto"), and each action of the test is
seen there to have arrived (the click passed on, the window configured);
weston inside Xvfb now and then loses an input on its way from Xvfb, and only
such a lost input is made again, printed as RETRY with what the program did
get.  A session whose pointer is not where the X pointer is (so that every
click lands elsewhere) is replaced before the program starts, printed as NEW
SESSION.

    e2e_wayland.py SCENARIO EDITION FILL_PROGRAM ZERO_PROGRAM

Scenarios:
  native    no X server for the program (WAYLAND_DISPLAY alone): it runs as a
            native Wayland client and draws its own title bar.  Every button
            of that title bar and weston's maximise and full-screen keys are
            pressed, the window's edge is dragged, and the window is
            minimised and brought back with weston's window switcher: after
            each, the program still runs and its window shows the same
            picture (size, place, inputs), and the close button ends it.
  xwayland  weston with Xwayland, and both DISPLAY and WAYLAND_DISPLAY set
            (as on a Wayland desktop): the program must be an X client.  The
            same keys, then 終了.
EDITION is vellox or vellox-zero.
"""

import os
import re
import shutil
import subprocess
import sys
import time

from harness import display, pixels
from harness.base import Failure, expect, missing_tool, poll, thread_stacks
from harness.frames import window_info
from harness.pixels import changed_box
from harness.session import hermetic_environment, make_work

WIDTH, HEIGHT = 800, 600          # the Xvfb screen and weston's output on it
BACKGROUND = (0x20, 0x40, 0x60)   # weston.ini's background-color, R G B
# Qt's own title bar on Wayland (qtwayland 6.4, bradient): 3 pixels of
# border, a bar 30 pixels high, buttons 18 wide, 5 apart, 8 from the right:
# close, maximise, minimise from the right.
BAR = 30
BUTTON_CENTRES = {"close": 17, "maximise": 40, "minimise": 63}  # from the right edge
SETTLE = 1.5  # seconds in which the picture must stay the same to count as drawn
# On a busy machine (a parallel test run, the sanitizer build) the programs,
# weston and Xvfb may each stall for seconds: the waits below are long, and
# they end as soon as what they wait for is seen.
WAIT = 60     # seconds for a window or picture to appear or settle
# A text caret is a blinking column of 1 pixel, as high as the text.
CARET_HEIGHTS = range(8, 41)
NO_CARET = 3  # seconds a picture must stay still to tell that no caret blinks
LOST_BLINKS = 4  # blinks of a caret still in its place after a key: the key was lost
LOST_STILL = 10  # seconds of a still picture after a key that should have shown a caret
# An input that weston did not pass on (its log shows nothing of it after
# LOST_STILL seconds) is made again, at most this many times in all.
TRIES = 4
# weston's x11 backend now and then starts with its pointer away from the X
# pointer, and it stays so: every click then lands elsewhere.  Each new
# session is checked for that before the program starts; a broken one is
# replaced, at most this many sessions in all.
SESSIONS = 20
BUTTON_LEFT = 272  # BTN_LEFT, as Wayland's wl_pointer.button carries it
KEY_SPACE = 57     # KEY_SPACE, as wl_keyboard.key carries it
KEY_CODES = {"m": 50, "f": 33}  # KEY_M, KEY_F
# One message in weston's protocol log (its log scope "proto"): weston 14
# adds the client's process id.
MESSAGE = re.compile(r"\]\[proto\] client (0x[0-9a-f]+)(?: \(PID \d+\))? (ev|rq) "
                     r"(\w+)@(\d+)\.(\w+)\((.*)\)\s*$")


class Message:
    """A request a client made ("rq") or an event weston sent it ("ev")."""

    def __init__(self, match):
        self.client, self.kind, self.interface = match.group(1), match.group(2), match.group(3)
        self.object, self.name = int(match.group(4)), match.group(5)
        self.args = [a.strip() for a in match.group(6).split(",")] if match.group(6) else []

    def __str__(self):
        return "%s %s@%d.%s(%s)" % (self.kind, self.interface, self.object, self.name,
                                    ", ".join(self.args))


class ProtocolLog:
    """weston's own record of the Wayland messages of every client, in its
    log: what it passed on to a client (a click, a configure) whatever the
    client then did, and what the client asked of it.  A place in the log
    (mark()) tells what came after an action."""

    def __init__(self, path):
        self.path = path

    def mark(self):
        try:
            return os.path.getsize(self.path)
        except OSError:
            return 0

    def messages(self, since=0, client=None):
        try:
            with open(self.path, "rb") as f:
                f.seek(since)
                data = f.read()
        except OSError:
            return
        for line in data[:data.rfind(b"\n") + 1].decode(errors="replace").splitlines():
            match = MESSAGE.search(line)
            if match and (client is None or match.group(1) == client):
                yield Message(match)

    def client_of(self, interface, name, first_arg=None):
        """The client that made a request, or None."""
        for m in self.messages():
            if (m.kind == "rq" and m.interface == interface and m.name == name
                    and (first_arg is None or m.args[:1] == [first_arg])):
                return m
        return None

    def click(self, client, since, released=True):
        """Where the left button went down (and, if released, up again) on
        the client's surface (surface coordinates), passed on by weston since
        `since`; or None."""
        place = "where weston's pointer was before (it reported no move)"
        pressed = None
        for m in self.messages(since, client):
            if m.kind != "ev" or m.interface != "wl_pointer":
                continue
            if m.name == "enter":
                place = (float(m.args[2]), float(m.args[3]))
            elif m.name == "motion":
                place = (float(m.args[1]), float(m.args[2]))
            elif m.name == "button" and m.args[2] == str(BUTTON_LEFT):
                if m.args[3] == "1":
                    pressed = place
                    if not released:
                        return pressed
                elif pressed is not None:
                    return pressed
        return None

    def reconfigured_in_click(self, client, since):
        """The configure that weston sent the client between the left
        button's press and its release since `since`, or None.  The window
        that the press found is then not the one the release finds (weston
        holds a configure back until the client's next frame, which a press
        on a button draws): such a click is not the user's click on that
        button."""
        pressed = False
        between = None
        for m in self.messages(since, client):
            if m.kind != "ev":
                continue
            if m.interface == "wl_pointer" and m.name == "button" and m.args[2] == str(BUTTON_LEFT):
                if m.args[3] == "1":
                    pressed, between = True, None
                elif pressed:
                    return between
            elif pressed and m.interface == "xdg_toplevel" and m.name == "configure":
                between = between or m
        return None

    def bound_key(self, since, key):
        """weston took the key for one of its bindings since `since`: a
        binding keeps the key's press from the client that has the keyboard
        and passes on only its release.  The description, or None."""
        down = set()
        for m in self.messages(since):
            if m.kind == "ev" and m.interface == "wl_keyboard" and m.name == "key" \
                    and m.args[2] == str(key):
                if m.args[3] == "1":
                    down.add(m.client)
                elif m.client not in down:
                    return "weston's binding took the key's press, its release went to %s" % m.client
        return None

    def key_released(self, since, key):
        """A client got the key down and up since `since`: its description."""
        down = {}
        for m in self.messages(since):
            if m.kind == "ev" and m.interface == "wl_keyboard" and m.name == "key" \
                    and m.args[2] == str(key):
                if m.args[3] == "1":
                    down[m.client] = True
                elif down.get(m.client):
                    return "key %d down and up to client %s" % (key, m.client)
        return None

    def summary(self, client, since, interfaces=("wl_pointer", "wl_keyboard", "xdg_toplevel")):
        """What weston passed to the client since `since` and what it asked,
        in short, for a report."""
        seen = [str(m) for m in self.messages(since, client)
                if m.interface in interfaces and m.name not in ("frame", "modifiers")]
        return "; ".join(seen[-12:]) or "nothing"


class Screen:
    """The Xvfb frame buffer file (XWD), read afresh on each call."""

    def __init__(self, path):
        self.path = path

    def rows(self):
        return pixels.read_xwd(self.path).rows

    def windows_box(self):
        """The rectangle (left, top, right, bottom, inclusive) that holds every
        window, or None: the columns and rows with at least 100 pixels other
        than the background (the pointer is smaller than that)."""
        rows = self.rows()
        background = bytes((BACKGROUND[2], BACKGROUND[1], BACKGROUND[0]))
        columns = [0] * WIDTH
        counted_rows = []
        for y, row in enumerate(rows):
            count = 0
            for x in range(WIDTH):
                if row[4 * x:4 * x + 3] != background:
                    columns[x] += 1
                    count += 1
            if count >= 100:
                counted_rows.append(y)
        xs = [x for x in range(WIDTH) if columns[x] >= 100]
        if not xs or not counted_rows:
            return None
        return (xs[0], counted_rows[0], xs[-1], counted_rows[-1])

    def save_png(self, path, rows=None):
        """The screen (or these rows) as a PNG file, for a failure's report."""
        pixels.save_png(path, rows or self.rows())

    def crop_rows(self, box):
        left, top, right, bottom = box
        return [row[4 * left:4 * (right + 1)] for row in self.rows()[top:bottom + 1]]

    def crop(self, box):
        return b"".join(self.crop_rows(box))


class WestonSession:
    """An Xvfb, weston on it (with Xwayland if asked), a work folder and the
    program started in it."""

    def __init__(self, programs, xwayland):
        self.programs = programs
        self.work, folders = make_work("vellox-wayland-", "fb")
        self.out, self.home, self.runtime, self.fb = (
            folders["out"], folders["home"], folders["runtime"], folders["fb"])
        self.children = []  # (name, process, log), stopped in reverse order
        self.program = None
        self.client = self.toplevel = None  # the program as weston's client
        self.xwayland_display = None
        # The session's hermetic environment: its fonts only, also for the
        # title bars that weston draws itself round X windows.
        self.env = hermetic_environment(self.work, self.home, self.runtime)
        self.proto = ProtocolLog(os.path.join(self.work, "weston.log"))
        self.x_env = dict(self.env)  # the tools' view: the outer Xvfb
        self.screen = Screen(os.path.join(self.fb, "Xvfb_screen0"))
        try:
            self._start_xvfb()
            self._start_weston(xwayland)
        except BaseException:
            print(self.logs(), file=sys.stderr)
            self.close()
            raise

    def _spawn(self, name, args, env, **kw):
        log = open(os.path.join(self.work, name + ".log"), "wb")
        process = subprocess.Popen(args, env=env, stdout=log, stderr=subprocess.STDOUT, **kw)
        self.children.append((name, process, log))
        return process

    def _start_xvfb(self):
        self.x_env["DISPLAY"] = display.start_xvfb(self.work, "%dx%dx24" % (WIDTH, HEIGHT),
                                                   "-fbdir", self.fb)

    def _start_weston(self, xwayland):
        config = os.path.join(self.work, "weston.ini")
        with open(config, "w") as f:
            f.write("[core]\nidle-time=0\n"
                    "[shell]\npanel-position=none\nlocking=false\n"
                    "background-color=0xff%02x%02x%02x\n" % BACKGROUND)
        args = ["weston", "--backend=x11-backend.so", "--width=%d" % WIDTH,
                "--height=%d" % HEIGHT, "--socket=wayland-vellox", "--config=" + config,
                "--logger-scopes=log,proto"]
        if xwayland:
            # And what its X window manager does (scope xwm-wm-x11): the
            # presses on the frames it draws, the sizes it gives X windows
            # and the sizes they ask for.
            args[-1] += ",xwm-wm-x11"
            args.append("--xwayland")
        weston = self._spawn("weston", args, self.x_env)
        self.env["WAYLAND_DISPLAY"] = "wayland-vellox"

        def ready():
            if weston.poll() is not None:
                raise Failure("weston ended: " + self.log("weston"))
            if not os.path.exists(os.path.join(self.runtime, "wayland-vellox")):
                return None
            if xwayland:
                match = re.search(r"xserver listening on display (:\d+)", self.log("weston"))
                if not match:
                    return None
                self.xwayland_display = match.group(1)
            match = re.search(r"x11 output \d+x\d+, window id (\d+)", self.log("weston"))
            return match.group(1) if match else None
        self.output = poll("weston to start", ready)
        # The keyboard to weston's output window, once, before any program
        # runs: each time that window gets the X focus, weston's x11 backend
        # takes the keyboard from its clients and gives it back, and a window
        # that weston has just activated could be left without it (and the
        # keys that follow lost).  Nothing else on this X server takes the
        # focus away.
        self.xdotool("windowfocus", "--sync", self.output)
        # Its background drawn: the whole output is the background colour.
        poll("weston's background", lambda: self.screen.windows_box() is None
             and self.screen.rows()[HEIGHT // 2][:3] == bytes(reversed(BACKGROUND)))

    def pointer_fault(self):
        """None when a click reaches a client where the X pointer is: a click
        on weston's background, which its desktop shell (a client of its own,
        whose surface covers the output from its top left corner) receives
        at the place clicked.  Otherwise what weston did with the click."""
        shell = poll("weston's desktop shell", lambda: self.proto.client_of(
            "weston_desktop_shell", "set_background"), timeout=WAIT).client
        x, y = WIDTH // 4, HEIGHT // 3
        since = self.proto.mark()
        self.xdotool("mousemove", "--sync", str(x), str(y), "click", "1")
        deadline = time.monotonic() + LOST_STILL
        while time.monotonic() < deadline:
            place = self.proto.click(shell, since)
            if place is not None:
                break
            time.sleep(0.1)
        self.park_pointer()
        if place == (x, y):
            return None
        if place is None:
            return "a click at %s reached no client: %s" % (
                (x, y), self.proto.summary(shell, since, ("wl_pointer",)))
        return "a click at %s reached weston's background at %s" % ((x, y), place)

    def log(self, name):
        path = os.path.join(self.work, name + ".log")
        if not os.path.exists(path):
            return ""
        with open(path, "rb") as f:
            return f.read().decode(errors="replace")

    def close(self):
        for name, process, log in reversed(self.children):
            display.end(process)
            log.close()
        display.stop_xvfb(self.work)
        shutil.rmtree(self.work, ignore_errors=True)

    def window_list(self):
        return "windows box: %s" % (self.screen.windows_box(),)

    def logs(self):
        return "\n".join(["--- xvfb\n" + self.log("xvfb")] + [
            "--- %s (exit %s)\n%s" % (name, process.poll(), self.log(name))
            for name, process, _ in self.children])

    # --- the program ------------------------------------------------------

    def start(self, edition, env):
        self.program = self._spawn(edition, [self.programs[edition]], env, cwd=self.out)
        self.client = self.toplevel = None
        return self.program

    def find_window(self):
        """The program as weston's client (native Wayland): the client that
        gave a toplevel the main window's title, and that toplevel."""
        title = poll("the main window's title in weston's log", lambda: self.proto.client_of(
            "xdg_toplevel", "set_title", '"Vellox"'), timeout=WAIT)
        self.client, self.toplevel = title.client, title.object

    def running(self, what):
        """The program runs, and on native Wayland still has its window."""
        code = self.program.poll()
        expect(code is None, "the program ended (exit %s) after %s" % (code, what))
        if self.client:
            expect(not self.window_gone(), "the program's window went after %s" % what)

    def window_gone(self, since=0):
        return any(m.kind == "rq" and m.interface == "xdg_toplevel" and m.object == self.toplevel
                   and m.name == "destroy" for m in self.proto.messages(since, self.client))

    def configured(self, since, size=None, other_than=None):
        """The serial of the first configure that weston sent the program's
        window since `since` with a size of its own (not 0 x 0, "as you
        like"), of `size` if given; or None."""
        size_seen = None
        for m in self.proto.messages(since, self.client):
            if m.kind != "ev":
                continue
            if m.interface == "xdg_toplevel" and m.object == self.toplevel and m.name == "configure":
                size_seen = (int(m.args[0]), int(m.args[1]))
            elif m.interface == "xdg_surface" and m.name == "configure" and size_seen:
                if size_seen != (0, 0) and size in (None, size_seen) and size_seen != other_than:
                    return int(m.args[0]), size_seen
                size_seen = None
        return None

    def requested(self, since, *names):
        """The first of these requests of the program's toplevel since
        `since`, or None."""
        for m in self.proto.messages(since, self.client):
            if (m.kind == "rq" and m.interface == "xdg_toplevel" and m.object == self.toplevel
                    and m.name in names):
                return m
        return None

    def acked(self, since, serial):
        return any(m.kind == "rq" and m.interface == "xdg_surface" and m.name == "ack_configure"
                   and int(m.args[0]) >= serial for m in self.proto.messages(since, self.client))

    def hang_report(self):
        """Where the program's threads stand, for the report of a program
        that does not end."""
        return thread_stacks(self.program.pid)[-6000:]

    # --- input through weston's output window -----------------------------

    def xdotool(self, *args, check=True, env=None):
        result = subprocess.run(["xdotool"] + list(args), env=env or self.x_env,
                                capture_output=True, text=True, timeout=20)
        if check and result.returncode != 0:
            raise Failure("xdotool %s: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def key(self, *keys):
        for key in keys:
            self.xdotool("key", "--clearmodifiers", key)

    def type(self, text):
        self.xdotool("type", "--delay", "60", text)

    def click(self, x, y):
        self.xdotool("mousemove", "--sync", str(x), str(y), "click", "1")
        self.park_pointer()

    def park_pointer(self):
        """The pointer into a corner, where weston draws it over nothing."""
        self.xdotool("mousemove", "--sync", str(WIDTH - 1), str(HEIGHT - 1))

    def settled(self, what, condition=lambda box: box is not None, caret=False):
        """Waits until the windows' rectangle meets condition and the picture
        has stayed the same for SETTLE seconds (only the rectangle, while a
        caret blinks); returns the rectangle."""
        state = {"box": None, "picture": None, "since": 0.0}

        def still():
            box = self.screen.windows_box()
            picture = self.screen.crop(box) if box and not caret else None
            now = time.monotonic()
            if box != state["box"] or picture != state["picture"]:
                state.update(box=box, picture=picture, since=now)
                return None
            return condition(box) and now - state["since"] >= SETTLE and (box or True)
        poll(what, still, timeout=WAIT)
        return state["box"]

    def focus(self, region, what, old=False, still=NO_CARET):
        """Watches region until it shows where the keyboard focus is: a text
        caret blinking there, returned as (x, top), or None once the picture
        has stayed the same for `still` seconds (no caret: a button or a list
        has the focus, or the window has none).  A caret at `old` (the place
        it had before a key) counts only after it has blinked LOST_BLINKS
        times there: the program and weston then run, and the key was lost."""
        base = self.screen.crop_rows(region)
        since = time.monotonic()
        deadline = since + WAIT
        blinks = 0
        while True:
            time.sleep(0.05)
            rows = self.screen.crop_rows(region)
            now = time.monotonic()
            changed = changed_box(base, rows)
            if changed is None:
                if now - since >= still:
                    return None
            else:
                base, since = rows, now
                left, top, right, bottom = changed
                if left == right and bottom - top + 1 in CARET_HEIGHTS:
                    caret = (region[0] + left, region[1] + top)
                    if caret != old:
                        return caret
                    blinks += 1
                    if blinks >= LOST_BLINKS:
                        return caret
            if now > deadline:
                raise Failure("timed out telling where the focus is in " + what)

    def key_passed(self, since):
        """Keys that weston passed on since `since` to the program (native
        Wayland), for a report; None when it passed none."""
        keys = [m.args[2] for m in self.proto.messages(since, self.client)
                if m.kind == "ev" and m.interface == "wl_keyboard" and m.name == "key"
                and m.args[3] == "1"]
        return keys and "weston passed on the keys %s" % ", ".join(keys)

    def lost_key(self, what, since, evidence, attempt):
        """A key seen lost on the screen (evidence) is made again, printed;
        on native Wayland only when weston's log shows that the key never
        reached the program: one that did and changed nothing is the
        program's fault.  Through Xwayland weston passes keys to Xwayland,
        which may still lose them."""
        passed = self.client and self.key_passed(since)
        if passed:
            raise Failure("%s reached the program (%s), and %s" % (what, passed, evidence))
        if attempt < 3:
            print("RETRY %s (try %d of 3): %s" % (what, attempt + 1, evidence), flush=True)

    def press_until(self, what, press, region, old, wanted):
        """press(), then again while the focus shows that it was lost (the
        focus still at `old`, a caret place or None), until wanted(focus);
        returns that focus.  Any other focus fails: the key arrived but did
        something else."""
        for attempt in range(1, 4):
            since = self.proto.mark()
            press()
            now = self.focus(region, what, old=old,
                             still=LOST_STILL if old is None else NO_CARET)
            if wanted(now):
                return now
            if now != old:
                raise Failure("after %s the focus is at %s (caret place, or None)" % (what, now))
            self.lost_key(what, since, "the focus stays at %s (caret place, or None)" % (old,),
                          attempt)
        raise Failure("%s had no effect after three tries: the focus stays at %s" % (what, old))

    def press_until_moved(self, what, press, region):
        """For a key that moves the focus between inputs without a caret: the
        focus frames redrawn show that it arrived.  press(), and again while
        the picture stays the same for LOST_STILL seconds; then waits until
        the picture is still again, with no caret."""
        for attempt in range(1, 4):
            since = self.proto.mark()
            before = self.screen.crop_rows(region)
            press()
            pressed = time.monotonic()
            while self.screen.crop_rows(region) == before:
                if time.monotonic() - pressed >= LOST_STILL:
                    break
                time.sleep(0.05)
            else:
                now = self.focus(region, what)
                if now is not None:
                    raise Failure("after %s a caret blinks at %s" % (what, now))
                return
            self.running(what)
            self.lost_key(what, since, "the window's picture stays the same for %d s" % LOST_STILL,
                          attempt)
        raise Failure("%s had no effect after three tries" % what)


# --- scenarios ----------------------------------------------------------------

def fill_inputs(s, edition, box):
    """Types a size and, in Vellox, a fill character; leaves the focus on 参照,
    where no caret blinks, so that the window's picture stays still.

    Each key's effect is seen on the screen before the next key goes: a key
    sent before weston has given the window the keyboard is lost, and so is
    now and then one sent on a busy machine.  The caret shows where the focus
    is: blinking in the size box once the window has the keyboard, a step to
    the right for each digit, gone while a list or button has the focus."""
    caret = poll("a caret in the new window", lambda: s.focus(box, "the new window"),
                 timeout=WAIT)
    row = caret[1]
    for digit in "12":
        caret = s.press_until("typing " + digit, lambda: s.type(digit), box, caret,
                              lambda c: c is not None and c[1] == row and c[0] > caret[0])
    if edition == "vellox":
        # TxtChar, last in the tab order, below the size box.  A Shift that
        # arrives after its Tab moves on to CmbByte instead: back, and again.
        for _ in range(3):
            now = s.press_until("Shift+Tab", lambda: s.key("shift+Tab"), box, caret,
                                lambda c: c is None or c[1] > row)
            if now is not None:
                break
            s.press_until("Shift+Tab back to the size box", lambda: s.key("shift+Tab"),
                          box, None, lambda c: c == caret)
        else:
            raise Failure("Shift+Tab does not reach the fill character box")
        # One character: the focus goes on to 参照.
        s.press_until("typing a", lambda: s.type("a"), box, now, lambda c: c is None)
    else:
        # CmbByte, TxtFileNm (read-only), CmdRef: no caret in any of them.
        s.press_until("Tab to the list", lambda: s.key("Tab"), box, caret, lambda c: c is None)
        s.press_until_moved("Tab to the file name box", lambda: s.key("Tab"), box)
        s.press_until_moved("Tab to 参照", lambda: s.key("Tab"), box)


def inside(box):
    """The window without its title bar and border, which show whether the
    window is active: its controls."""
    left, top, right, bottom = box
    return (left + 8, top + BAR + 2, right - 8, bottom - 8)


def act(s, what, do, arrived, reached=lambda since: None, client=None):
    """do(), made again while weston's log (or its screen) shows that it
    never arrived: arrived(since) returns the evidence that it did, looking at
    what came after the place `since` in weston's log.  When nothing has come
    LOST_STILL seconds later, reached(since) tells whether the input itself
    got to the program (weston passed on the click) and the program did not
    do its part, a failure; otherwise weston lost the input on its way from
    Xvfb, and it is made again, printed with what the program did get.  A
    program that ended or lost its window fails at once.  Returns (since,
    evidence)."""
    client = client or s.client
    for attempt in range(1, TRIES + 1):
        since = s.proto.mark()
        do()
        deadline = time.monotonic() + LOST_STILL
        while True:
            evidence = arrived(since)
            if evidence:
                return since, evidence
            s.running(what)
            if time.monotonic() > deadline:
                break
            time.sleep(0.1)
        fault = reached(since)
        if fault:
            raise Failure("%s reached the program, which did not answer it: %s" % (what, fault))
        lost = "in %d s weston's log shows none of its effect (the program got: %s)" % (
            LOST_STILL, s.proto.summary(client, since))
        if attempt < TRIES:
            print("RETRY %s (try %d of %d): %s" % (what, attempt + 1, TRIES, lost), flush=True)
    raise Failure("%s never arrived in %d tries: %s" % (what, TRIES, lost))


def click_reached(s, request):
    """reached() for a click on Qt's title bar that should make the program
    send `request`: the click got to the program and it sent nothing."""
    def reached(since):
        place = s.proto.click(s.client, since)
        if place is None or s.requested(since, request):
            return None
        moved = s.proto.reconfigured_in_click(s.client, since)
        if moved is not None:
            # Lost on its way: the window changed under the button (made
            # again by act(), which prints the retry with this evidence).
            print("the click at %s met a window that weston reconfigured between its press and"
                  " its release (%s)" % (place, moved), flush=True)
            return None
        return "clicked at %s on its surface, it sent no %s (%s)" % (
            place, request, s.proto.summary(s.client, since))
    return reached


def check_unchanged(s, action, box, region, picture, same_box=True):
    """After an action that has arrived (seen in weston's log or state): the
    program still runs and its controls show the same picture in the same
    place; with same_box, the window also has its old size and place."""
    s.running(action)
    if same_box:
        now = s.settled("the window after " + action)
    else:
        now = s.settled("the window after " + action,
                        lambda b: b is not None and b[0] <= box[0] + 8 and b[1] <= box[1] + BAR
                        and b[2] >= box[2] - 8 and b[3] >= box[3] - 8)
    s.running(action)
    expect(not same_box or now == box,
           "after %s the window is at %s, not %s" % (action, now, box))
    # The compositor may show the window's last frame a moment after it has
    # settled on a busy machine: the picture must come back, not be there
    # at once.
    deadline = time.monotonic() + WAIT
    now_picture = s.screen.crop(region)
    while now_picture != picture and time.monotonic() < deadline:
        time.sleep(0.1)
        now_picture = s.screen.crop(region)
    if now_picture != picture:
        first = next(i for i in range(len(picture)) if picture[i] != now_picture[i]) // 4
        width = region[2] - region[0] + 1
        shots = os.environ.get("VELLOX_E2E_SHOTS")
        if shots:
            # The picture expected, beside the screen saved on failure.
            s.screen.save_png(os.path.join(shots, "wayland-expected.png"),
                              [picture[i:i + 4 * width] for i in range(0, len(picture), 4 * width)])
        raise Failure("after %s the window shows another picture (inputs or layout changed),"
                      " first at %s" % (action, (region[0] + first % width,
                                                 region[1] + first // width)))


def taken_back(s, what, since, serial):
    """The program took weston's configure (its serial acknowledged) and
    asked to leave the maximised or full-screen state again."""
    poll("the program to take the configure of " + what,
         lambda: s.running(what) or s.acked(since, serial), timeout=WAIT)
    poll("the program to leave the state that %s gave it" % what,
         lambda: s.running(what) or s.requested(since, "unset_maximized", "unset_fullscreen"),
         timeout=WAIT)


def native_state(s, what, do, box, region, picture, reached=lambda since: None):
    """An action that weston answers with a configure of the whole output
    (maximise, full screen), made until weston has sent it; the program takes
    it, goes back and shows its window as it was."""
    since, (serial, size) = act(s, what, do, lambda since: s.configured(since, (WIDTH, HEIGHT)),
                                reached)
    print("%s: weston configured the window to %dx%d (serial %d)" % ((what,) + size + (serial,)))
    taken_back(s, what, since, serial)
    check_unchanged(s, what, box, region, picture)


WESTON_KEYS = (("maximise key", "super+shift+m"), ("full-screen key", "super+shift+f"))


def scenario_native(s, edition):
    app = s.start(edition, s.env)  # WAYLAND_DISPLAY alone
    s.park_pointer()
    box = s.settled("the main window", caret=True)
    s.find_window()
    left, top, right, bottom = box
    fill_inputs(s, edition, box)
    box = s.settled("the main window with its inputs")
    region = inside(box)
    picture = s.screen.crop(region)
    fixed = (right - left + 1, bottom - top + 1)

    bar = top + BAR // 2

    def button(name):
        return lambda: s.click(right - BUTTON_CENTRES[name], bar)
    # Twice: a window that took the first click would change back.
    for what in ("maximise button", "maximise button again"):
        native_state(s, what, button("maximise"), box, region, picture,
                     click_reached(s, "set_maximized"))

    # The minimise button hides the window; weston's window switcher brings
    # it back.
    act(s, "minimise button", button("minimise"),
        lambda since: s.requested(since, "set_minimized"), click_reached(s, "set_minimized"))
    poll("weston to hide the minimised window",
         lambda: s.running("minimise") or s.screen.windows_box() is None, timeout=WAIT)
    act(s, "weston's window switcher (Super+Tab)",
        lambda: s.xdotool("keydown", "super", "key", "Tab", "keyup", "super"),
        lambda since: s.screen.windows_box() is not None)
    check_unchanged(s, "minimise button and Super+Tab", box, region, picture)

    for name, key in WESTON_KEYS:
        def bound_only(since):
            bound = s.proto.bound_key(since, KEY_CODES[key[-1]])
            return bound and "%s, but it sent the window no configure" % bound
        for what in (name, name + " again"):
            native_state(s, what, lambda: s.key(key), box, region, picture, bound_only)

    # A drag of the window's corner: Qt's title bar asks weston to resize
    # the window, weston configures larger sizes while the pointer moves, and
    # the program goes back to its own.
    def drag_reached(since):
        place = s.proto.click(s.client, since, released=False)
        if place is None or s.requested(since, "resize"):
            return None
        return "pressed at %s on its surface, it asked for no resize" % (place,)
    what = "a drag of the window's corner"

    def drag():
        # The button is held until the program has asked for the resize, as
        # a hand holds it: weston starts a resize only while it is down.
        since = s.proto.mark()
        s.xdotool("mousemove", "--sync", str(right - 1), str(bottom - 1), "mousedown", "1")
        deadline = time.monotonic() + LOST_STILL
        while (s.proto.click(s.client, since, released=False) is None
               and time.monotonic() < deadline):
            time.sleep(0.1)
        if s.proto.click(s.client, since, released=False) is not None:
            poll("the program to ask weston to resize its window",
                 lambda: s.running(what) or s.requested(since, "resize"), timeout=WAIT)
        s.xdotool("mousemove", "--sync", str(right + 60), str(bottom + 45))
        s.xdotool("mousemove", "--sync", str(right + 120), str(bottom + 90), "mouseup", "1")
        s.park_pointer()
    since, (serial, size) = act(s, what, drag, lambda since: s.configured(since, other_than=fixed),
                                drag_reached)
    print("%s: weston configured the window to %dx%d (serial %d)" % ((what,) + size + (serial,)))
    poll("the program to take the configure of " + what,
         lambda: s.running(what) or s.acked(since, serial), timeout=WAIT)
    check_unchanged(s, what, box, region, picture)

    # The close button ends the program, as the close button should: its
    # window goes, then the program ends.  One that is still there when its
    # window has gone hangs at its exit.
    act(s, "close button", button("close"),
        lambda since: s.window_gone(since) or app.poll() is not None,
        click_reached(s, "destroy"))
    try:
        poll("the program to end after its window went", lambda: app.poll() is not None,
             timeout=WAIT)
    except Failure:
        raise Failure("the program hangs at its exit: its window went, it runs on\n"
                      + s.hang_report())
    expect(app.returncode == 0, "the program ended with %s" % app.returncode)


def start_on_x(s, edition, env):
    app = s.start(edition, env)
    s.park_pointer()
    box = s.settled("the main window", caret=True)
    # An X client: Xwayland knows its window.
    found = s.xdotool("search", "--onlyvisible", "--pid", str(app.pid), "--name", "^Vellox$",
                      check=False, env=env).split()
    expect(found, "the program's window is not an X window: it is on native Wayland")
    # Xwayland keeps a pointer of its own, left where it started (the middle
    # of the screen) until weston's pointer first comes over one of its
    # windows; a window mapped there shows the control under it hovered,
    # until weston's pointer comes over the window (a maximised one reaches
    # the parked pointer).  So the pointer goes over the window, once it is
    # there, and back into the corner, seen to leave (each move waits until
    # the window under the pointer has redrawn).
    middle = ((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)
    for x, y in (middle, (WIDTH - 1, HEIGHT - 1)):
        before = s.screen.crop(box)
        s.xdotool("mousemove", "--sync", str(x), str(y))
        poll("the window to see the pointer move", lambda: s.screen.crop(box) != before,
             timeout=WAIT)
    box = s.settled("the main window", caret=True)
    return app, box


def client_origin(env, window):
    """The top left corner of the program's X window on the screen."""
    info = window_info(env, window)
    return int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])


def client_size(env, window):
    info = window_info(env, window)
    return int(info["Width"]), int(info["Height"])


def check_drag_undone(s, env, window, what, box, region, picture, width, height, larger,
                      sizes, xwm, since):
    """After a drag that weston's window manager answered with larger sizes:
    the window back at its fixed size, its controls as they were."""
    print("%s: weston made the window %s" % (what, ", ".join("%dx%d" % size for size in larger)))
    try:
        poll("the window back at its fixed size after " + what,
             lambda: s.running(what) or (sizes(since)[-1:] == [(width, height)]
                                         and client_size(env, window) == (width, height)),
             timeout=WAIT)
    except Failure:
        raise Failure("after %s the window is %dx%d, not its fixed %dx%d; weston: %s" % (
            (what,) + client_size(env, window) + (width, height) + ("; ".join(xwm(since)[-8:]),)))
    # Its size is the program's to keep, its place weston's: weston 14 now
    # and then took the drag for one of the top left corner (smaller sizes,
    # the window moved by the drag), and the window stays where weston put
    # it.  Its controls must show as they were, wherever it is.
    now = s.settled("the window after " + what)
    if now != box:
        print("%s: weston moved the window from %s to %s" % (what, box[:2], now[:2]))
    check_unchanged(s, what, now, region(), picture)


def scenario_xwayland(s, edition):
    env = dict(s.env, DISPLAY=s.xwayland_display, XDG_SESSION_TYPE="wayland")

    # weston's frame carries a close button only (the window asks for no
    # minimise or maximise button).  A press on it, made through weston's x11
    # backend, reached the frame only now and then, so the program is ended
    # by its own 終了 here; the close button's part is checked on native
    # Wayland and under openbox.
    app, box = start_on_x(s, edition, env)
    window = s.xdotool("search", "--onlyvisible", "--pid", str(app.pid), "--name", "^Vellox$",
                       env=env).split()[0]
    fill_inputs(s, edition, box)
    box = s.settled("the main window with its inputs")
    # The controls, found from the window's place on Xwayland's screen (the
    # same as weston's: one output at its top left corner), which weston's
    # frame surrounds in the normal state and which a full-screen window has
    # at the screen's corner, with no frame.
    width, height = client_size(env, window)
    controls = (4, 3, width - 6, height - 4)

    def region():
        x, y = client_origin(env, window)
        return (x + controls[0], y + controls[1], x + controls[2], y + controls[3])
    picture = s.screen.crop(region())
    # weston's window manager for X makes a maximised or full-screen X
    # window as large as the screen whatever its size hints say (openbox and
    # mutter keep a fixed size): the program puts its window back into the
    # normal state and its fixed size, with its controls as they were.  What
    # shows that a key arrived is weston's binding taking it (bound_key()).
    for name, key in WESTON_KEYS:
        for what in (name, name + " again"):
            act(s, what, lambda: s.key(key),
                lambda since: s.proto.bound_key(since, KEY_CODES[key[-1]]))
            s.settled("the window after " + what)
            print("%s: the window's controls at %s" % (what, region()[:2]))
            expect(client_size(env, window) == (width, height),
                   "after %s the window is %dx%d, not its fixed %dx%d" % (
                       (what,) + client_size(env, window) + (width, height)))
            check_unchanged(s, what, box, region(), picture)

    # A drag of the frame's bottom right corner: weston's window manager
    # resizes the X window whatever its size hints say, at each move of the
    # pointer, and the program asks for its fixed size back each time.  Its
    # log (scope xwm-wm-x11) shows the press on the frame and each size it
    # gives the window.  A drag that weston did not get, or that resized
    # nothing (the press missed the corner), is made again; one that resized
    # the window must end at the fixed size.
    what = "a drag of the frame's corner"
    resized = re.compile(r"XWM: configure window %d: .*width=(\d+) height=(\d+)" % int(window))

    def xwm(since):
        return [line.split("] ", 1)[-1] for line in s.log("weston")[since:].splitlines()
                if "[xwm-wm-x11]" in line]

    def sizes(since):
        return [(int(m.group(1)), int(m.group(2))) for m in map(resized.search, xwm(since)) if m]
    for attempt in range(1, TRIES + 1):
        x, y = client_origin(env, window)
        corner = (x + width + 3, y + height + 3)  # in the frame's border, past the corner
        since = len(s.log("weston"))
        s.xdotool("mousemove", "--sync", str(corner[0]), str(corner[1]), "mousedown", "1")
        # Held until weston's window manager has the press, as a hand holds
        # the button: weston resizes only while it is down.
        deadline = time.monotonic() + LOST_STILL
        while not any("XCB_BUTTON_PRESS" in line for line in xwm(since)) \
                and time.monotonic() < deadline:
            time.sleep(0.1)
        s.xdotool("mousemove", "--sync", str(corner[0] + 40), str(corner[1] + 30))
        s.xdotool("mousemove", "--sync", str(corner[0] + 80), str(corner[1] + 60), "mouseup", "1")
        s.park_pointer()
        deadline = time.monotonic() + LOST_STILL
        while time.monotonic() < deadline:
            s.running(what)
            larger = [size for size in sizes(since) if size != (width, height)]
            if larger:
                break
            time.sleep(0.1)
        if larger:
            break
        pressed = any("XCB_BUTTON_PRESS" in line for line in xwm(since))
        lost = ("weston's window manager got the press at %s but resized nothing (it missed the"
                " corner): %s" % (corner, "; ".join(xwm(since)[-6:])) if pressed else
                "weston's window manager got no press at %s in %d s" % (corner, LOST_STILL))
        if attempt < TRIES:
            print("RETRY %s (try %d of %d): %s" % (what, attempt + 1, TRIES, lost), flush=True)
    else:
        if not pressed:
            raise Failure("%s never arrived in %d tries: %s" % (what, TRIES, lost))
        # weston 14's window manager got every press on its frame and
        # resized from none of them (now and then it took one for a move of
        # the window or a resize from the top left corner): the corner is
        # not where weston 10 has it, and the drag says nothing of the
        # program here.
        print("SKIP %s: in %d tries %s" % (what, TRIES, lost), flush=True)
        larger = None
    if larger:
        check_drag_undone(s, env, window, what, box, region, picture, width, height,
                          larger, sizes, xwm, since)

    # 終了, from 参照: 作成 クリア 終了, each Tab seen to move the focus.
    for button in ("作成", "クリア", "終了"):
        s.press_until_moved("Tab to " + button, lambda: s.key("Tab"), region())
    act(s, "space on 終了", lambda: s.key("space"),
        lambda since: app.poll() is not None or s.proto.key_released(since, KEY_SPACE))
    try:
        poll("終了 to end the program", lambda: app.poll() is not None, timeout=WAIT)
    except Failure:
        raise Failure("the program does not end on 終了 (weston passed the space on)\n"
                      + s.hang_report())
    expect(app.returncode == 0, "the program ended with %s" % app.returncode)


SCENARIOS = {"native": scenario_native, "xwayland": scenario_xwayland}


def main(argv):
    if len(argv) != 5 or argv[1] not in SCENARIOS or argv[2] not in ("vellox", "vellox-zero"):
        print(__doc__, file=sys.stderr)
        return 2
    if missing_tool(("Xvfb", "xdotool", "xwininfo")) or missing_tool(("weston",), "wayland.txt"):
        return 1
    if argv[1] == "xwayland" and missing_tool(("Xwayland",), "wayland.txt"):
        return 1
    name = "%s %s" % (argv[1], argv[2])
    # The program runs once: an input that weston lost on its way is made
    # again where it was lost (act()), and a session whose pointer is not
    # where clicks go is replaced before the program starts.
    session = None
    try:
        for number in range(1, SESSIONS + 1):
            session = WestonSession({"vellox": os.path.abspath(argv[3]),
                                     "vellox-zero": os.path.abspath(argv[4])},
                                    xwayland=argv[1] == "xwayland")
            fault = session.pointer_fault()
            if fault is None:
                break
            print("NEW SESSION: compositor session %d of %d is broken, %s" % (
                number, SESSIONS, fault), flush=True)
            session.close()
            session = None
        else:
            raise Failure("%d compositor sessions in a row were broken" % SESSIONS)
        SCENARIOS[argv[1]](session, argv[2])
        print("PASS", name)
        return 0
    except Failure as failure:
        print("FAIL %s: %s" % (name, failure), file=sys.stderr)
        shots = os.environ.get("VELLOX_E2E_SHOTS")
        if session and shots:
            path = os.path.join(shots, "wayland-%s-%s.png" % (argv[1], argv[2]))
            session.screen.save_png(path)
            print("screen: " + path, file=sys.stderr)
        if session:
            print(session.window_list(), file=sys.stderr)
            print(session.logs(), file=sys.stderr)
        return 1
    finally:
        if session:
            session.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
