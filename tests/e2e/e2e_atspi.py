#!/usr/bin/python3
"""What a screen reader finds in the real windows, read through AT-SPI.

Starts a private Xvfb (a Session of the harness), a private D-Bus session
bus, the AT-SPI bus launcher with its accessibility bus and the AT-SPI
registry, then the program with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1, and reads
the accessible tree as Orca would: the whole tree of each window, every
object's role (by its AT-SPI number) and name, a
name for every input and list (a list's through its labelled-by relation,
since Qt names a drop-down list by its current entry), the descriptions, the
message box as an alert, and the size box's description while the input
check holds it red and after the red has gone, with the description change
that announces each.  The folder chooser is read the same way.

    e2e_atspi.py EDITION FILL_PROGRAM ZERO_PROGRAM

EDITION: fill or zero.  pyatspi is Debian's: run this with /usr/bin/python3.
"""

import os
import sys

from harness import bus
from harness.base import expect, missing_tool, poll
from harness.session import Session, run_scenario

BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
REGISTRY = "/usr/libexec/at-spi2-registryd"

SIZE_DESCRIPTION = "9桁までの数字"
NO_SIZE = "サイズが未入力です"


class Buses:
    """A D-Bus session bus, the accessibility bus and the AT-SPI registry, all
    private to one test; each is started here and ended in close(), with
    whatever it left behind."""

    def __init__(self, session):
        self.daemons = bus.Daemons(session.work)
        try:
            self.session_address = bus.start_session_bus(self.daemons, session.env)
            self.env = dict(session.env, DBUS_SESSION_BUS_ADDRESS=self.session_address)
            # The launcher starts the accessibility bus as its child.
            self.daemons.start([BUS_LAUNCHER, "--launch-immediately", "--a11y=1",
                                "--screen-reader=1"], self.env)
            self.a11y_address = poll("the accessibility bus", self._a11y_address)
            self.env["AT_SPI_BUS_ADDRESS"] = self.a11y_address
            self.daemons.start([REGISTRY], self.env)
            poll("the AT-SPI registry",
                 lambda: bus.has_owner(self.a11y_address, "org.a11y.atspi.Registry"))
        except BaseException:
            self.close()
            raise

    def _a11y_address(self):
        if not bus.has_owner(self.session_address, "org.a11y.Bus"):
            return None
        return bus.call(self.session_address, "--dest=org.a11y.Bus", "/org/a11y/bus",
                        "org.a11y.Bus.GetAddress") or None

    def close(self):
        self.daemons.close()


# --- the accessible tree ------------------------------------------------------

INPUT_ROLES = ("text", "combo box", "list")

# The roles that the checks name, by their AT-SPI numbers.  libatspi's own
# names for them changed (2.56 names ATSPI_ROLE_PUSH_BUTTON "button", 2.46
# "push button"); the number is what the program sends and what a screen
# reader acts on, so a role is read by its number and named here.
ROLE_NAMES = {
    "ROLE_FRAME": "frame",
    "ROLE_DIALOG": "dialog",
    "ROLE_ALERT": "alert",
    "ROLE_TEXT": "text",
    "ROLE_COMBO_BOX": "combo box",
    "ROLE_LIST": "list",
    "ROLE_LABEL": "label",
    "ROLE_PUSH_BUTTON": "push button",
    "ROLE_PANEL": "panel",
    "ROLE_LIST_ITEM": "list item",
    "ROLE_IMAGE": "image",
}

# The whole accessible tree of each window, each object as "role: name"
# (its role alone where it has no name), indented by its depth: what a screen
# reader finds, object by object, in the order in which it walks them.
MAIN_WINDOW = {
    "fill": """
frame: Vellox
  panel
    text: サイズ
    combo box: byte
      list
        list item: byte
        list item: KB
        list item: MB
    text: 保存先フォルダー
    push button: 参照
    text: 使用文字
    label: 使用文字
    label: 単位
  push button: 作成
  push button: クリア
  push button: 終了
  label
""",
    "zero": """
frame: Vellox
  panel
    text: サイズ
    combo box: byte
      list
        list item: byte
        list item: KB
        list item: MB
    text: 保存先フォルダー
    push button: 参照
    label: 単位
  push button: 作成
  push button: クリア
  push button: 終了
  label
""",
}
NO_SIZE_ALERT = """
alert: 入力エラー
  image
  label: サイズが未入力です
  panel
    push button: OK
"""
# The chooser's drive and folder lists hold the machine's drives and the
# folders on the way to the working folder: their entries are left out.
CHOOSER = """
dialog: ファイル参照
  label: 保存する場所
  combo box
    list
  list: フォルダー
  push button: 決定
  push button: ｷｬﾝｾﾙ
  label: ドライブ
"""


