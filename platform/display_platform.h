#pragma once

#include <string>

namespace vellox::platform {

// Where the program's windows are shown on a desktop that offers both X11
// (an X server, Xwayland under a Wayland compositor) and native Wayland.
//
// Through X the windows keep what the program asks of them: a fixed size,
// no minimise or maximise button, the main window centred on the screen and
// every box over its owner.  A native Wayland client can do none of that:
// the compositor places its windows, and Qt draws a title bar of its own with
// minimise and maximise buttons on every window.  So X is taken whenever an
// X server is there, unless the user has named a platform himself.

// What the choice looks at: the environment variables of the same names
// (unset and empty alike are empty) and whether the command line carries
// Qt's -platform option.
struct DisplayEnvironment {
    std::string display;           // DISPLAY
    std::string waylandDisplay;    // WAYLAND_DISPLAY
    std::string qpaPlatform;       // QT_QPA_PLATFORM
    std::string sessionType;       // XDG_SESSION_TYPE
    bool platformArgument = false; // -platform NAME on the command line
};

// The value that QT_QPA_PLATFORM is given before the QApplication is made,
// or empty where Qt's own choice stands: the user's QT_QPA_PLATFORM or
// -platform; native Wayland (or whatever Qt finds) with no X server.  With an
// X server "xcb", followed by ";wayland" when a Wayland compositor is there
// too, so that the program still starts if that X server cannot be reached.
// Built where X11 and Wayland exist (not in the Windows build).
std::string chooseQtPlatform(const DisplayEnvironment& environment);

// Applies chooseQtPlatform() to this process's environment and command line;
// called once in main() before the QApplication is made.  It also arranges
// (through Qt's start-up hook) that a fixed-size window keeps its size on
// native Wayland and through X (xcb) where the window system maximises,
// makes full screen or resizes it anyway (weston, also through Xwayland): it
// accepts the size it is given and goes back to its own size and normal
// state at once.  On Wayland, where Qt draws the window's title bar itself,
// the window's maximum is lifted too, so that it can take the compositor's
// size; where the compositor draws the title bar (KWin, sway) the minimum
// stays equal to the maximum, which tells those compositors that the window
// has a fixed size.  Through X it also asks the window manager, before each
// window or dialog is mapped, for the title bar that the window's flags
// allow (prepareTitleBar() in window_frame.h: close alone under openbox),
// and shows again at once a window minimised by a window manager that does
// not offer minimise for it.  On X11 and Wayland it also sets SIGPIPE to be
// ignored for the whole process: libxcb writes to the X connection without
// suppressing the signal, so an X server that drops the connection (as the
// program starts, or later) would end the process by SIGPIPE, with no word,
// instead of the error path of Qt and libX11 (NoDisplayGuard, display_check.h,
// while the QApplication is made).  A write of the file service fails with
// EPIPE either way (file_system_posix.cpp blocks the signal itself).  On
// Windows it does nothing.
void prepareDisplayPlatform(int argc, char* argv[]);

// What main() returns once the event loop has returned `status`.  On Qt's
// Wayland platform the toolkit's own ending can wait forever: the
// QApplication's destructor waits for Qt's Wayland event thread, which sits
// in wl_display_read_events with nobody left to wake it; the window has gone,
// the process stays.  By then nothing is left to write (the writer has closed
// its file before the event loop can return), so there the process ends here,
// its standard streams flushed, and never comes back.  On every other
// platform (X11, Windows) it returns `status` and the program ends as usual.
int endAfterEventLoop(int status);

} // namespace vellox::platform
