#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace vellox::platform {

// One drive of the machine: the root folder that stands for it and the text
// under which the drive list shows it.
struct Drive {
    QString root;
    QString label;

    friend bool operator==(const Drive&, const Drive&) = default;
};

// The drives of the machine and the folder trees on them, as the folder
// chooser browses them.  Every path that goes in or out is a full path in
// the platform's own notation.
//
// On Windows a drive is a drive letter ("C:\"), and every drive keeps a
// current folder of its own.  On Linux a drive is a mounted file system and
// its mount point is its root; all drives hang in the one tree under "/".
// The current folder of the drive on which the process's current folder lies
// is that folder, the current folder of every other drive is its root.
//
// On Linux list() reads the mount table, and driveOf() and currentFolderOf()
// go by the drives that the last list() found (they read the table once
// if list() has not run yet).  None of them looks at a mount point on the
// disk but currentFolderOf() at the one drive that it opens, so a network
// share that hangs holds up nothing until it is picked.
class DriveTree {
public:
    virtual ~DriveTree() = default;

    // The drives of the machine now, in the order of the drive list.  Never
    // empty.
    virtual QList<Drive> list() = 0;

    // The root of the drive on which `path` lies.
    virtual QString driveOf(const QString& path) = 0;

    // The current folder that is kept for `drive`.  Throws PlatformError
    // when the drive cannot be opened: no medium, not ready, not mounted.
    virtual QString currentFolderOf(const QString& drive) = 0;

    // The process's current folder.
    virtual QString currentFolder() = 0;

    // The full, clean form of `path`: relative paths against the process's
    // current folder, no "." or ".." steps, no separator at the end but the
    // root's own.  Links are not resolved.
    virtual QString fullPath(const QString& path) = 0;

    // The folders from the top of the tree down to `folder` itself, each by
    // its full path: "/", "/home", "/home/ann" for "/home/ann".
    virtual QStringList pathChain(const QString& folder) = 0;

    // The name under which a list shows `folder`: its last step, or the
    // root as it is written.
    virtual QString folderName(const QString& folder) = 0;

    // Opens `folder` and returns the full paths of its sub-folders in the
    // order of the directory list (folderNameLess).  Links to folders count
    // as folders; hidden folders (on Linux a name that begins with a dot)
    // are left out.  Throws PlatformError when the folder cannot be opened
    // or read.
    virtual QStringList subFolders(const QString& folder) = 0;

    // The folder that is opened when nothing else can be: the root of the
    // file system ("/"; the system drive's root on Windows).
    virtual QString fallbackFolder() = 0;

    // The directory separator of the platform: "/" on Linux, "\" on Windows.
    virtual QString separator() const = 0;
};

// The order of the directory list: by name, compared case-insensitively by
// Unicode case folding without regard to any locale; names that differ only
// in case by their UTF-16 code units.
bool folderNameLess(const QString& a, const QString& b);

// `name` in `folder`: the two joined by `separator`, which a root already
// ends with.
QString joinFolderPath(const QString& folder, const QString& name, QChar separator);

// The full paths of the sub-folders `names` of `folder`, in the order of the
// directory list.
QStringList sortedFolderPaths(const QString& folder, QStringList names, QChar separator);

} // namespace vellox::platform
