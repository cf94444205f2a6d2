#!/usr/bin/python3
"""packaging/make_zip.py gives the same bytes for the same files: whatever
the files' times, modes, the umask and the order in which the folder lists
them; its entries are sorted, with the time of SOURCE_DATE_EPOCH (else of
--epoch) and fixed attributes, and they unpack to the same files.

    test_make_zip.py MAKE_ZIP
"""

import os
import subprocess
import sys
import tempfile
import zipfile

FILES = {
    "pkg/vellox.exe": b"MZ program",
    "pkg/README-ja.txt": "\ufeff説明\r\n".encode("utf-8"),
    "pkg/licenses/README.txt": b"licences\r\n",
    "pkg/platforms/qwindows.dll": b"MZ plugin",
    "pkg/a-first.txt": b"",
}
EPOCH = 1797724800  # 2026-12-20 00:00:00 UTC


def lay_out(root, order, umask, mtime):
    old = os.umask(umask)
    try:
        for name in order:
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(FILES[name])
            os.utime(path, (mtime, mtime))
    finally:
        os.umask(old)
    os.chmod(os.path.join(root, "pkg/vellox.exe"), 0o775 if umask == 0o002 else 0o755)


def pack(make_zip, root, out, env_epoch):
    env = dict(os.environ)
    env.pop("SOURCE_DATE_EPOCH", None)
    if env_epoch is not None:
        env["SOURCE_DATE_EPOCH"] = str(env_epoch)
    subprocess.run([sys.executable, make_zip, "--epoch", str(EPOCH), out, os.path.join(root, "pkg")],
                   env=env, check=True, timeout=60)
    with open(out, "rb") as f:
        return f.read()


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    make_zip = argv[1]
    faults = []
    with tempfile.TemporaryDirectory(prefix="vellox-zip-") as work:
        one, two = os.path.join(work, "one"), os.path.join(work, "second", "two")
        lay_out(one, sorted(FILES), 0o022, 1000000000)
        lay_out(two, sorted(FILES, reverse=True), 0o002, 1700000000)
        a = pack(make_zip, one, os.path.join(work, "a.zip"), None)
        b = pack(make_zip, two, os.path.join(work, "b.zip"), None)
        if a != b:
            faults.append("the same files in two folders give different zips")
        c = pack(make_zip, one, os.path.join(work, "c.zip"), EPOCH + 86400)

        with zipfile.ZipFile(os.path.join(work, "a.zip")) as z:
            infos = z.infolist()
            names = [i.filename for i in infos]
            expected = sorted(set(FILES) | {"pkg/", "pkg/licenses/", "pkg/platforms/"})
            if names != expected:
                faults.append("entries %s, expected %s" % (names, expected))
            for i in infos:
                if i.date_time != (2026, 12, 20, 0, 0, 0):
                    faults.append("%s has the time %s" % (i.filename, i.date_time))
                mode = i.external_attr >> 16
                want = 0o40755 if i.is_dir() else 0o100644
                if mode != want or i.extra:
                    faults.append("%s has mode %o, extra %r" % (i.filename, mode, i.extra))
                if not i.is_dir() and z.read(i) != FILES[i.filename]:
                    faults.append("%s does not unpack to its content" % i.filename)
        with zipfile.ZipFile(os.path.join(work, "c.zip")) as z:
            times = {i.date_time for i in z.infolist()}
            if times != {(2026, 12, 21, 0, 0, 0)}:
                faults.append("SOURCE_DATE_EPOCH does not set the times: %s" % times)
    if faults:
        print("FAIL make_zip:\n  " + "\n  ".join(faults), file=sys.stderr)
        return 1
    print("PASS make_zip")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
