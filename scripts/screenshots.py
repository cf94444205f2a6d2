#!/usr/bin/python3
"""Takes the pictures of the windows in docs/ from the real programs: the
Linux build on a private Xvfb with openbox, and the Windows zip under Wine on
another one, each window with its frame.  Every picture is taken when two
grabs in a row give the same bytes, so that a window that is still drawing is
not caught half done.  Writes docs/pictures.md, the Markdown that shows them.

    screenshots.py BUILD WINDOWS_BUILD [DOCS]
    screenshots.py --help

BUILD is a Linux build folder (programs and tests/pictures/vellox_grab),
WINDOWS_BUILD a Windows build folder with the zip; DOCS defaults to docs/.
"""

import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
# The harness (tests/support/harness, which ctest finds on PYTHONPATH) and
# the pictures' names.
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
sys.path.insert(0, os.path.join(ROOT, "tests", "pictures"))
import harness as e2e  # noqa: E402
import pictures  # noqa: E402

STEADY_TRIES = 50
# The folder that the programs start in, which the chooser opens: the same
# path on every run, so that the pictures do not show a temporary name.
START_FOLDER = os.path.join("/tmp", "vellox-pictures", "ドキュメント")


def start_folder(session):
    os.makedirs(START_FOLDER, exist_ok=True)
    session.out = START_FOLDER


class Camera:
    def __init__(self, session, grab, docs):
        self.session, self.grab, self.docs = session, grab, docs

    def shoot(self, window, name):
        """The window with its frame into docs/NAME, once two grabs agree."""
        path = os.path.join(self.docs, name)
        tmp = os.path.join(self.session.work, "grab.png")
        previous = None
        for _ in range(STEADY_TRIES):
            geometry = pictures.frame_geometry(self.session.env, window)
            subprocess.run([self.grab] + [str(n) for n in geometry] + [tmp], env=self.session.env,
                           check=True, timeout=60, stdout=subprocess.DEVNULL)
            with open(tmp, "rb") as f:
                data = f.read()
            if data == previous:
                shutil.copyfile(tmp, path)
                print("%s: %d x %d, %d bytes" % (name, geometry[2], geometry[3], len(data)))
                return
            previous = data
            time.sleep(0.3)
        raise e2e.Failure("the picture of %s did not settle" % name)


def linux(build, grab, docs):
    s = e2e.Session(os.path.join(build, "main_window", "vellox"),
                    os.path.join(build, "main_window", "vellox-zero"), window_manager=True)
    try:
        start_folder(s)
        camera = Camera(s, grab, docs)
        app = s.start("vellox")
        main = s.main_window(app)
        s.type(main, "100")
        s.keys(main, "Tab", "Down")               # KB
        s.keys(main, *["Tab"] * 6)                # to 使用文字
        s.type(main, "あ")                        # the focus goes on to 参照
        camera.shoot(main, "linux-vellox.png")
        s.keys(main, "space")                     # 参照
        chooser = s.wait_window("ファイル参照")
        camera.shoot(chooser, "linux-chooser.png")
        s.keys(chooser, "alt+F4")                 # its close button: a cancel
        s.wait_gone(chooser)
        input_error(s, main, lambda: s.type(main, "あ"), lambda: s.press_box("入力エラー"))
        camera.shoot(main, "linux-input-error.png")
        s.keys(main, "alt+F4")
        s.wait_exit(app, "vellox to end")

        zero = s.start("vellox-zero")
        main = s.main_window(zero)
        s.type(main, "100")
        s.keys(main, "Tab", "Down")
        camera.shoot(main, "linux-vellox-zero.png")
        s.keys(main, "alt+F4")
        s.wait_exit(zero, "vellox-zero to end")
    finally:
        s.close()


def input_error(s, main, type_char, answer):
    """From 参照 with the focus on it: クリア, 3 byte with あ, 作成; the input
    check refuses a full-width character in an odd size, and after its box
    the size box is red and has the focus."""
    s.keys(main, "Tab", "Tab", "space")       # 作成, クリア: the focus goes to the size box
    s.type(main, "3")
    s.keys(main, "shift+Tab")                 # 使用文字
    type_char()                               # the focus goes on to 参照
    s.keys(main, "Tab", "space")              # 作成
    answer()


