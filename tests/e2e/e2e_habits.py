#!/usr/bin/python3
"""Window and keyboard habits of the real programs under a window manager.

Each scenario runs one edition in a Session of the harness with openbox on
the private Xvfb, and drives it with xdotool as a user would.

    e2e_habits.py SCENARIO EDITION FILL_PROGRAM ZERO_PROGRAM

Scenarios:
  owners   every box (input error, confirmation, success, the writer's error
           box, failure) is transient for the main window (WM_TRANSIENT_FOR),
           carries the main window's icon and stands over the window moved to
           a corner; the buttons are pressed with Enter.
  caret    switching to another program and back keeps the caret in the size
           box; after the input check's box the size box is selected all the
           same; Enter in a box and Escape press nothing.
  chooser  Enter in the directory list opens the highlighted folder and leaves
           the chooser open; Enter on 決定 confirms it.
  centred  the main window and the folder chooser stand with their frames,
           title bar included, in the middle of the screen.
EDITION is vellox or vellox-zero.
"""

import os
import re
import sys
import time

from harness import frames
from harness.base import expect, missing_tool
from harness.session import Session, run_scenario

QUIET = 0.7  # seconds in which something that must not happen has not happened


def transient_for(s, window):
    """The window id named by WM_TRANSIENT_FOR, or None."""
    out = s.xprop(window, "WM_TRANSIENT_FOR")
    match = re.search(r"window id # (0x[0-9a-fA-F]+)", out)
    return int(match.group(1), 16) if match else None


def icon_of(s, window):
    out = s.xprop(window, "_NET_WM_ICON")
    return out.split("=", 1)[1].strip() if "=" in out else None


def geometry(s, window):
    """x, y, width, height of a window on the screen (its client area)."""
    out = s.xdotool("getwindowgeometry", "--shell", str(window))
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def frame_geometry(s, window):
    """x, y, width, height of a window with the frame, title bar included,
    that the window manager put around it."""
    return frames.frame_geometry(s.env, window, titled=True)


def expect_centred(s, window, what):
    """The frame, title bar included, stands in the middle of the screen
    (without a panel), within a pixel, once it has settled."""
    frames.expect_centred(s, window, what, titled=True)


