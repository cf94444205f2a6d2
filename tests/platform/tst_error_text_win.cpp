#include "platform/error.h"
#include "platform/error_win.h"

#include "under_wine_win.h"

#include <QtTest>

#include <cerrno>

#include <windows.h>

using namespace Qt::StringLiterals;

using namespace vellox::platform;

// The system's error texts in the user's language.  The test runs with a
// Japanese user language: under Wine, LANG and LC_ALL set to ja_JP.UTF-8 for
// the Wine process give it (Wine needs both); on Windows it is the user's
// display language, and the test is skipped where that is another one.
class TestErrorTextWin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void systemTextsInJapanese_data();
    void systemTextsInJapanese();
    void codeWithoutText();
};

void TestErrorTextWin::initTestCase()
{
    if (PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE)
        return;
    if (underWine())
        QFAIL("Wine runs with another language than Japanese: LANG and LC_ALL must both be "
              "ja_JP.UTF-8 for the Wine process");
    QSKIP("the user's display language is not Japanese");
}

void TestErrorTextWin::systemTextsInJapanese_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");      // on Windows
    QTest::addColumn<QString>("wineExpected");  // Wine's own translation

    QTest::newRow("sharing violation") << describeWinError(ERROR_SHARING_VIOLATION)
                                       << u"プロセスはファイルにアクセスできません。別のプロセスが使用中です。"_s
                                       << u"共有違反です。"_s;
    QTest::newRow("path not found") << describeWinError(ERROR_PATH_NOT_FOUND)
                                    << u"指定されたパスが見つかりません。"_s
                                    << u"パスが見つかりません。"_s;
    QTest::newRow("errno ENOENT as the system's file not found")
        << describeErrno(ENOENT) << u"指定されたファイルが見つかりません。"_s << u"ファイルが見つかりません。"_s;
    QTest::newRow("errno ENOSPC as the system's disk full")
        << describeErrno(ENOSPC) << u"ディスクに十分な空き領域がありません。"_s << u"ディスクがいっぱいです。"_s;
}

void TestErrorTextWin::systemTextsInJapanese()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(QString, wineExpected);
    // Wine's messages are translations of its own, worded otherwise than
    // Windows' in places.
    QCOMPARE(text, underWine() ? wineExpected : expected);
}

void TestErrorTextWin::codeWithoutText()
{
    QCOMPARE(describeWinError(0x2FFFFFFFul), u"Windows error 805306367"_s);
}

QTEST_GUILESS_MAIN(TestErrorTextWin)
#include "tst_error_text_win.moc"
