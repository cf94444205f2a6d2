"""A compositor's record of the Wayland messages of its clients, read from its
log: what it passed on to a client (a click, a key, a configure) whatever the
client then did, and what the client asked of it.

The line format is data, one regular expression per source (FORMATS), each
with the groups interface, object, name and args, and either a group client
or none (a record of one client), and a group dir telling an event from a
request (its text in EVENT_MARKS):

  weston      weston's own log, scope "proto" (weston 10; weston 14 adds the
              client's process id):
              "[12:00:00.000][proto] client 0x55d3 ev wl_pointer@19.enter(...)"
  debug       libwayland's record of a server (WAYLAND_DEBUG=server), as
              mutter writes it: "-> " before an event; libwayland 1.23 adds
              the client in braces and writes object numbers with "#":
              "[1234.567] {Default Queue} -> wl_pointer#19.enter(...)"

A place in the log (mark()) tells what came after an action."""

import os
import re

FORMATS = {
    "weston": re.compile(r"\]\[proto\] client (?P<client>0x[0-9a-f]+)(?: \(PID \d+\))? "
                         r"(?P<dir>ev|rq) (?P<interface>\w+)@(?P<object>\d+)\.(?P<name>\w+)"
                         r"\((?P<args>.*)\)\s*$"),
    "debug": re.compile(r"^\[\s*[\d.]+\]\s+(?:\{[^}]*\}\s+)?(?P<dir>-> )?(?P<interface>\w+)"
                        r"[@#](?P<object>\d+)\.(?P<name>\w+)\((?P<args>.*)\)\s*$"),
}
EVENT_MARKS = ("ev", "-> ")
BUTTON_LEFT = 272  # BTN_LEFT, as wl_pointer.button carries it


def object_number(argument):
    """The number of an object in a message's argument: "wl_surface@23",
    "new id xdg_surface@27" (libwayland 1.21), "wl_surface#23" (1.23)."""
    match = re.search(r"[@#](\d+)$", argument)
    return int(match.group(1)) if match else None


class Message:
    """A request a client made (kind "rq") or an event the compositor sent it
    (kind "ev"), starting at `at` in the log."""

    def __init__(self, match, at=0):
        groups = match.groupdict()
        self.at = at
        self.client = groups.get("client")
        self.event = groups["dir"] in EVENT_MARKS
        self.kind = "ev" if self.event else "rq"
        self.interface, self.object = groups["interface"], int(groups["object"])
        self.name = groups["name"]
        self.args = [a.strip() for a in groups["args"].split(",")] if groups["args"] else []

    def __str__(self):
        return "%s %s@%d.%s(%s)" % (self.kind, self.interface, self.object, self.name,
                                    ", ".join(self.args))


class ProtocolLog:
    """The messages in the log file `path`, written in the format `source`
    (a key of FORMATS)."""

    def __init__(self, path, source="weston"):
        self.path = path
        self.pattern = FORMATS[source]

    def mark(self):
        try:
            return os.path.getsize(self.path)
        except OSError:
            return 0

    def lines(self, since=0):
        """(offset, text) of each whole line of the log from the place
        `since` on: the compositor's other output is in the same log."""
        try:
            with open(self.path, "rb") as f:
                f.seek(since)
                data = f.read()
        except OSError:
            return
        at = since
        for line in data[:data.rfind(b"\n") + 1].splitlines(keepends=True):
            yield at, line.decode(errors="replace")
            at += len(line)

    def messages(self, since=0, client=None):
        """The messages from the place `since` on (whole lines only), of one
        client if given."""
        for at, line in self.lines(since):
            match = self.pattern.search(line)
            if match:
                m = Message(match, at)
                if client is None or m.client == client:
                    yield m

    def client_of(self, interface, name, first_arg=None):
        """The first request of this name (with this first argument), or None:
        its client tells who made it."""
        for m in self.messages():
            if (not m.event and m.interface == interface and m.name == name
                    and (first_arg is None or m.args[:1] == [first_arg])):
                return m
        return None

    def pointer_at(self, since, client=None):
        """Where the compositor last put its pointer on a client's surface
        since `since` (surface coordinates of the last wl_pointer.enter or
        motion), with that client: ((x, y), client), or None."""
        found = None
        for m in self.messages(since, client):
            if m.event and m.interface == "wl_pointer":
                if m.name == "enter":
                    found = ((float(m.args[2]), float(m.args[3])), m.client)
                elif m.name == "motion":
                    found = ((float(m.args[1]), float(m.args[2])), m.client)
        return found

    def click(self, client, since, released=True):
        """Where the left button went down (and, if released, up again) on
        the client's surface (surface coordinates), passed on since `since`;
        or None."""
        place = "where the compositor's pointer was before (it reported no move)"
        pressed = None
        for m in self.messages(since, client):
            if not m.event or m.interface != "wl_pointer":
                continue
            if m.name == "enter":
                place = (float(m.args[2]), float(m.args[3]))
            elif m.name == "motion":
                place = (float(m.args[1]), float(m.args[2]))
            elif m.name == "button" and m.args[2] == str(BUTTON_LEFT):
                if m.args[3] == "1":
                    pressed = place
                    if not released:
                        return pressed
                elif pressed is not None:
                    return pressed
        return None

    def reconfigured_in_click(self, client, since):
        """The configure sent to the client between the left button's press
        and its release since `since`, or None.  The window that the press
        found is then not the one the release finds (weston holds a configure
        back until the client's next frame, which a press on a button draws):
        such a click is not the user's click on that button."""
        pressed = False
        between = None
        for m in self.messages(since, client):
            if not m.event:
                continue
            if m.interface == "wl_pointer" and m.name == "button" and m.args[2] == str(BUTTON_LEFT):
                if m.args[3] == "1":
                    pressed, between = True, None
                elif pressed:
                    return between
            elif pressed and m.interface == "xdg_toplevel" and m.name == "configure":
                between = between or m
        return None

    def bound_key(self, since, key):
        """The compositor took the key for one of its bindings since `since`:
        a binding keeps the key's press from the client that has the keyboard
        and passes on only its release.  The description, or None."""
        down = set()
        for m in self.messages(since):
            if m.event and m.interface == "wl_keyboard" and m.name == "key" \
                    and m.args[2] == str(key):
                if m.args[3] == "1":
                    down.add(m.client)
                elif m.client not in down:
                    return "a binding took the key's press, its release went to %s" % m.client
        return None

    def key_released(self, since, key):
        """A client got the key down and up since `since`: its description."""
        down = {}
        for m in self.messages(since):
            if m.event and m.interface == "wl_keyboard" and m.name == "key" \
                    and m.args[2] == str(key):
                if m.args[3] == "1":
                    down[m.client] = True
                elif down.get(m.client):
                    return "key %d down and up to client %s" % (key, m.client)
        return None

    def summary(self, client, since, interfaces=("wl_pointer", "wl_keyboard", "xdg_toplevel")):
        """What the client got since `since` and what it asked, in short, for
        a report."""
        seen = [str(m) for m in self.messages(since, client)
                if m.interface in interfaces and m.name not in ("frame", "modifiers")]
        return "; ".join(seen[-12:]) or "nothing"