def check_box(s, title, main, seen):
    """Waits for a new box with this title, checks whom it belongs to, presses
    its default button with Enter and waits until it has closed."""
    box = s.wait_window(title, other_than=seen)
    seen.append(box)
    owner = transient_for(s, box)
    expect(owner == main, "box %r is transient for %s, not the main window %#x"
           % (title, hex(owner) if owner else None, main))
    icon = icon_of(s, box)
    expect(icon and icon == icon_of(s, main), "box %r does not show the program's icon" % title)
    # Over its window, which stands in the top-left corner: the program does
    # not place the box, the toolkit centres it on its owner.
    bx, by, bw, bh = geometry(s, box)
    mx, my, mw, mh = geometry(s, main)
    cx, cy = bx + bw // 2, by + bh // 2
    expect(abs(cx - (mx + mw // 2)) <= 40 and abs(cy - (my + mh // 2)) <= 60,
           "box %r at %s is not over the window at %s" % (title, (bx, by, bw, bh),
                                                         (mx, my, mw, mh)))
    s.keys(box, "Return")
    s.wait_gone(box)


def start_in_corner(s, edition):
    app = s.start(edition)
    main = s.main_window(app)
    s.xdotool("windowmove", "--sync", str(main), "0", "0")
    s.focus(main)
    return app, main


def to_make(s, main, fill):
    """From the size box to 作成: CmbByte TxtFileNm CmdRef CmdMake."""
    s.keys(main, "Tab", "Tab", "Tab", "Tab")


def scenario_owners(s, edition):
    fill = edition == "vellox"
    app, main = start_in_corner(s, edition)
    seen = [main]  # the writer's box has the main window's title

    # No size: the input error.  作成 is pressed with Enter.
    s.keys(main, "Tab", "Tab", "Tab", "Tab", "Return")
    check_box(s, "入力エラー", main, seen)

    # 1 byte: the confirmation, then the success.
    s.fill_then_size_box(main, fill)
    s.type(main, "1")
    to_make(s, main, fill)
    s.keys(main, "Return")
    check_box(s, "確認", main, seen)
    check_box(s, "確認", main, seen)
    expect(s.read("1byte.txt") is not None, "1byte.txt was not written")

    # A folder in the file's place: the writer's error box, then the failure.
    os.mkdir(os.path.join(s.out, "2byte.txt"))
    s.keys(main, "Tab", "Return")            # クリア: focus to the size box
    s.fill_then_size_box(main, fill)
    s.type(main, "2")
    to_make(s, main, fill)
    s.keys(main, "Return")
    check_box(s, "確認", main, seen)
    check_box(s, "Vellox", main, seen)       # the writer's box carries the program's title
    check_box(s, "エラー", main, seen)
    expect(app.poll() is None, "the program ended")


def make_and_read(s, main, fill, expected):
    """Presses 作成 from the size box, confirms, and checks the file name that
    the size text gave."""
    before = set(os.listdir(s.out))
    to_make(s, main, fill)
    s.keys(main, "Return")
    seen = []
    confirm = s.wait_window("確認")
    seen.append(confirm)
    s.keys(confirm, "Return")
    s.wait_gone(confirm)
    success = s.wait_window("確認", other_than=seen)
    s.keys(success, "Return")
    s.wait_gone(success)
    made = sorted(set(os.listdir(s.out)) - before)
    expect(made == [expected], "made %s, not %s" % (made, expected))


def scenario_caret(s, edition):
    fill = edition == "vellox"
    other_edition = "vellox-zero" if fill else "vellox"
    app, main = start_in_corner(s, edition)
    s.fill_then_size_box(main, fill)

    # Enter in a text box presses nothing, nor does Escape.
    s.type(main, "12")
    s.keys(main, "Return", "KP_Enter", "Escape")
    time.sleep(QUIET)
    expect(s.windows(pid=app.pid) == [main], "a window opened:\n" + s.window_list())

    # Another program takes the activation and gives it back: the caret
    # stands where it stood, so the next key goes in between.
    s.keys(main, "Left")
    other = s.start(other_edition)
    other_main = s.wait_window("Vellox", pid=other.pid)
    s.focus(other_main)
    s.focus(main)
    s.type(main, "3")                        # 132, not 3
    make_and_read(s, main, fill, "132byte.txt")

    # Over the limit: the input check's box, after which the size box is
    # selected, so that the next key replaces the size.
    s.keys(main, "Tab", "Return")            # クリア
    s.fill_then_size_box(main, fill)
    s.type(main, "257")
    s.keys(main, "Tab", "Down", "Down")      # CmbByte: MB
    s.keys(main, "Tab", "Tab", "Tab", "Return")
    box = s.wait_window("入力エラー")
    s.keys(box, "Return")
    s.wait_gone(box)
    s.focus(main)
    s.type(main, "5")                        # 5, not 2575
    s.keys(main, "Tab", "Up", "Up", "shift+Tab")  # CmbByte back to byte, the size box
    make_and_read(s, main, fill, "5byte.txt")
    expect(app.poll() is None and other.poll() is None, "a program ended")


def scenario_chooser(s, edition):
    fill = edition == "vellox"
    os.mkdir(os.path.join(s.out, "sub"))
    app, main = start_in_corner(s, edition)
    s.fill_then_size_box(main, fill)
    s.type(main, "4")
    s.keys(main, "Tab", "Tab", "Tab", "Return")   # CmbByte TxtFileNm CmdRef: 参照
    chooser = s.wait_window("ファイル参照")

    # The directory list: the open folder is highlighted; its first
    # sub-folder is the next entry.  Enter opens it; the chooser stays.
    s.keys(chooser, "Tab", "Down", "Return")
    time.sleep(QUIET)
    expect(chooser in s.windows("ファイル参照"), "Enter in the directory list closed the chooser")
    s.keys(chooser, "Tab", "Return")               # CmdOK
    s.wait_gone(chooser)

    # The folder box holds the opened folder: the file goes there.
    s.keys(main, "shift+Tab", "shift+Tab", "shift+Tab")  # CmdRef TxtFileNm CmbByte TxtByte
    s.keys(main, "Tab", "Tab", "Tab", "Tab", "Return")
    confirm = s.wait_window("確認")
    s.keys(confirm, "Return")
    s.wait_gone(confirm)
    success = s.wait_window("確認", other_than=(confirm,))
    s.keys(success, "Return")
    s.wait_gone(success)
    expect(os.path.exists(os.path.join(s.out, "sub", "4byte.txt")),
           "4byte.txt is not in the opened folder: %s" % os.listdir(s.out))


def scenario_centred(s, edition):
    app = s.start(edition)
    main = s.wait_window("Vellox", pid=app.pid)
    expect_centred(s, main, "main window")
    s.focus(main)
    s.keys(main, "Tab", "Tab", "Tab", "Return")     # CmbByte TxtFileNm CmdRef: 参照
    chooser = s.wait_window("ファイル参照")
    expect_centred(s, chooser, "folder chooser")
    s.keys(chooser, "Tab", "Tab", "Tab", "Return")  # DirFile CmdOK CmdCancel: ｷｬﾝｾﾙ
    s.wait_gone(chooser)
    expect(app.poll() is None, "the program ended")


SCENARIOS = {"owners": scenario_owners, "caret": scenario_caret, "chooser": scenario_chooser,
             "centred": scenario_centred}


def main(argv):
    if len(argv) != 5 or argv[1] not in SCENARIOS or argv[2] not in ("vellox", "vellox-zero"):
        print(__doc__, file=sys.stderr)
        return 2
    if missing_tool(("Xvfb", "xdotool", "xmodmap", "xprop", "openbox"), "tests.txt, wm.txt"):
        return 1
    session = Session(argv[3], argv[4], window_manager=True)
    return run_scenario("%s %s" % (argv[1], argv[2]), session,
                            lambda: SCENARIOS[argv[1]](session, argv[2]))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
