#!/usr/bin/python3
"""The committed pictures in docs/ have the sizes of the windows that the
programs show now, so that a change of the layout cannot leave them stale.

Starts vellox and vellox-zero on a private Xvfb with openbox (as
scripts/screenshots.py takes the pictures), measures each main window and the
folder chooser with their frames, and compares every picture's size with its
window's.  The pictures of the Windows build are held to the same sizes: it
lays its windows out by the same table at 96 dots per inch, and under Wine
openbox draws their frames too.

    check_pictures.py DOCS FILL_PROGRAM ZERO_PROGRAM
"""

import os
import sys

import pictures
from harness.base import Failure, missing_tool
from harness.session import Session, run_scenario


def measure(s):
    """{kind: (width, height)} of the windows with their frames."""
    sizes = {}
    app = s.start("vellox")
    main = s.main_window(app)
    sizes["vellox"] = pictures.frame_geometry(s.env, main)[2:]
    s.keys(main, "Tab", "Tab", "Tab", "space")        # CmbByte TxtFileNm CmdRef: 参照
    chooser = s.wait_window("ファイル参照")
    sizes["chooser"] = pictures.frame_geometry(s.env, chooser)[2:]
    s.keys(chooser, "alt+F4")
    s.wait_gone(chooser)
    s.keys(main, "alt+F4")
    s.wait_exit(app, "vellox to end")

    zero = s.start("vellox-zero")
    main = s.main_window(zero)
    sizes["vellox-zero"] = pictures.frame_geometry(s.env, main)[2:]
    s.keys(main, "alt+F4")
    s.wait_exit(zero, "vellox-zero to end")
    return sizes


def window_of(name):
    if pictures.KIND[name] == "chooser":
        return "chooser"
    return "vellox-zero" if name.endswith("vellox-zero.png") else "vellox"


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    docs = argv[1]
    if missing_tool(("Xvfb", "xdotool", "xmodmap", "openbox", "xwininfo", "xprop")):
        return 1
    session = Session(argv[2], argv[3], window_manager=True)

    def body():
        sizes = measure(session)
        print("windows with their frames:", sizes)
        faults = []
        for name in sorted(pictures.PICTURES):
            path = os.path.join(docs, name)
            if not os.path.isfile(path):
                faults.append("%s is missing" % name)
                continue
            got, want = pictures.png_size(path), sizes[window_of(name)]
            print("%s: %d x %d" % ((name,) + got))
            if got != want:
                faults.append("%s is %d x %d, the window %d x %d" % ((name,) + got + want))
        markdown = os.path.join(docs, "pictures.md")
        if os.path.isfile(markdown):
            with open(markdown, encoding="utf-8") as f:
                text = f.read()
            # pictures.md lies beside the pictures: each link is the bare name.
            faults += ["pictures.md does not show %s" % name for name in sorted(pictures.PICTURES)
                       if "](%s)" % name not in text]
        else:
            faults.append("pictures.md is missing")
        if faults:
            raise Failure("the pictures in docs/ are stale (make screenshots):\n  "
                              + "\n  ".join(faults))
    return run_scenario("pictures", session, body)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
