// Twips to pixels at a logical DPI other than 96, where a measure in twips
// falls between two pixels: a desktop at 144 dpi on which Qt's own scaling
// is off (QT_ENABLE_HIGHDPI_SCALING=0), so that the widgets see 144 dpi and
// the program scales its twips itself (here QT_FONT_DPI=144).  At 96 dpi
// every measure of the windows is a whole number of pixels; at 144 half of
// them end in half a pixel and are rounded.

#include "common/look.h"

#include <QWidget>
#include <QtTest>

using namespace vellox;

class TestLook : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void twipsToPixelsAt144_data();
    void twipsToPixelsAt144();
    void twipsRectAt144();
};

void TestLook::initTestCase()
{
    QWidget widget;
    QCOMPARE(widget.logicalDpiX(), 144);
}

void TestLook::twipsToPixelsAt144_data()
{
    QTest::addColumn<int>("twips");
    QTest::addColumn<int>("pixels");
    // Measures of the main window and the chooser: 1.5 x twips / 15.
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("one pixel at 96 dpi") << 15 << 2;          // 1.5
    QTest::newRow("TxtByte height 285") << 285 << 29;         // 28.5
    QTest::newRow("TxtByte width 1095") << 1095 << 110;       // 109.5
    QTest::newRow("CmbByte width 735") << 735 << 74;          // 73.5
    QTest::newRow("CmdMake width 855") << 855 << 86;          // 85.5
    QTest::newRow("LblFoot height 135") << 135 << 14;         // 13.5
    QTest::newRow("client width 4440") << 4440 << 444;
    QTest::newRow("client height 2625") << 2625 << 263;       // 262.5
    QTest::newRow("half a pixel 5") << 5 << 1;          // 0.5
    QTest::newRow("just below a half 4") << 4 << 0;           // 0.4
}

void TestLook::twipsToPixelsAt144()
{
    QFETCH(int, twips);
    QFETCH(int, pixels);
    QWidget widget;
    QCOMPARE(twipsToPixels(twips, &widget), pixels);
    QCOMPARE(twipsToPixels(twips), pixels);  // the primary screen's DPI
}

void TestLook::twipsRectAt144()
{
    QWidget widget;
    QCOMPARE(twipsRect(120, 240, 1095, 285, &widget), QRect(12, 24, 110, 29));
    QCOMPARE(twipsRect(1320, 1800, 855, 495, &widget), QRect(132, 180, 86, 50));
}

QTEST_MAIN(TestLook)
#include "tst_look.moc"
