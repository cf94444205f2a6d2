#pragma once

// The drives of Linux: the mount table and what it offers as drives.

#include "platform/drives.h"

#include <QByteArray>

#include <memory>

namespace vellox::platform {

// The mount points that a Linux mount table (the text of /proc/self/mounts)
// offers as drives, "/" first and the others in the order of folderNameLess
// on their paths, each once.  `userName` picks the removable media mounts
// under /media/<user> and /run/media/<user>.  Whether each is a folder that
// exists is left to the caller.
QStringList mountPointsFromTable(const QByteArray& table, const QString& userName);

// Linux drives as the mount table in the file `tablePath` names them, for a
// user `userName`; realDriveTree() is the one of /proc/self/mounts and the
// process's user.
std::unique_ptr<DriveTree> mountTableDrives(const QString& tablePath, const QString& userName);

} // namespace vellox::platform
