#include "platform/error.h"
#include "platform/error_win.h"

#include <cerrno>

#include <windows.h>

namespace vellox::platform {

QString describeWinError(unsigned long err)
{
    // Language 0: the thread's and then the user's language, falling back to
    // the system's and to English, the order that Windows itself uses.
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                           | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, DWORD(err), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || !text)
        return QStringLiteral("Windows error %1").arg(err);

    QString description = QString::fromWCharArray(text, qsizetype(length));
    LocalFree(text);
    // The system's texts end in "\r\n"; some carry a space before it.
    while (!description.isEmpty()
           && (description.back() == u'\r' || description.back() == u'\n'
               || description.back() == u' '))
        description.chop(1);
    return description;
}

unsigned long winErrorOfErrno(int err)
{
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_DIRECTORY;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC: return ERROR_DISK_FULL;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EBUSY: return ERROR_BUSY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EIO: return ERROR_GEN_FAILURE;
    case ENODEV: return ERROR_NOT_READY;
    default: return ERROR_INVALID_PARAMETER;  // EINVAL and the rest
    }
}

// Windows keeps no errno texts of its own in the user's language; the
// matching system error speaks it.
QString describeErrno(int err) { return describeWinError(winErrorOfErrno(err)); }

} // namespace vellox::platform
