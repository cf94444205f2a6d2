// The text box class: selection properties in UTF-16 units, the back colour
// and the focus signal.

#include "common/text_box.h"
#include "tests/support/controls.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

using namespace Qt::StringLiterals;

using namespace vellox;
using vellox::testing::showActive;

namespace {

// `count` text boxes one below the other in `window`, in the tab order.
QList<TextBox*> stackedBoxes(QWidget& window, int count)
{
    auto* layout = new QVBoxLayout(&window);
    QList<TextBox*> boxes;
    for (int i = 0; i < count; ++i) {
        boxes.append(new TextBox(&window));
        layout->addWidget(boxes.last());
    }
    return boxes;
}

// Whether `Box` declares a setFocus of its own, which would hide QWidget's:
// a call through a QWidget* (or a connection to &QWidget::setFocus) would
// then skip what the box adds.
template <typename Box>
constexpr bool hidesSetFocus =
    static_cast<void (QWidget::*)()>(&Box::setFocus)
        != static_cast<void (QWidget::*)()>(&QWidget::setFocus)
    || static_cast<void (QWidget::*)(Qt::FocusReason)>(&Box::setFocus)
           != static_cast<void (QWidget::*)(Qt::FocusReason)>(&QWidget::setFocus);

// The check itself tells a box that hides it.
struct HidingBox : QLineEdit {
    void setFocus(Qt::FocusReason) {}
    void setFocus() {}
};
static_assert(hidesSetFocus<HidingBox>);

} // namespace

class TestTextBox : public QObject {
    Q_OBJECT

private slots:
    void selectionProperties_data();
    void selectionProperties();
    void selStartReadsTheSelectionOrTheCaret_data();
    void selStartReadsTheSelectionOrTheCaret();
    void backColor();
    void backColorIsDrawn();
    void readOnlyBoxShowsItsCaret();
    void gotFocusForEveryReason_data();
    void gotFocusForEveryReason();
    void gotFocusOnRealFocusChanges();
    void clickThatGivesTheFocusKeepsTheHandlersSelection();
    void focusThatComesBack_data();
    void focusThatComesBack();
    void reactivationInAShownWindow();
    void characterLimit_data();
    void characterLimit();
};

// Writing SelStart and then SelLength by property name, as the helpers do.
void TestTextBox::selectionProperties_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("readStart");
    QTest::addColumn<int>("readLength");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("caret");

    const QString digits = u"12345"_s;
    QTest::newRow("caret only") << digits << 2 << 0 << 2 << 0 << QString() << 2;
    QTest::newRow("two from 2") << digits << 2 << 2 << 2 << 2 << u"34"_s << 4;
    QTest::newRow("all") << digits << 0 << 5 << 0 << 5 << digits << 5;
    QTest::newRow("length beyond the end") << digits << 1 << 99 << 1 << 4 << u"2345"_s << 5;
    QTest::newRow("start beyond the end") << digits << 10 << 3 << 5 << 0 << QString() << 5;
    QTest::newRow("negative start") << digits << -1 << 2 << 0 << 2 << u"12"_s << 2;
    QTest::newRow("negative length") << digits << 3 << -2 << 3 << 0 << QString() << 3;
    QTest::newRow("empty text") << QString() << 0 << 0 << 0 << 0 << QString() << 0;
    QTest::newRow("full-width, one unit each") << u"１２３"_s << 1 << 1 << 1 << 1 << u"２"_s << 2;
    QTest::newRow("surrogate pair, two units") << u"a\U0001F600b"_s << 1 << 2 << 1 << 2
                                               << u"\U0001F600"_s << 3;
}

