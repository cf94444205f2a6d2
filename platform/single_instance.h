#pragma once

#include <QString>

#include <memory>

class QLockFile;

namespace vellox::platform {

// One running instance of a program for each user.  The first instance holds
// a lock file named after the program in the user's runtime folder
// ($XDG_RUNTIME_DIR) for as long as this object lives; a later instance finds
// it held and is told so.  A lock left behind by an instance that died
// without cleaning up (killed, crashed) names a process that no longer runs
// and is taken over, so it never blocks the next start.
class SingleInstance {
public:
    // `program` names the lock ("vellox" gives vellox.lock), so each program
    // has a lock of its own.  `folder` replaces the runtime folder (tests).
    explicit SingleInstance(const QString& program, const QString& folder = QString());
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when an earlier instance that still runs holds the lock.  When
    // the lock cannot be made at all (no writable runtime folder), the
    // program is not kept from starting: true.
    bool isFirst() const { return first_; }

    QString lockPath() const { return path_; }

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
    bool first_ = true;
};

} // namespace vellox::platform
