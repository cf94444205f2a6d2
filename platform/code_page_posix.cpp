#include "platform/code_page.h"

#include <iconv.h>
#include <stdexcept>

namespace vellox::platform {
namespace {

// Code page 932 through glibc iconv.  "CP932" is Windows-31J: it maps
// U+301C and U+FF5E to 81 60 and U+00A5 to 5C as the Windows conversion does.
class IconvConverter {
public:
    IconvConverter() : cd_(iconv_open("CP932", "UTF-16LE"))
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv cannot convert UTF-16LE to CP932");
    }
    ~IconvConverter() { iconv_close(cd_); }
    IconvConverter(const IconvConverter&) = delete;
    IconvConverter& operator=(const IconvConverter&) = delete;

    QByteArray convert(QStringView text) const
    {
        QByteArray out;
        out.reserve(text.size() * 2);

        // One character at a time, so that each one that gives no bytes of
        // the code page becomes one "?" of its own: an unmappable character
        // or a lone surrogate (EILSEQ, or EINVAL for a lone high surrogate
        // at the end), and also a character that iconv converts to nothing
        // at all (glibc drops the tag characters U+E0000..U+E007F).
        for (qsizetype i = 0; i < text.size();) {
            const bool pair = text[i].isHighSurrogate() && i + 1 < text.size()
                              && text[i + 1].isLowSurrogate();
            const qsizetype units = pair ? 2 : 1;

            // iconv reads UTF-16LE bytes; QChar holds native order.
            char in[4];
            for (qsizetype k = 0; k < units; ++k) {
                const char16_t u = text[i + k].unicode();
                in[2 * k] = char(u & 0xFF);
                in[2 * k + 1] = char(u >> 8);
            }
            char* src = in;
            size_t srcLeft = size_t(2 * units);
            char buf[16];
            char* dst = buf;
            size_t dstLeft = sizeof buf;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            const size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            if (r == size_t(-1) || srcLeft != 0 || dst == buf)
                out.append('?');
            else
                out.append(buf, dst - buf);
            i += units;
        }
        return out;
    }

private:
    iconv_t cd_;
};

} // namespace

QByteArray codePageBytes(QStringView text)
{
    static const IconvConverter converter;
    return converter.convert(text);
}

} // namespace vellox::platform
