#include "platform/error.h"
#include "platform/file_system.h"
#include "platform/handle_table.h"
#include "platform/repeated_block.h"
#include "platform/services.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellox::platform {
namespace {

// Two signals are raised by the very call that writes: SIGPIPE by a write to a
// pipe or FIFO whose reader has gone, SIGXFSZ by a write or a length beyond
// the file-size limit (ulimit -f).  Either would end the program at once,
// whatever the state of its file, unless the process ignores it, and this
// service does not rely on how its process was set up.  While a guard lives,
// the two signals are blocked in the calling thread, so that the call fails
// with EPIPE or EFBIG instead and takes the error path like any other
// failure.  A signal that the guarded calls raised is pending then; it is
// taken off before the old mask comes back, so it is never delivered late
// (one that another process sent in those moments goes the same way).
// A signal that the old mask blocked already is left as it is, for whoever
// blocked it.  The signal mask is per thread and the calls' signals go to the
// calling thread, so other threads are not touched.
class WriteSignalGuard {
public:
    WriteSignalGuard()
    {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGPIPE);
        sigaddset(&signals_, SIGXFSZ);
        blocked_ = ::pthread_sigmask(SIG_BLOCK, &signals_, &old_) == 0;
    }

    ~WriteSignalGuard()
    {
        if (!blocked_)
            return;
        const int savedErrno = errno;
        sigset_t pending;
        sigemptyset(&pending);
        ::sigpending(&pending);
        for (const int sig : {SIGPIPE, SIGXFSZ}) {
            if (sigismember(&old_, sig) || !sigismember(&pending, sig))
                continue;
            sigset_t one;
            sigemptyset(&one);
            sigaddset(&one, sig);
            const timespec now{0, 0};
            while (::sigtimedwait(&one, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
        errno = savedErrno;
    }

    WriteSignalGuard(const WriteSignalGuard&) = delete;
    WriteSignalGuard& operator=(const WriteSignalGuard&) = delete;

private:
    sigset_t signals_;
    sigset_t old_;
    bool blocked_ = false;
};

// POSIX files.  Linux has no share modes for open files: the open takes no
// lock, so other programs keep read and write access while the file is open
// (the "shared" mode).  The handle is the program's own number, mapped onto a
// descriptor opened with O_CLOEXEC.
//
// The open never waits: it is made with O_NONBLOCK, under which a FIFO that
// nobody reads fails at once with ENXIO instead of blocking the program until
// a reader comes; O_NONBLOCK is then cleared, so that the writes are ordinary
// blocking writes (which on a regular file it never changed).
class PosixFileSystem final : public FileSystem {
public:
    FileHandle freeHandle() override { return open_.freeHandle(); }

    void openForWrite(FileHandle handle, const QString& path) override
    {
        if (open_.isOpen(handle))
            throw PlatformError(describeErrno(EBADF));
        const QByteArray name = QFile::encodeName(path);
        int fd;
        do
            fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
        while (fd < 0 && errno == EINTR);
        if (fd < 0)
            throw PlatformError(describeErrno(errno));
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
            const int err = errno;
            ::close(fd);
            throw PlatformError(describeErrno(err));
        }
        open_.add(handle, fd);
    }

    void writeRepeated(FileHandle handle, QByteArrayView block, qint64 count) override
    {
        const int fd = descriptor(handle);
        const WriteSignalGuard quiet;
        writeRepeatedBlock(block, count, [fd](const char* data, qint64 size) {
            writeAll(fd, data, size_t(size));
        });
    }

    void setLength(FileHandle handle, qint64 length) override
    {
        const int fd = descriptor(handle);
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            throw PlatformError(describeErrno(errno));
        if (!S_ISREG(st.st_mode))
            return;
        const WriteSignalGuard quiet;
        int r;
        do
            r = ::ftruncate(fd, off_t(length));
        while (r != 0 && errno == EINTR);
        if (r != 0)
            throw PlatformError(describeErrno(errno));
    }

    void close(FileHandle handle) override
    {
        const std::optional<int> fd = open_.take(handle);
        if (!fd)
            return;
        // On Linux the descriptor is gone after close() whatever it returns,
        // so it is never closed twice; EINTR there is no failure.
        if (::close(*fd) != 0 && errno != EINTR)
            throw PlatformError(describeErrno(errno));
    }

private:
    int descriptor(FileHandle handle) const
    {
        const std::optional<int> fd = open_.find(handle);
        if (!fd)
            throw PlatformError(describeErrno(EBADF));
        return *fd;
    }

    static void writeAll(int fd, const char* data, size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::write(fd, data, size);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw PlatformError(describeErrno(errno));
            }
            if (n == 0)
                throw PlatformError(describeErrno(ENOSPC));
            data += n;
            size -= size_t(n);
        }
    }

    HandleTable<int> open_;
};

} // namespace

FileSystem& realFileSystem()
{
    static PosixFileSystem fs;
    return fs;
}

} // namespace vellox::platform
