#include "platform/code_page.h"

#include <cerrno>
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
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);

        // iconv reads UTF-16LE bytes; QChar holds native order.
        QByteArray in(text.size() * 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t u = text[i].unicode();
            in[2 * i] = char(u & 0xFF);
            in[2 * i + 1] = char(u >> 8);
        }

        char* src = in.data();
        size_t srcLeft = size_t(in.size());
        char buf[256];
        while (srcLeft > 0) {
            char* dst = buf;
            size_t dstLeft = sizeof buf;
            const size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buf, dst - buf);
            if (r != size_t(-1))
                continue;
            if (errno == E2BIG)
                continue;
            // EILSEQ: an unmappable character or a lone surrogate; EINVAL: a
            // lone high surrogate at the end.  Either becomes one "?", and the
            // code units of that one character are skipped.
            out.append('?');
            const qsizetype at = text.size() - qsizetype(srcLeft / 2);
            const bool pair = at + 1 < text.size() && text[at].isHighSurrogate()
                && text[at + 1].isLowSurrogate();
            const size_t skip = pair ? 4 : 2;
            src += skip;
            srcLeft -= skip;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
        out.append(buf, dst - buf);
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
