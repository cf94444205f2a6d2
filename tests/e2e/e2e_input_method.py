#!/usr/bin/python3
"""The real programs under a real Japanese input method.

Each test runs one input method (ibus-daemon with ibus-anthy, or fcitx5 with
fcitx5-anthy and its Qt 6 plugin) on a private D-Bus session bus, with a
HOME and XDG folders of its own, under a private Xvfb with openbox (a
Session of the harness; the input method is the harness's too), starts one edition with QT_IM_MODULE set to that
input method, and types as a Japanese user would: Zenkaku_Hankaku switches
anthy's hiragana mode on, letters compose, Space converts, F9 / F10 turn a
composition full or half width, Return commits.

    e2e_input_method.py SCENARIO IM EDITION FILL_PROGRAM ZERO_PROGRAM SELECTION_HELPER

IM is ibus or fcitx5; EDITION is vellox or vellox-zero.  The text of a box
is read by Ctrl+A in it, which puts the text into the X primary selection,
and the helper that prints it; whether a box draws anything is read from its
pixels.
"""

import os
import re
import subprocess
import sys
import time

from harness import display, pixels
from harness.base import TIMEOUT, Failure, expect, missing_tool, note, poll
from harness.input_method import IBUS_ENGINE_ANTHY, InputMethod
from harness.session import Session, run_scenario

QUIET = 1.0  # seconds in which something that must not happen has not happened
STILL = 0.5  # seconds for which a picture or a text must hold to count as settled
# Qt's ibus plugin's log line for ibus's answer about a press of Return
# (keysym XK_Return), whether ibus took it or passed it on.
IBUS_RETURN_ANSWERED = re.compile(r"filterEventFinished return \d+ 65293 \d+ (true|false)")


# The controls in the main window's client area of each edition, in pixels
# (x, y, width, height); the zero-fill edition has no fill-character row.
CONTROLS = {
    "vellox": {
        "TxtByte": (16, 16, 73, 19),
        "TxtChar": (72, 48, 25, 19),
        "TxtFileNm": (16, 80, 209, 19),
        "CmdRef": (232, 72, 49, 25),
    },
    "vellox-zero": {
        "TxtByte": (16, 16, 73, 19),
        "TxtFileNm": (16, 40, 209, 19),
        "CmdRef": (232, 32, 49, 25),
    },
}