void TestTextBox::selectionProperties()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(int, readStart);
    QFETCH(int, readLength);
    QFETCH(QString, selected);
    QFETCH(int, caret);

    TextBox box;
    box.setText(text);
    box.selectAll();  // a selection from before is replaced

    QVERIFY(box.setProperty("SelStart", start));
    QCOMPARE(box.property("SelLength").toInt(), 0);  // a new start drops the selection
    QVERIFY(box.setProperty("SelLength", length));

    QCOMPARE(box.property("SelStart").toInt(), readStart);
    QCOMPARE(box.property("SelLength").toInt(), readLength);
    QCOMPARE(box.selectedText(), selected);
    QCOMPARE(box.cursorPosition(), caret);
}

// Read back after a selection made the toolkit's way, also backwards.
void TestTextBox::selStartReadsTheSelectionOrTheCaret_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("count");  // 0: caret at `from`
    QTest::addColumn<int>("readStart");
    QTest::addColumn<int>("readLength");

    QTest::newRow("caret") << 3 << 0 << 3 << 0;
    QTest::newRow("forwards") << 1 << 3 << 1 << 3;
    QTest::newRow("backwards") << 4 << -3 << 1 << 3;
}

void TestTextBox::selStartReadsTheSelectionOrTheCaret()
{
    QFETCH(int, from);
    QFETCH(int, count);
    QFETCH(int, readStart);
    QFETCH(int, readLength);

    TextBox box;
    box.setText(u"12345"_s);
    if (count == 0)
        box.setCursorPosition(from);
    else
        box.setSelection(from, count);

    QCOMPARE(box.selStart(), readStart);
    QCOMPARE(box.selLength(), readLength);
}

void TestTextBox::backColor()
{
    TextBox box;
    QCOMPARE(box.backColor(), windowBackgroundColor());
    QCOMPARE(windowBackgroundColor(), QApplication::palette().color(QPalette::Base));
    QCOMPARE(buttonFaceColor(), QApplication::palette().color(QPalette::Button));

    QVERIFY(box.setProperty("BackColor", QColor(255, 0, 0)));
    QCOMPARE(box.property("BackColor").value<QColor>(), errorColor());
    QCOMPARE(box.backColor(), QColor(255, 0, 0));
    QCOMPARE(box.palette().color(QPalette::Active, QPalette::Base), QColor(255, 0, 0));
    QCOMPARE(box.palette().color(QPalette::Inactive, QPalette::Base), QColor(255, 0, 0));

    box.setBackColor(windowBackgroundColor());
    QVERIFY(box.backColor() != errorColor());
    QCOMPARE(box.backColor(), windowBackgroundColor());
}

// The colour is the one the box shows.
void TestTextBox::backColorIsDrawn()
{
    TextBox box;
    box.resize(120, 30);
    box.setBackColor(errorColor());
    const QImage red = box.grab().toImage();
    QCOMPARE(red.pixelColor(red.width() / 2, red.height() / 2), errorColor());

    box.setBackColor(windowBackgroundColor());
    const QImage normal = box.grab().toImage();
    QCOMPARE(normal.pixelColor(normal.width() / 2, normal.height() / 2), windowBackgroundColor());
}

// A read-only box with the focus shows a caret where the caret stands, as an
// editable one does, and none without the focus or over a selection.
void TestTextBox::readOnlyBoxShowsItsCaret()
{
    QWidget window;
    auto* box = new TextBox(&window);
    auto* other = new TextBox(&window);
    box->setGeometry(0, 0, 160, 24);
    other->setGeometry(0, 30, 160, 24);
    box->setText(u"/tmp/"_s);
    box->setReadOnly(true);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    const auto caretColumn = [box] {
        const QImage image = box->grab().toImage();
        const QRect caret = box->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        int dark = 0;
        for (int y = caret.top(); y <= caret.bottom(); ++y)
            dark += image.pixelColor(caret.center().x(), y) == box->palette().color(QPalette::Text);
        return dark;
    };

    box->giveFocus();
    box->end(false);
    QVERIFY2(caretColumn() >= box->inputMethodQuery(Qt::ImCursorRectangle).toRect().height() / 2, "no caret with the focus");
    box->home(false);
    QVERIFY2(caretColumn() >= box->inputMethodQuery(Qt::ImCursorRectangle).toRect().height() / 2, "no caret at the start");
    box->selectAll();
    QCOMPARE(caretColumn(), 0);
    box->end(false);
    other->giveFocus();
    QCOMPARE(caretColumn(), 0);
    QCOMPARE(box->text(), u"/tmp/"_s);
}

