// The zero-fill program is built without the fill-character input: none of
// its texts is in the program file, in UTF-8 or in UTF-16.  The fill-character
// program holds each of them, so the search itself is shown to work.

#include <QtTest>

class TestEditionBinaries : public QObject {
    Q_OBJECT

private slots:
    void fillTextsOnlyInTheFillProgram_data();
    void fillTextsOnlyInTheFillProgram();

private:
    static QByteArray program(const char* path)
    {
        QFile f(QString::fromUtf8(path));
        if (!f.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", path);
        return f.readAll();
    }
    static bool holds(const QByteArray& binary, const QString& text)
    {
        const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        return binary.contains(text.toUtf8()) || binary.contains(utf16);
    }
};

void TestEditionBinaries::fillTextsOnlyInTheFillProgram_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty fill prompt") << QStringLiteral("出力文字が未入力です");
    QTest::newRow("odd size prompt") << QStringLiteral("全角文字で奇数byteは作成できません｡");
    QTest::newRow("fill label") << QStringLiteral("使用文字");
    QTest::newRow("fill box name") << QStringLiteral("TxtChar");
}

void TestEditionBinaries::fillTextsOnlyInTheFillProgram()
{
    QFETCH(QString, text);
    static const QByteArray fill = program(FILL_PROGRAM);
    static const QByteArray zero = program(ZERO_PROGRAM);
    QVERIFY(holds(fill, text));
    QVERIFY(!holds(zero, text));
    // The texts both editions share are in both.
    QVERIFY(holds(zero, QStringLiteral("サイズが未入力です")));
}

QTEST_GUILESS_MAIN(TestEditionBinaries)
#include "tst_edition_binaries.moc"
