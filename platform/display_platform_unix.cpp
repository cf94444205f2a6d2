#include "platform/display_platform.h"
#include "platform/fixed_window_keeper_unix.h"
#include "platform/process_environment_posix.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define VELLOX_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELLOX_LEAK_CHECK 1
#endif
#endif
#ifdef VELLOX_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace vellox::platform {

std::string chooseQtPlatform(const DisplayEnvironment& environment)
{
    if (environment.platformArgument || !environment.qpaPlatform.empty())
        return {};
    if (environment.display.empty())
        return {};
    const bool wayland = !environment.waylandDisplay.empty()
        || environment.sessionType == "wayland";
    return wayland ? "xcb;wayland" : "xcb";
}

void prepareDisplayPlatform(int argc, char* argv[])
{
    // libxcb writes to the X connection with plain writev(), which raises
    // SIGPIPE once the server has dropped the connection: the process would
    // end by that signal, silently, instead of taking Qt's (or libX11's)
    // path for a broken connection.  The program starts no other program,
    // so nothing inherits the setting.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);

    const std::string platform = chooseQtPlatform(processDisplayEnvironment(argc, argv));
    if (!platform.empty())
        setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    qAddPreRoutine(keepFixedWindows);
}

int endAfterEventLoop(int status)
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return status;
#ifdef VELLOX_LEAK_CHECK
    // A sanitized build looks for leaks here, as it would at a normal exit.
    __lsan_do_leak_check();
#endif
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace vellox::platform
