#include "platform/drives.h"

#include "platform/error.h"
#include "platform/error_win.h"

#include <algorithm>
#include <vector>

#include <windows.h>
#include <winnetwk.h>

namespace vellox::platform {

namespace {

const wchar_t* wide(const QString& s) { return reinterpret_cast<const wchar_t*>(s.utf16()); }

constexpr QChar kSeparator = u'\\';

// While it lives, a drive without a medium or a device that is not ready
// fails the call at once with its error instead of asking the user with the
// system's dialog ("There is no disk in the drive").
class QuietDriveErrors {
public:
    QuietDriveErrors()
    {
        ok_ = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &saved_);
    }
    ~QuietDriveErrors()
    {
        if (ok_)
            SetThreadErrorMode(saved_, nullptr);
    }
    QuietDriveErrors(const QuietDriveErrors&) = delete;
    QuietDriveErrors& operator=(const QuietDriveErrors&) = delete;

private:
    DWORD saved_ = 0;
    BOOL ok_ = FALSE;
};

[[noreturn]] void throwLastError() { throw PlatformError(describeWinError(GetLastError())); }

// "C:" at the start of `path`.
bool hasDriveLetter(const QString& path)
{
    return path.size() >= 2 && path[1] == u':'
           && ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
}

// The root of a full path: "C:\" for "C:\Data", "\\server\share\" for
// "\\server\share\Data".
QString rootOf(const QString& full)
{
    if (hasDriveLetter(full))
        return full.left(2).toUpper() + kSeparator;
    if (full.startsWith(QLatin1String("\\\\"))) {
        // Server and share, the two steps after the leading "\\".
        const qsizetype server = full.indexOf(kSeparator, 2);
        if (server < 0)
            return full + kSeparator;
        const qsizetype share = full.indexOf(kSeparator, server + 1);
        return share < 0 ? full + kSeparator : full.left(share + 1);
    }
    return full.left(full.indexOf(kSeparator) + 1);
}

QString joinPath(const QString& folder, const QString& name)
{
    return joinFolderPath(folder, name, kSeparator);
}

// Calls a system function that fills a buffer of UTF-16 units and returns
// the length it wrote, or the length it needs when the buffer is too small.
template <typename Fill>
QString fillString(Fill fill)
{
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (;;) {
        const DWORD n = fill(buffer.data(), DWORD(buffer.size()));
        if (n == 0)
            return QString();
        if (n < buffer.size())
            return QString::fromWCharArray(buffer.data(), qsizetype(n));
        buffer.resize(size_t(n) + 1);
    }
}

bool isFolder(const QString& path)
{
    const DWORD attributes = GetFileAttributesW(wide(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The label of the drive list: the drive letter in lower case and its colon,
// then in brackets the volume label, or for a network drive the share it is
// connected to ("c: [Windows]", "z: [\\server\share]"), as Windows' own
// drive lists show them.  A drive without a medium shows its letter only.
QString driveLabel(const QString& root)
{
    QString label = root.left(2).toLower();
    QString name;
    if (GetDriveTypeW(wide(root)) == DRIVE_REMOTE) {
        // The connection as the system remembers it; the share itself is not
        // asked, so a server that does not answer holds nothing up.
        const QString device = root.left(2);
        std::vector<wchar_t> remote(MAX_PATH + 1);
        DWORD size = DWORD(remote.size());
        DWORD r = WNetGetConnectionW(wide(device), remote.data(), &size);
        if (r == ERROR_MORE_DATA) {
            remote.resize(size);
            r = WNetGetConnectionW(wide(device), remote.data(), &size);
        }
        if (r == NO_ERROR || r == ERROR_CONNECTION_UNAVAIL)
            name = QString::fromWCharArray(remote.data());
    } else {
        wchar_t volume[MAX_PATH + 1] = {};
        if (GetVolumeInformationW(wide(root), volume, MAX_PATH + 1, nullptr, nullptr, nullptr,
                                  nullptr, 0))
            name = QString::fromWCharArray(volume);
    }
    if (!name.isEmpty())
        label += QStringLiteral(" [") + name + u']';
    return label;
}

class WinDrives final : public DriveTree {
public:
    QList<Drive> list() override
    {
        const QuietDriveErrors quiet;
        QList<Drive> drives;
        const std::vector<wchar_t> roots = logicalDriveStrings();
        for (const wchar_t* root = roots.data(); *root; root += wcslen(root) + 1) {
            const QString r = QString::fromWCharArray(root);
            if (hasDriveLetter(r))
                drives.append({rootOf(r), driveLabel(r)});
        }
        if (drives.isEmpty()) {
            const QString system = fallbackFolder();
            drives.append({system, system.left(2).toLower()});
        }
        return drives;
    }

    QString driveOf(const QString& path) override { return rootOf(fullPath(path)); }

    QString currentFolderOf(const QString& drive) override
    {
        const QString root = rootOf(fullPath(drive));
        const QuietDriveErrors quiet;
        // Asks the drive for its volume: a drive without a medium or not
        // ready fails here (ERROR_NOT_READY), a letter without a drive too.
        if (!GetVolumeInformationW(wide(root), nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0))
            throwLastError();
        if (!hasDriveLetter(root))
            return root;

        // "D:" alone stands for the current folder the system keeps for
        // drive D: the process's current folder if it lies on D, otherwise
        // the folder last set for D (the "=D:" variable), otherwise its root.
        const QString kept = clean(fillString([&](wchar_t* buffer, DWORD size) {
            return GetFullPathNameW(wide(root.left(2)), size, buffer, nullptr);
        }));
        // A kept folder that has been removed since leaves the root.
        if (kept.isEmpty() || rootOf(kept) != root || !isFolder(kept))
            return root;
        return kept;
    }

    QString currentFolder() override
    {
        const QString here = clean(fillString([](wchar_t* buffer, DWORD size) {
            return GetCurrentDirectoryW(size, buffer);
        }));
        return here.isEmpty() ? fallbackFolder() : here;
    }

    QString fullPath(const QString& path) override
    {
        if (path.isEmpty())
            return currentFolder();
        // The system's own rules: relative to the current folder, "D:x" to
        // the current folder of D, "/" read as "\", "." and ".." and doubled
        // separators removed.
        const QString full = clean(fillString([&](wchar_t* buffer, DWORD size) {
            return GetFullPathNameW(wide(path), size, buffer, nullptr);
        }));
        return full.isEmpty() ? path : full;
    }

    QStringList pathChain(const QString& folder) override
    {
        const QString full = fullPath(folder);
        const QString root = rootOf(full);
        QStringList chain{root};
        QString step = root;
        for (const QString& name : full.mid(root.size()).split(kSeparator, Qt::SkipEmptyParts)) {
            step = joinPath(step, name);
            chain.append(step);
        }
        return chain;
    }

    QString folderName(const QString& folder) override
    {
        const QString full = fullPath(folder);
        const QString root = rootOf(full);
        return full.size() == root.size() ? root : full.section(kSeparator, -1);
    }

    QStringList subFolders(const QString& folder) override
    {
        const QString full = fullPath(folder);
        const QuietDriveErrors quiet;

        const DWORD attributes = GetFileAttributesW(wide(full));
        if (attributes == INVALID_FILE_ATTRIBUTES)
            throwLastError();
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
            throw PlatformError(describeWinError(ERROR_DIRECTORY));

        QStringList names;
        WIN32_FIND_DATAW entry{};
        const HANDLE find =
            FindFirstFileExW(wide(joinPath(full, QStringLiteral("*"))), FindExInfoBasic, &entry,
                             FindExSearchLimitToDirectories, nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (find == INVALID_HANDLE_VALUE) {
            // The root of an empty drive has not even "." and "..".
            if (GetLastError() != ERROR_FILE_NOT_FOUND)
                throwLastError();
        } else {
            DWORD failure = ERROR_SUCCESS;
            for (;;) {
                const QString name = QString::fromWCharArray(entry.cFileName);
                // Files (the search limit is only a hint), "." and "..", and
                // the folders that Windows hides from its users.  A link or
                // junction to a folder carries the folder attribute.
                if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    && !(entry.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)
                    && name != QLatin1String(".") && name != QLatin1String(".."))
                    names.append(name);
                if (!FindNextFileW(find, &entry)) {
                    failure = GetLastError();
                    break;
                }
            }
            FindClose(find);
            if (failure != ERROR_NO_MORE_FILES)
                throw PlatformError(describeWinError(failure));
        }

        return sortedFolderPaths(full, std::move(names), kSeparator);
    }

    QString fallbackFolder() override
    {
        const QString windows = fillString([](wchar_t* buffer, DWORD size) {
            return GetSystemWindowsDirectoryW(buffer, size);
        });
        return hasDriveLetter(windows) ? rootOf(windows) : QStringLiteral("C:\\");
    }

    QString separator() const override { return QString(kSeparator); }

private:
    // No separator at the end but the root's own, and the drive letter in
    // upper case as the drive list has it.
    static QString clean(QString full)
    {
        if (full.isEmpty())
            return full;
        const QString root = rootOf(full);
        if (hasDriveLetter(full))
            full[0] = full[0].toUpper();
        while (full.size() > root.size() && full.endsWith(kSeparator))
            full.chop(1);
        if (full.size() < root.size() && root.startsWith(full))
            return root;  // "\\server\share" is the share's root
        return full;
    }

    static std::vector<wchar_t> logicalDriveStrings()
    {
        std::vector<wchar_t> buffer(128);
        for (;;) {
            const DWORD n = GetLogicalDriveStringsW(DWORD(buffer.size()), buffer.data());
            if (n == 0)
                return std::vector<wchar_t>(2, L'\0');
            if (n < buffer.size())
                return buffer;
            buffer.assign(size_t(n) + 2, L'\0');
        }
    }
};

} // namespace

DriveTree& realDriveTree()
{
    static WinDrives d;
    return d;
}

} // namespace vellox::platform
