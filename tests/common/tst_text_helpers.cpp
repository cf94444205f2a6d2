// FilterNumText and SelectAllText of MdlCom, on plain texts and on real text
// boxes.

#include "common/mdl_com.h"
#include "common/text_box.h"
#include "tests/support/reference_filter.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <array>

using namespace Qt::StringLiterals;

using namespace vellox;
using vellox::testing::referenceFilter;

namespace {

QString hexUnits(const QString& text)
{
    QStringList units;
    for (QChar c : text)
        units.append(QString::number(c.unicode(), 16).rightJustified(4, u'0'));
    return units.join(u' ');
}

// Whether `part` can be made from `whole` by removing units.
bool isSubsequence(const QString& part, const QString& whole)
{
    qsizetype j = 0;
    for (QChar c : whole)
        if (j < part.size() && part.at(j) == c)
            ++j;
    return j == part.size();
}

// What a mode lets through; empty when every unit of `text` is allowed.
QString disallowedIn(const QString& text, qint16 mode)
{
    int points = 0;
    for (qsizetype k = 0; k < text.size(); ++k) {
        const char16_t c = text.at(k).unicode();
        if (c < 32 || (c >= u'0' && c <= u'9'))
            continue;
        if (c == u'-' && k == 0 && mode != 2)
            continue;
        if (c == u'.' && k > 0 && mode <= 0 && ++points == 1)
            continue;
        return QStringLiteral("unit %1 at index %2").arg(QString::number(c, 16)).arg(k);
    }
    return {};
}

// A text that is `first` followed by `count` copies of `unit`.
QString repeated(const QString& first, QChar unit, qsizetype count)
{
    return first + QString(count, unit);
}

} // namespace

// A control that is no text box at all, with the three properties that
// SelectAllText reaches by name.  It logs each access in order.
class SelectableThing : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text)
    Q_PROPERTY(int SelStart READ selStart WRITE setSelStart)
    Q_PROPERTY(int SelLength READ selLength WRITE setSelLength)

public:
    QString text() const
    {
        log.append(QStringLiteral("read text"));
        return content;
    }
    int selStart() const { return start; }
    void setSelStart(int value)
    {
        log.append(QStringLiteral("SelStart=%1").arg(value));
        start = value;
    }
    int selLength() const { return length; }
    void setSelLength(int value)
    {
        log.append(QStringLiteral("SelLength=%1").arg(value));
        length = value;
    }

    QString content;
    int start = 7;
    int length = 7;
    mutable QStringList log;
};

class TestTextHelpers : public QObject {
    Q_OBJECT

private slots:
    void filteredNumText_data();
    void filteredNumText();
    void filterNumTextOnBox_data();
    void filterNumTextOnBox();
    void unchangedTextKeepsTheUndoHistory();
    void unchangedWriteBackRaisesNothingAndKeepsCaret_data();
    void unchangedWriteBackRaisesNothingAndKeepsCaret();
    void changeHandlerCycleEndsAfterOneNestedRun();
    void typingADigitInsideTheText();
    void textsOverTheSixteenBitLimit_data();
    void textsOverTheSixteenBitLimit();
    void textOverTheLimitInABox();
    void randomTexts();

    void selectAllTextOnBox_data();
    void selectAllTextOnBox();
    void selectAllTextByPropertyName();
    void selectAllTextOnDynamicProperties();
};

