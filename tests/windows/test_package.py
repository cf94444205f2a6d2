#!/usr/bin/python3
"""The Windows package under Wine, as a user gets it.

Unpacks vellox-<version>-windows-x64.zip into a fresh folder whose path has
Japanese characters and spaces, starts vellox.exe and vellox-zero.exe from it
under Wine (a WineSession of the harness: a private Xvfb with openbox, the
build's package prefix) and drives their windows with xdotool: the fill character is pasted from the X
clipboard (xclip), the system's message boxes (MessageBoxW) are answered with
Return or Escape.  Wine shows the Japanese titles, but xdotool's --name search
does not match them, so windows are found by their class (vellox.exe) and
their titles compared through getwindowname.  Every wait is bounded.

    test_package.py SCENARIO ZIP PREFIX_DIR

The build names the Qt it ships in VELLOX_QT_VERSION and that Qt's Windows
style plugin in VELLOX_QT_STYLE_PLUGIN.

Scenarios: layout, fill, zero, single-instance, input-method, centred.
"""

import os
import struct
import subprocess
import sys

from harness.base import Failure, expect, missing_tool, note, poll
from harness.frames import client_geometry, expect_centred, frame_extents
from harness.input_method import IBUS_ANTHY, IBUS_X11
from harness.pixels import window_pixels
from harness.session import run_scenario
from harness.wine import TIMEOUT, WINE, WineSession

PACKAGE_DLLS = {"qt6core.dll", "qt6gui.dll", "qt6widgets.dll", "libstdc++-6.dll",
                "libgcc_s_seh-1.dll", "libwinpthread-1.dll"}


def run_steps(steps, *arguments, where=""):
    """Runs the steps, functions of `arguments`, in order; a failure names
    its step (the function's name, and `where`)."""
    for step in steps:
        try:
            step(*arguments)
        except Failure as failure:
            name = step.__name__.replace("_", " ")
            raise Failure("step '%s'%s: %s" % (name, where, failure)) from None


# --- the package's files ----------------------------------------------------

def pe_imports(path):
    """The DLL names that a PE file imports, read by the cross objdump."""
    result = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", path], capture_output=True,
                            text=True, timeout=TIMEOUT, check=True)
    return [line.split(":", 1)[1].strip() for line in result.stdout.splitlines()
            if line.strip().startswith("DLL Name:")]


def layout_files(s):
    """The package's programs, DLLs, plugins, read-me and licences; the
    Windows style's plugin of the Qt that the build ships, alone."""
    root = s.package
    # The Windows style's plugin of the Qt that the build ships (the build
    # tells it: qwindowsvistastyle up to Qt 6.6, qmodernwindowsstyle after).
    style = os.environ.get("VELLOX_QT_STYLE_PLUGIN", "")
    expect(style != "", "VELLOX_QT_STYLE_PLUGIN (the style plugin the build ships) is not set")
    expect(sorted(os.listdir(os.path.join(root, "styles"))) == [style + ".dll"],
           "styles holds %s, not %s.dll alone" % (os.listdir(os.path.join(root, "styles")), style))
    for name in ("vellox.exe", "vellox-zero.exe", "Qt6Core.dll", "Qt6Gui.dll", "Qt6Widgets.dll",
                 "platforms/qwindows.dll", "styles/%s.dll" % style, "libstdc++-6.dll",
                 "libgcc_s_seh-1.dll", "libwinpthread-1.dll", "LICENSE.txt", "README-ja.txt",
                 "licenses/README.txt", "licenses/LGPL-3.0.txt", "licenses/GPL-3.0.txt",
                 "licenses/GCC-runtime-copyright.txt", "licenses/mingw-w64-copyright.txt"):
        expect(os.path.isfile(os.path.join(root, name)), "the package lacks " + name)


