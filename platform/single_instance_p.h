#pragma once

// Not part of the platform layer's interface: the name of the lock that a
// SingleInstance takes, for the tests that look at the lock itself.

#include <QString>

namespace vellox::platform {

// The name of the lock that SingleInstance(program, folder) takes: on Linux
// the path of the lock file, on Windows the name of the mutex.
QString lockName(const QString& program, const QString& folder = QString());

} // namespace vellox::platform
