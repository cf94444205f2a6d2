#include "platform/single_instance.h"
#include "platform/single_instance_p.h"

#include <QCryptographicHash>

#include <windows.h>
#include <sddl.h>

#include <vector>

// The lock is a named mutex in the namespace of the user's logon session
// ("Local\"), named after the program and the user's SID: one instance of
// each program for each user and session.  Only the name counts, the mutex
// is never waited for; the system drops it when the last handle closes, and
// so when the process ends, however it ends.  The handle is not inherited
// by programs started from this one.
//
// `program` is the name of the program file ("vellox", "vellox-zero"); the
// mutex carries it with a capital first letter: Local\Vellox-<SID>,
// Local\Vellox-zero-<SID>.  A `folder`, given by tests, adds a mark of its
// own to the name, so that a test never meets a program that runs beside it.

namespace vellox::platform {

struct SingleInstance::Lock {
    explicit Lock(HANDLE h) : mutex(h) {}
    ~Lock() { CloseHandle(mutex); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    HANDLE mutex;
};

namespace {

// The SID of the process's user in its string form ("S-1-5-21-…"), or an
// empty text when the token cannot be read.
QString userSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return QString();
    QString sid;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<char> buffer(size);
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
        wchar_t* text = nullptr;
        if (ConvertSidToStringSidW(user->User.Sid, &text)) {
            sid = QString::fromWCharArray(text);
            LocalFree(text);
        }
    }
    CloseHandle(token);
    return sid;
}

} // namespace

QString lockName(const QString& program, const QString& folder)
{
    QString name = program;
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    name = QStringLiteral("Local\\") + name;
    if (const QString sid = userSid(); !sid.isEmpty())
        name += u'-' + sid;
    if (!folder.isEmpty())
        name += u'-'
                + QString::fromLatin1(
                      QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1)
                          .toHex()
                          .left(16));
    return name;
}

SingleInstance::SingleInstance(const QString& program, const QString& folder)
{
    const QString name = lockName(program, folder);
    const HANDLE mutex =
        CreateMutexW(nullptr, FALSE, reinterpret_cast<const wchar_t*>(name.utf16()));
    const DWORD error = GetLastError();
    if (!mutex) {
        // The name is taken by a mutex this process may not open: one of the
        // same user made with other rights (an elevated instance).  Anything
        // else does not keep the program from starting.
        first_ = error != ERROR_ACCESS_DENIED;
        return;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        // An earlier instance holds the name.  This handle is let go at once,
        // so the name lives no longer than that instance.
        CloseHandle(mutex);
        first_ = false;
        return;
    }
    lock_ = std::make_unique<Lock>(mutex);
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::release()
{
    lock_.reset();
}

} // namespace vellox::platform
