#!/usr/bin/python3
"""The real programs under a Wayland compositor.

Starts a private Xvfb and weston (10 or 14) on it (harness.weston: its x11
backend shows the compositor's output as one X window, and xdotool's keys
and clicks on that window reach weston's clients as Wayland input), with a
runtime folder, socket and configuration of its own.  The screen is read
from Xvfb's frame buffer file (-fbdir); weston paints a plain background, so
a program's window is where the picture is not that colour.  weston writes
every Wayland message of its clients into its log (log scope "proto"), and
each action of the test is seen there to have arrived (the click passed on,
the window configured); weston inside Xvfb now and then loses an input on
its way from Xvfb, and only such a lost input is made again, printed as
RETRY with what the program did get.  Before any input, weston's pointer is
brought to the X pointer's place (the X pointer leaves weston's output
window and comes back) and a click on weston's background must arrive where
it was made; a session where it does not fails.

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
import sys
import time

from harness.base import Failure, expect, missing_tool, note, poll
from harness.frames import window_info
from harness.weston import HEIGHT, LOST_STILL, WAIT, WIDTH, WestonSession

# Qt's own title bar on Wayland (qtwayland 6.4, bradient): 3 pixels of
# border, a bar 30 pixels high, buttons 18 wide, 5 apart, 8 from the right:
# close, maximise, minimise from the right.
BAR = 30
BUTTON_CENTRES = {"close": 17, "maximise": 40, "minimise": 63}  # from the right edge
# An input that weston did not pass on (its log shows nothing of it after
# LOST_STILL seconds) is made again, at most this many times in all.
TRIES = 4
KEY_SPACE = 57     # KEY_SPACE, as wl_keyboard.key carries it
KEY_CODES = {"m": 50, "f": 33}  # KEY_M, KEY_F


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
        pointer = s.proto.pointer_at(since)
        lost = ("in %d s weston's log shows none of its effect (the program got: %s; weston's"
                " pointer went last to %s; the X pointer is at %s)" % (
                    LOST_STILL, s.proto.summary(client, since),
                    "no client" if pointer is None else "%s on client %s" % pointer,
                    s.pointer()))
        if attempt < TRIES:
            note("retry", "%s (try %d of %d): %s" % (what, attempt + 1, TRIES, lost))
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
        s.move(right - 1, bottom - 1)
        s.xdotool("mousedown", "1")
        deadline = time.monotonic() + LOST_STILL
        while (s.proto.click(s.client, since, released=False) is None
               and time.monotonic() < deadline):
            time.sleep(0.1)
        if s.proto.click(s.client, since, released=False) is not None:
            poll("the program to ask weston to resize its window",
                 lambda: s.running(what) or s.requested(since, "resize"), timeout=WAIT)
        s.move(*s.on_output(right + 60, bottom + 45), seen=False)
        s.move(*s.on_output(right + 120, bottom + 90), seen=False)
        s.xdotool("mouseup", "1")
        s.park_pointer(cross=True)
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
        s.move(x, y)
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
        s.move(*corner)
        s.xdotool("mousedown", "1")
        # Held until weston's window manager has the press, as a hand holds
        # the button: weston resizes only while it is down.
        deadline = time.monotonic() + LOST_STILL
        while not any("XCB_BUTTON_PRESS" in line for line in xwm(since)) \
                and time.monotonic() < deadline:
            time.sleep(0.1)
        s.move(*s.on_output(corner[0] + 40, corner[1] + 30), seen=False)
        s.move(*s.on_output(corner[0] + 80, corner[1] + 60), seen=False)
        s.xdotool("mouseup", "1")
        s.park_pointer(cross=True)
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
            note("retry", "%s (try %d of %d): %s" % (what, attempt + 1, TRIES, lost))
    else:
        if not pressed:
            raise Failure("%s never arrived in %d tries: %s" % (what, TRIES, lost))
        # weston 14's window manager got every press on its frame and
        # resized from none of them (now and then it took one for a move of
        # the window or a resize from the top left corner): the corner is
        # not where weston 10 has it, and the drag says nothing of the
        # program here.
        note("skipped", "%s: in %d tries %s" % (what, TRIES, lost))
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
    # again where it was lost (act()); a session whose pointer is not where
    # the X pointer is fails with its evidence.
    session = None
    try:
        session = WestonSession({"vellox": os.path.abspath(argv[3]),
                                 "vellox-zero": os.path.abspath(argv[4])},
                                xwayland=argv[1] == "xwayland")
        session.sync_pointer()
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
