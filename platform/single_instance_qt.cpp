#include "platform/single_instance.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

namespace vellox::platform {

namespace {

QString runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

} // namespace

SingleInstance::SingleInstance(const QString& program, const QString& folder)
    : path_(QDir(folder.isEmpty() ? runtimeFolder() : folder)
                .filePath(program + QStringLiteral(".lock"))),
      lock_(std::make_unique<QLockFile>(path_))
{
    // A lock is stale only when the process it names has gone.  QLockFile's
    // default would also take over a lock older than 30 seconds, that is,
    // that of any instance that has run that long.
    lock_->setStaleLockTime(0);

    // tryLock(0) removes a stale lock and takes the lock in one call.
    if (lock_->tryLock(0))
        return;

    // Only a lock held by a live process keeps this instance from starting; a
    // folder that cannot hold the lock does not.
    first_ = lock_->error() != QLockFile::LockFailedError;
}

SingleInstance::~SingleInstance() = default;

} // namespace vellox::platform