def layout_every_dll_at_hand(s):
    """Every DLL that a program or plugin loads is in the package or in
    Windows itself (as Wine's system32 has it)."""
    root = s.package
    system32 = os.path.join(s.env["WINEPREFIX"], "drive_c", "windows", "system32")
    system = {name.lower() for name in os.listdir(system32)}
    for folder, _, files in os.walk(root):
        for name in files:
            if not name.lower().endswith((".exe", ".dll")):
                continue
            path = os.path.join(folder, name)
            for dll in pe_imports(path):
                lower = dll.lower()
                # api-ms-win-*: API sets, which Windows resolves itself.
                expect(lower in PACKAGE_DLLS or lower in system or lower.startswith("api-ms-win-"),
                       "%s loads %s, which is neither in the package nor in Windows"
                       % (os.path.relpath(path, root), dll))


def layout_read_me(s):
    """README-ja.txt: UTF-8 with a byte order mark, CR LF, its sections."""
    root = s.package
    with open(os.path.join(root, "README-ja.txt"), "rb") as f:
        readme = f.read()
    expect(readme.startswith(b"\xef\xbb\xbf"), "README-ja.txt has no UTF-8 byte order mark")
    text = readme[3:].decode("utf-8")
    expect("\r\n" in text and "\n" not in text.replace("\r\n", ""),
           "README-ja.txt has line ends other than CR LF")
    expect("Windows 10" in text and "SmartScreen" in text, "README-ja.txt misses the basics")
    for heading in ("■ 使い方", "■ ファイルができる場所", "■ アンインストール", "■ 免責", "■ 更新履歴"):
        expect("\r\n%s\r\n" % heading in text, "README-ja.txt has no section " + heading)
    section = text.split("■ ファイルができる場所")[1].split("■")[0]
    expect("作業フォルダー" in section and "vellox.exe の隣" in section and "上書き" in section,
           "README-ja.txt does not say where the file goes without a folder, nor that it overwrites")
    usage = text.split("■ 使い方")[1].split("■")[0]
    expect("vellox-zero.exe には「使用文字」の欄はありません" in usage,
           "README-ja.txt has every user type 使用文字")
    expect("レジストリ" in text.split("■ アンインストール")[1].split("■")[0],
           "the アンインストール section does not say that nothing is in the registry")
    expect("Vellox 1.01 / Vellox-zero 1.00" in text.split("■ 更新履歴")[1],
           "the 更新履歴 does not name this release")


def layout_licences(s):
    """The licences: .txt files with CR LF, Qt's source named, in Japanese
    and English."""
    root = s.package
    expect(not os.path.exists(os.path.join(root, "LICENSE")), "the licence has no .txt extension")
    with open(os.path.join(root, "LICENSE.txt"), "rb") as f:
        expect(f.read().startswith(b"MIT License\r\n"), "LICENSE.txt is not the MIT licence with CR LF")
    with open(os.path.join(root, "licenses", "README.txt"), "rb") as f:
        raw = f.read()
    expect(raw.startswith(b"\xef\xbb\xbf"), "licenses\\README.txt has no UTF-8 byte order mark")
    licences = raw[3:].decode("utf-8")
    qt_version = os.environ.get("VELLOX_QT_VERSION", "")
    expect(qt_version != "", "VELLOX_QT_VERSION (the Qt the build ships) is not set")
    expect("qt6-base %s+dfsg" % qt_version in licences,
           "the licences do not say where Qt's source is (qt6-base %s)" % qt_version)
    expect("ライセンス" in licences and "Licence" in licences,
           "licenses\\README.txt is not in Japanese and English")
    with open(os.path.join(root, "licenses", "GCC-runtime-copyright.txt"), encoding="utf-8") as f:
        expect("GCC RUNTIME LIBRARY EXCEPTION" in f.read(), "the runtime exception is missing")
    for name in sorted(os.listdir(os.path.join(root, "licenses"))):
        with open(os.path.join(root, "licenses", name), "rb") as f:
            raw = f.read()
        expect(b"\r\n" in raw and b"\n" not in raw.replace(b"\r\n", b""),
               "licenses\\%s has line ends other than CR LF" % name)


