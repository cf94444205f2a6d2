#!/usr/bin/python3
"""Runs every script of the tree (make.sh, scripts/*, scripts/windows/*) with
-h, --help and an unknown option, in a copy of the tree, and fails when a
script does anything but answer:

- -h and --help must print the script's usage (naming the script) on
  standard output and exit 0;
- an unknown option must be refused with a non-zero exit;
- either way nothing may change: no file in the copy, the home folder or the
  temporary folder is made, changed or removed, and none of the commands that
  install, build or mount (apt-get, sudo, dpkg, cmake, make, debootstrap, ...)
  is started: stubs of them come first on PATH and record every call.

    check_scripts_help.py SOURCE_DIR
"""

import os
import shutil
import stat
import subprocess
import sys
import tempfile

# The commands with which a script changes something; their stubs record the
# call and fail.
STUBBED = ("apt", "apt-get", "apt-cache", "sudo", "dpkg", "dpkg-query", "dpkg-deb",
           "cmake", "ctest", "cpack", "make", "ninja", "debootstrap", "git", "mount",
           "umount", "chroot", "unshare", "taskset", "flock", "tar", "c++", "cc", "gcc",
           "g++", "clang++", "Xvfb", "xvfb-run", "wine", "wine64", "openbox", "localedef")
UNKNOWN = "--no-such-option"


def scripts_of(tree):
    found = [os.path.join(tree, "make.sh")]
    for folder in ("scripts", os.path.join("scripts", "windows")):
        for name in sorted(os.listdir(os.path.join(tree, folder))):
            if name.endswith((".sh", ".py")):
                found.append(os.path.join(tree, folder, name))
    return found


def snapshot(*roots):
    state = {}
    for root in roots:
        for folder, dirs, files in os.walk(root):
            for name in dirs + files:
                path = os.path.join(folder, name)
                st = os.lstat(path)
                state[path] = (stat.S_IFMT(st.st_mode), st.st_size, st.st_mtime_ns)
    return state


def changes(before, after):
    made = sorted(set(after) - set(before))
    gone = sorted(set(before) - set(after))
    changed = sorted(p for p in set(before) & set(after)
                     if before[p] != after[p] and before[p][0] != stat.S_IFDIR)
    return ["made " + p for p in made] + ["removed " + p for p in gone] + \
        ["changed " + p for p in changed]


def main(argv):
    if len(argv) != 2 or argv[1].startswith("-"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    source = os.path.abspath(argv[1])
    faults = []
    with tempfile.TemporaryDirectory(prefix="vellox-scripts-") as work:
        tree = os.path.join(work, "tree")
        def left_out(folder, names):
            top = os.path.abspath(folder) == source
            return [n for n in names if n in (".git", "__pycache__")
                    or (top and (n.startswith("build") or n == "dist"))]
        shutil.copytree(source, tree, symlinks=True, ignore=left_out)
        home, tmp, stubs = (os.path.join(work, n) for n in ("home", "tmp", "stubs"))
        for folder in (home, tmp, stubs):
            os.mkdir(folder)
        calls = os.path.join(work, "calls.log")
        for name in STUBBED:
            path = os.path.join(stubs, name)
            with open(path, "w") as f:
                f.write('#!/bin/sh\necho "%s $*" >>"%s"\nexit 1\n' % (name, calls))
            os.chmod(path, 0o755)
        env = {"PATH": stubs + ":/usr/bin:/bin", "HOME": home, "XDG_CACHE_HOME": os.path.join(home, ".cache"),
               "TMPDIR": tmp, "LC_ALL": "C.UTF-8", "PYTHONDONTWRITEBYTECODE": "1",
               "PYTHONPATH": os.path.join(tree, "tests", "support")}
        scripts = scripts_of(tree)
        for script in scripts:
            name = os.path.basename(script)
            runner = [sys.executable] if script.endswith(".py") else ["sh"]
            for option in ("-h", "--help", UNKNOWN):
                before = snapshot(tree, home, tmp)
                if os.path.exists(calls):
                    os.remove(calls)
                where = "%s %s" % (os.path.relpath(script, tree), option)
                try:
                    result = subprocess.run(runner + [script, option], env=env, cwd=tmp,
                                            capture_output=True, text=True, timeout=60)
                except subprocess.TimeoutExpired:
                    faults.append("%s: still running after 60 s" % where)
                    continue
                print("--- %s: exit %d\n%s%s" % (where, result.returncode, result.stdout,
                                                 result.stderr))
                if option == UNKNOWN:
                    if result.returncode == 0:
                        faults.append("%s: exit 0 for an unknown option" % where)
                else:
                    if result.returncode != 0:
                        faults.append("%s: exit %d" % (where, result.returncode))
                    if name not in result.stdout:
                        faults.append("%s: no usage naming %s on standard output" % (where, name))
                if os.path.exists(calls):
                    with open(calls) as f:
                        faults.append("%s: ran %s" % (where, "; ".join(f.read().split("\n")[:-1])))
                faults += ["%s: %s" % (where, c) for c in changes(before, snapshot(tree, home, tmp))]
    if faults:
        print("FAIL:\n  " + "\n  ".join(faults))
        return 1
    print("%d scripts answer -h and --help and refuse %s, changing nothing" % (len(scripts), UNKNOWN))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
