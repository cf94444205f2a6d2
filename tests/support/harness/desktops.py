"""What the tests under the compositors and window managers of Debian's
desktops share (the compositor sessions of compositors.py, which
tests/e2e/e2e_desktops.py and scripts/check-desktop-closes.py run, and
tests/e2e/e2e_centred.py): KWin's program where the machine cannot run it as
installed, and the environment a native Wayland client gets."""

import os
import shutil
import subprocess


def kwin_wayland_program(work):
    """kwin_wayland, or a plain copy of it in `work`.  Debian gives
    kwin_wayland a file capability (cap_sys_resource); where this process's
    bounding set lacks it (a container), the kernel refuses to run the file
    at all (PermissionError).  A copy carries no capability and runs as KWin
    runs without one; that is said."""
    program = shutil.which("kwin_wayland")
    try:
        subprocess.run([program, "--version"], env=dict(os.environ, QT_QPA_PLATFORM="offscreen"),
                       capture_output=True, timeout=30)
        return program
    except PermissionError:
        copy = os.path.join(work, "kwin_wayland")
        shutil.copy(program, copy)
        print("kwin_wayland cannot be run with its file capability here: a plain copy runs",
              flush=True)
        return copy


def native_wayland_environment(env):
    """`env` for a program that must take native Wayland: no X server, no
    platform or desktop named (WAYLAND_DISPLAY is the caller's to set)."""
    env = dict(env)
    for name in ("DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP",
                 "QT_WAYLAND_DISABLE_WINDOWDECORATION"):
        env.pop(name, None)
    return env
