#pragma once

#include <QByteArray>
#include <QStringView>

namespace vellox::platform {

// The legacy multibyte code page of the target systems: code page 932
// (Windows-31J, Shift_JIS with the Microsoft extensions), converted by the
// platform's own converter (code_page_posix.cpp, code_page_win.cpp).

// The bytes of `text` in the code page.  A character the code page cannot
// represent (a lone surrogate half, Hangul, an emoji) becomes one "?".
QByteArray codePageBytes(QStringView text);

// The number of bytes `text` takes in the code page.
inline qsizetype codePageByteLength(QStringView text) { return codePageBytes(text).size(); }

} // namespace vellox::platform