def windows(windows_build, grab, docs):
    from harness import wine  # noqa: E402
    zip_path = os.path.join(windows_build, "vellox-1.01-windows-x64.zip")
    # The Windows build's own starter, through which the Wine session runs a
    # program and learns its exit code (ctest names it for the tests).
    os.environ.setdefault("VELLOX_EXIT_CODE_EXE", os.path.join(windows_build, "vellox_exit_code.exe"))
    s = wine.WineSession(zip_path, os.path.join(windows_build, "wine-screenshots"))
    try:
        start_folder(s)
        camera = Camera(s, grab, docs)
        s.title = "Vellox"
        app = s.start("vellox")
        main = s.main_window(app)
        s.ready(main)
        s.type(main, "100")
        s.keys(main, "Tab", "Down")
        s.keys(main, *["Tab"] * 6)
        s.paste(main, "あ")
        camera.shoot(main, "windows-vellox.png")
        s.keys(main, "space")
        chooser = e2e.poll("the chooser", lambda: next(iter(s.windows("ファイル参照")), None),
                           wine.TIMEOUT)
        camera.shoot(chooser, "windows-chooser.png")
        s.keys(chooser, "alt+F4")
        e2e.poll("the chooser to close", lambda: chooser not in s.windows(), wine.TIMEOUT)
        input_error(s, main, lambda: s.paste(main, "あ"), lambda: s.answer("入力エラー", "Return"))
        camera.shoot(main, "windows-input-error.png")
        s.keys(main, "alt+F4")
        s.wait_exit(app, "vellox.exe to end")

        zero = s.start("vellox-zero")
        main = s.main_window(zero)
        s.ready(main)
        s.type(main, "100")
        s.keys(main, "Tab", "Down")
        camera.shoot(main, "windows-vellox-zero.png")
        s.keys(main, "alt+F4")
        s.wait_exit(zero, "vellox-zero.exe to end")
    finally:
        s.close()


MARKDOWN = """\
<!-- Made by `make screenshots` (scripts/screenshots.py); the test docs_pictures
     checks that the pictures still have the sizes of the windows. -->
| | Linux | Windows (under Wine) |
|---|---|---|
| Vellox | ![Vellox on Linux](linux-vellox.png) | ![Vellox on Windows](windows-vellox.png) |
| Vellox-zero | ![Vellox-zero on Linux](linux-vellox-zero.png) | ![Vellox-zero on Windows](windows-vellox-zero.png) |
| An input error: the box at fault is red | ![Input error on Linux](linux-input-error.png) | ![Input error on Windows](windows-input-error.png) |
| The folder chooser 「ファイル参照」 | ![Folder chooser on Linux](linux-chooser.png) | ![Folder chooser on Windows](windows-chooser.png) |
"""


def main(argv):
    if any(a in ("-h", "--help") for a in argv[1:]):
        print(__doc__.strip())
        return 0
    if len(argv) not in (3, 4) or any(a.startswith("-") for a in argv[1:]):
        print(__doc__, file=sys.stderr)
        return 2
    build, windows_build = (os.path.abspath(a) for a in argv[1:3])
    docs = os.path.abspath(argv[3]) if len(argv) == 4 else os.path.join(ROOT, "docs")
    grab = os.path.join(build, "tests", "pictures", "vellox_grab")
    if e2e.missing_tool(("Xvfb", "xdotool", "xmodmap", "openbox", "xwininfo", "xprop", grab)):
        return 1
    os.makedirs(docs, exist_ok=True)
    try:
        linux(build, grab, docs)
        windows(windows_build, grab, docs)
    except e2e.Failure as failure:
        print("screenshots: %s" % failure, file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(os.path.dirname(START_FOLDER), ignore_errors=True)
    with open(os.path.join(docs, "pictures.md"), "w", encoding="utf-8") as f:
        f.write(MARKDOWN)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