void TestTextHelpers::filteredNumText_data()
{
    QTest::addColumn<qint16>("mode");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    auto row = [](const char* name, qint16 mode, const QString& before, const QString& after) {
        QTest::newRow(name) << mode << before << after;
    };
    row("2: letter inside", 2, u"12a3"_s, u"123"_s);
    row("2: sign and point", 2, u"-1.5"_s, u"15"_s);
    row("2: space", 2, u"1 2"_s, u"12"_s);
    row("2: comma", 2, u"1,000"_s, u"1000"_s);
    row("2: colon", 2, u"12:30"_s, u"1230"_s);
    row("2: full-width digits", 2, u"１２"_s, QString());
    row("2: tab is kept", 2, u"\t5"_s, u"\t5"_s);
    row("2: leading minus", 2, u"-5"_s, u"5"_s);
    row("1: sign kept, point removed", 1, u"-1.5"_s, u"-15"_s);
    row("1: leading minus", 1, u"-5"_s, u"-5"_s);
    row("0: second point removed", 0, u"-1.2.3"_s, u"-1.23"_s);
    row("0: point at position 1", 0, u".5"_s, u"5"_s);
    row("0: two points in front", 0, u"..5"_s, u"5"_s);
    row("0: two points behind", 0, u"5.."_s, u"5."_s);
    row("0: sign then point", 0, u"-.5"_s, u"-.5"_s);
    row("0: inner minus", 0, u"1-2"_s, u"12"_s);
    row("0: double minus", 0, u"--5"_s, u"-5"_s);
    row("0: minus moved to position 1", 0, u"a-5"_s, u"-5"_s);
    row("0: plus", 0, u"+5"_s, u"5"_s);
    row("0: slash", 0, u"3/4"_s, u"34"_s);
    row("0: exponent letter", 0, u"1e5"_s, u"15"_s);
    row("0: point alone", 0, u"."_s, QString());
    row("3: like 1", 3, u"9.9"_s, u"99"_s);
    row("-1: like 0", -1, u"9.9"_s, u"9.9"_s);

    // Around the table: the edges of the code-unit ranges and the position-1
    // rule after several removals.
    row("0: units 31/32, 44..48, 57/58", 0, u"\x1f\x20,-./09:"_s, u"\x1f.09"_s);
    row("0: point moved to position 1", 0, u"ab.5"_s, u"5"_s);
    row("0: point behind a moved minus", 0, u"x-y.5"_s, u"-.5"_s);
    row("1: minus moved to position 1", 1, u"a-5"_s, u"-5"_s);
    row("2: controls and digits only", 2, u"\r\n\x01" "7"_s, u"\r\n\x01" "7"_s);
    row("0: full-width minus and point", 0, u"\uFF0D1\uFF0E5"_s, u"15"_s);
    row("0: lone surrogate halves", 0, QString(QChar(0xD800)) + u"1"_s + QChar(0xDC00),
        u"1"_s);
    row("-32768: like 0", -32768, u"-1.2.3"_s, u"-1.23"_s);
    row("32767: like 1", 32767, u"-1.2"_s, u"-12"_s);
    row("0: empty", 0, QString(), QString());
}

void TestTextHelpers::filteredNumText()
{
    QFETCH(qint16, mode);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QCOMPARE(MdlCom::FilteredNumText(before, mode), after);
}

void TestTextHelpers::filterNumTextOnBox_data() { filteredNumText_data(); }

// The same table through a text box: the box ends with the filtered text, and
// the write-back raises one change exactly when something was removed.
void TestTextHelpers::filterNumTextOnBox()
{
    QFETCH(qint16, mode);
    QFETCH(QString, before);
    QFETCH(QString, after);

    TextBox box;
    box.setText(before);
    QSignalSpy changes(&box, &QLineEdit::textChanged);
    const qint16 modeVariable = mode;

    MdlCom::FilterNumText(&box, modeVariable);

    QCOMPARE(box.text(), after);
    QCOMPARE(changes.count(), before == after ? 0 : 1);
    if (!changes.isEmpty())
        QCOMPARE(changes.first().first().toString(), after);
}

// An unchanged text is not set again, the empty text neither: a set would
// empty the box's undo history.  With the filter in the change handler, as
// in the size box, Ctrl+Z takes back what was typed.
void TestTextHelpers::unchangedTextKeepsTheUndoHistory()
{
    TextBox box;
    connect(&box, &QLineEdit::textChanged, &box, [&box] { MdlCom::FilterNumText(&box, 2); });

    box.insert(u"1"_s);
    box.backspace();
    QVERIFY(box.text().isEmpty());
    MdlCom::FilterNumText(&box, 2);
    QVERIFY(box.isUndoAvailable());

    box.clear();
    QTest::keyClicks(&box, "12");
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClicks(&box, "34");
    QCOMPARE(box.text(), u"134"_s);
    QVERIFY(box.isUndoAvailable());
    QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(box.text(), u"1"_s);  // the typing after the Backspace
    QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(box.text(), u"134"_s);

    // A removal is a real write: what was filtered out never comes back.
    QTest::keyClick(&box, Qt::Key_A);
    QCOMPARE(box.text(), u"134"_s);
    QVERIFY(!box.isUndoAvailable());
}

void TestTextHelpers::unchangedWriteBackRaisesNothingAndKeepsCaret_data()
{
    QTest::addColumn<int>("selectFrom");  // QLineEdit::setSelection arguments,
    QTest::addColumn<int>("selectCount"); // or a caret position with count 0

    QTest::newRow("caret inside") << 1 << 0;
    QTest::newRow("caret at start") << 0 << 0;
    QTest::newRow("selection, caret behind") << 1 << 2;
    QTest::newRow("selection, caret in front") << 3 << -2;
}

