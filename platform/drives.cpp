#include "platform/drives.h"

namespace vellox::platform {

bool folderNameLess(const QString& a, const QString& b)
{
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
}

} // namespace vellox::platform
