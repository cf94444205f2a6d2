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

Every page is also read in the C locale (groff's ascii device), where no
Japanese can be shown: there it must render without a warning (a character
the terminal lacks is one); an English page must be ASCII and lose nothing
(the same words as in C.UTF-8); a Japanese page must keep its header and
footer.  And as man-db's cache of formatted pages has it: the pages are
installed into a manual tree of the test's own, read by name in the C
locale first (which caches them) and then in their UTF-8 locale, which
must show an English page's words, not what the C locale made of it (a
Japanese page's note in ASCII, which man-db then keeps, must name the
command that reads the page itself).

ja_JP.UTF-8 is generated with localedef into a folder of the test's own
(LOCPATH) when the machine has no such locale.

    check_manual_pages.py PAGE...
"""

import gzip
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


def source_of(page):
    """The page's text as groff reads it (a .gz page unpacked)."""
    opener = gzip.open if page.endswith(".gz") else open
    with opener(page, "rb") as f:
        return f.read()


def name_of(page):
    name = os.path.basename(page)
    name = name[:-3] if name.endswith(".gz") else name
    return name[:-2] if name.endswith(".1") else name


def words(text):
    """The letters and digits of a rendering, hyphenation and spacing aside."""
    return re.sub(r"[^0-9A-Za-z]+", "", re.sub(r"-\n\s*", "", text))


def page_env(japanese_env, in_japanese, locale=None):
    env = dict(os.environ)
    for name in [n for n in env if n.startswith("LC_") or n in ("LANG", "LANGUAGE")]:
        del env[name]
    env.pop("MANROFFSEQ", None)
    env.pop("MAN_KEEP_FORMATTING", None)
    if in_japanese:
        env.update(japanese_env)
    env["LC_ALL"] = locale or ("ja_JP.UTF-8" if in_japanese else "C.UTF-8")
    env["MANWIDTH"] = "80"
    return env


def render(man, args, env):
    result = subprocess.run([man, "--warnings"] + args, env=env, capture_output=True)
    return (result.returncode, result.stdout.decode("utf-8", "replace"),
            result.stderr.decode("utf-8", "replace"))


def plain_locale_faults(man, page, in_japanese, japanese_env):
    """The page in the C locale, against the same page in its UTF-8 locale."""
    faults = []
    if not in_japanese:
        for number, line in enumerate(source_of(page).split(b"\n"), 1):
            if any(b > 0x7f for b in line):
                faults.append(f"source line {number} is not ASCII: {line.decode('utf-8', 'replace')!r}")
    rc, plain, err = render(man, ["-l", page], page_env(japanese_env, in_japanese, "C"))
    print(f"--- {page} (C, 80 columns)\n{plain}")
    if rc != 0 or err:
        faults.append(f"man exit {rc} in the C locale, warnings:\n{err}")
    if '""' in plain:
        faults.append("an empty pair of quotes in the C locale (a caption lost)")
    _, full, _ = render(man, ["-l", page], page_env(japanese_env, in_japanese))
    if in_japanese:
        ends = lambda text: [l.split() for l in text.strip().split("\n")[-1:]]
        if ends(plain) != ends(full):
            faults.append(f"the footer differs from the UTF-8 one: {ends(plain)} / {ends(full)}")
    elif words(plain) != words(full):
        faults.append("the C locale shows other words than C.UTF-8")
    return faults


def cache_faults(man, pages, japanese_env, folder):
    """The pages read by name through man-db's cache, C locale first."""
    tree = os.path.join(folder, "man")
    faults = []
    for page in pages:
        in_japanese = "/ja/" in page.replace(os.sep, "/")
        section = os.path.join(tree, "ja" if in_japanese else "", "man1")
        os.makedirs(section, exist_ok=True)
        # man-db keeps the pages it formats in the cat folder beside.
        os.makedirs(os.path.join(os.path.dirname(section), "cat1"), exist_ok=True)
        with gzip.open(os.path.join(section, name_of(page) + ".1.gz"), "wb") as dst:
            dst.write(source_of(page))
    for page in pages:
        in_japanese = "/ja/" in page.replace(os.sep, "/")
        name = name_of(page)
        args = ["-L", "ja" if in_japanese else "en", name]
        plain_env = page_env(japanese_env, in_japanese, "C")
        plain_env["MANPATH"] = tree
        render(man, args, plain_env)
        env = page_env(japanese_env, in_japanese)
        env["MANPATH"] = tree
        _, cached, _ = render(man, args, env)
        _, fresh, _ = render(man, ["-l", page], page_env(japanese_env, in_japanese))
        if words(cached) == words(fresh) and (not in_japanese or "名前" in cached):
            continue
        # A Japanese page read where Japanese cannot be shown leaves its note
        # in man-db's cache; the note must say how to read the page itself.
        remedy = f"man -l /usr/share/man/ja/man1/{name}.1.gz"
        if in_japanese and remedy in re.sub(r"\s+", " ", re.sub(r"-\n\s*", "-", cached)):
            continue
        faults.append(f"{page}: after a read in the C locale, man {' '.join(args)} in "
                      f"{env['LC_ALL']} shows another page:\n{cached}")
    cats = [os.path.join(d, f) for d, _, fs in os.walk(tree) for f in fs if "/cat1" in d]
    print(f"man-db's cache: {len(cats)} pages formatted ({', '.join(sorted(cats))})")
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
        japanese = japanese_locale(folder)
        for page in pages:
            in_japanese = "/ja/" in page.replace(os.sep, "/")
            env = page_env(japanese, in_japanese)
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
            faults += [f"{page} (C): {f}" for f in plain_locale_faults(man, page, in_japanese, japanese)]
        faults += cache_faults(man, pages, japanese, folder)
    if faults:
        print("FAIL:\n  " + "\n  ".join(faults))
        return 1
    print(f"{len(pages)} manual pages render cleanly at {', '.join(map(str, WIDTHS))} columns")
    return 0


if __name__ == "__main__":
    sys.exit(main())
