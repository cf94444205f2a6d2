#pragma once

#include <QByteArray>
#include <QStringView>

namespace vellox::platform {

// The legacy multibyte code page of the target systems: code page 932
// (Windows-31J, Shift_JIS with the Microsoft extensions).
class CodePage {
public:
    virtual ~CodePage() = default;

    // The bytes of `text` in the code page.  A character the code page cannot
    // represent (a lone surrogate half, Hangul, an emoji) becomes one "?".
    virtual QByteArray fromUnicode(QStringView text) const = 0;

    // The number of bytes `text` takes in the code page.
    qsizetype byteLength(QStringView text) const { return fromUnicode(text).size(); }
};

} // namespace vellox::platform
