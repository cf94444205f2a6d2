/*
 * Runs a helper program once per data row, with that row's locale variables as its environment,
 * and compares what it prints with fixed texts. Before the rows, initTestCase() compiles the
 * Japanese locales into a temporary folder, which the helper is pointed to through LOCPATH. If the
 * machine lacks the tools or the translations, a stored reason makes each row skip instead of
 * fail.
 */
#include "platform/error.h"

#include <QtTest>

#include <cerrno>

using namespace Qt::StringLiterals;

using vellox::platform::describeErrno;

// The platform's descriptions of errors under mixes of the locale variables,
// each in a fresh process (error_text_probe).  The test builds the Japanese
// locales itself, so it does not depend on the machine's locales.
class TestErrorText : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void speaksTheMessagesLanguageInAnyCodeSet_data();
    void speaksTheMessagesLanguageInAnyCodeSet();

private:
    QTemporaryDir locales_;
    // Empty as long as the locales are usable.
    QString skip_;
};

void TestErrorText::initTestCase()
{
    const QString localedef = QStandardPaths::findExecutable(u"localedef"_s);
    if (localedef.isEmpty()) {
        skip_ = u"localedef is not installed (Debian package locales)"_s;
        return;
    }
    // localedef builds only the locale data. The translated texts come from this catalogue, and
    // without it the Japanese rows would get English.
    if (!QFile::exists(u"/usr/share/locale/ja/LC_MESSAGES/libc.mo"_s)) {
        skip_ = u"glibc's Japanese messages are not installed (Debian package libc-l10n)"_s;
        return;
    }
    QVERIFY(locales_.isValid());
    for (const QString& codeSet : {u"UTF-8"_s, u"EUC-JP"_s}) {
        const QString name = u"ja_JP."_s + codeSet;
        QProcess p;
        p.start(localedef, {u"-i"_s, u"ja_JP"_s, u"-f"_s, codeSet, locales_.filePath(name)});
        QVERIFY(p.waitForFinished(60000));
        // Either sign is enough: a non-zero exit skips the rows even if the folder was written. A
        // localedef that does not start or finish in time has already failed the test above.
        if (p.exitCode() != 0 || !QFileInfo::exists(locales_.filePath(name))) {
            skip_ = u"localedef could not build "_s + name + u": "_s
                    + QString::fromLocal8Bit(p.readAllStandardError());
            return;
        }
    }
}

void TestErrorText::speaksTheMessagesLanguageInAnyCodeSet_data()
{
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<bool>("strerrorFirst");
    QTest::addColumn<bool>("japanese");

    // Values are streamed in the order of the columns, strerrorFirst before japanese, although the
    // parameters come the other way round to let strerrorFirst default. Both are bool, so QtTest
    // would not notice a swap.
    const auto row = [](const char* name, QStringList variables, bool japanese,
                        bool strerrorFirst = false) {
        QTest::newRow(name) << variables << strerrorFirst << japanese;
    };
    // An ASCII or EUC-JP LC_CTYPE beside Japanese messages: glibc would give
    // "?" or EUC-JP bytes for the process locale.
    row("LANG=C, LC_MESSAGES Japanese", {u"LANG=C"_s, u"LC_MESSAGES=ja_JP.UTF-8"_s}, true);
    row("the same after libc gave the ASCII text out",
        {u"LANG=C"_s, u"LC_MESSAGES=ja_JP.UTF-8"_s}, true, true);
    row("LANG Japanese in EUC-JP", {u"LANG=ja_JP.EUC-JP"_s}, true);
    row("the same after libc gave the EUC-JP text out", {u"LANG=ja_JP.EUC-JP"_s}, true, true);
    row("LC_CTYPE EUC-JP, LC_MESSAGES UTF-8",
        {u"LC_CTYPE=ja_JP.EUC-JP"_s, u"LC_MESSAGES=ja_JP.UTF-8"_s}, true);
    row("LANG Japanese in UTF-8", {u"LANG=ja_JP.UTF-8"_s}, true);
    row("LC_ALL Japanese over LANG=C", {u"LANG=C"_s, u"LC_ALL=ja_JP.UTF-8"_s}, true);
    // The messages' language follows LC_ALL, LC_MESSAGES, LANG in this order.
    row("LC_ALL=C over Japanese LC_MESSAGES", {u"LC_ALL=C"_s, u"LC_MESSAGES=ja_JP.UTF-8"_s},
        false);
    row("LC_MESSAGES=C beside Japanese LANG", {u"LANG=ja_JP.UTF-8"_s, u"LC_MESSAGES=C"_s},
        false);
    row("LANG=C.UTF-8", {u"LANG=C.UTF-8"_s}, false);
    row("no locale variable", {}, false);
    row("messages locale not installed", {u"LANG=C"_s, u"LC_MESSAGES=xx_XX.UTF-8"_s}, false);
}

void TestErrorText::speaksTheMessagesLanguageInAnyCodeSet()
{
    if (!skip_.isEmpty())
        QSKIP(qPrintable(skip_));
    QFETCH(QStringList, variables);
    QFETCH(bool, strerrorFirst);
    QFETCH(bool, japanese);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited LC_ALL would override a row's LANG, and LANGUAGE could pick another
    // translation, so only the row's own variables may remain.
    for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_MESSAGES"})
        env.remove(QString::fromLatin1(name));
    env.insert(u"LOCPATH"_s, locales_.path());
    for (const QString& variable : variables)
        env.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));

    QStringList args;
    if (strerrorFirst)
        args << u"--strerror-first"_s;
    // The expected lists below follow this order.
    for (int err : {ENOENT, EFBIG, ENXIO})
        args << QString::number(err);

    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(QCoreApplication::applicationDirPath() + u"/error_text_probe"_s, args);
    QVERIFY(probe.waitForFinished(30000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    // Decoded as UTF-8 in every row, so EUC-JP bytes or "?" from the helper fail the comparison.
    const QStringList got = QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n');

    // The last entry is empty because the third text also ends in a newline: three lines split
    // into four parts.
    const QStringList expected = japanese
        ? QStringList{u"そのようなファイルやディレクトリはありません"_s, u"ファイルが大きすぎます"_s,
                      u"そのようなデバイスやアドレスはありません"_s, QString()}
        : QStringList{u"No such file or directory"_s, u"File too large"_s,
                      u"No such device or address"_s, QString()};
    QCOMPARE(got, expected);
}

// Creates the QCoreApplication that applicationDirPath() needs, without a display.
QTEST_GUILESS_MAIN(TestErrorText)
#include "tst_error_text.moc"
