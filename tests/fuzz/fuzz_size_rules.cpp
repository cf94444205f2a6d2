// The size rules on any size text of up to nine characters and any unit, as
// the input check and the writer apply them: the digits of the text (every
// code unit from 0 to 9; a pasted control character or anything else is no
// part of the size), the byte count of the check and its limit decision, the
// plain text that the check writes back and the writer's byte count from it
// all equal a computation in 64-bit integers.
//
// Input: one byte of unit index (modulo 3), then up to nine UTF-16LE code
// units of size text.

#include "main_window/core/size_rules.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace vellox;

namespace {

[[noreturn]] void fail(const char* what, const QString& text, int unit)
{
    QString units;
    for (QChar c : text)
        units += QString::number(c.unicode(), 16).rightJustified(4, u'0') + u' ';
    std::fprintf(stderr, "%s: unit %d, size text [%s]\n", what, unit,
                 qPrintable(units.trimmed()));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int unit = data[0] % 3;
    QString text;
    for (size_t k = 1; k + 1 < size && text.size() < 9; k += 2)
        text.append(QChar(char16_t(data[k] | (data[k + 1] << 8))));

    // The reference: the digits, their value and the byte count in integers.
    QString digitsRef;
    int64_t value = 0;
    for (QChar c : text)
        if (c.unicode() >= u'0' && c.unicode() <= u'9') {
            digitsRef.append(c);
            value = value * 10 + (c.unicode() - u'0');
        }
    const int64_t byteCount = value << (10 * unit);
    const bool over = byteCount > int64_t(kSizeLimit);

    const QString digits = sizeDigits(text);
    if (digits != digitsRef)
        fail("sizeDigits keeps other units", text, unit);
    if (digits.isEmpty())
        return 0;  // no size: the check stops before any count

    const double checked = byteCountForCheck(digits, unit);
    if (!(checked == double(byteCount)) || int64_t(checked) != byteCount)
        fail("the check's byte count is not the integer product", text, unit);
    if (exceedsSizeLimit(checked) != over)
        fail("the limit decision differs", text, unit);
    if (isOddByteCount(checked) != (byteCount % 2 == 1))
        fail("the odd-size decision differs", text, unit);
    if (over)
        return 0;  // refused: nothing is written back, nothing written

    const QString plain = plainSizeText(digits);
    if (plain != QString::number(value))
        fail("the plain size text is not the value in decimal", text, unit);

    qint32 written = -1;
    if (!byteCountForWriter(plain, unit, written))
        fail("the writer refuses a count that the check passed", text, unit);
    if (int64_t(written) != byteCount)
        fail("the writer's byte count differs", text, unit);
    // The output path carries the plain text and the unit text unchanged.
    if (outputPath(QString(), plain, unitList().at(unit)) != plain + unitList().at(unit) + QStringLiteral(".txt"))
        fail("the output path differs", text, unit);
    return 0;
}
