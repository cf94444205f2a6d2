#pragma once

#include <QString>
#include <QStringList>

namespace vellox::platform {

// Drives and folders.  On Linux a drive is a mounted file system: its mount
// point stands for the drive.
class Drives {
public:
    virtual ~Drives() = default;

    // The drives of the machine, each by its root path.
    virtual QStringList drives() = 0;

    // The drive on which `path` lies.
    virtual QString driveOf(const QString& path) = 0;

    // The current folder that is kept for `drive`.  Throws PlatformError when
    // the drive cannot be opened.
    virtual QString currentFolderOf(const QString& drive) = 0;

    // The full paths of the sub-folders of `folder`.  Throws PlatformError
    // when the folder cannot be read.
    virtual QStringList subFolders(const QString& folder) = 0;

    // The process's current folder.
    virtual QString currentFolder() = 0;

    // The directory separator of the platform.
    virtual QString separator() const = 0;
};

} // namespace vellox::platform
