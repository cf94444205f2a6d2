#!/usr/bin/python3
"""Renders manual pages with man -l as a reader sees them, a page under ja/
in ja_JP.UTF-8 and any other in C.UTF-8, at a few terminal widths, and fails
on what the reader would see wrong:

- a warning of man or groff (a line that cannot be broken, an unknown macro);
- a line wider than the terminal;
- a space between two Japanese characters (a break of the source line inside
  a Japanese sentence shows as one), or next to the Japanese punctuation
  that carries its own space (、。「」（）);
- a number split from its unit across lines ("256" at the end of a line,
  "MB" at the start of the next).

ja_JP.UTF-8 is generated with localedef into a folder of the test's own
(LOCPATH) when the machine has no such locale.

    check_manual_pages.py PAGE...
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata

WIDTHS = (80, 64)

# Hiragana, katakana, CJK symbols and punctuation, ideographs, full-width forms.
JAPANESE = "\u3000-\u303f\u3040-\u309f\u30a0-\u30ff\u4e00-\u9fff\uff00-\uffef"
SPACE_IN_JAPANESE = re.compile(f"[{JAPANESE}] +[{JAPANESE}]")
SPACE_AT_PUNCTUATION = re.compile("[、。「（] | [」）、。]")
# A line that ends in a number (268,435,456 too) whose next line starts with
# a word, a unit, or the rest of the number.
NUMBER_AT_END = re.compile(r"[0-9],?$")
UNIT_AT_START = re.compile(f"^ *[0-9A-Za-z{JAPANESE}]")
OPENING = "（「(\"“"


def display_width(line):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line)


def japanese_locale(folder):
    """The environment for ja_JP.UTF-8: the system's locale, else one that
    localedef makes in `folder`."""
    names = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    if any(n.lower().replace("-", "") in ("ja_jp.utf8",) for n in names):
        return {}
    localedef = shutil.which("localedef")
    if not localedef:
        sys.exit("localedef is not installed (Debian package locales): ja_JP.UTF-8 cannot be made")
    result = subprocess.run([localedef, "-i", "ja_JP", "-f", "UTF-8",
                             os.path.join(folder, "ja_JP.UTF-8")],
                            capture_output=True, text=True)
    # localedef exits 1 on warnings of the locale sources; the locale is there.
    if not os.path.isdir(os.path.join(folder, "ja_JP.UTF-8")):
        sys.exit(f"localedef could not make ja_JP.UTF-8 (exit {result.returncode}):\n"
                 f"{result.stdout}{result.stderr}")
    return {"LOCPATH": folder}


def faults_of(text, width):
    faults = []
    lines = text.split("\n")
    for number, line in enumerate(lines, 1):
        if display_width(line) > width:
            faults.append(f"line {number} is {display_width(line)} columns wide: {line!r}")
        for match in SPACE_IN_JAPANESE.finditer(line):
            faults.append(f"line {number}: a space between Japanese characters "
                          f"{match.group(0)!r}: {line.strip()!r}")
        for match in SPACE_AT_PUNCTUATION.finditer(line):
            faults.append(f"line {number}: a space at Japanese punctuation "
                          f"{match.group(0)!r}: {line.strip()!r}")
        if number < len(lines):
            following = lines[number]
            if (NUMBER_AT_END.search(line.rstrip()) and UNIT_AT_START.match(following)
                    and not following.strip().startswith(tuple(OPENING))):
                faults.append(f"lines {number}-{number + 1}: a number split from what "
                              f"follows it: {line.strip()!r} / {following.strip()!r}")
    return faults


def main():
    pages = sys.argv[1:]
    if not pages:
        sys.exit(__doc__)
    man = shutil.which("man")
    if not man:
        sys.exit("man is not installed (Debian package man-db)")
    faults = []
    with tempfile.TemporaryDirectory() as folder:
        japanese = None
        for page in pages:
            env = dict(os.environ)
            for name in [n for n in env if n.startswith("LC_") or n in ("LANG", "LANGUAGE")]:
                del env[name]
            env.pop("MANROFFSEQ", None)
            env.pop("MAN_KEEP_FORMATTING", None)
            in_japanese = "/ja/" in page.replace(os.sep, "/")
            if in_japanese:
                if japanese is None:
                    japanese = japanese_locale(folder)
                env.update(japanese)
                env["LC_ALL"] = "ja_JP.UTF-8"
            else:
                env["LC_ALL"] = "C.UTF-8"
            for width in WIDTHS:
                env["MANWIDTH"] = str(width)
                result = subprocess.run([man, "--warnings", "-l", page], env=env,
                                        capture_output=True)
                text = result.stdout.decode("utf-8", "replace")
                err = result.stderr.decode("utf-8", "replace")
                where = f"{page} ({env['LC_ALL']}, {width} columns)"
                print(f"--- {where}\n{text}")
                page_faults = []
                if result.returncode != 0 or err:
                    page_faults.append(f"man exit {result.returncode}, warnings:\n{err}")
                if in_japanese and "名前" not in text:
                    page_faults.append("not rendered in Japanese (no 名前 section)")
                page_faults += faults_of(text, width)
                faults += [f"{where}: {f}" for f in page_faults]
    if faults:
        print("FAIL:\n  " + "\n  ".join(faults))
        return 1
    print(f"{len(pages)} manual pages render cleanly at {', '.join(map(str, WIDTHS))} columns")
    return 0


if __name__ == "__main__":
    sys.exit(main())