def layout_version_resources(s):
    """The version resource of each program: its versions, copyright and
    description, and the long-path manifest."""
    root = s.package
    # The version resource: FileVersion and ProductVersion strings in UTF-16.
    for program, version in (("vellox.exe", "1.01"), ("vellox-zero.exe", "1.00")):
        with open(os.path.join(root, program), "rb") as f:
            data = f.read()
        for key in ("FileVersion", "ProductVersion"):
            entry = (key + "\0").encode("utf-16-le")
            expect(entry in data, "%s has no %s" % (program, key))
        expect(("%s\0" % version).encode("utf-16-le") in data, "%s is not version %s" % (program, version))
        fixed = struct.pack("<I", 0xFEEF04BD)
        at = data.find(fixed)
        expect(at >= 0, "%s has no fixed version info" % program)
        ms, ls = struct.unpack_from("<II", data, at + 8)
        number = "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
        wanted = "1.1.0.0" if program == "vellox.exe" else "1.0.0.0"
        expect(number == wanted, "%s: FileVersion %s, not %s" % (program, number, wanted))
        expect(b"longPathAware" in data, "%s has no longPathAware manifest" % program)
        # Explorer's 著作権 and ファイルの説明.
        for key, value in (("LegalCopyright", "Copyright (C) 2026 Vellox developers"),
                           ("FileDescription", "Vellox - makes a file of an exact size"
                            if program == "vellox.exe" else "Vellox-zero - exact-size file of 0s")):
            entry = (key + "\0").encode("utf-16-le")
            at = data.find(entry)
            expect(at >= 0, "%s has no %s" % (program, key))
            # The value follows the key's terminating NUL, aligned to 4 bytes.
            start = at + len(entry)
            start += (-start) % 4
            end = data.find(b"\0\0", start)
            while end >= 0 and (end - start) % 2:
                end = data.find(b"\0\0", end + 1)
            found = data[start:end].decode("utf-16-le", errors="replace")
            expect(found == value, "%s: %s is %r, not %r" % (program, key, found, value))


def scenario_layout(s):
    """The files of the package; every DLL that a program or plugin loads is
    in the package or in Windows itself (as Wine's system32 has it); the
    read-me is UTF-8 with a byte order mark and Windows line ends."""
    run_steps([layout_files, layout_every_dll_at_hand, layout_read_me, layout_licences,
               layout_version_resources], s)


# --- the programs -------------------------------------------------------------

def scenario_fill(s):
    """100 KB of あ from the unpacked package, confirmed with Return; then
    3 byte with あ refused; then 終了."""
    s.title = "Vellox"
    app = s.start("vellox")
    main = s.main_window(app)
    s.ready(main)
    s.type(main, "100")
    s.keys(main, "Tab", "Down")          # CmbByte: byte -> KB
    s.keys(main, *["Tab"] * 6)           # TxtFileNm CmdRef CmdMake CmdClear CmdEnd TxtChar
    s.paste(main, "あ")                  # the focus goes on to 参照
    s.keys(main, "Tab", "space")         # 作成
    confirm = s.answer("確認", "Return")
    s.answer("確認", "Return", other_than=(confirm,))     # the success box
    content = s.read("100KB.txt")
    expect(content is not None, "100KB.txt was not written; files: %s\n%s"
           % (sorted(os.listdir(s.out)), s.logs()))
    expect(len(content) == 102400, "100KB.txt has %d bytes" % len(content))
    expect(content == b"\x82\xA0" * 51200, "100KB.txt is not あ (82 A0) repeated")

    # 3 byte with あ: refused, nothing written.
    s.keys(main, "Tab", "space")         # クリア: focus to the size box
    s.type(main, "3")
    s.keys(main, "shift+Tab")            # TxtChar
    s.paste(main, "あ")
    s.keys(main, "Tab", "space")         # 作成
    s.answer("入力エラー", "Return")
    expect(not s.windows("確認"), "a confirmation came after the input error")
    expect(sorted(os.listdir(s.out)) == ["100KB.txt"], "files: %s" % os.listdir(s.out))

    s.keys(main, "shift+Tab", "shift+Tab", "space")     # 終了
    expect(s.wait_exit(app, "vellox.exe to end") == 0, "vellox.exe ended with %s" % app.returncode)