void TestTextHelpers::unchangedWriteBackRaisesNothingAndKeepsCaret()
{
    QFETCH(int, selectFrom);
    QFETCH(int, selectCount);

    TextBox box;
    box.setText(u"1234"_s);
    if (selectCount == 0)
        box.setCursorPosition(selectFrom);
    else
        box.setSelection(selectFrom, selectCount);
    const int cursor = box.cursorPosition();
    const QString selected = box.selectedText();
    QSignalSpy changes(&box, &QLineEdit::textChanged);

    MdlCom::FilterNumText(&box, 2);

    QCOMPARE(box.text(), u"1234"_s);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(box.cursorPosition(), cursor);
    QCOMPARE(box.selectedText(), selected);
}

// The size box runs the filter from its own change handler.  The write-back
// of a changed text runs the handler once more, nested; that run writes the
// same text and the cycle ends.
void TestTextHelpers::changeHandlerCycleEndsAfterOneNestedRun()
{
    TextBox box;
    QStringList seen;
    int depth = 0, deepest = 0;
    connect(&box, &QLineEdit::textChanged, &box, [&](const QString& text) {
        seen.append(text);
        deepest = std::max(deepest, ++depth);
        const qint16 mode = 2;
        MdlCom::FilterNumText(&box, mode);
        --depth;
    });

    box.setText(u"1a2-3"_s);

    QCOMPARE(seen, (QStringList{u"1a2-3"_s, u"123"_s}));
    QCOMPARE(deepest, 2);
    QCOMPARE(box.text(), u"123"_s);
}

// Typing a digit between two digits leaves the caret behind the new digit,
// although the handler writes the text back.
void TestTextHelpers::typingADigitInsideTheText()
{
    TextBox box;
    connect(&box, &QLineEdit::textChanged, &box, [&box] { MdlCom::FilterNumText(&box, 2); });
    box.setText(u"13"_s);
    box.setCursorPosition(1);

    QTest::keyClick(&box, Qt::Key_2);
    QCOMPARE(box.text(), u"123"_s);
    QCOMPARE(box.cursorPosition(), 2);

    QTest::keyClick(&box, Qt::Key_5);
    QCOMPARE(box.text(), u"1253"_s);
    QCOMPARE(box.cursorPosition(), 3);

    // A letter is removed again; the text is as before.
    QTest::keyClick(&box, Qt::Key_A);
    QCOMPARE(box.text(), u"1253"_s);
}

// Positions are not limited to 16 bits: a text longer than 32,766 units is
// filtered whole, the same way as a short one.
void TestTextHelpers::textsOverTheSixteenBitLimit_data()
{
    QTest::addColumn<qint16>("mode");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    QString pattern;
    for (int k = 0; k < 33333; ++k)
        pattern += u"1a."_s;

    QTest::newRow("32,767 units, the last one judged")
        << qint16(2) << repeated(QString(), u'1', 32766) + u"x"_s
        << repeated(QString(), u'1', 32766);
    QTest::newRow("32,767 units, junk in front")
        << qint16(2) << repeated(u"-"_s, u'7', 32766) << repeated(QString(), u'7', 32766);
    QTest::newRow("100,000 units, mode 0")
        << qint16(0) << (u"-"_s + pattern) << (u"-1."_s + QString(33332, u'1'));
    QTest::newRow("100,000 units, mode 2")
        << qint16(2) << (u"-"_s + pattern) << QString(33333, u'1');
    QTest::newRow("200,000 units removed") << qint16(2) << QString(200000, u'x') << QString();
}

void TestTextHelpers::textsOverTheSixteenBitLimit()
{
    QFETCH(qint16, mode);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QCOMPARE(MdlCom::FilteredNumText(before, mode), after);
}

void TestTextHelpers::textOverTheLimitInABox()
{
    TextBox box;
    box.setMaxLength(40000);
    box.setText(u"a-"_s + QString(39998, u'5'));
    QCOMPARE(box.text().size(), 40000);

    MdlCom::FilterNumText(&box, 1);
    QCOMPARE(box.text(), u"-"_s + QString(39998, u'5'));
}

