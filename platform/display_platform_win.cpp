#include "platform/display_platform.h"

namespace vellox::platform {

// Windows has one display platform, Qt's windows plugin.
void prepareDisplayPlatform(int, char*[])
{
}

int endAfterEventLoop(int status)
{
    return status;
}

} // namespace vellox::platform