void TestTextBox::gotFocusForEveryReason_data()
{
    QTest::addColumn<Qt::FocusReason>("reason");
    QTest::newRow("mouse") << Qt::MouseFocusReason;
    QTest::newRow("tab") << Qt::TabFocusReason;
    QTest::newRow("backtab") << Qt::BacktabFocusReason;
    QTest::newRow("active window") << Qt::ActiveWindowFocusReason;
    QTest::newRow("popup") << Qt::PopupFocusReason;
    QTest::newRow("shortcut") << Qt::ShortcutFocusReason;
    QTest::newRow("menu bar") << Qt::MenuBarFocusReason;
    QTest::newRow("other") << Qt::OtherFocusReason;
}

void TestTextBox::gotFocusForEveryReason()
{
    QFETCH(Qt::FocusReason, reason);
    TextBox box;
    QSignalSpy got(&box, &TextBox::gotFocus);
    QFocusEvent in(QEvent::FocusIn, reason);
    QApplication::sendEvent(&box, &in);
    QCOMPARE(got.count(), 1);
    QFocusEvent out(QEvent::FocusOut, reason);
    QApplication::sendEvent(&box, &out);
    QCOMPARE(got.count(), 1);
}

// Real focus changes in a shown window: by the program and by the Tab key.
void TestTextBox::gotFocusOnRealFocusChanges()
{
    QWidget window;
    const QList<TextBox*> boxes = stackedBoxes(window, 2);
    TextBox* const first = boxes[0];
    TextBox* const second = boxes[1];
    QSignalSpy gotFirst(first, &TextBox::gotFocus);
    QSignalSpy gotSecond(second, &TextBox::gotFocus);

    QVERIFY(showActive(&window));
    QTRY_VERIFY(first->hasFocus());
    QCOMPARE(gotFirst.count(), 1);

    second->giveFocus();
    QCOMPARE(gotSecond.count(), 1);

    QTest::keyClick(second, Qt::Key_Tab);
    QVERIFY(first->hasFocus());
    QCOMPARE(gotFirst.count(), 2);
    QCOMPARE(gotSecond.count(), 1);
}

// The input boxes select their text from their gotFocus handler.  A click
// into the box gives the focus before the press puts the caret down; the
// selection must still stand after the click, so that typing replaces it.
void TestTextBox::clickThatGivesTheFocusKeepsTheHandlersSelection()
{
    QWidget window;
    const QList<TextBox*> boxes = stackedBoxes(window, 3);
    TextBox* const other = boxes[0];
    TextBox* const box = boxes[1];
    TextBox* const plain = boxes[2];
    connect(box, &TextBox::gotFocus, box, [box] {
        box->setProperty("SelStart", 0);
        box->setProperty("SelLength", int(box->text().size()));
    });
    box->setText(u"100"_s);
    plain->setText(u"100"_s);

    QVERIFY(showActive(&window));
    other->giveFocus();
    const QPoint nearLeft(4, box->height() / 2);

    QTest::mouseClick(box, Qt::LeftButton, {}, nearLeft);
    QVERIFY(box->hasFocus());
    QCOMPARE(box->selectedText(), u"100"_s);
    QTest::keyClick(box, Qt::Key_5);
    QCOMPARE(box->text(), u"5"_s);

    // A click into the box that has the focus already places the caret.
    box->selectAll();
    QTest::mouseClick(box, Qt::LeftButton, {}, nearLeft);
    QCOMPARE(box->selectedText(), QString());

    // A box without such a handler behaves as any line edit.
    QTest::mouseClick(plain, Qt::LeftButton, {}, nearLeft);
    QVERIFY(plain->hasFocus());
    QCOMPARE(plain->selectedText(), QString());
    QCOMPARE(plain->cursorPosition(), 0);
}

