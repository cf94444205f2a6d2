"""The display and the window manager of a session: a private Xvfb (through
tests/support/xvfb.sh, the one starter, which the C++ tests' with-xvfb.sh and
the Wine session share), openbox with the session's configuration, and the
keys that the sessions add to Xvfb's keyboard."""

import os
import subprocess

from .base import SUPPORT, TIMEOUT, Failure, poll, read_text

XVFB_SH = os.path.join(SUPPORT, "xvfb.sh")
SPARE_KEYCODE = 248  # no key of Xvfb's keyboard uses it
ZENKAKU_HANKAKU_KEYCODE = 93  # the Japanese keyboard's key; Xvfb's map leaves it empty


def start_xvfb(folder, screen="1024x768x24", *arguments):
    """Starts an Xvfb on `folder` (which then holds its pid and log,
    xvfb.log) with the screen WIDTHxHEIGHTxDEPTH and further Xvfb
    arguments; returns its display (":N")."""
    result = subprocess.run(["sh", XVFB_SH, "start", folder, screen] + list(arguments),
                            capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise Failure("Xvfb did not start: " + result.stderr)
    return result.stdout.strip()


def stop_xvfb(folder):
    """Ends the Xvfb started on `folder`, if any, and waits until it has."""
    subprocess.run(["sh", XVFB_SH, "stop", folder], timeout=30)


def bind_key(env, keycode, keysym):
    """Gives the key `keycode` of the display in env the keysym."""
    subprocess.run(["xmodmap", "-e", "keycode %d = %s" % (keycode, keysym)], env=env,
                   check=True, timeout=TIMEOUT)


def xprop(env, *arguments):
    """xprop's output ("" where it fails)."""
    return subprocess.run(["xprop"] + list(arguments), env=env, capture_output=True, text=True,
                          timeout=TIMEOUT).stdout


class Openbox:
    """openbox with the session's configuration (its stock behaviour, its
    stock theme, a title font named outright), its log in `folder`; ready
    once it has announced itself on the root window
    (_NET_SUPPORTING_WM_CHECK)."""

    def __init__(self, env, folder, config):
        self.log = open(os.path.join(folder, "openbox.log"), "wb")
        self.process = subprocess.Popen(["openbox", "--sm-disable", "--config-file", config],
                                        env=env, stdout=self.log, stderr=self.log)

        def announced():
            if self.process.poll() is not None:
                raise Failure("openbox ended: " + read_text(self.log.name))
            return "window id" in xprop(env, "-root", "_NET_SUPPORTING_WM_CHECK")
        try:
            poll("openbox to start", announced)
        except BaseException:
            self.close()
            raise

    def close(self):
        end(self.process)
        self.log.close()


def end(process, grace=5):
    """Ends a process that may still run: SIGTERM, then SIGKILL after
    `grace` seconds."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
