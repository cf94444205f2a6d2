"""A real Japanese input method on a session's own bus: ibus-daemon with
ibus-anthy, or fcitx5 with fcitx5-anthy, each with no panel, its settings
in the session's XDG folders (ibus: in memory).  For Qt programs it sets
QT_IM_MODULE; for X programs that speak XIM (Wine's), ibus also runs its XIM
server (xim=True)."""

import os
import re
import subprocess

from . import bus
from .base import TIMEOUT, Failure, poll
from .display import xprop

FCITX5_DISABLE = 1 << 40  # fcitx5's capability flag of a widget without input method
IBUS_X11 = "/usr/libexec/ibus-x11"                     # ibus's XIM bridge
IBUS_ANTHY = "/usr/share/ibus/component/anthy.xml"     # the anthy engine
IBUS_ENGINE_ANTHY = "/usr/libexec/ibus-engine-anthy"


class InputMethod:
    """A private session bus and one input method on it, for one Session.
    `env` is the Session's environment with the bus and the variables that
    make programs use the input method."""

    def __init__(self, session, kind, xim=False, timeout=TIMEOUT):
        self.session = session
        self.kind = kind
        self.timeout = timeout  # for each of the daemons to be ready
        self.daemons = bus.Daemons(session.work)
        self.env = dict(session.env)
        # anthy's ibus engine is a script run by the python3 on PATH; it
        # needs the system's, which has the GObject bindings.
        self.env["PATH"] = "/usr/bin:" + os.environ.get("PATH", "")
        try:
            self.address = bus.start_session_bus(self.daemons, self.env)
            self.env["DBUS_SESSION_BUS_ADDRESS"] = self.address
            if kind == "ibus":
                self._start_ibus(xim)
            else:
                self._start_fcitx5()
        except BaseException:
            self.close()
            raise

    def run(self, *command):
        return subprocess.run(list(command), env=self.env, capture_output=True, text=True,
                              timeout=TIMEOUT)

    def _alive(self, process, what):
        if process.poll() is not None:
            raise Failure("%s ended with %s:\n%s" % (what, process.returncode, self.log_text()))

    def _start_ibus(self, xim):
        # No panel and no emoji window: nothing but the daemon, its engine
        # and the config module (and the XIM bridge).  Settings live in
        # memory, not in dconf.
        self.env["GSETTINGS_BACKEND"] = "memory"
        daemon = self.daemons.start(["ibus-daemon", "--replace", "--panel=disable",
                                     "--emoji-extension=disable"] + (["--xim"] if xim else []),
                                    self.env, stdin=subprocess.DEVNULL)

        def engine():
            self._alive(daemon, "ibus-daemon")
            # `ibus engine anthy` may report failure although it worked.
            self.run("ibus", "engine", "anthy")
            return self.run("ibus", "engine").stdout.strip() == "anthy"
        poll("ibus to run the anthy engine", engine, self.timeout)
        if xim:
            poll("ibus's XIM server",
                 lambda: "@server=ibus" in xprop(self.env, "-root", "XIM_SERVERS"), self.timeout)
            self.env["XMODIFIERS"] = "@im=ibus"
        else:
            self.env.update({"QT_IM_MODULE": "ibus", "XMODIFIERS": "@im=ibus",
                             # Qt's ibus plugin says in the program's log
                             # which keys it had ibus answer for.
                             "QT_LOGGING_RULES": "qt.qpa.input.methods.debug=true"})

    def _start_fcitx5(self):
        folder = os.path.join(self.env["XDG_CONFIG_HOME"], "fcitx5")
        os.makedirs(folder, 0o700, exist_ok=True)
        with open(os.path.join(folder, "profile"), "w") as f:
            f.write("[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=anthy\n\n"
                    "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
                    "[Groups/0/Items/1]\nName=anthy\nLayout=\n\n"
                    "[GroupOrder]\n0=Default\n")
        # Off when a window first gets the focus; the state is kept for each
        # window, not shared between them.
        with open(os.path.join(folder, "config"), "w") as f:
            f.write("[Hotkey/TriggerKeys]\n0=Control+space\n1=Zenkaku_Hankaku\n\n"
                    "[Behavior]\nActiveByDefault=False\nShareInputState=No\n")
        # The keyboard stays as the session made it (the Zenkaku_Hankaku key
        # that it binds): fcitx5 would otherwise load its own layout into
        # the X server when a window first gets the focus, which drops that
        # binding; xdotool then sends the keysym through a spare keycode
        # that it binds for the moment, which fcitx5 reads with the keymap
        # it had before (Key(<8>)), not as its trigger key.
        os.makedirs(os.path.join(folder, "conf"), 0o700, exist_ok=True)
        with open(os.path.join(folder, "conf", "xcb.conf"), "w") as f:
            f.write("Allow Overriding System XKB Settings=False\n")
        # Without its panel (classicui): the panel's pop-ups (the mode shown
        # when the focus changes, the candidate list) are windows of their own
        # that open over the program near the caret and take a click meant
        # for the box under them, as ibus runs with --panel=disable.
        daemon = self.daemons.start(["fcitx5", "--disable=classicui"], self.env)

        def up():
            self._alive(daemon, "fcitx5")
            return bus.has_owner(self.address, "org.fcitx.Fcitx5", env=self.env)
        poll("fcitx5 on the session bus", up, self.timeout)
        self.env.update({"QT_IM_MODULE": "fcitx", "XMODIFIERS": "@im=fcitx"})

    def state(self):
        """fcitx5's state of the focused window: 1 off, 2 on (0: none)."""
        return self.run("fcitx5-remote").stdout.strip()

    def _ibus_call(self, method):
        """dbus-send's reply to a call of ibus-daemon's object on its own bus."""
        address = self.run("ibus", "address").stdout.strip()
        return self.run("dbus-send", "--bus=" + address, "--print-reply=literal",
                        "--dest=org.freedesktop.IBus", "/org/freedesktop/IBus", method).stdout

    def _ibus_contexts(self):
        """The input contexts that ibus-daemon holds (the nodes under its
        object)."""
        return set(re.findall(r'<node name="(InputContext_\d+)"',
                              self._ibus_call("org.freedesktop.DBus.Introspectable.Introspect")))

    def _fcitx5_contexts(self, program):
        """(focused, capability flags) of each input context of the program,
        from fcitx5's DebugInfo."""
        result = self.run("dbus-send", "--session", "--print-reply=literal",
                          "--dest=org.fcitx.Fcitx5", "/controller",
                          "org.fcitx.Fcitx.Controller1.DebugInfo")
        return [(focus == "1", int(cap, 16)) for name, cap, focus in re.findall(
            r"program:(\S+) frontend:\S+ cap:([0-9a-fA-F]+) focus:(\d)", result.stdout)
            if name == os.path.basename(program)]

    def focused_context(self):
        """ibus: the input context that has the focus."""
        reply = self._ibus_call("org.freedesktop.IBus.CurrentInputContext")
        return reply.strip().rsplit("/", 1)[-1]

    def before_start(self):
        """Called before the program starts: what it must add is known."""
        if self.kind == "ibus":
            self.known = self._ibus_contexts()

    def wait_connected(self, program):
        """Until the program's input context is there: keys that come before
        it go past the input method."""
        if self.kind == "ibus":
            self.program_contexts = poll("the program's input context in ibus",
                                         lambda: self._ibus_contexts() - self.known)
        else:
            poll("the program's input context in fcitx5", lambda: self._fcitx5_contexts(program))

    def fcitx5_disabled(self, program):
        """Whether the focused widget of the program tells fcitx5 that it takes
        no input method (None: no context has the focus)."""
        focused = [cap for focus, cap in self._fcitx5_contexts(program) if focus]
        return bool(focused[0] & FCITX5_DISABLE) if focused else None

    def log_text(self):
        return self.daemons.log_text()

    def close(self):
        """Before the display goes: the daemons talk to it."""
        self.daemons.close()