def role_of(pyatspi, acc):
    """The role of `acc` under the name of ROLE_NAMES; any other role under
    libatspi's name, marked as such, so that it matches none of them."""
    role = acc.getRole()
    for constant, name in ROLE_NAMES.items():
        if role == getattr(pyatspi, constant):
            return name
    return "<%s: %d>" % (acc.getRoleName(), int(role))


class Node:
    """One accessible object as a screen reader reads it, with its subtree."""

    def __init__(self, pyatspi, acc):
        self.role = role_of(pyatspi, acc)
        self.name = acc.name
        self.description = acc.description
        states = acc.getState()
        self.showing = states.contains(pyatspi.STATE_SHOWING)
        self.labels = []
        for relation in acc.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                for i in range(relation.getNTargets()):
                    target = relation.getTarget(i)
                    self.labels.append((role_of(pyatspi, target), target.name,
                                        target.getState().contains(pyatspi.STATE_SHOWING)))
        self.children = [Node(pyatspi, acc.getChildAtIndex(i)) for i in range(acc.childCount)]

    @property
    def spoken(self):
        """The name that a screen reader speaks: the label's, where there is one."""
        return self.labels[0][1] if self.labels else self.name

    def walk(self, into_inputs=True):
        for child in self.children:
            yield child
            if into_inputs or child.role not in INPUT_ROLES:
                yield from child.walk(into_inputs)

    def inputs(self):
        """The inputs and lists, without the entries and popups inside them."""
        return [n for n in self.walk(into_inputs=False) if n.role in INPUT_ROLES]

    def find(self, role, name):
        for n in self.walk():
            if n.role == role and n.name == name:
                return n
        return None

    def outline(self, depth=0, entries=True):
        """The tree as in MAIN_WINDOW; without `entries`, a list's entries
        and a drop-down list's current entry (its name) are left out."""
        name = self.name if entries or self.role != "combo box" else ""
        lines = ["%s%s%s" % ("  " * depth, self.role, ": " + name if name else "")]
        for child in self.children:
            if entries or child.role != "list item":
                lines.extend(child.outline(depth + 1, entries))
        return lines

    def show(self, depth=0):
        lines = ["%s%s %r %r labels=%s" % ("  " * depth, self.role, self.name,
                                           self.description, self.labels)]
        for child in self.children:
            lines.extend(child.show(depth + 1))
        return lines


class Reader:
    """The AT-SPI client side: pyatspi on the private buses."""

    def __init__(self, buses, display):
        # libatspi finds the buses through these when it is first used.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = buses.session_address
        os.environ["AT_SPI_BUS_ADDRESS"] = buses.a11y_address
        os.environ["DISPLAY"] = display
        import pyatspi
        from gi.repository import GLib
        self.pyatspi = pyatspi
        self.context = GLib.MainContext.default()
        self.descriptions = []  # (name of the source, its description) per event
        self._listener = self._on_description
        pyatspi.Registry.registerEventListener(
            self._listener, "object:property-change:accessible-description")

    def close(self):
        self.pyatspi.Registry.deregisterEventListener(
            self._listener, "object:property-change:accessible-description")

    def _on_description(self, event):
        try:
            self.descriptions.append((event.source.name, event.source.description))
        except Exception as error:  # the source may be gone already
            self.descriptions.append((None, str(error)))

    def pump(self):
        """Delivers the events that have arrived."""
        while self.context.iteration(False):
            pass

    def poll(self, what, condition):
        def pumped():
            self.pump()
            return condition()
        return poll(what, pumped)

    def application(self, process):
        desktop = self.pyatspi.Registry.getDesktop(0)

        def found():
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and app.get_process_id() == process.pid:
                    return app
            return None
        return self.poll("the program on the AT-SPI bus", found)

    def window(self, app, role, name):
        """The top-level window of `app` with this role and name, read whole."""
        def found():
            for i in range(app.childCount):
                window = app.getChildAtIndex(i)
                if (window is not None and window.name == name
                        and role_of(self.pyatspi, window) == role):
                    return Node(self.pyatspi, window)
            return None
        return self.poll("a %s %r on the AT-SPI bus" % (role, name), found)

    def windows(self, app):
        return [(role_of(self.pyatspi, app.getChildAtIndex(i)), app.getChildAtIndex(i).name)
                for i in range(app.childCount)]


# --- checks ---------------------------------------------------------------------

