#pragma once

#include "platform/display_platform.h"

#include <string>
#include <vector>

namespace vellox::platform {

// Whether the program has a display to show its window on, asked before the
// QApplication is made.  Qt cannot go on without one: it aborts the process
// with a core dump and a message about reinstalling the application, and a
// program started from a menu then shows nothing at all.  Instead the program
// writes one line, kNoDisplayMessage, on standard error and ends with
// kNoDisplayStatus.

constexpr int kNoDisplayStatus = 1;
inline constexpr const char* kNoDisplayMessage =
    "表示できるディスプレイがありません。DISPLAY と WAYLAND_DISPLAY を確かめてください"
    " (no display to show the window on: check DISPLAY and WAYLAND_DISPLAY)";

// A place where a display server listens for its clients.
struct DisplayEndpoint {
    enum class Kind { Unix, AbstractUnix, Tcp };
    Kind kind = Kind::Unix;
    std::string address;  // a socket's path, or a host name for Tcp
    int port = 0;         // Tcp only
    bool operator==(const DisplayEndpoint&) const = default;
};

// What the check reads: what the choice of the platform reads
// (display_platform.h), and the variables of these names.
struct DisplayCheckEnvironment : DisplayEnvironment {
    std::string waylandSocket;    // WAYLAND_SOCKET: a connection already made
    std::string runtimeDir;       // XDG_RUNTIME_DIR
};

// The places Qt would connect to, in the order it would try them: the X
// server of DISPLAY (its local sockets, or TCP for a display on another
// host), then the Wayland compositor of WAYLAND_DISPLAY (a name in
// XDG_RUNTIME_DIR or an absolute path; "wayland-0" when only the session
// type says Wayland).  Empty when nothing names a display.
std::vector<DisplayEndpoint> displayEndpoints(const DisplayCheckEnvironment& environment);

// Whether a display server accepts a connection at `endpoint` (it is only
// connected to and let go at once).
bool canConnect(const DisplayEndpoint& endpoint);

// False, having written kNoDisplayMessage on standard error, when none of
// the displays of this process's environment can be reached.  Called with
// the environment as the program was started, before
// prepareDisplayPlatform().  A platform the user names himself
// (QT_QPA_PLATFORM, -platform; offscreen, for example) is not checked here;
// NoDisplayGuard covers it.  On Windows, always true.
bool displayAvailable(int argc, char* argv[]);

// While it lives (around the making of the QApplication), a fatal error of
// the toolkit, which is how Qt ends when the display it chose cannot be
// opened after all (a server that refuses the connection, a platform that
// cannot be loaded), writes kNoDisplayMessage after Qt's own words and ends
// the process with kNoDisplayStatus instead of an abort; so does an exit()
// from inside the toolkit, which is how libX11 ends when the connection
// breaks after the server accepted it.  On Windows it does nothing.
class NoDisplayGuard {
public:
    NoDisplayGuard();
    ~NoDisplayGuard();
    NoDisplayGuard(const NoDisplayGuard&) = delete;
    NoDisplayGuard& operator=(const NoDisplayGuard&) = delete;
};

} // namespace vellox::platform
