#!/usr/bin/python3
"""The title bar that openbox draws round the program's windows, and what its
iconify does to them.

Each scenario runs one edition in a Session of the harness with openbox (the
session's configuration) on the private Xvfb.

    e2e_openbox.py SCENARIO EDITION FILL_PROGRAM ZERO_PROGRAM

Scenarios:
  buttons  the main window, the folder chooser, the input error box and the
           confirmation box: the title bar as drawn (its pixels, read from the
           screen) holds one button, openbox's close, and openbox allows
           neither minimise nor maximise; a click where the session's title
           layout puts the iconify button leaves every window shown.  The
           title bars are saved as openbox-title-*.png in the test's folder.
  iconify  an iconify request (WM_CHANGE_STATE, `xdotool windowminimize`)
           for the main window, the chooser and the confirmation box: every
           window of the program is shown again.  Then a window whose type is
           set back to Qt's own, as another client may do, has openbox's
           iconify button again: its click hides the main window and its
           modal box, and the program shows both again.
EDITION is vellox or vellox-zero.
"""

import collections
import os
import re
import subprocess
import sys
import time

from harness import frames, pixels
from harness.base import TIMEOUT, expect, missing_tool, poll
from harness.session import Session, run_scenario

QUIET = 0.7  # seconds in which something that must not happen has not happened
PICTURES = os.getcwd()  # ctest runs the test in its build folder


def root_window(s):
    out = subprocess.run(["xwininfo", "-root"], env=s.env, capture_output=True, text=True,
                         timeout=TIMEOUT).stdout
    return int(re.search(r"Window id: (0x[0-9a-fA-F]+)", out).group(1), 16)


def title_layout(s):
    """The letters of the session's openbox title layout (N icon, L label,
    I iconify, M maximise, C close, ...)."""
    with open(s.openbox_rc, encoding="utf-8") as f:
        return re.search(r"<titleLayout>(\w+)</titleLayout>", f.read()).group(1)


class TitleBar:
    """The title bar of a framed window as drawn on the screen: its place
    (x, y, width, height on the screen) and its pixels."""

    def __init__(self, s, window):
        left, right, top, bottom = frames.frame_extents(s.env, window)
        expect(top > 1, "no title bar on %#x" % window)
        x, y, width, height = frames.client_geometry(s.env, window)
        # Inside the frame's border: the rows above the client area and
        # below the frame's top edge, as wide as the client area.
        self.x, self.y, self.width, self.height = x, y - top + left, width, top - left
        connection = pixels.Display(s.display)
        try:
            image = connection.grab(root_window(s), self.x, self.y, self.width, self.height)
        finally:
            connection.close()
        expect(image is not None, "the screen could not be read")
        data = image.data
        self.rows = [data[r * 4 * self.width:(r + 1) * 4 * self.width] for r in range(self.height)]

    def column(self, x):
        return b"".join(row[4 * x:4 * x + 4] for row in self.rows)

    def buttons(self):
        """The buttons at the right end of the title bar, from the right:
        (first, last) columns of each run of columns that differ from the
        title bar's plain background (its most common column), taken from the
        right edge (past the title bar's own edge line) for as long as runs of
        a button's width follow each other closely."""
        columns = [self.column(x) for x in range(self.width)]
        background = collections.Counter(columns).most_common(1)[0][0]
        runs, x = [], self.width - 1
        while x >= 0:
            if columns[x] == background:
                x -= 1
                continue
            last = x
            while x >= 0 and columns[x] != background:
                x -= 1
            runs.append((x + 1, last))
        if runs and runs[0][1] == self.width - 1 and runs[0][1] - runs[0][0] < 2:
            runs = runs[1:]          # the title bar's own edge
        found, edge = [], self.width
        for first, last in runs:
            width = last - first + 1
            if not 6 <= width <= 30 or edge - last > 8:
                break
            found.append((first, last))
            edge = first
        return found

    def save(self, path):
        pixels.save_png(path, self.rows)

    def slot(self, letter, layout):
        """The screen point at the middle of where the layout puts the
        button `letter` right of the label, reckoned from the close button as
        drawn: openbox sets the buttons from the right edge, each one button
        and a gap wide, the gap being what is left right of the last."""
        right = layout[layout.index("L") + 1:]
        expect(letter in right and right.endswith("C"), "title layout %r" % layout)
        buttons = self.buttons()
        expect(buttons, "no close button drawn")
        first, last = buttons[0]
        pitch = self.width - first
        index = len(right) - 1 - right.index(letter)
        middle = first - index * pitch + (last - first) // 2
        return self.x + middle, self.y + self.height // 2


def allowed_actions(s, window):
    return re.findall(r"_NET_WM_ACTION_(\w+)", s.xprop(window, "_NET_WM_ALLOWED_ACTIONS"))


def shown(s, window):
    """Mapped and in openbox's normal state (not iconic)."""
    state = s.xprop(window, "WM_STATE")
    return window in s.windows() and "window state: Normal" in state


def expect_shown(s, windows, what):
    for window in windows:
        expect(shown(s, window), "%s: window %#x is not shown (%s)\n%s"
               % (what, window, s.xprop(window, "WM_STATE").strip(), s.window_list()))


def come_back(s, windows, what):
    """Every one of the windows is shown after a quiet moment (in which the
    window manager has done what it does with a request), at once or within
    the timeout."""
    time.sleep(QUIET)
    try:
        poll("the windows to be shown again", lambda: all(shown(s, w) for w in windows))
    except Exception:
        expect_shown(s, windows, what)


def click(s, point):
    s.xdotool("mousemove", "--sync", str(point[0]), str(point[1]))
    s.xdotool("click", "1")


