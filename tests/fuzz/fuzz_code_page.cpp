// The conversion to code page 932 on any sequence of code points: each
// character (a surrogate pair, or any other code unit, a lone surrogate half
// among them) gives exactly the one or two bytes that an independent
// conversion of that character alone gives, or one "?" where that conversion
// finds no mapping, and the bytes of a mappable character convert back to a
// character that gives the same bytes again.  A character that the
// reference converts to no bytes at all has no mapping.  The reference is glibc's
// CP932 table, reached from UTF-32 and one character at a time.
//
// Input: three bytes per code point (little-endian, modulo 0x110000); code
// points above U+FFFF become surrogate pairs, those from U+D800 to U+DFFF a
// single code unit, so neighbouring halves can make a pair as well.

#include "platform/code_page.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iconv.h>
#include <string>

using namespace vellox::platform;

namespace {

iconv_t toCodePage;
iconv_t fromCodePage;

// The bytes of one code point in code page 932, or false without a mapping.
bool convertOne(char32_t codePoint, QByteArray& bytes)
{
    char in[4] = {char(codePoint & 0xFF), char((codePoint >> 8) & 0xFF),
                  char((codePoint >> 16) & 0xFF), char(codePoint >> 24)};
    char out[16];
    char* src = in;
    char* dst = out;
    size_t srcLeft = 4, dstLeft = sizeof out;
    iconv(toCodePage, nullptr, nullptr, nullptr, nullptr);
    if (iconv(toCodePage, &src, &srcLeft, &dst, &dstLeft) == size_t(-1))
        return false;
    iconv(toCodePage, nullptr, nullptr, &dst, &dstLeft);
    bytes = QByteArray(out, dst - out);
    return true;
}

// The code points that `bytes` of code page 932 stand for.
bool convertBack(const QByteArray& bytes, std::u32string& text)
{
    QByteArray copy = bytes;
    char32_t out[8];
    char* src = copy.data();
    char* dst = reinterpret_cast<char*>(out);
    size_t srcLeft = size_t(copy.size()), dstLeft = sizeof out;
    iconv(fromCodePage, nullptr, nullptr, nullptr, nullptr);
    if (iconv(fromCodePage, &src, &srcLeft, &dst, &dstLeft) == size_t(-1))
        return false;
    text.assign(out, (reinterpret_cast<char32_t*>(dst) - out));
    return true;
}

[[noreturn]] void fail(const char* what, char32_t codePoint, const QByteArray& got,
                       const QByteArray& expected)
{
    std::fprintf(stderr, "%s: U+%04X\n  got      %s\n  expected %s\n", what,
                 unsigned(codePoint), got.toHex(' ').constData(),
                 expected.toHex(' ').constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    toCodePage = iconv_open("CP932", "UTF-32LE");
    fromCodePage = iconv_open("UTF-32LE", "CP932");
    if (toCodePage == iconv_t(-1) || fromCodePage == iconv_t(-1))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString text;
    for (size_t k = 0; k + 2 < size; k += 3) {
        const char32_t cp = (data[k] | (data[k + 1] << 8) | (char32_t(data[k + 2]) << 16)) % 0x110000;
        if (cp > 0xFFFF) {
            text.append(QChar::highSurrogate(cp));
            text.append(QChar::lowSurrogate(cp));
        } else {
            text.append(QChar(char16_t(cp)));
        }
    }

    const QByteArray got = codePageBytes(text);
    if (codePageByteLength(text) != got.size())
        fail("byteLength differs from the bytes", 0, got, QByteArray());

    // The characters of the text as it stands: a high half followed by a
    // low half is one pair, every other unit one character.
    QByteArray expected;
    qsizetype at = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t cp = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }

        // A character that converts to nothing has no mapping either.
        QByteArray bytes;
        if (convertOne(cp, bytes) && !bytes.isEmpty()) {
            if (bytes.size() != 1 && bytes.size() != 2)
                fail("a mapping of neither one nor two bytes", cp, bytes, QByteArray());
            std::u32string back;
            QByteArray again;
            if (!convertBack(bytes, back) || back.size() != 1 || !convertOne(back[0], again)
                || again != bytes)
                fail("the bytes do not convert back", cp, again, bytes);
        } else {
            bytes = QByteArray("?");
        }
        expected += bytes;
        if (got.mid(at, bytes.size()) != bytes)
            fail("a character converts otherwise", cp, got.mid(at, 2), bytes);
        at += bytes.size();
    }
    if (got != expected)
        fail("the text converts otherwise", 0, got, expected);
    return 0;
}
