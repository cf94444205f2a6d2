#pragma once

#include <QString>

namespace vellox {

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

} // namespace vellox