def check_title_bar(s, window, name, owners):
    """The window's title bar shows close alone, openbox allows no minimise
    or maximise, and a click where iconify would stand hides nothing of
    `owners` (the window and the windows it belongs to)."""
    bar = TitleBar(s, window)
    bar.save(os.path.join(PICTURES, "openbox-title-%s.png" % name))
    click(s, bar.slot("I", title_layout(s)))
    time.sleep(QUIET)
    expect_shown(s, [window] + owners, "%s after a click on the iconify button's place" % name)
    buttons = bar.buttons()
    actions = allowed_actions(s, window)
    expect(len(buttons) == 1, "%s: %d buttons drawn at the right of the title bar (%s): "
           "close only expected; allowed actions %s" % (name, len(buttons), buttons, actions))
    expect("CLOSE" in actions and "MINIMIZE" not in actions and "MAXIMIZE_HORZ" not in actions,
           "%s: openbox allows %s" % (name, actions))


def open_chooser(s, main):
    s.keys(main, "Tab", "Tab", "Tab", "Return")     # CmbByte TxtFileNm CmdRef: 参照
    return s.wait_window("ファイル参照")


def close_chooser(s, chooser, main):
    """ｷｬﾝｾﾙ, and the focus from 参照 back to the size box."""
    s.keys(chooser, "Tab", "Tab", "Tab", "Return")  # DirFile CmdOK CmdCancel: ｷｬﾝｾﾙ
    s.wait_gone(chooser)
    s.keys(main, "shift+Tab", "shift+Tab", "shift+Tab")  # CmdRef TxtFileNm CmbByte TxtByte


def open_confirmation(s, main, fill):
    """1 byte in the size box, then 作成: the confirmation box."""
    s.fill_then_size_box(main, fill)
    s.type(main, "1")
    s.keys(main, "Tab", "Tab", "Tab", "Tab", "Return")   # CmbByte TxtFileNm CmdRef CmdMake
    return s.wait_window("確認")


def start(s, edition):
    app = s.start(edition)
    main = s.main_window(app)
    s.focus(main)
    return app, main


def scenario_buttons(s, edition):
    fill = edition == "vellox"
    app, main = start(s, edition)
    check_title_bar(s, main, "main-" + edition, [])

    chooser = open_chooser(s, main)
    check_title_bar(s, chooser, "chooser-" + edition, [main])
    close_chooser(s, chooser, main)

    s.keys(main, "Tab", "Tab", "Tab", "Tab", "Return")   # no size: the input error
    error = s.wait_window("入力エラー")
    check_title_bar(s, error, "input-error-" + edition, [main])
    s.keys(error, "Return")
    s.wait_gone(error)

    confirm = open_confirmation(s, main, fill)
    check_title_bar(s, confirm, "confirmation-" + edition, [main])
    s.keys(confirm, "Escape")                # キャンセル
    s.wait_gone(confirm)
    expect(app.poll() is None, "the program ended")


def retype(s, window, types):
    """Sets the window's _NET_WM_WINDOW_TYPE, and writes its _MOTIF_WM_HINTS
    again unchanged, on which openbox reads the window's type anew."""
    hints = re.search(r"=\s*(.*)$", s.xprop(window, "_MOTIF_WM_HINTS").strip()).group(1)
    for args in (("-f", "_NET_WM_WINDOW_TYPE", "32a", "-set", "_NET_WM_WINDOW_TYPE", types),
                 ("-f", "_MOTIF_WM_HINTS", "32c", "-set", "_MOTIF_WM_HINTS", hints)):
        subprocess.run(["xprop", "-id", str(window)] + list(args), env=s.env, check=True,
                       timeout=TIMEOUT)


def scenario_iconify(s, edition):
    fill = edition == "vellox"
    app, main = start(s, edition)
    s.xdotool("windowminimize", str(main))
    come_back(s, [main], "main window after an iconify request")

    chooser = open_chooser(s, main)
    s.xdotool("windowminimize", str(chooser))
    come_back(s, [main, chooser], "chooser after an iconify request")
    close_chooser(s, chooser, main)

    confirm = open_confirmation(s, main, fill)
    s.xdotool("windowminimize", str(confirm))
    come_back(s, [main, confirm], "confirmation box after an iconify request")

    # The box typed as Qt types it: openbox draws its iconify button, and
    # its click hides the box with the main window.
    retype(s, confirm, "_NET_WM_WINDOW_TYPE_DIALOG,_NET_WM_WINDOW_TYPE_NORMAL")
    bar = poll("openbox's iconify button", lambda: (lambda b: len(b.buttons()) > 1 and b)(
        TitleBar(s, confirm)), timeout=5)
    click(s, bar.slot("I", title_layout(s)))
    come_back(s, [main, confirm], "confirmation box after a click on openbox's iconify")
    s.keys(confirm, "Escape")                # キャンセル
    s.wait_gone(confirm)
    expect(app.poll() is None, "the program ended")


SCENARIOS = {"buttons": scenario_buttons, "iconify": scenario_iconify}


def main(argv):
    if len(argv) != 5 or argv[1] not in SCENARIOS or argv[2] not in ("vellox", "vellox-zero"):
        print(__doc__, file=sys.stderr)
        return 2
    if missing_tool(("Xvfb", "xdotool", "xmodmap", "xprop", "xwininfo", "openbox"),
                    "tests.txt, wm.txt"):
        return 1
    session = Session(argv[3], argv[4], window_manager=True)
    return run_scenario("%s %s" % (argv[1], argv[2]), session,
                        lambda: SCENARIOS[argv[1]](session, argv[2]))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
