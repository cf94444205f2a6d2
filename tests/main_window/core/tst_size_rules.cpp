/*
 * Checks the size rules as plain functions, with no window and no file: the unit table, the byte
 * count as the input check and as the writer form it, the limit decision, the output path and the
 * byte length of a fill character. Most tests read their cases from a table of rows. The
 * byte-count test sends the same size and unit through both the check and the writer, so a row
 * shows that the two agree on what is accepted.
 */
#include "main_window/core/size_rules.h"

#include <QtTest>

using namespace Qt::StringLiterals;

using namespace vellox;

class TestSizeRules : public QObject {
    Q_OBJECT

private slots:
    void unitList();
    void byteCounts_data();
    void byteCounts();
    void outputPathJoinsUnchanged_data();
    void outputPathJoinsUnchanged();
    void fillByteLength_data();
    void fillByteLength();
};

void TestSizeRules::unitList()
{
    // The qualification is needed: inside the class the plain name means this test method, which
    // hides the function.
    QCOMPARE(vellox::unitList(), (QStringList{u"byte"_s, u"KB"_s, u"MB"_s}));
    QCOMPARE(unitMultiplier(0), 1.0);
    QCOMPARE(unitMultiplier(1), 1024.0);
    QCOMPARE(unitMultiplier(2), 1048576.0);
}

void TestSizeRules::byteCounts_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<int>("unit");
    QTest::addColumn<double>("count");   // as the check forms it
    QTest::addColumn<bool>("refused");   // over the limit
    QTest::addColumn<int>("written");    // as the writer forms it; -1: refused

    // 256 × 1048576 is exactly the limit of 268435456, which still passes; the next two rows reach
    // the same count in the other units.
    QTest::newRow("256 MB") << u"256"_s << 2 << 268435456.0 << false << 268435456;
    QTest::newRow("262144 KB") << u"262144"_s << 1 << 268435456.0 << false << 268435456;
    QTest::newRow("268435456 byte") << u"268435456"_s << 0 << 268435456.0 << false << 268435456;
    QTest::newRow("257 MB") << u"257"_s << 2 << 269484032.0 << true << -1;
    // One KB more than the limit allows: 262145 × 1024 = 268436480.
    QTest::newRow("262145 KB") << u"262145"_s << 1 << 268436480.0 << true << -1;
    QTest::newRow("268435457 byte") << u"268435457"_s << 0 << 268435457.0 << true << -1;
    QTest::newRow("0 MB") << u"0"_s << 2 << 0.0 << false << 0;
    QTest::newRow("0 byte") << u"0"_s << 0 << 0.0 << false << 0;
    QTest::newRow("007 byte") << u"007"_s << 0 << 7.0 << false << 7;
    QTest::newRow("100 KB") << u"100"_s << 1 << 102400.0 << false << 102400;
    // The product is far beyond a 32-bit integer but below 2^53, up to which a double holds each
    // whole number exactly.
    QTest::newRow("999999999 MB, exact in a double")
        << u"999999999"_s << 2 << 1048575998951424.0 << true << -1;
}

void TestSizeRules::byteCounts()
{
    QFETCH(QString, size);
    QFETCH(int, unit);
    QFETCH(double, count);
    QFETCH(bool, refused);
    QFETCH(int, written);

    const double checked = byteCountForCheck(size, unit);
    QCOMPARE(checked, count);
    QCOMPARE(exceedsSizeLimit(checked), refused);

    qint32 writer = -1;
    // The writer must refuse exactly the rows marked -1; its output value is compared just for the
    // accepted ones.
    QCOMPARE(byteCountForWriter(size, unit, writer), written >= 0);
    if (written >= 0)
        QCOMPARE(writer, written);
}

void TestSizeRules::outputPathJoinsUnchanged_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("path");

    QTest::newRow("Windows folder") << u"C:\\work\\"_s << u"100"_s << u"KB"_s
                                    << u"C:\\work\\100KB.txt"_s;
    QTest::newRow("empty folder: a bare name") << QString() << u"5"_s << u"byte"_s
                                               << u"5byte.txt"_s;
    // The C++ escapes stand for D: and two backslashes. The path gets no separator of its own, so
    // the folder has to end with one.
    QTest::newRow("drive root, two backslashes kept")
        << u"D:\\\\"_s << u"1"_s << u"KB"_s << u"D:\\\\1KB.txt"_s;
    QTest::newRow("Linux root as the chooser gives it") << u"//"_s << u"256"_s << u"MB"_s
                                                        << u"//256MB.txt"_s;
    QTest::newRow("nothing tested or altered") << u"a b/../"_s << u"1"_s << u"MB"_s
                                               << u"a b/../1MB.txt"_s;
}

void TestSizeRules::outputPathJoinsUnchanged()
{
    QFETCH(QString, folder);
    QFETCH(QString, size);
    QFETCH(QString, unit);
    QFETCH(QString, path);
    QCOMPARE(outputPath(folder, size, unit), path);
}

void TestSizeRules::fillByteLength_data()
{
    QTest::addColumn<QString>("fill");
    QTest::addColumn<int>("length");
    QTest::newRow("a") << u"a"_s << 1;
    QTest::newRow("half-width katakana") << u"ｱ"_s << 1;
    QTest::newRow("hiragana") << u"あ"_s << 2;
    QTest::newRow("full-width A") << u"Ａ"_s << 2;
    // It counts as one byte because the writer puts a single "?" in its place.
    QTest::newRow("unmappable Hangul") << u"한"_s << 1;
}

void TestSizeRules::fillByteLength()
{
    QFETCH(QString, fill);
    QFETCH(int, length);
    // The cast lets QCOMPARE see two values of the same type, which it requires.
    QCOMPARE(int(vellox::fillByteLength(fill)), length);
}

// These rules need no widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestSizeRules)
#include "tst_size_rules.moc"
