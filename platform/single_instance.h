#pragma once

#include <QString>

#include <memory>

namespace vellox::platform {

// One running instance of a program for each user.  The first instance holds
// a lock of the operating system named after the program (lockName() in
// single_instance_p.h) for as long as this object lives; the system drops
// the lock when the process ends, however it ends (closed, killed, crashed).
// A later instance finds the lock held and is told so.  On Linux the lock is
// flock() on a file in the user's runtime folder ($XDG_RUNTIME_DIR), on
// Windows a named mutex of the user's logon session
// (single_instance_posix.cpp, single_instance_win.cpp).
class SingleInstance {
public:
    // `program` names the lock ("vellox" gives vellox.lock, Local\Vellox-<SID>),
    // so each program has a lock of its own.  `folder` (tests) replaces the
    // runtime folder on Linux and marks the mutex's name on Windows.
    explicit SingleInstance(const QString& program, const QString& folder = QString());
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False only when an earlier instance that still runs holds the lock.
    // When the lock cannot be taken at all (no writable runtime folder, a
    // file system without locks), the program is not kept from starting:
    // true.
    bool isFirst() const { return first_; }

    // Lets the lock go before this object ends: called once the program's
    // window has closed, so that a new start can show its window whatever
    // the rest of this one's ending does.  Does nothing when no lock is held.
    void release();

private:
    struct Lock;  // the platform's hold on the lock
    std::unique_ptr<Lock> lock_;
    bool first_ = true;
};

} // namespace vellox::platform
