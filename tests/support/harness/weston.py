"""weston inside the test's own Xvfb: its x11 backend shows the compositor's
output as one X window, and xdotool's keys and clicks on that window reach
weston's clients as Wayland input.  A WestonSession is that Xvfb, weston on
it (with Xwayland if asked) with a runtime folder, socket and configuration
of its own, weston's protocol log (wayland_log.ProtocolLog), the screen read
from Xvfb's frame buffer file (Screen) and the program started in it.

weston's x11 backend learns where the X pointer is only from an X crossing
event of its output window (EnterNotify carries the place); every motion
after that moves weston's pointer by the X pointer's delta.  As weston
starts, its output window is mapped under the X pointer, and whether weston
takes that first crossing's place is a race: often its pointer enters its
shell at (0, 0) while the X pointer is at the screen's centre, and every
click then lands elsewhere.  So Xvfb's screen is larger than the output, and
the session moves the X pointer out of the output window and back in
(sync_pointer()) before any input, then checks with a click on weston's
background that the two pointers agree.
"""

import os
import re
import shutil
import subprocess
import sys
import time

from . import display, pixels
from .base import Failure, expect, note, poll, read_text, thread_stacks
from .frames import window_info
from .pixels import changed_box
from .session import hermetic_environment, make_work
from .wayland_log import BUTTON_LEFT, ProtocolLog

