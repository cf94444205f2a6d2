#!/usr/bin/python3
"""Packs a folder into a zip whose bytes depend only on the files' names and
contents: entries sorted by path, every entry with the same time (taken from
SOURCE_DATE_EPOCH, else from --epoch), fixed attributes (folders 755, files
644), no extra fields, deflated at level 9.

    make_zip.py --epoch SECONDS ZIP FOLDER

The zip holds FOLDER itself as its one top folder.
"""

import argparse
import os
import sys
import time
import zipfile


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--epoch", type=int, required=True,
                        help="time of every entry when SOURCE_DATE_EPOCH is not set")
    parser.add_argument("zip")
    parser.add_argument("folder")
    args = parser.parse_args(argv[1:])

    epoch = int(os.environ.get("SOURCE_DATE_EPOCH") or args.epoch)
    # A zip keeps local times without a zone, in two-second steps, from 1980.
    stamp = time.gmtime(max(epoch, 315532800))
    date_time = (stamp.tm_year, stamp.tm_mon, stamp.tm_mday,
                 stamp.tm_hour, stamp.tm_min, stamp.tm_sec - stamp.tm_sec % 2)

    folder = os.path.abspath(args.folder)
    base = os.path.dirname(folder)
    entries = []
    for parent, dirs, files in os.walk(folder):
        rel = os.path.relpath(parent, base).replace(os.sep, "/")
        entries.append((rel + "/", None))
        entries.extend((rel + "/" + name, os.path.join(parent, name)) for name in files)
        dirs.sort()
    entries.sort()

    tmp = args.zip + ".part"
    with zipfile.ZipFile(tmp, "w") as z:
        for name, path in entries:
            info = zipfile.ZipInfo(name, date_time)
            info.create_system = 3    # Unix: the attributes are a mode
            if path is None:
                info.external_attr = (0o40755 << 16) | 0x10   # and MS-DOS's directory bit
                z.writestr(info, b"")
            else:
                info.external_attr = 0o100644 << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as f:
                    z.writestr(info, f.read(), compresslevel=9)
    os.replace(tmp, args.zip)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
