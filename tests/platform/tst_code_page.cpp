// Code page 932 as each platform converts it: glibc iconv ("CP932") on Linux,
// the system's conversion with its default flags on Windows.  One table of
// what Windows gives, which iconv gives too; where Wine's conversion is known
// to give something else, the row names Wine's bytes as well and the test
// takes those under Wine only.  Wine's code page 932 has no best-fit mappings
// for the wave dash and its kin, so there it writes "?" where Windows writes
// the look-alike full-width character.

#include "platform/code_page.h"

#ifdef Q_OS_WIN
#include "under_wine_win.h"
#endif

#include <QtTest>

using namespace Qt::StringLiterals;

using vellox::platform::codePageByteLength;
using vellox::platform::codePageBytes;

namespace {

#ifndef Q_OS_WIN
constexpr bool underWine() { return false; }
#endif

} // namespace

class TestCodePage : public QObject {
    Q_OBJECT

private slots:
    void convertsAsCodePage932_data();
    void convertsAsCodePage932();
};

void TestCodePage::convertsAsCodePage932_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");      // on Windows and through iconv
    QTest::addColumn<QByteArray>("wineBytes");  // under Wine, where it differs

    const QByteArray same;
    QTest::newRow("ASCII a") << u"a"_s << QByteArray::fromHex("61") << same;
    QTest::newRow("half-width katakana") << u"ｱ"_s << QByteArray::fromHex("b1") << same;
    QTest::newRow("hiragana") << u"あ"_s << QByteArray::fromHex("82a0") << same;
    QTest::newRow("full-width A") << u"Ａ"_s << QByteArray::fromHex("8260") << same;
    QTest::newRow("kanji of the extensions") << u"髙"_s << QByteArray::fromHex("fbfc") << same;
    QTest::newRow("full-width tilde U+FF5E") << u"\uFF5E"_s << QByteArray::fromHex("8160")
                                            << same;
    QTest::newRow("yen sign U+00A5") << u"\u00A5"_s << QByteArray::fromHex("5c") << same;
    QTest::newRow("backslash") << u"\\"_s << QByteArray::fromHex("5c") << same;
    QTest::newRow("cent sign U+00A2, best fit") << u"\u00A2"_s << QByteArray::fromHex("8191")
                                               << same;
    // Best fit on Windows; Wine has no mapping and writes its default "?".
    QTest::newRow("wave dash U+301C, best fit") << u"\u301C"_s << QByteArray::fromHex("8160")
                                               << QByteArray("?");
    QTest::newRow("minus sign U+2212, best fit") << u"\u2212"_s << QByteArray::fromHex("817c")
                                                << QByteArray("?");
    QTest::newRow("em dash U+2014, best fit") << u"\u2014"_s << QByteArray::fromHex("815c")
                                             << QByteArray("?");
    QTest::newRow("empty") << QString() << QByteArray() << same;

    // A character that code page 932 cannot hold is one "?", also where the
    // system writes its default character once per UTF-16 unit ("??" for a
    // surrogate pair), and the conversion goes on behind it.
    QTest::newRow("Hangul") << u"한"_s << QByteArray("?") << same;
    QTest::newRow("emoji (surrogate pair)") << u"\U0001F600"_s << QByteArray("?") << same;
    QTest::newRow("lone high surrogate") << QString(QChar(0xD800)) << QByteArray("?") << same;
    QTest::newRow("lone low surrogate") << QString(QChar(0xDC00)) << QByteArray("?") << same;
    QTest::newRow("high surrogate before a letter")
        << (QString(QChar(0xD83D)) + u"a"_s) << QByteArray("?a") << same;
    // iconv converts a tag character to no bytes at all, without an error.
    QTest::newRow("tag character U+E0041") << u"\U000E0041"_s << QByteArray("?") << same;
    QTest::newRow("tag character between letters")
        << u"a\U000E0041b\U000E007F"_s << QByteArray("a?b?") << same;
    QTest::newRow("mixed, resumes after a failure")
        << (u"a한あ"_s + QChar(0xDC00) + u"b"_s + QChar(0xD800))
        << QByteArray::fromHex("613f82a03f623f") << same;
    QTest::newRow("mixed, resumes after each failure")
        << (u"a한あ"_s + QChar(0xDC00) + u"b\U0001F600ｱ"_s + QChar(0xD800))
        << QByteArray::fromHex("613f82a03f623fb13f") << same;
    // A long text converts whole when every character maps and by code
    // point when one does not; both give the same bytes.
    QTest::newRow("long text") << u"あ"_s.repeated(100000)
                               << QByteArray::fromHex("82a0").repeated(100000) << same;
    QTest::newRow("long text with an emoji in the middle")
        << (u"あ"_s.repeated(50000) + u"\U0001F600"_s + u"a"_s.repeated(50000))
        << (QByteArray::fromHex("82a0").repeated(50000) + "?" + QByteArray("a").repeated(50000))
        << same;
}

void TestCodePage::convertsAsCodePage932()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, wineBytes);
    const QByteArray expected = underWine() && !wineBytes.isEmpty() ? wineBytes : bytes;

    const QByteArray got = codePageBytes(text);
    QCOMPARE(got.size(), expected.size());
    QCOMPARE(got.toHex(' '), expected.toHex(' '));
    QCOMPARE(codePageByteLength(text), expected.size());
}

QTEST_GUILESS_MAIN(TestCodePage)
#include "tst_code_page.moc"