// The focus that a window takes away and gives back, by its deactivation or
// by a popup, is no new focus; a focus that moved in between is.
void TestTextBox::focusThatComesBack_data()
{
    QTest::addColumn<Qt::FocusReason>("lost");
    QTest::addColumn<Qt::FocusReason>("got");
    QTest::addColumn<bool>("givenMeanwhile");  // by the program, in between
    QTest::addColumn<bool>("raised");

    QTest::newRow("window deactivated and back") << Qt::ActiveWindowFocusReason
                                                 << Qt::ActiveWindowFocusReason << false << false;
    QTest::newRow("popup and back") << Qt::PopupFocusReason << Qt::PopupFocusReason << false
                                    << false;
    QTest::newRow("given while inactive") << Qt::ActiveWindowFocusReason
                                          << Qt::ActiveWindowFocusReason << true << true;
    QTest::newRow("left by Tab, back with the window")
        << Qt::TabFocusReason << Qt::ActiveWindowFocusReason << false << true;
    QTest::newRow("deactivated, back by Tab") << Qt::ActiveWindowFocusReason
                                              << Qt::TabFocusReason << false << true;
    QTest::newRow("deactivated, back by a click") << Qt::ActiveWindowFocusReason
                                                  << Qt::MouseFocusReason << false << true;
}

void TestTextBox::focusThatComesBack()
{
    QFETCH(Qt::FocusReason, lost);
    QFETCH(Qt::FocusReason, got);
    QFETCH(bool, givenMeanwhile);
    QFETCH(bool, raised);

    TextBox box;  // never shown: only the events reach it
    QSignalSpy spy(&box, &TextBox::gotFocus);
    QFocusEvent firstIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&box, &firstIn);
    QFocusEvent out(QEvent::FocusOut, lost);
    QApplication::sendEvent(&box, &out);
    if (givenMeanwhile)
        box.giveFocus();
    QFocusEvent in(QEvent::FocusIn, got);
    QApplication::sendEvent(&box, &in);
    QCOMPARE(spy.count(), raised ? 2 : 1);
}

// The same with real windows: another window takes the activation and gives
// it back.
void TestTextBox::reactivationInAShownWindow()
{
    QWidget window;
    const QList<TextBox*> boxes = stackedBoxes(window, 2);
    TextBox* const first = boxes[0];
    TextBox* const second = boxes[1];
    QWidget other;
    other.move(300, 300);
    QSignalSpy gotFirst(first, &TextBox::gotFocus);
    QSignalSpy gotSecond(second, &TextBox::gotFocus);

    QVERIFY(showActive(&window));
    QTRY_VERIFY(first->hasFocus());
    QCOMPARE(gotFirst.count(), 1);

    QVERIFY(showActive(&other));
    QVERIFY(showActive(&window));
    QVERIFY(first->hasFocus());
    QCOMPARE(gotFirst.count(), 1);

    // Given by the program while the window is inactive: raised when the
    // focus arrives with the activation.
    QVERIFY(showActive(&other));
    second->giveFocus();
    QCOMPARE(gotSecond.count(), 0);
    QVERIFY(showActive(&window));
    QVERIFY(second->hasFocus());
    QCOMPARE(gotSecond.count(), 1);
    QCOMPARE(gotFirst.count(), 1);

    // Given so to the box that held the focus: a new focus too.  The program
    // gives it by giveFocus, TextBox's own name; the box's setFocus is
    // QWidget's, whatever pointer it is called through.
    static_assert(!hidesSetFocus<TextBox>);
    QVERIFY(showActive(&other));
    second->giveFocus();
    QVERIFY(showActive(&window));
    QVERIFY(second->hasFocus());
    QCOMPARE(gotSecond.count(), 2);
    QCOMPARE(gotFirst.count(), 1);
}

