/*
 * Turns size text and unit index into a byte count by two routes, double for the input check and
 * 32-bit integer for the writer, both held to kSizeLimit.
 */
#include "main_window/size_rules.h"

#include "platform/code_page.h"

#include <cmath>
#include <limits>

namespace vellox {

QStringList unitList()
{
    return {QStringLiteral("byte"), QStringLiteral("KB"), QStringLiteral("MB")};
}

double unitMultiplier(int unitIndex) { return std::pow(1024.0, unitIndex); }

double byteCountForCheck(const QString& sizeText, int unitIndex)
{
    bool ok = false;
    const double value = sizeText.toDouble(&ok);
    if (!ok)
        return std::numeric_limits<double>::quiet_NaN();
    return unitMultiplier(unitIndex) * value;
}

bool exceedsSizeLimit(double byteCount)
{
    // Negated because NaN fails every comparison and so counts as over.
    return !(byteCount <= double(kSizeLimit));
}

bool byteCountForWriter(const QString& sizeText, int unitIndex, qint32& byteCount)
{
    bool ok = false;
    const qint32 value = sizeText.toInt(&ok);
    if (!ok || unitIndex < 0)
        return false;
    const double product = double(value) * unitMultiplier(unitIndex);
    // Tested before the cast, which is undefined beyond the qint32 range: 256 at index 2 gives
    // 268435456 and passes, 257 fails.
    if (!(product >= 0.0 && product <= double(kSizeLimit)))
        return false;
    byteCount = qint32(std::nearbyint(product));
    return true;
}

QString outputPath(const QString& folderText, const QString& sizeText, const QString& unitText)
{
    // A folder text without a trailing separator runs into the size: "out", "10", "KB" give
    // "out10KB.txt".
    return folderText + sizeText + unitText + QStringLiteral(".txt");
}

qsizetype fillByteLength(QStringView fill) { return platform::codePageByteLength(fill); }

} // namespace vellox
