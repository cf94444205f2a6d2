// Faults put where the real program meets the system and its libraries, for
// the tests that run the real program (LD_PRELOAD=libvellox_fault_shim.so).
// Each fault is off unless its environment variable is set, so a program
// loaded with the shim and none of them set runs as it always does.
//
//   VELLOX_FAULT_CLOSE_PATH=PATH   close() of a descriptor open on PATH (an
//       absolute path without symbolic links, as /proc/self/fd gives it)
//       closes it and then fails: the data did not reach the file, as on a
//       network file system or a full disk that reports it only at the
//       close.  VELLOX_FAULT_CLOSE_ERRNO gives the error number (5, EIO,
//       unless set).
//   VELLOX_FAULT_FLOCK_PATH=PATH   flock() of a descriptor open on PATH fails
//       with ENOLCK, as on a file system that keeps no locks.
//   VELLOX_FAULT_HOLD_TEARDOWN=MARK   the QApplication's destructor, which
//       runs once the event loop has returned, writes the file MARK and never
//       returns: the program hangs in the toolkit's teardown.
//   VELLOX_FAULT_HOLD_DISCONNECT=MARK   wl_display_disconnect() and
//       xcb_disconnect(), by which the toolkit lets go of the display as it
//       ends, write the file MARK and never return.
//
// The shim is plain C++ against the C library alone and is built without
// the sanitizers; a sanitized program that preloads it needs
// ASAN_OPTIONS=verify_asan_link_order=0.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool openOn(int fd, const char* target)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return false;
    path[n] = '\0';
    return std::strcmp(path, target) == 0;
}

// Writes the mark named by `variable`, if it is set, and holds this thread
// for good; returns at once when the variable is not set.
void holdIf(const char* variable)
{
    const char* mark = std::getenv(variable);
    if (!mark || !*mark)
        return;
    const int fd = ::open(mark, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        char pid[32];
        const int length = std::snprintf(pid, sizeof pid, "%d\n", int(::getpid()));
        if (::write(fd, pid, size_t(length)) < 0) {
        }
        next<int (*)(int)>("close")(fd);
    }
    for (;;)
        ::pause();
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int close(int fd)
{
    static const auto real = next<int (*)(int)>("close");
    const char* target = std::getenv("VELLOX_FAULT_CLOSE_PATH");
    const bool hit = target && *target && openOn(fd, target);
    const int result = real(fd);
    if (!hit || result != 0)
        return result;
    const char* number = std::getenv("VELLOX_FAULT_CLOSE_ERRNO");
    errno = number && *number ? std::atoi(number) : EIO;
    return -1;
}

__attribute__((visibility("default"))) int flock(int fd, int operation)
{
    static const auto real = next<int (*)(int, int)>("flock");
    const char* target = std::getenv("VELLOX_FAULT_FLOCK_PATH");
    if (target && *target && openOn(fd, target)) {
        errno = ENOLCK;
        return -1;
    }
    return real(fd, operation);
}

// QApplication::~QApplication(), the complete-object destructor that main()
// calls.
__attribute__((visibility("default"))) void _ZN12QApplicationD1Ev(void* self)
{
    static const auto real = next<void (*)(void*)>("_ZN12QApplicationD1Ev");
    holdIf("VELLOX_FAULT_HOLD_TEARDOWN");
    real(self);
}

__attribute__((visibility("default"))) void wl_display_disconnect(void* display)
{
    holdIf("VELLOX_FAULT_HOLD_DISCONNECT");
    if (const auto real = next<void (*)(void*)>("wl_display_disconnect"))
        real(display);
}

__attribute__((visibility("default"))) void xcb_disconnect(void* connection)
{
    holdIf("VELLOX_FAULT_HOLD_DISCONNECT");
    if (const auto real = next<void (*)(void*)>("xcb_disconnect"))
        real(connection);
}

} // extern "C"
