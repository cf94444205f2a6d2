#include "platform/code_page.h"

#include <climits>

#include <windows.h>

namespace vellox::platform {
namespace {

// Code page 932 through the system's own conversion, with the system's
// default flags, so that its best-fit mappings apply as in any Windows
// program.  The code page is fixed: the files are Shift_JIS whatever the
// system's ANSI code page is, UTF-8 included.
//
// A character the code page cannot hold becomes one "?": the system writes
// its default character once per UTF-16 unit, so "??" for a surrogate pair,
// and the conversion therefore goes one code point at a time wherever the
// text holds such a character.
class WinConverter {
public:
    static QByteArray convertAll(QStringView text)
    {
        if (text.isEmpty())
            return QByteArray();

        // The whole text in one call when every character converts, which
        // is the common case and the fast one for long texts.
        if (text.size() <= INT_MAX / 2 && !hasSurrogate(text)) {
            QByteArray out;
            if (convert(text, out))
                return out;
        }

        QByteArray out;
        out.reserve(text.size() * 2);
        QByteArray one;
        for (qsizetype i = 0; i < text.size();) {
            const bool pair = text[i].isHighSurrogate() && i + 1 < text.size()
                              && text[i + 1].isLowSurrogate();
            const qsizetype units = pair ? 2 : 1;
            if (text[i].isSurrogate() && !pair)
                out.append('?');  // a lone half is no character at all
            else if (convert(text.mid(i, units), one))
                out.append(one);
            else
                out.append('?');
            i += units;
        }
        return out;
    }

private:
    static constexpr UINT kCodePage = 932;

    static bool hasSurrogate(QStringView text)
    {
        for (QChar c : text)
            if (c.isSurrogate())
                return true;
        return false;
    }

    // Converts `text` into `out`; false when the system used its default
    // character for any of it.
    static bool convert(QStringView text, QByteArray& out)
    {
        const auto* src = reinterpret_cast<const wchar_t*>(text.utf16());
        const int srcUnits = int(text.size());
        BOOL defaulted = FALSE;
        out.resize(qsizetype(srcUnits) * 2);
        const int n = WideCharToMultiByte(kCodePage, 0, src, srcUnits, out.data(),
                                          int(out.size()), nullptr, &defaulted);
        if (n <= 0) {
            out.clear();
            return false;
        }
        out.resize(n);
        return !defaulted;
    }
};

} // namespace

QByteArray codePageBytes(QStringView text) { return WinConverter::convertAll(text); }

} // namespace vellox::platform