def scenario_zero(s):
    """vellox-zero.exe: 0012 gives 12byte.txt of 0s; Escape on the
    confirmation writes nothing."""
    s.title = "Vellox"                   # both editions' windows are called so
    app = s.start("vellox-zero")
    main = s.main_window(app)
    s.ready(main)
    s.type(main, "5")
    s.keys(main, "Tab", "Tab", "Tab", "Tab", "space")   # CmbByte TxtFileNm CmdRef CmdMake
    s.answer("確認", "Escape")                           # キャンセル
    expect(s.read("5byte.txt") is None, "5byte.txt was written after キャンセル")

    s.keys(main, "Tab", "space")                         # クリア
    s.type(main, "0012")
    s.keys(main, "shift+Tab", "shift+Tab", "shift+Tab", "space")  # CmdEnd CmdClear CmdMake
    confirm = s.answer("確認", "Return")
    s.answer("確認", "Return", other_than=(confirm,))
    expect(s.read("12byte.txt") == b"0" * 12, "12byte.txt holds %r" % s.read("12byte.txt"))
    expect(sorted(os.listdir(s.out)) == ["12byte.txt"], "files: %s" % os.listdir(s.out))

    s.keys(main, "Tab", "Tab", "space")                  # 終了
    expect(s.wait_exit(app, "vellox-zero.exe to end") == 0,
           "vellox-zero.exe ended with %s" % app.returncode)


def scenario_single_instance(s):
    """A second vellox.exe ends without a window while one runs; the other
    edition starts beside it."""
    s.title = "Vellox"
    first = s.start("vellox")
    s.main_window(first)
    second = s.start("vellox")

    def ended():
        expect(len(s.windows("Vellox")) == 1, "the second instance showed a window")
        return second.poll() is not None
    poll("the second instance to end", ended, TIMEOUT)
    expect(second.returncode == 0, "the second vellox.exe ended with %s\n%s"
           % (second.returncode, s.logs()))
    expect(first.poll() is None, "the first instance ended")

    zero = s.start("vellox-zero")
    poll("vellox-zero.exe's window beside vellox.exe's", lambda: len(s.windows("Vellox")) == 2,
         TIMEOUT)
    expect(zero.poll() is None, "vellox-zero.exe did not start beside vellox.exe")


def imm_calls(lines):
    """The input-context calls in lines of a +imm trace: ("none", hwnd) for
    ImmAssociateContext(hwnd, NULL), which leaves the window without an IME,
    ("default", hwnd) for ImmAssociateContextEx(hwnd, NULL, IACE_DEFAULT),
    which gives it the default one, ("open", flag) for ImmSetOpenStatus.
    Wine 8 traces the arguments bare ("ImmAssociateContext (0x1234, 0)"),
    Wine 10 with their names ("ImmAssociateContext hwnd 0x1234, new_himc 0"):
    the names are left out."""
    calls = []
    for line in lines:
        words = line.split("trace:imm:", 1)[-1].replace("(", " ").replace(")", " ") \
            .replace(",", " ").replace(":", " ").split()
        if not words:
            continue
        name, values = words[0], [word for word in words[1:] if not word.isidentifier()]
        if name == "ImmAssociateContext" and len(values) == 2 and int(values[1], 16) == 0:
            calls.append(("none", values[0]))
        elif (name == "ImmAssociateContextEx" and len(values) == 3 and
              int(values[1], 16) == 0 and int(values[2], 16) == 0x10):
            calls.append(("default", values[0]))
        elif name == "ImmSetOpenStatus" and len(values) == 2:
            calls.append(("open", values[1]))
    return calls