def check_inputs(window, expected):
    """Every input and list has a name of its own; `expected` lists (role,
    spoken name, description) in any order."""
    found = [(n.role, n.spoken, n.description) for n in window.inputs()]
    names = [name for _, name, _ in found]
    tree = "\n".join(window.show())
    expect(all(names), "an input without a name:\n" + tree)
    expect(len(set(names)) == len(names), "two inputs of one name:\n" + tree)
    expect(sorted(found) == sorted(expected), "inputs %s, not %s:\n%s" % (found, expected, tree))
    for n in window.inputs():
        if n.role == "combo box":
            # The name comes from a label, which shows nothing.
            expect(len(n.labels) == 1 and n.labels[0][0] == "label",
                   "%r is not labelled by one label: %s" % (n.name, n.labels))
            expect(not n.labels[0][2], "the label %r of a list shows" % n.labels[0][1])


def check_tree(window, expected, entries=True):
    """The window's whole tree is `expected` (an outline as in MAIN_WINDOW)."""
    found = window.outline(entries=entries)
    wanted = expected.strip("\n").split("\n")
    expect(found == wanted, "the accessible tree is\n%s\nnot\n%s" % (
        "\n".join(found), "\n".join(wanted)))


def check_buttons(window, captions):
    found = [n.name for n in window.walk() if n.role == "push button"]
    expect(found == captions, "buttons %s, not %s" % (found, captions))


def size_box(window):
    boxes = [n for n in window.inputs() if n.role == "text" and n.name == "サイズ"]
    expect(len(boxes) == 1, "no single size box:\n" + "\n".join(window.show()))
    return boxes[0]


def run(edition, session, buses):
    reader = Reader(buses, session.display)
    try:
        session.env.update(DBUS_SESSION_BUS_ADDRESS=buses.session_address,
                           QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        process = session.start("vellox" if edition == "fill" else "vellox-zero")
        main_window = session.main_window(process)
        app = reader.application(process)

        # The main window: a window (AT-SPI "frame") with its caption.
        window = reader.window(app, "frame", "Vellox")
        inputs = [("text", "サイズ", SIZE_DESCRIPTION),
                  ("combo box", "単位", ""),
                  ("text", "保存先フォルダー", "読み取り専用。参照で選んだフォルダー")]
        if edition == "fill":
            inputs.append(("text", "使用文字", "ファイルを埋める1文字"))
        check_inputs(window, inputs)
        check_buttons(window, ["参照", "作成", "クリア", "終了"])
        check_tree(window, MAIN_WINDOW[edition])

        # A refused size: no size, 作成.  The focus starts in the size box.
        session.keys(main_window, "Tab", "Tab", "Tab", "Tab", "space")
        alert = reader.window(app, "alert", "入力エラー")
        expect(alert.find("label", NO_SIZE),
               "the alert does not read %r:\n%s" % (NO_SIZE, "\n".join(alert.show())))
        check_tree(alert, NO_SIZE_ALERT)
        session.press_box("入力エラー")

        # Red now: the description tells the fault, and the change is announced.
        red = "入力エラー: " + NO_SIZE
        reader.poll("the size box to be described as red",
                    lambda: size_box(reader.window(app, "frame", "Vellox")).description == red)
        reader.poll("the description change to be announced",
                    lambda: ("サイズ", red) in reader.descriptions)

        # A digit takes the red away, and the plain description comes back.
        del reader.descriptions[:]
        session.type(main_window, "5")
        reader.poll("the plain description to come back",
                    lambda: size_box(reader.window(app, "frame", "Vellox")).description
                    == SIZE_DESCRIPTION)
        reader.poll("the change back to be announced",
                    lambda: ("サイズ", SIZE_DESCRIPTION) in reader.descriptions)
        expect(len(reader.descriptions) == 1,
               "more than one announcement: %s" % reader.descriptions)

        # The folder chooser, from 参照: a dialog with its caption.
        session.keys(main_window, "Tab", "Tab", "Tab", "space")
        chooser_window = session.wait_window("ファイル参照")
        chooser = reader.window(app, "dialog", "ファイル参照")
        check_inputs(chooser, [("combo box", "ドライブ", ""), ("list", "フォルダー", "")])
        check_buttons(chooser, ["決定", "ｷｬﾝｾﾙ"])
        expect(chooser.find("label", "保存する場所"), "no label 保存する場所")
        check_tree(chooser, CHOOSER, entries=False)
        session.keys(chooser_window, "Tab", "Tab", "Tab", "space")   # ｷｬﾝｾﾙ
        session.wait_gone(chooser_window)

        expect(process.poll() is None, "the program ended")
        process.terminate()
        session.wait_exit(process, "the program to end")
    finally:
        reader.close()


def main(argv):
    if len(argv) != 4 or argv[1] not in ("fill", "zero"):
        print(__doc__, file=sys.stderr)
        return 2
    if missing_tool((BUS_LAUNCHER, REGISTRY), "atspi.txt"):
        return 1
    edition = argv[1]
    session = Session(argv[2], argv[3])

    def body():
        buses = Buses(session)
        try:
            run(edition, session, buses)
        finally:
            buses.close()

    return run_scenario(edition, session, body)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