class Driver:
    """One edition under one input method, driven as a Japanese user does."""

    def __init__(self, session, im, edition, helper):
        self.s = session
        self.im = im
        self.edition = edition
        self.helper = helper
        self.pixels = pixels.Display(session.display)
        self.app = None
        self.main = None
        self.controls = CONTROLS[edition]
        self.unfocused = None
        # The selection helper is a Qt program of its own: it must not talk
        # to the input method.
        self.helper_env = {k: v for k, v in im.env.items()
                           if k not in ("QT_IM_MODULE", "XMODIFIERS")}

    def start(self):
        self.im.before_start()
        self.app = self.s.start(self.edition)
        self.main = self.s.main_window(self.app)
        self.im.wait_connected(self.s.programs[self.edition])
        # 参照 as it looks without the focus (the size box has it), once the
        # window has painted it: a window that is mapped but not yet drawn
        # reads as one colour (black), and a picture taken then would never
        # match 参照 again.
        self.unfocused = poll("参照 to be drawn and to hold still", self._still_browse)

    def _still_browse(self):
        """The picture of 参照 when it is drawn (more than one colour: its
        frame and caption on its face) and a second read a moment later finds
        the same; else None."""
        first = self.image("CmdRef")
        if len({p for row in first for p in row}) < 2:
            return None
        time.sleep(STILL)
        return first if self.image("CmdRef") == first else None

    def close(self):
        self.pixels.close()

    # --- reading the window ---------------------------------------------

    def _helper(self, *args):
        result = subprocess.run([self.helper] + list(args), env=self.helper_env,
                                capture_output=True, timeout=TIMEOUT)
        if result.returncode != 0:
            raise Failure("selection helper: " + result.stderr.decode(errors="replace"))
        return result.stdout.decode()

    def _selected(self):
        """The text of the focused box: Ctrl+A selects it whole, which puts it
        into the primary selection.  The selection is emptied first, so that
        nothing older is read; "" when no text arrives within 2 s (an empty
        box selects nothing)."""
        self._helper("--clear")
        self.s.keys(self.main, "ctrl+a")
        seen = [""]

        def read():
            seen[0] = self._helper()
            return seen[0] != ""
        try:
            poll("a text in the primary selection", read, timeout=2)
        except Failure:
            pass
        return seen[0]

    def text(self, expected):
        """The text of the focused box, once it has settled: read again and
        again until two reads at least STILL seconds apart find `expected`
        and no other text came between them (a commit that arrives late
        changes it), or until the time is up.  Returns the text read last."""
        deadline = time.monotonic() + (3 if expected == "" else TIMEOUT)
        since = None  # when the text read last was first read in a row
        last = None
        while True:
            value = self._selected()
            now = time.monotonic()
            if value != last:
                last, since = value, now
            elif value == expected and now - since >= STILL:
                return value
            if now > deadline:
                return value
            time.sleep(0.1)

    def still_image(self, box):
        """The pixels of the box once two reads STILL seconds apart agree."""
        def still():
            first = self.image(box)
            time.sleep(STILL)
            return first if self.image(box) == first else None
        return poll("%s to hold still" % box, still)

    def image(self, box):
        """The pixels of the box, row by row (0xRRGGBB)."""
        x, y, width, height = self.controls[box]
        image = poll("the pixels of %s" % box,
                     lambda: self.pixels.grab(self.main, x, y, width, height))
        return image.values()

    def wait_focus_on_browse(self, timeout=TIMEOUT):
        """Until 参照 is drawn with the focus."""
        poll("参照 to be drawn with the focus", lambda: self.image("CmdRef") != self.unfocused,
             timeout=timeout)

    def program_log(self):
        """What the program has written on its standard streams so far."""
        for process, log in self.s.processes:
            if process is self.app:
                log.flush()
                with open(log.name, encoding="utf-8", errors="replace") as f:
                    return f.read()
        return ""

    def ink(self, box):
        """How many pixel columns inside the box hold dark pixels: 0 for an
        empty box, 1 or 2 for the caret, more for a character."""
        rows = self.image(box)[3:-3]
        columns = 0
        for i in range(3, len(rows[0]) - 3):
            if any(sum((p >> shift) & 0xFF for shift in (16, 8, 0)) < 3 * 110 for p in
                   (row[i] for row in rows)):
                columns += 1
        return columns

    # --- acting -----------------------------------------------------------

    def click(self, box):
        x, y, width, height = self.controls[box]
        self.s.focus(self.main)
        from_browse = box != "CmdRef" and self.image("CmdRef") != self.unfocused
        for attempt in (1, 2):
            self.s.xdotool("mousemove", "--window", str(self.main), str(x + width // 2),
                           str(y + height // 2), "click", "1")
            # openbox takes a press in a window (its Focus and Raise binding)
            # on a grab that holds the pointer's events until it lets the
            # press go on to the program; keys pass meanwhile.  Typed at once,
            # they reached the program before the click on a loaded machine
            # (fcitx5 logged the k of "ka" with button 1 held down, the
            # program then took the click after the k), and the click landed
            # on the composition "k", which fcitx5's Qt plugin commits on a
            # click in it.  Nothing is sent before the X server has let the
            # button go: what comes next comes after the click.
            poll("the X server to release the button of the click on " + box,
                 lambda: not self.pixels.pointer_buttons())
            if not from_browse:
                return
            # The click may reach the program after keys typed at once (seen
            # under fcitx5); as a user does, wait until the focus has moved.
            # A click after which 参照 still has the focus a good while later
            # was lost (a busy machine): it is made once more, and said so.
            # A program that took the focus back would keep it after that
            # click too, and fail.
            try:
                poll("参照 to be drawn without the focus after the click on " + box,
                     lambda: self.image("CmdRef") == self.unfocused,
                     timeout=TIMEOUT / 2 if attempt == 1 else TIMEOUT)
                return
            except Failure:
                if attempt == 2:
                    raise
                note("retry", "参照 still has the focus %gs after the click on %s; clicking "
                     "once more" % (TIMEOUT / 2, box))

    def keys(self, *keys):
        self.s.keys(self.main, *keys)

    def type(self, text):
        self.s.type(self.main, text)

    def fcitx5_told(self, disabled, where, or_untold=False):
        """fcitx5 only: the focused widget tells fcitx5 whether it takes the
        input method (polled: the plugin tells it as the focus changes).
        With `or_untold`, no focused context at all counts too: before any
        box of the window took the input method, fcitx5's plugin may never
        have brought the window's context to fcitx5's focus."""
        if self.im.kind != "fcitx5":
            return
        program = self.s.programs[self.edition]
        wanted = (disabled, None) if or_untold else (disabled,)
        poll("fcitx5 to be told that %s %s" % (
             where, "takes no input method" if disabled else "takes the input method"),
             lambda: self.im.fcitx5_disabled(program) in wanted)

    def make(self, name, content):
        """From 作成 (focused): OK on the confirmation and the success box;
        the file must hold `content`."""
        self.keys("space")
        confirm = self.s.press_box("確認")
        self.s.press_box("確認", other_than=(confirm,))
        made = self.s.read(name)
        expect(made == content, "%s holds %r, not %r; files: %s" % (
            name, made and made[:16], content[:16], sorted(os.listdir(self.s.out))))


# --- scenarios --------------------------------------------------------------

def hiragana_on_in_fill_box(d):
    """Fill edition: Shift+Tab from the size box to the fill box, which takes
    the input method; Zenkaku_Hankaku switches anthy's hiragana mode on there.
    The mode then holds for the window (ibus: for the program's one input
    context; fcitx5: for the window)."""
    d.keys("shift+Tab")                                 # TxtChar
    d.fcitx5_told(False, "the fill box")
    if d.im.kind == "ibus":
        # The program's context has the focus in ibus once the box took it.
        poll("ibus to focus the program's input context",
             lambda: d.im.focused_context() in d.im.program_contexts)
    if d.im.kind != "fcitx5":
        d.keys("Zenkaku_Hankaku")
        return
    # fcitx5 takes the key only once its context for the window is ready,
    # which it says nowhere; its state tells whether the key arrived, and the
    # key is pressed again only while the state is still off.
    for attempt in range(5):
        d.keys("Zenkaku_Hankaku")
        try:
            poll("fcitx5 to be on in the window", lambda: d.im.state() == "2", timeout=2)
            return
        except Failure:
            if attempt == 4:
                raise
            note("retry", "fcitx5 is still off in the window 2s after Zenkaku_Hankaku; "
                 "pressing it again")


def fill_char_composes(d):
    """あ composes underlined in the fill box (the text stays empty, the focus
    stays), Return commits it: one character, and the focus moves on to 参照.

    Under ibus, Qt's plugin logs every key it had ibus answer for
    ("filterEventFinished return KEYCODE KEYSYM STATE FILTERED").  A Return
    for which the log shows no answer a good while later never made its way
    through the program and ibus (seen on a loaded machine): it is pressed
    once more, and said so.  A Return that ibus took, after which the focus
    stays in the fill box, fails."""
    d.type("a")
    poll("あ to be drawn as a composition in the fill box", lambda: d.ink("TxtChar") >= 4)
    for attempt in (1, 2):
        logged = len(d.program_log())
        d.keys("Return")
        try:
            d.wait_focus_on_browse(timeout=TIMEOUT / 2 if attempt == 1 else TIMEOUT)
            return
        except Failure:
            answered = IBUS_RETURN_ANSWERED.search(d.program_log()[logged:])
            if attempt == 2 or d.im.kind != "ibus" or answered:
                raise
            note("retry", "no answer from ibus for Return in the program's log %gs after the "
                 "press, and the focus is still in the fill box; pressing Return once more"
                 % (TIMEOUT / 2))


def size_box_takes_keys(d, first):
    """12, F9, Return in the size box with hiragana on: the keys reach the box
    as typed, half width, and nothing composes or converts."""
    d.fcitx5_told(True, "the size box", or_untold=first and d.edition == "vellox-zero")
    if first and d.edition == "vellox-zero":
        # No box of this edition takes the input method: the user's
        # Zenkaku_Hankaku in the size box must change nothing.
        d.keys("Zenkaku_Hankaku")
    d.type("12")
    d.keys("F9", "Return")
    text = d.text("12")
    expect(text == "12", "the size box holds %r after 12, F9, Return in hiragana mode" % text)


def choose_folder(d):
    """参照 (focused) → 決定: the working folder; returns the folder box's
    text and its picture without the focus."""
    d.keys("space")
    chooser = d.s.wait_window("ファイル参照")
    d.s.keys(chooser, "Tab", "Tab", "space")           # drive list, folder list, 決定
    d.s.wait_gone(chooser)
    d.keys("shift+Tab")                                 # TxtFileNm
    chosen = d.text(os.path.realpath(d.s.out) + os.sep)
    expect(chosen == os.path.realpath(d.s.out) + os.sep, "the folder box shows %r" % chosen)
    d.keys("Tab")                                       # 参照: the box loses the focus
    # Its picture once it has been drawn without the focus (no caret, no
    # selection) and holds still: a slow machine draws it a while later.
    d.wait_focus_on_browse()
    return chosen, d.still_image("TxtFileNm")


def folder_box_refuses(d, chosen, picture):
    """In the folder box: End, ../ and ka, F10, Return, then Space (in
    hiragana mode a full-width space, committed at once); then ka again,
    pending, and a click in the size box.  The folder box keeps the chosen
    folder and draws nothing more; nothing reaches the size box but the keys
    typed there."""
    d.click("TxtFileNm")
    d.fcitx5_told(True, "the folder box")
    d.keys("End")
    d.type("../ka")
    d.keys("F10", "Return", "space")
    d.type("ka")
    d.click("TxtByte")
    d.fcitx5_told(True, "the size box")
    d.type("ki34")
    text = d.text("34")
    expect(text == "34", "the size box holds %r after ki34 (a composition carried over?)" % text)
    time.sleep(QUIET)
    expect(d.image("TxtFileNm") == picture,
           "the folder box draws something else than the chosen folder")
    d.click("TxtFileNm")
    text = d.text(chosen)
    expect(text == chosen, "the folder box holds %r, not the chosen %r" % (text, chosen))


def files_outside(d, allowed):
    """Every file under the work folder but the test's own (those beside the
    output folder, HOME, the runtime folder, the session's fontconfig and
    window-manager configuration) and those in `allowed`."""
    own = [d.s.home, d.s.runtime, os.path.join(d.s.work, "session")]
    found = []
    for folder, _, names in os.walk(d.s.work):
        if any(folder == path or folder.startswith(path + os.sep) for path in own):
            continue
        for name in names:
            path = os.path.join(folder, name)
            if os.path.dirname(path) == d.s.work:
                continue  # the test's own: logs, the X server's files
            if os.path.relpath(path, d.s.out) not in allowed:
                found.append(os.path.relpath(path, d.s.work))
    return found


def composition_leaves_fill_box(d):
    """か composing in the fill box, then a click in the empty size box:
    nothing of the composition is drawn in the size box, which has the focus
    (fcitx5: it tells fcitx5 that it takes no input method)."""
    d.click("TxtChar")
    d.type("ka")
    poll("か to be drawn as a composition in the fill box", lambda: d.ink("TxtChar") >= 4)
    d.click("TxtByte")
    d.fcitx5_told(True, "the size box")
    time.sleep(QUIET)
    expect(d.ink("TxtByte") <= 2, "the empty size box draws something after the click")


def run(d):
    fill = d.edition == "vellox"
    unit = (b"\x82\xa0" if fill else b"0")
    d.start()
    if fill:
        hiragana_on_in_fill_box(d)
        fill_char_composes(d)                           # the focus goes on to 参照
        d.click("TxtByte")
    size_box_takes_keys(d, first=True)
    d.keys("Tab", "Tab", "Tab", "Tab")                  # CmbByte TxtFileNm 参照 作成
    d.make("12byte.txt", unit * (12 // len(unit)))
    os.remove(os.path.join(d.s.out, "12byte.txt"))

    d.keys("shift+Tab")                                 # 参照
    chosen, picture = choose_folder(d)
    folder_box_refuses(d, chosen, picture)
    d.keys("Tab", "Tab")                                # 参照 作成
    d.make("34byte.txt", unit * (34 // len(unit)))
    stray = files_outside(d, ("34byte.txt",))
    expect(not stray, "files written elsewhere: %s" % stray)

    if fill:
        # 感じ converted and committed at once: the first character stays.
        d.click("TxtChar")                             # selects the あ
        d.type("kanji")
        # As a user does: each key once the last one has shown.  The
        # composition's caret blinks, so a moment's pause stands for the look.
        poll("かんじ to be drawn as a composition in the fill box",
             lambda: d.ink("TxtChar") >= 4)
        time.sleep(STILL)
        d.keys("space")                                 # convert to 感じ
        time.sleep(2 * STILL)
        d.keys("Return")                                # commit: on to 参照
        try:
            d.wait_focus_on_browse()
        except Failure as failure:
            raise Failure("%s; the focused box then holds %r (ink %d in the fill box)" % (
                failure, d.text("感"), d.ink("TxtChar")))
        d.click("TxtByte")                             # selects the 34
        d.type("8")
        d.keys("Tab", "Tab", "Tab", "Tab")
        d.make("8byte.txt", b"\x8a\xb4" * 4)
    d.keys("Tab", "Tab", "space")                       # クリア 終了
    expect(d.s.wait_exit(d.app, "the program to end") == 0,
           "the program ended with %s" % d.app.returncode)


def leave(d):
    """The fill box's composition ended by a click in the size box: it ends
    in the fill box, either committed there (か, drawn and in its text) or
    dropped (nothing drawn, an empty text); it is never left drawn as a
    composition in a box that has lost the focus, and nothing of it reaches
    the size box, which has the focus and takes the keys typed next."""
    d.start()
    hiragana_on_in_fill_box(d)
    composition_leaves_fill_box(d)
    d.type("ki56")
    text = d.text("56")
    expect(text == "56", "after the click in the size box, ki56 gave it %r: the focus is "
           "elsewhere, or the composition reached it" % text)
    # What the fill box draws without the focus, then its text.
    drawn = d.ink("TxtChar")
    d.click("TxtChar")                                  # selects its text
    committed = drawn >= 4
    text = d.text("か" if committed else "")
    print("the composition left behind was %s" % ("committed" if committed else "dropped"),
          flush=True)
    if committed:
        expect(text == "か", "the fill box draws a character but holds %r" % text)
    else:
        expect(drawn <= 2 and text == "", "the fill box draws %d columns and holds %r after "
               "its composition ended" % (drawn, text))
    d.type("ka")
    d.keys("Return")                                    # か, on to 参照
    d.wait_focus_on_browse()
    d.keys("Tab")                                       # 作成
    d.make("56byte.txt", b"\x82\xa9" * 28)
    d.keys("Tab", "Tab", "space")                       # クリア 終了
    expect(d.s.wait_exit(d.app, "the program to end") == 0,
           "the program ended with %s" % d.app.returncode)


def main(argv):
    if (len(argv) != 7 or argv[1] not in ("boxes", "leave") or argv[2] not in ("ibus", "fcitx5")
            or argv[3] not in ("vellox", "vellox-zero")):
        print(__doc__, file=sys.stderr)
        return 2
    scenario, kind, edition = argv[1:4]
    tools = ["Xvfb", "xdotool", "xmodmap", "openbox", "dbus-daemon", "dbus-send"]
    tools += ["ibus-daemon", "ibus", IBUS_ENGINE_ANTHY] if kind == "ibus" else [
        "fcitx5", "fcitx5-remote"]
    if missing_tool(tools, "tests.txt, wm.txt, atspi.txt, im.txt"):
        return 1
    session = Session(os.path.abspath(argv[4]), os.path.abspath(argv[5]), window_manager=True)
    im = None
    driver = None
    try:
        display.bind_key(session.env, display.ZENKAKU_HANKAKU_KEYCODE, "Zenkaku_Hankaku")
        im = InputMethod(session, kind)
        session.env = im.env
        driver = Driver(session, im, edition, argv[6])
    except BaseException:
        if im:
            im.close()
        session.close()
        raise

    def body():
        try:
            (run if scenario == "boxes" else leave)(driver)
        except Failure as failure:
            raise Failure("%s\n%s" % (failure, im.log_text()))
        finally:
            driver.close()
            # Before the display goes: the daemons talk to it.
            im.close()
    return run_scenario("%s %s %s" % (scenario, kind, edition), session, body)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
