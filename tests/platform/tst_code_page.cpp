#include "platform/code_page.h"

#include <QtTest>

using vellox::platform::codePageByteLength;
using vellox::platform::codePageBytes;

class TestCodePage : public QObject {
    Q_OBJECT

private slots:
    void convertsAsCodePage932_data();
    void convertsAsCodePage932();
};

void TestCodePage::convertsAsCodePage932_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("ASCII a") << u"a"_qs << QByteArray::fromHex("61");
    QTest::newRow("half-width katakana") << u"ｱ"_qs << QByteArray::fromHex("b1");
    QTest::newRow("hiragana") << u"あ"_qs << QByteArray::fromHex("82a0");
    QTest::newRow("full-width A") << u"Ａ"_qs << QByteArray::fromHex("8260");
    QTest::newRow("full-width tilde U+FF5E") << u"\uFF5E"_qs << QByteArray::fromHex("8160");
    QTest::newRow("wave dash U+301C") << u"\u301C"_qs << QByteArray::fromHex("8160");
    QTest::newRow("yen sign U+00A5") << u"\u00A5"_qs << QByteArray::fromHex("5c");
    QTest::newRow("backslash") << u"\\"_qs << QByteArray::fromHex("5c");
    QTest::newRow("minus sign U+2212") << u"\u2212"_qs << QByteArray::fromHex("817c");
    QTest::newRow("kanji") << u"髙"_qs << QByteArray::fromHex("fbfc");
    QTest::newRow("empty") << QString() << QByteArray();

    // Characters the code page cannot represent become one "?" each, and the
    // conversion goes on behind them.
    QTest::newRow("Hangul") << u"한"_qs << QByteArray("?");
    QTest::newRow("emoji (surrogate pair)") << u"\U0001F600"_qs << QByteArray("?");
    QTest::newRow("lone high surrogate") << QString(QChar(0xD800)) << QByteArray("?");
    QTest::newRow("lone low surrogate") << QString(QChar(0xDC00)) << QByteArray("?");
    // iconv converts a tag character to no bytes at all, without an error.
    QTest::newRow("tag character U+E0041") << u"\U000E0041"_qs << QByteArray("?");
    QTest::newRow("tag character between letters")
        << u"a\U000E0041b\U000E007F"_qs << QByteArray("a?b?");
    QTest::newRow("mixed, resumes after a failure")
        << (u"a한あ"_qs + QChar(0xDC00) + u"b"_qs + QChar(0xD800))
        << QByteArray::fromHex("613f82a03f623f");
}

void TestCodePage::convertsAsCodePage932()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(codePageBytes(text).toHex(' '), bytes.toHex(' '));
    QCOMPARE(codePageByteLength(text), bytes.size());
}

QTEST_GUILESS_MAIN(TestCodePage)
#include "tst_code_page.moc"