// Random texts of the kinds of units the filter decides on, in every mode from
// -2 to 4: the filter matches the plain in-place scan, removes units only,
// keeps only what its mode allows, and finds nothing to remove the second time.
// The texts must reach every decision in every mode: texts that lose units and
// texts kept whole, a kept leading minus where the mode keeps it, a kept point
// where the mode keeps one; otherwise the comparison proves little.
void TestTextHelpers::randomTexts()
{
    QRandomGenerator random(20240607);

    auto unit = [&random]() -> char16_t {
        switch (random.bounded(12)) {
        case 0: return char16_t(random.bounded(0, 32));            // controls
        case 1: return char16_t(random.bounded(32, 48));           // space .. slash
        case 2: case 3: return u'-';
        case 4: case 5: return u'.';
        case 6: case 7: return char16_t(random.bounded(48, 58));
        case 8: return char16_t(random.bounded(58, 128));          // ':' .. DEL
        case 9: return char16_t(random.bounded(0xD800, 0xE000));   // surrogate halves
        case 10: return char16_t(random.bounded(0xFF01, 0xFFA0));  // full- and half-width forms
        default: {
            static constexpr char16_t others[] = {0x00A0, 0x2212, 0x3000, 0x3042, 0x4E00,
                                                  0x00AD, 0xFEFF, 0xFFFD, 0xFFFF, 0x0080};
            return others[random.bounded(int(std::size(others)))];
        }
        }
    };

    struct Reached {
        int changed = 0;
        int keptWhole = 0;
        int sign = 0;
        int point = 0;
    };
    std::array<Reached, 7> reached{};  // modes -2 .. 4

    for (int texts = 0; texts < 3000; ++texts) {
        QString text;
        const int length = random.bounded(0, 25);
        for (int k = 0; k < length; ++k)
            text.append(QChar(unit()));

        for (int m = -2; m <= 4; ++m) {
            const qint16 mode = qint16(m);
            const QString once = MdlCom::FilteredNumText(text, mode);
            const QString where = QStringLiteral("mode %1, text [%2]").arg(m).arg(hexUnits(text));

            QVERIFY2(once == referenceFilter(text, mode), qPrintable(where));
            QVERIFY2(isSubsequence(once, text), qPrintable(where));
            const QString bad = disallowedIn(once, mode);
            QVERIFY2(bad.isEmpty(), qPrintable(where + u": "_s + bad));
            QVERIFY2(MdlCom::FilteredNumText(once, mode) == once, qPrintable(where));

            Reached& r = reached[std::size_t(m + 2)];
            if (once != text)
                ++r.changed;
            else if (!text.isEmpty())
                ++r.keptWhole;
            if (once.startsWith(u'-'))
                ++r.sign;
            if (once.contains(u'.'))
                ++r.point;
        }
    }

    for (int m = -2; m <= 4; ++m) {
        const Reached& r = reached[std::size_t(m + 2)];
        const QByteArray where = "mode " + QByteArray::number(m);
        QVERIFY2(r.changed > 0, where.constData());
        QVERIFY2(r.keptWhole > 0, where.constData());
        QVERIFY2((r.sign > 0) == (m != 2), where.constData());
        QVERIFY2((r.point > 0) == (m <= 0), where.constData());
    }
}

void TestTextHelpers::selectAllTextOnBox_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");

    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("123") << u"123"_s << 3;
    QTest::newRow("one full-width character") << u"あ"_s << 1;
    QTest::newRow("full-width digits") << u"１２３"_s << 3;
    QTest::newRow("surrogate pair counts two units") << u"a\U00020B9F"_s << 3;
}

void TestTextHelpers::selectAllTextOnBox()
{
    QFETCH(QString, text);
    QFETCH(int, length);

    TextBox box;
    box.setText(text);
    box.setCursorPosition(int(text.size()));

    MdlCom::SelectAllText(&box);

    QCOMPARE(box.property("SelStart").toInt(), 0);
    QCOMPARE(box.property("SelLength").toInt(), length);
    QCOMPARE(box.selectedText(), text);
}

// Any object with the three properties is served, in the order: selection
// start to 0, then the text, then the length.
void TestTextHelpers::selectAllTextByPropertyName()
{
    SelectableThing thing;
    thing.content = u"ＡＢ12"_s;

    MdlCom::SelectAllText(&thing);

    QCOMPARE(thing.log, (QStringList{u"SelStart=0"_s, u"read text"_s, u"SelLength=4"_s}));
    QCOMPARE(thing.start, 0);
    QCOMPARE(thing.length, 4);
}

// The names are looked up when the call runs, so properties added at run
// time serve as well.
void TestTextHelpers::selectAllTextOnDynamicProperties()
{
    QObject plain;
    plain.setProperty("text", u"12345"_s);
    plain.setProperty("SelStart", 3);
    plain.setProperty("SelLength", 1);

    MdlCom::SelectAllText(&plain);

    QCOMPARE(plain.property("SelStart").toInt(), 0);
    QCOMPARE(plain.property("SelLength").toInt(), 5);
}

QTEST_MAIN(TestTextHelpers)
#include "tst_text_helpers.moc"