// A box of one character, counted in code points, through every way in:
// a key, a paste, a commit of the input method, the program's setText.
void TestTextBox::characterLimit_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("selectFrom");   // -1 / -2: caret at the end / start
    QTest::addColumn<QString>("how");      // key, paste, commit, set
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("changes");

    const QString emoji = u"\U0001F600"_s;
    const QString high = QString(QChar(0xD83D));
    auto row = [](const char* name, const QString& before, int from, const char* how,
                  const QString& input, const QString& after, int changes) {
        QTest::newRow(name) << before << from << QString::fromLatin1(how) << input << after
                            << changes;
    };
    row("emoji typed whole", "", -1, "key", emoji, emoji, 1);
    row("emoji pasted whole", "", -1, "paste", emoji, emoji, 1);
    row("emoji committed whole", "", -1, "commit", emoji, emoji, 1);
    row("lone high half stays", "", -1, "paste", high, high, 1);
    row("lone half and a letter: the half", "", -1, "paste", high + u"a"_s, high, 1);
    row("combining sequence: its first", "", -1, "paste", u"e\u0301"_s, u"e"_s, 1);
    row("flag: its first", "", -1, "paste", u"\U0001F1EF\U0001F1F5"_s, u"\U0001F1EF"_s, 1);
    row("commit of several: the first", "", -1, "commit", u"日本語"_s, u"日"_s, 1);
    row("commit ending in a pair: the first", "", -1, "commit", u"a"_s + emoji, u"a"_s, 1);
    row("full box: a key changes nothing", "a", -1, "key", u"b"_s, u"a"_s, 0);
    row("full box: a key in front changes nothing", "a", -2, "key", u"b"_s, u"a"_s, 0);
    row("full box: an emoji changes nothing", "a", -1, "key", emoji, u"a"_s, 0);
    row("full with a pair: a key changes nothing", emoji, -1, "key", u"b"_s, emoji, 0);
    row("full with a pair: a paste changes nothing", emoji, -1, "paste", emoji, emoji, 0);
    row("selected pair replaced by a key", emoji, 0, "key", u"b"_s, u"b"_s, 1);
    row("selected pair replaced by a pair", emoji, 0, "key", u"\U0001F601"_s,
        u"\U0001F601"_s, 1);
    row("selected letter replaced by a paste", "a", 0, "paste", emoji + u"x"_s, emoji, 1);
    row("set by the program: the first", "", -1, "set", u"ab"_s, u"a"_s, 1);
    row("set to empty", "a", -1, "set", "", "", 1);
}

void TestTextBox::characterLimit()
{
    QFETCH(QString, before);
    QFETCH(int, selectFrom);
    QFETCH(QString, how);
    QFETCH(QString, input);
    QFETCH(QString, after);
    QFETCH(int, changes);

    QWidget window;
    auto* box = new TextBox(&window);
    box->setCharacterLimit(1);
    box->setText(before);
    QVERIFY(showActive(&window));
    box->giveFocus();
    if (selectFrom >= 0)
        box->setSelection(selectFrom, int(before.size()) - selectFrom);
    else if (selectFrom == -2)
        box->home(false);
    else
        box->end(false);
    QSignalSpy spy(box, &QLineEdit::textChanged);

    if (how == u"key") {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, input);
        QApplication::sendEvent(box, &press);
    } else if (how == u"paste") {
        QGuiApplication::clipboard()->setText(input);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    } else if (how == u"commit") {
        QInputMethodEvent commit;
        commit.setCommitString(input);
        QApplication::sendEvent(box, &commit);
    } else {
        box->setText(input);
    }

    QCOMPARE(box->text(), after);
    QCOMPARE(spy.count(), changes);
    if (changes > 0)
        QCOMPARE(spy.last().first().toString(), after);
    QCOMPARE(box->characterCount(), after.isEmpty() ? 0 : 1);
    QVERIFY(box->cursorPosition() <= box->text().size());
}

QTEST_MAIN(TestTextBox)
#include "tst_text_box.moc"
