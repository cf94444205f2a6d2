#!/usr/bin/python3
"""The real programs in a real X window.

Starts a private Xvfb, runs vellox or vellox-zero in a temp folder (a Session
of the harness, tests/support/harness/session.py, with its hermetic
environment) and drives them with synthetic keyboard input through xdotool,
as a user would: type, Tab, Space on buttons, Space on the boxes.

    e2e_vellox.py SCENARIO FILL_PROGRAM ZERO_PROGRAM

Scenarios: fill, zero, single-instance.
"""

import os
import signal
import sys

from harness.base import expect, missing_tool, poll
from harness.session import Session, run_scenario


# --- scenarios --------------------------------------------------------------

def scenario_fill(s):
    """100 KB filled with あ; then 3 byte with あ refused; then 終了."""
    app = s.start("vellox")
    main = s.main_window(app)

    # The focus starts in the size box.
    s.type(main, "100")
    s.keys(main, "Tab", "Down")          # CmbByte: byte -> KB
    s.keys(main, *["Tab"] * 6)           # TxtFileNm CmdRef CmdMake CmdClear CmdEnd TxtChar
    s.type(main, "あ")                   # one character: the focus goes on to 参照
    s.keys(main, "Tab", "space")         # 作成

    confirm = s.press_box("確認")       # OK is the default button
    s.press_box("確認", other_than=(confirm,))  # the success box
    content = s.read("100KB.txt")
    expect(content is not None, "100KB.txt was not written")
    expect(len(content) == 102400, "100KB.txt has %d bytes" % len(content))
    expect(content == b"\x82\xA0" * 51200, "100KB.txt is not あ (82 A0) repeated")

    # 3 byte with あ: refused, nothing written.  The focus is still on 作成.
    s.keys(main, "Tab", "space")         # クリア: focus to the size box
    s.type(main, "3")
    s.keys(main, "shift+Tab")            # Shift+Tab from TxtByte: TxtChar
    s.type(main, "あ")
    s.keys(main, "Tab", "space")         # 作成
    s.press_box("入力エラー")
    # The check has stopped the command: no confirmation follows the box.
    expect(not s.windows("確認"), "a confirmation came after the input error")
    expect(s.read("3byte.txt") is None, "3byte.txt was written")
    expect(os.listdir(s.out) == ["100KB.txt"], "files: %s" % os.listdir(s.out))

    # 終了 ends the program.  The focus is in the size box again.
    s.keys(main, "shift+Tab", "shift+Tab", "space")
    expect(s.wait_exit(app, "vellox to end") == 0, "vellox ended with %s" % app.returncode)


def scenario_zero(s):
    """Vellox-zero: 3 byte gives 000 (an odd size passes); 0012 gives 12 bytes."""
    app = s.start("vellox-zero")
    main = s.main_window(app)

    s.type(main, "3")
    s.keys(main, "Tab", "Tab", "Tab", "Tab", "space")   # CmbByte TxtFileNm CmdRef CmdMake
    confirm = s.press_box("確認")
    s.press_box("確認", other_than=(confirm,))
    expect(s.read("3byte.txt") == b"000", "3byte.txt holds %r" % s.read("3byte.txt"))

    s.keys(main, "Tab", "space")                         # クリア
    s.type(main, "0012")
    s.keys(main, "shift+Tab", "shift+Tab", "shift+Tab", "space")  # CmdEnd CmdClear CmdMake
    confirm = s.press_box("確認")
    s.press_box("確認", other_than=(confirm,))
    expect(s.read("12byte.txt") == b"0" * 12, "12byte.txt holds %r" % s.read("12byte.txt"))

    s.keys(main, "Tab", "Tab", "space")                  # 終了
    expect(s.wait_exit(app, "vellox-zero to end") == 0, "vellox-zero ended with %s" % app.returncode)


def scenario_single_instance(s):
    """A second start ends silently while one runs; the other edition may run
    beside it; after kill -9 of the first, the next start works."""
    first = s.start("vellox")
    s.main_window(first)

    second = s.start("vellox")
    def ended():
        expect(not s.windows(pid=second.pid), "the second instance showed a window")
        return second.poll() is not None
    poll("the second instance to end", ended)
    expect(second.returncode == 0, "the second instance ended with %s" % second.returncode)
    expect(first.poll() is None, "the first instance ended")
    expect(len(s.windows("Vellox")) == 1, "windows:\n" + s.window_list())

    zero = s.start("vellox-zero")
    s.main_window(zero)
    expect(zero.poll() is None, "vellox-zero did not start beside vellox")
    zero.terminate()
    s.wait_exit(zero, "vellox-zero to end")

    first.send_signal(signal.SIGKILL)
    s.wait_exit(first, "the first instance to die")

    after = s.start("vellox")
    main = s.main_window(after)
    expect(after.poll() is None, "the start after kill -9 ended")
    s.keys(main, "shift+Tab", "shift+Tab", "space")      # TxtChar, CmdEnd: 終了
    expect(s.wait_exit(after, "vellox to end") == 0, "vellox ended with %s" % after.returncode)


SCENARIOS = {
    "fill": scenario_fill,
    "zero": scenario_zero,
    "single-instance": scenario_single_instance,
}


def main(argv):
    if len(argv) != 4 or argv[1] not in SCENARIOS:
        print(__doc__, file=sys.stderr)
        return 2
    if missing_tool(("Xvfb", "xdotool", "xmodmap")):
        return 1
    session = Session(argv[2], argv[3])
    return run_scenario(argv[1], session, lambda: SCENARIOS[argv[1]](session))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