WIDTH, HEIGHT = 800, 600          # weston's output
# Xvfb's screen is larger, by this much each way, so that the X pointer can
# leave the output window (at the screen's top left corner) and come back.
MARGIN = 100
OUTSIDE = (WIDTH + MARGIN // 2, HEIGHT + MARGIN // 2)  # a place off the output
BACKGROUND = (0x20, 0x40, 0x60)   # weston.ini's background-color, R G B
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
SOCKET = "wayland-vellox"  # weston's socket, in the session's own XDG_RUNTIME_DIR


class Screen:
    """The Xvfb frame buffer file (XWD), read afresh on each call."""

    def __init__(self, path):
        self.path = path

    def rows(self):
        """The rows of weston's output (at the screen's top left corner)."""
        return pixels.read_xwd(self.path).crop_rows((0, 0, WIDTH - 1, HEIGHT - 1))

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
        self.x_env["DISPLAY"] = display.start_xvfb(
            self.work, "%dx%dx24" % (WIDTH + MARGIN, HEIGHT + MARGIN), "-fbdir", self.fb)

    def _start_weston(self, xwayland):
        config = os.path.join(self.work, "weston.ini")
        with open(config, "w") as f:
            f.write("[core]\nidle-time=0\n"
                    "[shell]\npanel-position=none\nlocking=false\n"
                    "background-color=0xff%02x%02x%02x\n" % BACKGROUND)
        args = ["weston", "--backend=x11-backend.so", "--width=%d" % WIDTH,
                "--height=%d" % HEIGHT, "--socket=" + SOCKET, "--config=" + config,
                "--logger-scopes=log,proto"]
        if xwayland:
            # And what its X window manager does (scope xwm-wm-x11): the
            # presses on the frames it draws, the sizes it gives X windows
            # and the sizes they ask for.
            args[-1] += ",xwm-wm-x11"
            args.append("--xwayland")
        weston = self._spawn("weston", args, self.x_env)
        self.env["WAYLAND_DISPLAY"] = SOCKET

        def ready():
            if weston.poll() is not None:
                raise Failure("weston ended: " + self.log("weston"))
            if not os.path.exists(os.path.join(self.runtime, SOCKET)):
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

        # Its output window where the screen's picture is read and where
        # xdotool's places are weston's: at the screen's top left corner.
        info = window_info(self.x_env, self.output)
        place = (int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]),
                 int(info["Width"]), int(info["Height"]))
        expect(place == (0, 0, WIDTH, HEIGHT),
               "weston's output window is at %s (x, y, width, height), not %s" % (
                   place, (0, 0, WIDTH, HEIGHT)))

    def sync_pointer(self):
        """Brings weston's pointer to the X pointer's place, then checks it:
        the X pointer leaves the output window and comes back in at a place
        on weston's background, where weston's x11 backend takes the place
        that the crossing event carries (its desktop shell, a client of its
        own whose surface covers the output from its top left corner, gets
        wl_pointer.enter there); a click there must reach the shell at that
        place.  A session whose pointer is still elsewhere fails, with what
        weston passed on."""
        shell = poll("weston's desktop shell", lambda: self.proto.client_of(
            "weston_desktop_shell", "set_background"), timeout=WAIT).client
        # The shell asks for its pointer after its background: until it has
        # one, weston tells it of no crossing (and a click then reaches no
        # client).
        poll("weston's desktop shell to take its pointer", lambda: any(
            not m.event and m.interface == "wl_seat" and m.name == "get_pointer"
            for m in self.proto.messages(0, shell)), timeout=WAIT)
        started = self.proto.pointer_at(0, shell)
        self.move(*OUTSIDE)
        x, y = WIDTH // 4, HEIGHT // 3
        since = self.proto.mark()
        self.move(x, y)
        entered = self.proto.pointer_at(since, shell)
        if entered is None or entered[0] != (x, y):
            self.park_pointer()
            raise Failure(
                "weston's pointer is not where the X pointer is after it came back into the"
                " output window at %s: weston's shell got %s" % (
                    (x, y), self.proto.summary(shell, 0, ("wl_pointer", "wl_seat"))))
        self.xdotool("click", "1")
        deadline = time.monotonic() + LOST_STILL
        while time.monotonic() < deadline:
            place = self.proto.click(shell, since)
            if place is not None:
                break
            time.sleep(0.1)
        self.park_pointer()
        print("weston's pointer: at its start %s, then a click at %s after the X pointer came"
              " back into the output reached the background at %s" % (
                  started and started[0], (x, y), place), flush=True)
        if place != (x, y):
            raise Failure(
                "weston's pointer is not where the X pointer is after a crossing of its output"
                " window's edge: a click at %s reached %s (weston's shell got: %s)" % (
                    (x, y), "no client" if place is None else "the background at %s" % (place,),
                    self.proto.summary(shell, 0, ("wl_pointer",))))

    def log(self, name):
        return read_text(os.path.join(self.work, name + ".log"))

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

    def pointer(self):
        """Where the X pointer is."""
        out = self.xdotool("getmouselocation")
        match = re.match(r"x:(-?\d+) y:(-?\d+)", out)
        expect(match, "xdotool getmouselocation: " + out)
        return int(match.group(1)), int(match.group(2))

    def move(self, x, y, seen=True):
        """The X pointer to (x, y), and waits until it is there (xdotool's
        --sync).  A move to the place where the pointer already is is none:
        --sync would wait for a motion that never comes (xdotool 3.20160805
        blocks for about 15 s).  With `seen`, a move into the output waits
        until weston has moved its own pointer (a wl_pointer enter or motion
        to the client under it, in its log), at most LOST_STILL seconds: a
        button pressed before that reaches weston while its pointer has no
        focus yet, and no client gets it.  While a button is held on a
        window's edge weston's resize takes the motion: seen=False.  Returns
        True when the move was seen (or not waited for)."""
        if self.pointer() == (x, y):
            return True
        since = self.proto.mark()
        self.xdotool("mousemove", "--sync", str(x), str(y))
        if not seen or x >= WIDTH or y >= HEIGHT:
            return True
        deadline = time.monotonic() + LOST_STILL
        while self.proto.pointer_at(since) is None:
            if time.monotonic() > deadline:
                return False
            time.sleep(0.02)
        return True

    def click(self, x, y):
        """A click of the left button at (x, y), held as a hand holds it:
        until the client under the pointer has taken the press.  A press
        makes weston activate the window, which sends it a configure with
        the size weston has for it (after a drag of its edge, a larger one);
        Qt draws one frame at that size before it goes back to its fixed
        size, and a release that came before the program had answered that
        configure met the window at the larger size, its buttons elsewhere
        (xdotool's own click sends the release a millisecond after the
        press).  So the release waits until the client has acknowledged
        every configure since the press and drawn a frame after it (at most
        LOST_STILL seconds: a press that weston lost has no answer)."""
        self.move(x, y)
        since = self.proto.mark()
        self.xdotool("mousedown", "1")
        deadline = time.monotonic() + LOST_STILL
        while not self.press_taken(since) and time.monotonic() < deadline:
            time.sleep(0.02)
        self.xdotool("mouseup", "1")
        self.park_pointer()

    def press_taken(self, since):
        """The client that got the left button's press since `since` has
        acknowledged every configure that weston sent it since the press,
        and drawn a frame after the last of them.  (weston sends the
        configure of the activation with the press, in the same turn of its
        event loop; Qt 6.8 draws nothing for a press on its title bar.)"""
        client, configured, acked, committed = None, 0, 0, True
        for m in self.proto.messages(since):
            if client is None:
                if (m.event and m.interface == "wl_pointer" and m.name == "button"
                        and m.args[2] == str(BUTTON_LEFT) and m.args[3] == "1"):
                    client = m.client
                continue
            if m.client != client:
                continue
            if m.event and m.interface == "xdg_surface" and m.name == "configure":
                configured, committed = int(m.args[0]), False
            elif not m.event and m.interface == "xdg_surface" and m.name == "ack_configure":
                acked = int(m.args[0])
            elif not m.event and m.interface == "wl_surface" and m.name == "commit" \
                    and acked >= configured:
                committed = True
        return client is not None and committed and acked >= configured

    def park_pointer(self, cross=False):
        """The pointer into a corner, where weston draws it over nothing.
        With `cross`, by way of a place off the output: the crossing of the
        output window's edge brings weston's pointer to the X pointer's
        place again (after a drag: while a button is held weston's x11
        backend takes no crossing, and it clamps its pointer to the output
        where the X pointer may go on)."""
        if cross:
            self.move(*OUTSIDE)
        self.move(WIDTH - 1, HEIGHT - 1)

    @staticmethod
    def on_output(x, y):
        """The nearest place to (x, y) on weston's output: a drag stays on
        it, so that weston's pointer, which stops at the output's edge, and
        the X pointer stay at one place."""
        return min(max(x, 0), WIDTH - 1), min(max(y, 0), HEIGHT - 1)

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
            note("retry", "%s (try %d of 3): %s" % (what, attempt + 1, evidence))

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

