/*
 * Holds the size arithmetic and the text rules around it. The check works in double and lets NaN
 * stand for unreadable text, while the writer's variant accepts whole numbers only and reports
 * failure by its return value. Both scale by unitMultiplier(), whose index follows the order of
 * unitList().
 */
#include "main_window/core/size_rules.h"

#include "platform/code_page.h"

#include <cmath>
#include <limits>

namespace vellox {

QStringList unitList()
{
    return {QStringLiteral("byte"), QStringLiteral("KB"), QStringLiteral("MB")};
}

// Index 0 gives 1, index 1 gives 1024 and index 2 gives 1048576.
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
    // Negated so that NaN, which fails every ordered comparison, counts as exceeding the limit.
    return !(byteCount <= double(kSizeLimit));
}

bool byteCountForWriter(const QString& sizeText, int unitIndex, qint32& byteCount)
{
    bool ok = false;
    const qint32 value = sizeText.toInt(&ok);
    if (!ok || unitIndex < 0)
        return false;
    // Multiplied in double because 999999999 MB would overflow qint32; the range test comes before
    // the narrowing, and byteCount is written only on success.
    const double product = double(value) * unitMultiplier(unitIndex);
    if (!(product >= 0.0 && product <= double(kSizeLimit)))
        return false;
    byteCount = qint32(std::nearbyint(product));
    return true;
}

QString outputPath(const QString& folderText, const QString& sizeText, const QString& unitText)
{
    return folderText + sizeText + unitText + QStringLiteral(".txt");
}

qsizetype fillByteLength(QStringView fill) { return platform::codePageByteLength(fill); }

QString sizeDigits(const QString& sizeText)
{
    QString digits;
    digits.reserve(sizeText.size());
    for (const QChar c : sizeText) {
        // Binary test by code unit: full-width digits are no digits here.
        if (c.unicode() >= u'0' && c.unicode() <= u'9')
            digits.append(c);
    }
    return digits;
}

QString plainSizeText(const QString& digits)
{
    // Stops before the last digit, so "007" gives "7" and "000" keeps one "0".
    qsizetype first = 0;
    while (first < digits.size() - 1 && digits.at(first) == u'0')
        ++first;
    return digits.isEmpty() ? QStringLiteral("0") : digits.mid(first);
}

bool isOddByteCount(double byteCount) { return std::fmod(byteCount, 2.0) == 1.0; }

} // namespace vellox
