#pragma once

#include "platform/display_platform.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace vellox::platform {

// What the display code reads of the process as it was started: a
// variable of the environment (unset and empty alike are empty), and
// whether the command line carries Qt's -platform option (Qt takes it with
// two dashes as well).

inline std::string environmentVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

inline bool hasPlatformArgument(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    }
    return false;
}

// The environment of the display choice as this process was started.
inline DisplayEnvironment processDisplayEnvironment(int argc, char* argv[])
{
    DisplayEnvironment environment;
    environment.display = environmentVariable("DISPLAY");
    environment.waylandDisplay = environmentVariable("WAYLAND_DISPLAY");
    environment.qpaPlatform = environmentVariable("QT_QPA_PLATFORM");
    environment.sessionType = environmentVariable("XDG_SESSION_TYPE");
    environment.platformArgument = hasPlatformArgument(argc, argv);
    return environment;
}

} // namespace vellox::platform
