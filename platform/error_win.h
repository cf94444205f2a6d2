#pragma once

#include <QString>

namespace vellox::platform {

// The system's description of a Windows error code (GetLastError), as
// FormatMessageW gives it in the user's language, without the line break at
// its end.  A code the system has no text for reads "Windows error <code>".
QString describeWinError(unsigned long err);

// The Windows error code that stands for an errno value (ENOENT gives
// ERROR_FILE_NOT_FOUND), so that describeErrno speaks the system's language.
unsigned long winErrorOfErrno(int err);

} // namespace vellox::platform
