#include "platform/error.h"
#include "platform/error_win.h"
#include "platform/file_system.h"
#include "platform/handle_table.h"
#include "platform/repeated_block.h"
#include "platform/services.h"

#include <algorithm>
#include <optional>

#include <windows.h>

namespace vellox::platform {
namespace {

// Windows files.  The open shares the file for reading only: other programs
// may read it while it is written, none may write it or open it for writing,
// and an open fails while another program holds the file without sharing
// it (ERROR_SHARING_VIOLATION).  The handle is the program's own number,
// mapped onto a Windows file handle that child processes do not inherit.
//
// Paths go to the system as UTF-16 and unchanged: no "\\?\" prefix, so the
// system normalises them as usual ("C:\\12byte.txt" is "C:\12byte.txt"), and
// paths beyond MAX_PATH work where the program's manifest declares itself
// long-path aware and the system allows it.
class WinFileSystem final : public FileSystem {
public:
    FileHandle freeHandle() override { return open_.freeHandle(); }

    void openForWrite(FileHandle handle, const QString& path) override
    {
        if (open_.isOpen(handle))
            throw PlatformError(describeWinError(ERROR_INVALID_HANDLE));
        // OPEN_ALWAYS: a missing file is created, an existing one is opened
        // as it is, and the file pointer starts at its first byte.
        const HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()),
                                     GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            throw PlatformError(describeWinError(GetLastError()));
        open_.add(handle, h);
    }

    void writeRepeated(FileHandle handle, QByteArrayView block, qint64 count) override
    {
        const HANDLE h = fileOf(handle);
        writeRepeatedBlock(block, count,
                           [h](const char* data, qint64 size) { writeAll(h, data, size); });
    }

    void setLength(FileHandle handle, qint64 length) override
    {
        const HANDLE h = fileOf(handle);
        // Consoles, pipes and devices have no length.
        SetLastError(ERROR_SUCCESS);
        const DWORD type = GetFileType(h);
        if (type != FILE_TYPE_DISK) {
            if (type == FILE_TYPE_UNKNOWN && GetLastError() != ERROR_SUCCESS)
                throw PlatformError(describeWinError(GetLastError()));
            return;
        }

        // SetEndOfFile cuts at the file pointer; the pointer is put back
        // where it was, so the length changes and the position does not.
        LARGE_INTEGER zero{}, here{}, target{};
        target.QuadPart = length;
        if (!SetFilePointerEx(h, zero, &here, FILE_CURRENT)
            || !SetFilePointerEx(h, target, nullptr, FILE_BEGIN))
            throw PlatformError(describeWinError(GetLastError()));
        const bool cut = SetEndOfFile(h);
        const DWORD error = GetLastError();
        SetFilePointerEx(h, here, nullptr, FILE_BEGIN);
        if (!cut)
            throw PlatformError(describeWinError(error));
    }

    void close(FileHandle handle) override
    {
        const std::optional<HANDLE> h = open_.take(handle);
        if (!h)
            return;
        // The handle is gone after CloseHandle whatever it returns.
        if (!CloseHandle(*h))
            throw PlatformError(describeWinError(GetLastError()));
    }

private:
    // The most that one WriteFile is asked to take.
    static constexpr qint64 kMaxWrite = 1 << 20;

    HANDLE fileOf(FileHandle handle) const
    {
        const std::optional<HANDLE> h = open_.find(handle);
        if (!h)
            throw PlatformError(describeWinError(ERROR_INVALID_HANDLE));
        return *h;
    }

    static void writeAll(HANDLE h, const char* data, qint64 size)
    {
        while (size > 0) {
            const DWORD ask = DWORD(std::min<qint64>(size, kMaxWrite));
            DWORD written = 0;
            if (!WriteFile(h, data, ask, &written, nullptr))
                throw PlatformError(describeWinError(GetLastError()));
            if (written == 0)
                throw PlatformError(describeWinError(ERROR_DISK_FULL));
            data += written;
            size -= written;
        }
    }

    HandleTable<HANDLE> open_;
};

} // namespace

FileSystem& realFileSystem()
{
    static WinFileSystem fs;
    return fs;
}

} // namespace vellox::platform
