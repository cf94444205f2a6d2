#include "platform/display_check.h"

namespace vellox::platform {

// Windows always has its desktop to show a window on.

std::vector<DisplayEndpoint> displayEndpoints(const DisplayCheckEnvironment&) { return {}; }

bool canConnect(const DisplayEndpoint&) { return false; }

bool displayAvailable(int, char*[]) { return true; }

NoDisplayGuard::NoDisplayGuard() = default;

NoDisplayGuard::~NoDisplayGuard() = default;

} // namespace vellox::platform
