#!/usr/bin/python3
"""The Windows package under Wine, as a user gets it.

Unpacks vellox-<version>-windows-x64.zip into a fresh folder whose path has
Japanese characters and spaces, starts vellox.exe and vellox-zero.exe from it
under Wine (a private Xvfb with openbox, the build's package prefix) and
drives their windows with xdotool: the fill character is pasted from the X
clipboard (xclip), the system's message boxes (MessageBoxW) are answered with
Return or Escape.  Wine shows the Japanese titles, but xdotool's --name search
does not match them, so windows are found by their class (vellox.exe) and
their titles compared through getwindowname.  Every wait is bounded.

    test_package.py SCENARIO ZIP PREFIX_DIR

Scenarios: layout, fill, zero, single-instance.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from e2e_vellox import Failure, Session, expect, poll  # noqa: E402

WINE = "/usr/lib/wine/wine64"
HERE = os.path.dirname(os.path.abspath(__file__))
TIMEOUT = 60.0  # seconds for any one thing; a first start in a fresh prefix is slow
PACKAGE_DLLS = {"qt6core.dll", "qt6gui.dll", "qt6widgets.dll", "libstdc++-6.dll",
                "libgcc_s_seh-1.dll", "libwinpthread-1.dll"}


def japanese_locale(work):
    """A ja_JP.UTF-8 locale of the test's own (LOCPATH), so that Wine runs
    in Japanese and takes file names as UTF-8; None where localedef fails."""
    folder = os.path.join(work, "locale")
    os.mkdir(folder)
    result = subprocess.run(["localedef", "-i", "ja_JP", "-f", "UTF-8",
                             os.path.join(folder, "ja_JP.UTF-8")],
                            capture_output=True, timeout=60)
    return folder if os.path.isdir(os.path.join(folder, "ja_JP.UTF-8")) else None


class WineSession(Session):
    """Session of e2e_vellox.py whose programs are Windows programs run by
    Wine in the unpacked package."""

    def __init__(self, zip_path, prefix_dir):
        subprocess.run(["sh", os.path.join(HERE, "wine-session.sh"), "prefix", prefix_dir],
                       check=True, timeout=240)
        super().__init__(None, None, window_manager=True)
        # A fresh folder with Japanese and a space in its path; the programs
        # start from another such folder, where they write their file.
        self.unpacked = os.path.join(self.work, "ツール 置き場")
        os.mkdir(self.unpacked)
        with zipfile.ZipFile(zip_path) as z:
            z.extractall(self.unpacked)
            top = {name.split("/")[0] for name in z.namelist()}
        expect(len(top) == 1, "the zip holds more than one top folder: %s" % sorted(top))
        self.package = os.path.join(self.unpacked, top.pop())
        self.out = os.path.join(self.work, "出力 先")
        os.mkdir(self.out)
        self.programs = {"vellox": os.path.join(self.package, "vellox.exe"),
                         "vellox-zero": os.path.join(self.package, "vellox-zero.exe")}
        self.env.update({
            "WINEPREFIX": os.path.join(os.path.abspath(prefix_dir), "prefix"),
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
        })
        self.env.pop("WINEPATH", None)
        locales = japanese_locale(self.work)
        if locales:
            self.env.update({"LOCPATH": locales, "LANG": "ja_JP.UTF-8", "LC_ALL": "ja_JP.UTF-8"})
        self.clipboard = None

    def start(self, program):
        log = open(os.path.join(self.work, "%s-%d.log" % (program, len(self.processes))), "wb")
        process = subprocess.Popen([WINE, self.programs[program]], cwd=self.out, env=self.env,
                                   stdout=log, stderr=log, stdin=subprocess.DEVNULL)
        self.processes.append((process, log))
        return process

    def close(self):
        if self.clipboard and self.clipboard.poll() is None:
            self.clipboard.kill()
            self.clipboard.wait()
        super().close()
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=TIMEOUT, check=False)

    def windows(self, title=None, pid=None):
        """Visible windows of the Windows programs, by title."""
        ids = [int(w) for w in self.xdotool("search", "--onlyvisible", "--class", r"\.exe$",
                                            check=False).split()]
        if pid is not None:
            ids = [w for w in ids if self._pid(w) == pid]
        if title is not None:
            ids = [w for w in ids
                   if self.xdotool("getwindowname", str(w), check=False).strip() == title]
        return ids

    def _pid(self, window):
        text = self.xdotool("getwindowpid", str(window), check=False).strip()
        return int(text) if text.isdigit() else None

    def main_window(self, process):
        def found():
            if process.poll() is not None:
                raise Failure("the program ended with %s\n%s" % (process.returncode, self.logs()))
            ids = self.windows(self.title)
            return ids[0] if ids else None
        return poll("the main window %r" % self.title, found, TIMEOUT)

    def clipboard_text(self):
        result = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.env,
                                capture_output=True, timeout=TIMEOUT)
        return result.stdout.decode(errors="replace") if result.returncode == 0 else None

    def ready(self, window):
        """Waits until the window takes keys: a Wine window that has just
        been mapped and activated drops the first keys now and then.  Types
        a mark into the focused size box until a copy of the box's text
        (Ctrl+A, Ctrl+C, through Wine's clipboard) shows it, then empties the
        box again; the box keeps the focus."""
        def took_keys():
            self.keys(window, "ctrl+a")
            self.type(window, "7")
            self.keys(window, "ctrl+a", "ctrl+c")
            try:
                return poll("the copy of the size box", lambda: self.clipboard_text() == "7", 2)
            except Failure:
                return False
        poll("the window %d to take keys" % window, took_keys, TIMEOUT)
        self.keys(window, "ctrl+a", "BackSpace")

    def answer(self, title, key, other_than=()):
        """Waits for the system's message box with this title, answers it with
        key (Return: the default button, Escape: cancel) and waits until it
        has closed."""
        box = poll("a box %r; windows:\n%s" % (title, "(later)"),
                   lambda: next(iter(w for w in self.windows(title) if w not in other_than), None),
                   TIMEOUT)
        self.keys(box, key)
        poll("the box %r to close" % title, lambda: box not in self.windows(), TIMEOUT)
        return box

    def paste(self, window, text):
        """Puts text on the X clipboard and pastes it with Ctrl+V (xdotool
        cannot type Japanese into a Wine window)."""
        if self.clipboard and self.clipboard.poll() is None:
            self.clipboard.kill()
            self.clipboard.wait()
        self.clipboard = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard"],
                                          stdin=subprocess.PIPE, env=self.env,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.clipboard.stdin.write(text.encode())
        self.clipboard.stdin.close()
        poll("the clipboard to hold the text", lambda: subprocess.run(
            ["xclip", "-o", "-selection", "clipboard"], env=self.env, capture_output=True,
            timeout=TIMEOUT).stdout == text.encode(), TIMEOUT)
        self.keys(window, "ctrl+v")


# --- the package's files ----------------------------------------------------

def pe_imports(path):
    """The DLL names that a PE file imports, read by the cross objdump."""
    result = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", path], capture_output=True,
                            text=True, timeout=TIMEOUT, check=True)
    return [line.split(":", 1)[1].strip() for line in result.stdout.splitlines()
            if line.strip().startswith("DLL Name:")]


def scenario_layout(s):
    """The files of the package; every DLL that a program or plugin loads is
    in the package or in Windows itself (as Wine's system32 has it); the
    read-me is UTF-8 with a byte order mark and Windows line ends."""
    root = s.package
    for name in ("vellox.exe", "vellox-zero.exe", "Qt6Core.dll", "Qt6Gui.dll", "Qt6Widgets.dll",
                 "platforms/qwindows.dll", "styles/qwindowsvistastyle.dll", "libstdc++-6.dll",
                 "libgcc_s_seh-1.dll", "libwinpthread-1.dll", "LICENSE.txt", "README-ja.txt",
                 "licenses/README.txt", "licenses/LGPL-3.0.txt", "licenses/GPL-3.0.txt",
                 "licenses/GCC-runtime-copyright.txt", "licenses/mingw-w64-copyright.txt"):
        expect(os.path.isfile(os.path.join(root, name)), "the package lacks " + name)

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
    expect(not os.path.exists(os.path.join(root, "LICENSE")), "the licence has no .txt extension")
    with open(os.path.join(root, "LICENSE.txt"), "rb") as f:
        expect(f.read().startswith(b"MIT License\r\n"), "LICENSE.txt is not the MIT licence with CR LF")
    with open(os.path.join(root, "licenses", "README.txt"), "rb") as f:
        raw = f.read()
    expect(raw.startswith(b"\xef\xbb\xbf"), "licenses\\README.txt has no UTF-8 byte order mark")
    licences = raw[3:].decode("utf-8")
    expect("qt6-base 6.4.2+dfsg" in licences, "the licences do not say where Qt's source is")
    expect("ライセンス" in licences and "Licence" in licences,
           "licenses\\README.txt is not in Japanese and English")
    with open(os.path.join(root, "licenses", "GCC-runtime-copyright.txt"), encoding="utf-8") as f:
        expect("GCC RUNTIME LIBRARY EXCEPTION" in f.read(), "the runtime exception is missing")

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
    expect(first.poll() is None, "the first instance ended")

    zero = s.start("vellox-zero")
    poll("vellox-zero.exe's window beside vellox.exe's", lambda: len(s.windows("Vellox")) == 2,
         TIMEOUT)
    expect(zero.poll() is None, "vellox-zero.exe did not start beside vellox.exe")


SCENARIOS = {
    "layout": scenario_layout,
    "fill": scenario_fill,
    "zero": scenario_zero,
    "single-instance": scenario_single_instance,
}


def main(argv):
    if len(argv) != 4 or argv[1] not in SCENARIOS:
        print(__doc__, file=sys.stderr)
        return 2
    for tool in ("Xvfb", "xdotool", "xmodmap", "xclip", "openbox", WINE):
        if not shutil.which(tool):
            print("%s is not installed (scripts/deps/windows/*.txt)" % tool, file=sys.stderr)
            return 1
    session = WineSession(argv[2], argv[3])
    try:
        SCENARIOS[argv[1]](session)
        print("PASS", argv[1])
        return 0
    except Failure as failure:
        print("FAIL %s: %s" % (argv[1], failure), file=sys.stderr)
        print(session.logs(), file=sys.stderr)
        return 1
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
