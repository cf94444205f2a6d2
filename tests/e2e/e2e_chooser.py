#!/usr/bin/python3
"""The folder chooser of the real programs, with a second drive.

The program runs in a private mount namespace in which a folder of the test's
work folder is bind-mounted onto itself, so that the mount table names it as
a drive of its own; nothing outside the namespace sees the mount.  The program
starts in another folder of the work folder, which lies on the drive "/".

In the chooser the directory list opens the work folder and then the mounted
folder, by Enter.  The drive list must follow to the mounted drive by itself.
Home in the drive list then picks "/": that is a change, which opens the
program's working folder, and 決定 confirms it.  The file that is then made
shows which folder was confirmed: the working folder when the drive list had
followed, the mounted folder when it had not (Home on "/" changes nothing).

    e2e_chooser.py EDITION FILL_PROGRAM ZERO_PROGRAM

EDITION is vellox or vellox-zero.  Exits 77 (skipped) where no private mount
namespace can be made or the bind mount would not be a drive (a work folder
on a memory or overlay file system).
"""

import os
import subprocess
import sys

from harness.base import TIMEOUT, expect
from harness.session import Session, run_scenario

SKIPPED = 77


class Skip(Exception):
    pass


def namespace_command(mount, folder, *command):
    """A command that runs `command` in `folder` with `mount` bind-mounted
    onto itself in a mount namespace of its own."""
    unshare = ["unshare", "--mount", "--propagation", "private"]
    if os.geteuid() != 0:
        unshare.append("--map-root-user")
    script = 'mount --bind "$1" "$1" && cd "$2" && shift 2 && exec "$@"'
    return unshare + ["sh", "-c", script, "sh", mount, folder] + list(command)


def unescape(field):
    """A field of the mount table, with its \\ooo escapes undone."""
    out, i = [], 0
    while i < len(field):
        if field[i] == "\\" and field[i + 1:i + 4].isdigit():
            out.append(chr(int(field[i + 1:i + 4], 8)))
            i += 4
        else:
            out.append(field[i])
            i += 1
    return "".join(out)


def check_table(table, mount, work):
    """Skips unless `mount` is a disk drive in the table and the work folder
    lies on no drive but "/"."""
    found = False
    for line in table.splitlines():
        fields = line.split()
        if len(fields) < 3:
            continue
        source, point, kind = unescape(fields[0]), unescape(fields[1]), fields[2]
        disk = source.startswith("/dev/") and kind not in ("squashfs", "tmpfs", "devtmpfs")
        if point == mount:
            found = disk
        elif point != "/" and (work + "/").startswith(point.rstrip("/") + "/") and (
                disk or kind in ("zfs", "nfs", "nfs4", "cifs", "smb3")):
            raise Skip("the work folder lies on the drive %s" % point)
    if not found:
        raise Skip("a bind mount in %s is not a disk drive" % work)


def probe(session, mount):
    """The mount table as the program will see it, or a Skip."""
    try:
        result = subprocess.run(namespace_command(mount, session.out, "cat", "/proc/self/mounts"),
                                capture_output=True, text=True, timeout=TIMEOUT)
    except (OSError, subprocess.TimeoutExpired) as error:
        raise Skip("no private mount namespace: %s" % error)
    if result.returncode != 0:
        raise Skip("no private mount namespace: %s" % result.stderr.strip())
    return result.stdout


def start_with_drive(session, program, mount):
    return session.start(program,
                         command=namespace_command(mount, session.out, session.programs[program]))


def scenario(session, edition):
    work = os.path.realpath(session.work)
    mount = os.path.join(work, "drive")
    os.mkdir(mount, 0o700)
    os.mkdir(os.path.join(mount, "inner"), 0o700)
    check_table(probe(session, mount), mount, work)

    app = start_with_drive(session, edition, mount)
    main = session.main_window(app)
    with open("/proc/%d/mounts" % app.pid) as table:
        check_table(table.read(), mount, work)

    # One byte; the fill edition takes its character, which moves the focus
    # on to 参照, the zero edition goes there by Tab.
    session.type(main, "1")
    if edition == "vellox":
        session.keys(main, "shift+Tab")          # TxtChar
        session.type(main, "x")                  # full: the focus goes to 参照
    else:
        session.keys(main, "Tab", "Tab", "Tab")  # CmbByte TxtFileNm CmdRef
    session.keys(main, "space")
    # By its title alone: a search by title and process finds either.
    chooser = session.wait_window("ファイル参照")

    # The focus starts in the drive list.  In the directory list: Up to the
    # work folder (the parent of the working folder), open it; Down to its
    # first sub-folder, the mounted one, open it.
    session.keys(chooser, "Tab", "Up", "Return", "Down", "Return")
    # Back in the drive list, Home picks "/", which opens the working folder
    # if the list had followed to the mounted drive.  Then 決定.
    session.keys(chooser, "shift+Tab", "Home", "Tab", "Tab", "space")
    session.wait_gone(chooser)

    session.keys(main, "Tab", "space")           # 作成
    confirm = session.press_box("確認")
    session.press_box("確認", other_than=(confirm,))
    made = session.read("1byte.txt")
    expect(not os.path.exists(os.path.join(mount, "1byte.txt")),
           "the file was made in the mounted folder: the drive list did not follow it")
    expect(made is not None, "1byte.txt is not in the working folder; work folder: %s"
           % sorted(os.listdir(work)))
    expect(len(made) == 1, "1byte.txt holds %r" % made)

    session.keys(main, "Tab", "Tab", "space")    # クリア, 終了
    expect(session.wait_exit(app, "%s to end" % edition) == 0,
           "%s ended with %s" % (edition, app.returncode))


def main(argv):
    if len(argv) != 4 or argv[1] not in ("vellox", "vellox-zero"):
        print(__doc__, file=sys.stderr)
        return 2
    session = Session(argv[2], argv[3])

    def body():
        try:
            scenario(session, argv[1])
        except Skip as skip:
            print("SKIP chooser %s: %s" % (argv[1], skip))
            return SKIPPED
        return None

    return run_scenario("chooser " + argv[1], session, body)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
