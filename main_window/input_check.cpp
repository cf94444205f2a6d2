#include "main_window/input_check.h"

#include <cmath>

namespace vellox {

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
    qsizetype first = 0;
    while (first < digits.size() - 1 && digits.at(first) == u'0')
        ++first;
    return digits.isEmpty() ? QStringLiteral("0") : digits.mid(first);
}

bool isOddByteCount(double byteCount) { return std::fmod(byteCount, 2.0) == 1.0; }

} // namespace vellox
