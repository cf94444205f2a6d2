/*
 * Orders folder names and joins them to their parent, using only the strings and the separator
 * passed in.
 */
#include "platform/drives.h"

#include <algorithm>

namespace vellox::platform {

bool folderNameLess(const QString& a, const QString& b)
{
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    // The case-sensitive tie-break keeps the order definite: "Docs" comes before "docs", and both
    // before "Music".
    return folded != 0 ? folded < 0 : a < b;
}

QString joinFolderPath(const QString& folder, const QString& name, QChar separator)
{
    return folder.endsWith(separator) ? folder + name : folder + separator + name;
}

QStringList sortedFolderPaths(const QString& folder, QStringList names, QChar separator)
{
    std::sort(names.begin(), names.end(), folderNameLess);
    QStringList paths;
    paths.reserve(names.size());
    for (const QString& name : names)
        paths.append(joinFolderPath(folder, name, separator));
    return paths;
}

} // namespace vellox::platform