class InputMethodScenario:
    """The IME as a Japanese user has it: ibus with anthy reaching Wine over
    XIM.  The size box, the folder box and the rest of the window leave the
    window without an input context when they take the focus, and what the
    IME commits directly in the folder box (a full-width space, wide Latin)
    is not taken: the file has the typed size for a name and lands in the
    chosen folder.  The fill box gets the default context, switches the IME's
    open status off, and takes a full-width space once the user has switched
    hiragana on.  (Wine hands neither the context nor the open status on to
    XIM, so ibus keeps its own mode and still takes the keys of every control,
    and a commit that ends a composition is lost in every Qt box under Wine:
    only direct commits are typed here.)  The focus moves by Tab alone:
    through ibus, Wine now and then sees the Shift of a Shift+Tab released
    before the Tab."""

    def __init__(self, s):
        self.s = s
        self.app = self.main = None
        self.problems = []
        # The controls visited since the focus last went to the fill box,
        # and where the trace stood when the first of them got it.
        self.without = {"names": [], "mark": None}
        self.chosen = None

    def run(self):
        run_steps([self.start, self.size_box_to_chooser, self.choose_the_folder,
                   self.buttons_to_fill_box_and_back, self.folder_box_takes_no_commit,
                   self.fill_box_takes_a_full_width_space, self.make_the_file, self.end])

    # --- what the steps share -------------------------------------------

    def press(self, *keys):
        # The window keeps the activation: activating it again between keys
        # makes Wine drop a key now and then while ibus holds it.
        for key in keys:
            self.s.xdotool("key", "--clearmodifiers", key)

    def check_without(self):
        """No input context was asked for since the focus went to the
        controls without one."""
        if self.without["mark"] is None:
            return
        calls = imm_calls(self.s.trace_since(self.app, self.without["mark"]))
        if any(kind == "default" for kind, _ in calls):
            self.problems.append("the window got an input context while the focus was in %s: %s"
                                 % (", ".join(self.without["names"]), calls))
        self.without.update(names=[], mark=None)

    def to_control_without(self, name, *keys):
        if self.without["mark"] is None:
            self.without["mark"] = self.s.trace_mark(self.app)
        self.without["names"].append(name)
        self.press(*keys)

    def to_fill_box(self, *keys):
        """Moves the focus to the fill box: the program gives the window the
        default context, then switches the IME off (ImmSetOpenStatus 0)."""
        self.check_without()
        mark = self.s.trace_mark(self.app)
        self.press(*keys)

        def switched_off():
            calls = imm_calls(self.s.trace_since(self.app, mark))
            kinds = [kind for kind, _ in calls]
            return "default" in kinds and ("open", "0") in calls[kinds.index("default"):]
        try:
            poll("the fill box to get the context and switch the IME off", switched_off, TIMEOUT)
        except Failure:
            self.problems.append("the fill box: %s" % imm_calls(self.s.trace_since(self.app, mark)))

    # --- the steps ------------------------------------------------------

    def start(self):
        """ibus, then vellox.exe with Wine's +imm trace, its window taking
        keys."""
        s = self.s
        s.start_ibus()
        s.title = "Vellox"
        self.app = s.start("vellox", trace=["imm", "key"])
        self.main = s.main_window(self.app)
        s.ready(self.main)

    def size_box_to_chooser(self):
        """12 typed into the size box (direct mode: as typed), then Tab
        through the unit list and the folder box to 参照."""
        self.s.focus(self.main)
        self.without.update(names=["the size box, at the start"], mark=0)
        self.s.xdotool("type", "--delay", "40", "12")
        self.to_control_without("the unit list", "Tab")
        self.to_control_without("the folder box", "Tab")
        self.to_control_without("参照", "Tab")

    def choose_the_folder(self):
        """The chooser opens on the working folder; 決定 takes it."""
        s = self.s
        self.press("space")
        chooser = poll("the folder chooser", lambda: next(iter(s.windows("ファイル参照")), None),
                       TIMEOUT)
        s.focus(chooser)
        self.press("Tab", "Tab", "space")         # DrvFile -> DirFile -> 決定
        poll("the chooser to close", lambda: chooser not in s.windows(), TIMEOUT)
        s.focus(self.main)

    def buttons_to_fill_box_and_back(self):
        """作成 クリア 終了, the fill box, then round to the folder box."""
        self.to_control_without("作成 クリア 終了", "Tab", "Tab", "Tab")
        self.to_fill_box("Tab")
        self.to_control_without("the size box, the unit list, the folder box", "Tab", "Tab", "Tab")

    def folder_box_takes_no_commit(self):
        """In the folder box, hiragana on: a full-width space; wide Latin
        (anthy's input modes cycle with Ctrl+comma: katakana, half-width
        katakana, Latin, wide Latin, hiragana): ｘ.  The box keeps the
        chosen folder."""
        s = self.s
        self.chosen = s.copy(self.main, "the folder box, with the chosen folder")
        expect(self.chosen.endswith("\\出力 先\\"), "the folder box holds %r" % self.chosen)
        self.press("End", "Zenkaku_Hankaku", "space", *["ctrl+comma"] * 4)
        s.xdotool("type", "--delay", "40", "x")
        self.press("ctrl+comma", "Zenkaku_Hankaku")   # hiragana again, then off
        after = s.copy(self.main, "the folder box, after the IME's commits")
        self.check_without()
        expect(after == self.chosen,
               "the folder box took a commit: %r\n%s" % (after, "\n".join(self.problems)))

    def fill_box_takes_a_full_width_space(self):
        """参照 作成 クリア 終了, then the fill box, where the user switches
        hiragana on and the IME commits a full-width space; hiragana off
        again (under Wine ibus takes the space key of a button too, and its
        full-width space then goes nowhere), and the focus goes on to 作成."""
        self.to_control_without("参照 作成 クリア 終了", "Tab", "Tab", "Tab", "Tab")
        self.to_fill_box("Tab")
        self.press("Zenkaku_Hankaku", "space")
        self.press("Zenkaku_Hankaku", "Tab")              # 作成

    def make_the_file(self):
        """Space on 作成, both 確認 boxes answered with Return: 12byte.txt of
        six full-width spaces in the chosen folder.  A key right after a
        switch of the input mode is lost now and then (ibus holds it): a 作成
        still without its 確認 10 s after a Space that Wine's +key trace never
        shows reaching the window had no key, and Space is pressed once more
        (said so).  One that reached the window and brought no box fails; so
        does a Space that lands on another control (a lost Tab too), whose
        window is then not 確認."""
        s, main = self.s, self.main
        for attempt in (1, 2):
            mark = s.trace_mark(self.app)
            self.press("space")
            try:
                poll("a box '確認' after Space on 作成", lambda: s.windows("確認"),
                     10 if attempt == 1 else TIMEOUT)
                break
            except Failure:
                reached = any("type 2, window %x," % main in line
                              for line in s.trace_since(self.app, mark) if "trace:key:" in line)
                if attempt == 2 or reached or set(s.windows()) != {main}:
                    raise
                note("re-sent", "作成 has no 確認 10 s after Space and Wine's +key trace shows "
                     "no key press reaching the window: Space sent again")
        confirm = s.answer("確認", "Return", traced=self.app)
        s.answer("確認", "Return", other_than=(confirm,), traced=self.app)
        files = sorted(os.listdir(s.out))
        if files != ["12byte.txt"]:
            self.problems.append("files in the chosen folder: %s" % files)
        elif s.read("12byte.txt") != "\u3000".encode("cp932") * 6:
            self.problems.append("12byte.txt holds %r" % s.read("12byte.txt"))
        expect(not self.problems, "\n".join(self.problems))

    def end(self):
        """クリア 終了: vellox.exe ends with 0."""
        self.s.keys(self.main, "Tab", "Tab", "space")
        expect(self.s.wait_exit(self.app, "vellox.exe to end") == 0,
               "vellox.exe ended with %s" % self.app.returncode)


