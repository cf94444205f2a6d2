#pragma once

#include <QString>

#include <memory>

namespace vellox::platform {

// One running instance of a program for each user.  The first instance holds
// an exclusive lock of the operating system on a file named after the program
// in the user's runtime folder ($XDG_RUNTIME_DIR) for as long as this object
// lives; the system drops the lock when the process ends, however it ends
// (closed, killed, crashed).  A later instance finds the lock held and is told
// so.  Only the lock counts, never the file: a file left behind, whatever it
// holds (nothing, another process's number, garbage), is locked anew by the
// next start, and one that cannot be opened is replaced.  The file stays in
// the folder when the program ends.
class SingleInstance {
public:
    // `program` names the lock ("vellox" gives vellox.lock), so each program
    // has a lock of its own.  `folder` replaces the runtime folder (tests).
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

    QString lockPath() const { return path_; }

private:
    struct Lock;  // the platform's hold on the lock
    QString path_;
    std::unique_ptr<Lock> lock_;
    bool first_ = true;
};

} // namespace vellox::platform
