#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace vellox {

// The largest file: 1024 * 1024 * 256 bytes.  A byte count equal to it passes.
inline constexpr qint32 kSizeLimit = 268'435'456;
inline constexpr qint32 kSizeLimitMegabytes = 256;

// The most bytes that one write puts into the file.
inline constexpr qint32 kChunkLimit = 100'000'000;

// The unit list in the order of its entries: "byte", "KB", "MB".
QStringList unitList();

// 1024 to the power of the unit index.
double unitMultiplier(int unitIndex);

// The byte count as the input check forms it: size value and product in
// double precision.  A text that spells no number gives NaN.
double byteCountForCheck(const QString& sizeText, int unitIndex);

// The digits of a size text.  The numeric filter of the size box keeps
// control characters, so a pasted text can bring a tab or a line break
// along ("12\t"); those are dropped here before the size is read, as is
// anything else that is no digit 0-9, so every text the box can hold gives
// a number or nothing.
QString sizeDigits(const QString& sizeText);

// The size value of a text of digits in its plain decimal form, as the input
// check writes it back: no leading zeros, "0" for zero.
QString plainSizeText(const QString& digits);

// True when a byte count of the input check (a whole number in double
// precision) is odd.
bool isOddByteCount(double byteCount);

// True when a byte count of the check is over the size limit (or no number).
bool exceedsSizeLimit(double byteCount);

// The byte count as the writer forms it: the size text as a 32-bit integer,
// the product in double precision, rounded to nearest with ties to even.
// False when the text is no 32-bit number or the product lies outside
// 0 .. kSizeLimit.
bool byteCountForWriter(const QString& sizeText, int unitIndex, qint32& byteCount);

// Folder text, size text, unit text and ".txt", joined with nothing added or
// removed.
QString outputPath(const QString& folderText, const QString& sizeText, const QString& unitText);

// The number of bytes the fill character takes in the legacy code page.
qsizetype fillByteLength(QStringView fill);

} // namespace vellox
