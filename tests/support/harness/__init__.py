"""The harness of the tests of the real windows (tests/e2e, tests/pictures,
tests/windows/test_package.py, scripts/screenshots.py).  ctest puts
tests/support on PYTHONPATH for every test (tests/CMakeLists.txt); a script
run by hand needs PYTHONPATH=tests/support too.

  base          Failure, expect, poll (every wait bounded), TIMEOUT,
                missing_tool, the session files' folder
  session       the hermetic environment (HOME, XDG folders, the session's
                fontconfig and openbox configuration), Session: an Xvfb
                (openbox if asked), a work folder and the programs in it,
                driven by xdotool; run_scenario, japanese_locale
  display       Xvfb (through tests/support/xvfb.sh), openbox, keys bound
                on Xvfb's keyboard, xprop
  bus           Daemons (process groups ended whole, leftovers included),
                a private D-Bus session bus, NameHasOwner
  input_method  ibus (with anthy; XIM for Wine) or fcitx5 on a private bus
  pixels        one reader of X images (XGetImage, Xvfb's XWD frame
                buffer) by their stated format; changed_box, save_png
  frames        a window's client area and frame (xwininfo,
                _NET_FRAME_EXTENTS), expect_centred
  weston        WestonSession: weston (its x11 backend) in an Xvfb of its
                own, its pointer brought to the X pointer's place; Screen
  wayland_log   ProtocolLog: a compositor's record of its clients' Wayland
                messages, its line format data (weston's proto scope,
                libwayland's WAYLAND_DEBUG)
  wine          WineSession: the Windows package under Wine
  desktops      what the tests under Debian's desktops share: KWin's
                program where it cannot run as installed, the environment
                of a native Wayland client
  compositors   sway, KWin and mutter nested in a session's Xvfb with the
                program on them (Desktop, Sway, KWin, Mutter), asked about
                its windows; WaylandRecord: answers from a compositor's
                record of the Wayland messages (WAYLAND_DEBUG=server,
                read by wayland_log);
                MutterGeometry: where mutter put a window, from its log;
                HeadlessSway: sway with no output or input, by swaymsg
  shim          the fault shim (tests/support/fault_shim.cpp) preloaded
                into a real program: close() fails, the teardown or the
                display disconnect never returns
"""

from .base import TIMEOUT, Failure, expect, missing_tool, poll  # noqa: F401
from .session import Session, run_scenario  # noqa: F401