def scenario_input_method(s):
    InputMethodScenario(s).run()


# --- where the windows stand, and the folder box's caret ---------------------

def client_and_extents(s, window):
    """The client area's size (xwininfo) and the frame's extents that the
    window manager sets (_NET_FRAME_EXTENTS: left, right, top, bottom)."""
    return client_geometry(s.env, window)[2:], frame_extents(s.env, window)


class CentredScenario:
    """The main window and the folder chooser stand with their frames, title
    bar included, in the middle of the screen, as Windows centres a window:
    at 96 and 144 dpi with the frame that Wine itself draws (its X11
    driver's Decorated=N), which is Windows' frame, title bar grown with the
    dpi, and at 96 dpi with the frame that openbox draws around a Wine
    window.  A Windows program sees only Windows' frame, so with openbox's
    frame the window stands lower by half of what Windows' title bar is
    taller than openbox's (measured here from both frames; the side and
    bottom borders of Windows' frame are of one width): at 96 dpi about none
    under Wine 8, whose title bar there is as tall as openbox's, 3.5 pixels
    under Wine 10, whose title bar is Windows 10's, 7 pixels taller.  (With
    openbox's frame at 144 dpi the window would stand lower by half of what
    Windows' title bar has grown too.)  Qt places a window in its own
    pixels, 1.5 screen pixels at 144 dpi, so there a place is good to 1.5
    pixels.  At 96 dpi, the read-only folder box shows a caret while Tab has
    the focus in it, and only then.  The scenario sets the dpi and the
    frames in the prefix's registry, so it has a prefix of its own."""

    # Each session: the dpi, Wine's X11 driver's Decorated, the tolerance.
    SESSIONS = ((96, "N", 1.0), (96, "Y", 1.0), (144, "N", 1.5))
    # The fill edition's client area and folder box in twips (the box in
    # its frame, which stands 120 twips from the left).
    CLIENT_WIDTH = 4440
    BOX = (120 + 120, 1200, 3135, 285)

    def __init__(self, s):
        self.s = s
        self.dpi = self.decorated = self.tolerance = None
        self.app = self.main = self.chooser = None
        # The size of each window with Windows' frame at 96 dpi.
        self.windows_frame = {}

    def run(self):
        self.s.title = "Vellox"
        for self.dpi, self.decorated, self.tolerance in self.SESSIONS:
            run_steps([self.start_at_the_dpi, self.main_window_centred, self.folder_box_caret,
                       self.chooser_centred, self.close_both], where=" at %d dpi with %s"
                      % (self.dpi, self.frame()))

    # --- what the steps share -------------------------------------------

    def frame(self):
        return "openbox's frame" if self.decorated == "Y" else "Wine's frame"

    def pixels(self, twips):
        return round(twips / 15 * self.dpi / 96)

    def lower(self, name, window):
        """How much lower than centred the window stands with openbox's
        frame: half of what Windows' frame is taller above the client area
        than below it, less the same of openbox's frame."""
        if self.decorated != "Y":
            return 0.0
        (width, height), (left, right, top, bottom) = client_and_extents(self.s, window)
        frame_width, frame_height = self.windows_frame[name]
        side = (frame_width - width) / 2
        windows_top = frame_height - height - side
        return ((windows_top - side) - (top - bottom)) / 2

    # --- the steps ------------------------------------------------------

    def start_at_the_dpi(self):
        """Wine 10 keeps the system's dpi for as long as the prefix's session
        runs (its wineserver), as Windows keeps it for a sign-in session;
        Wine 8 read it at each program's start.  The session of the run
        before has ended before the dpi is set (nothing of it runs on)."""
        s = self.s
        s.end_wine_session()
        s.set_registry((r"HKCU\Control Panel\Desktop", "LogPixels", "REG_DWORD", self.dpi),
                       (r"HKCU\Software\Wine\X11 Driver", "Decorated", "REG_SZ", self.decorated))
        self.app = s.start("vellox")
        self.main = s.main_window(self.app)

    def main_window_centred(self):
        """The main window centred, at its size at this dpi, with Wine's
        frame around it where Wine draws it."""
        s, main = self.s, self.main
        x, y, width, height = expect_centred(
            s, main, "the main window at %d dpi, with %s" % (self.dpi, self.frame()),
            self.tolerance, self.lower("main", main), timeout=15)
        if (self.dpi, self.decorated) == (96, "N"):
            self.windows_frame["main"] = (width, height)
        expect(width >= self.pixels(self.CLIENT_WIDTH) + (2 if self.decorated == "N" else 0),
               "the main window is %d pixels wide with its frame at %d dpi" % (width, self.dpi))

    def folder_box_caret(self):
        """With openbox's frame, the folder box shows a caret while Tab has
        the focus in it, and only then; then the focus goes on to 参照."""
        s, main = self.s, self.main
        s.ready(main)                    # the focus in the size box
        if self.decorated != "Y":
            s.keys(main, "Tab", "Tab", "Tab")
            return
        # Inside the box's border.
        box = self.BOX
        inside = (self.pixels(box[0]) + 2, self.pixels(box[1]) + 2,
                  self.pixels(box[2]) - 4, self.pixels(box[3]) - 4)
        s.keys(main, "Tab")          # CmbByte
        without = window_pixels(s.display, main, inside)
        s.keys(main, "Tab")          # TxtFileNm
        try:
            poll("the caret", lambda: window_pixels(s.display, main, inside) != without, 10)
        except Failure:
            raise Failure("the folder box looks the same with the focus as without it")
        s.keys(main, "Tab")          # CmdRef
        poll("the folder box to look as before the focus came",
             lambda: window_pixels(s.display, main, inside) == without, TIMEOUT)

    def chooser_centred(self):
        """参照 opens the folder chooser, centred."""
        s = self.s
        s.keys(self.main, "space")
        self.chooser = poll("the folder chooser",
                            lambda: next(iter(s.windows("ファイル参照")), None), TIMEOUT)
        place = expect_centred(s, self.chooser, "the folder chooser at %d dpi, with %s"
                               % (self.dpi, self.frame()), self.tolerance,
                               self.lower("chooser", self.chooser), timeout=15)
        if (self.dpi, self.decorated) == (96, "N"):
            self.windows_frame["chooser"] = place[2:]

    def close_both(self):
        """Alt+F4 closes the chooser, then the main window: vellox.exe ends
        with 0."""
        s, chooser = self.s, self.chooser
        s.keys(chooser, "alt+F4")
        poll("the chooser to close", lambda: chooser not in s.windows(), TIMEOUT)
        s.keys(self.main, "alt+F4")
        expect(s.wait_exit(self.app, "vellox.exe to end") == 0,
               "vellox.exe ended with %s" % self.app.returncode)


def scenario_centred(s):
    CentredScenario(s).run()


SCENARIOS = {
    "layout": scenario_layout,
    "fill": scenario_fill,
    "zero": scenario_zero,
    "single-instance": scenario_single_instance,
    "input-method": scenario_input_method,
    "centred": scenario_centred,
}


def main(argv):
    if len(argv) != 4 or argv[1] not in SCENARIOS:
        print(__doc__, file=sys.stderr)
        return 2
    tools = ["Xvfb", "xdotool", "xmodmap", "xclip", "openbox", WINE]
    files = []
    if argv[1] == "input-method":
        tools += ["dbus-daemon", "ibus-daemon", "ibus", "xprop", IBUS_X11]
        files.append(IBUS_ANTHY)
    if missing_tool(tools, "windows/*.txt", files):
        return 1
    if not os.path.isfile(os.environ.get("VELLOX_EXIT_CODE_EXE", "")):
        print("VELLOX_EXIT_CODE_EXE does not name the build's exit_code.exe", file=sys.stderr)
        return 1
    session = WineSession(argv[2], argv[3])
    return run_scenario(argv[1], session, lambda: SCENARIOS[argv[1]](session))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
