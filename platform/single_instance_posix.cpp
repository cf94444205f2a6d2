#include "platform/single_instance.h"
#include "platform/single_instance_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The lock is flock() on a lock file named after the program in the user's
// runtime folder.  Only the lock counts, never the file: a file left behind,
// whatever it holds (nothing, another process's number, garbage), is locked
// anew by the next start, and one that cannot be opened is replaced.  The
// file stays in the folder when the program ends.
//
// flock() belongs to the open file, so a second open of the same file, in
// this process or another, is refused while the first is open, and the
// kernel drops it when the process ends, however it ends.  The file is
// opened with O_CLOEXEC, so a program started from this one does not inherit
// the lock.

namespace vellox::platform {

struct SingleInstance::Lock {
    explicit Lock(int descriptor) : fd(descriptor) {}
    ~Lock() { ::close(fd); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    int fd;
};

namespace {

constexpr int kOpenFlags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;

QString runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens the lock file, creating it when it is missing.  A lock needs no
// write access, so a file that can only be read will do; a file of this user
// that denies the user even reading gets its mode back.  None of this changes
// which file the name stands for, so starts that run at the same time still
// meet on one file.  Only a regular file is taken (no symbolic link, no FIFO,
// no folder).  Returns -1 when there is no such file to lock.
int openLockFile(const char* path)
{
    int fd = ::open(path, O_RDWR | O_CREAT | kOpenFlags, 0600);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        fd = ::open(path, O_RDONLY | kOpenFlags);
        if (fd < 0 && errno == EACCES && ::chmod(path, 0600) == 0)
            fd = ::open(path, O_RDWR | kOpenFlags);
    }
    struct stat info;
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

// Takes a lock on `fd` without waiting, within `seconds`.  Returns 0, or the
// errno of the failure (EWOULDBLOCK: another open file holds the lock).
int lockWithin(int fd, int seconds)
{
    for (int tries = seconds * 100;; --tries) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return 0;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || tries <= 0)
            return errno;
        ::usleep(10000);
    }
}

// Puts a new empty file in the place of `path`, which holds `unusable`, a
// file that cannot be opened (another user's file without access, a symbolic
// link, a FIFO).  Starts that do this at the same time take turns under a
// lock on the folder, and each one replaces the file only while it is still
// the unusable one, so a file that another start has just put there (and may
// already hold) is never replaced.  Returns false when the file cannot be
// replaced; true when the name now stands for another file, to be opened.
bool replaceLockFile(const QByteArray& path, const struct stat& unusable)
{
    const QByteArray folder =
        QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath());
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    bool replaced = false;
    if (lockWithin(dir, 2) == 0) {
        struct stat now;
        if (::lstat(path.constData(), &now) != 0 || !sameFile(now, unusable)) {
            replaced = true;  // gone or replaced since: open again
        } else {
            QByteArray temp = path + ".XXXXXX";
            const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                replaced = ::rename(temp.constData(), path.constData()) == 0;
                if (!replaced)
                    ::unlink(temp.constData());
            }
        }
    }
    ::close(dir);  // and with it the lock on the folder
    return replaced;
}

} // namespace

QString lockName(const QString& program, const QString& folder)
{
    return QDir(folder.isEmpty() ? runtimeFolder() : folder)
        .filePath(program + QStringLiteral(".lock"));
}

SingleInstance::SingleInstance(const QString& program, const QString& folder)
{
    const QByteArray path = QFile::encodeName(lockName(program, folder));

    // The name can come to stand for another file between the open and the
    // lock (a replacement by a start running at the same time): the lock
    // counts only when it is on the file that the name stands for after it
    // was taken.  A few rounds settle any such change.
    for (int round = 0; round < 8; ++round) {
        // The file is looked at before the open: a look after a failed open
        // could already see the file that another start has put in its place.
        // Only files that can be opened ever replace a file, so a failed open
        // means that the file seen here is still the one there.
        struct stat seen;
        const bool existed = ::lstat(path.constData(), &seen) == 0;
        const int fd = openLockFile(path.constData());
        if (fd < 0) {
            if (!existed || !replaceLockFile(path, seen))
                return;  // no lock can be had here: not kept from starting
            continue;
        }

        const int error = lockWithin(fd, 0);
        if (error != 0) {
            ::close(fd);
            // Only a lock held by another open file keeps this start back; a
            // file system without locks does not.
            first_ = error != EWOULDBLOCK;
            return;
        }

        struct stat held;
        struct stat named;
        if (::fstat(fd, &held) == 0 && ::lstat(path.constData(), &named) == 0
            && sameFile(held, named)) {
            lock_ = std::make_unique<Lock>(fd);
            return;
        }
        ::close(fd);
    }
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::release()
{
    lock_.reset();
}

} // namespace vellox::platform
