// The main window and the system's IME on Windows, with the windows platform
// plugin: which control's focus gives the window an input context, and the
// fill box's switching off of the IME when it gets the focus.  The IME's state
// is read from imm32 itself, not through the program's platform layer.
// Compiled once for each edition (VELLOX_ZERO_EDITION comes with the window
// library).

#include "main_window/edition.h"
#include "main_window/frm_vellox.h"

#include "common/text_box.h"
#include "platform/input_method.h"
#include "platform/input_method_p.h"
#include "platform/services.h"
#include "tests/support/controls.h"
#include "tests/support/doubles.h"

#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QPushButton>

#include <memory>

#include <windows.h>
#include <imm.h>

using namespace Qt::StringLiterals;

using namespace vellox;
using vellox::platform::Services;
using vellox::platform::ServicesOverride;
using vellox::testing::RecordingMessageBox;

namespace {

// The edition of the window library (main_window/editions.cmake).
constexpr bool kFill = !VELLOX_ZERO_EDITION;

HWND hwndOf(QWidget* widget) { return HWND(widget->window()->winId()); }

// The input context that the window has now, or null.
class Context {
public:
    explicit Context(HWND window) : window_(window), context_(ImmGetContext(window)) {}
    ~Context()
    {
        if (context_)
            ImmReleaseContext(window_, context_);
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    HIMC get() const { return context_; }
    bool open() const { return context_ && ImmGetOpenStatus(context_); }
    void setOpen(bool open) const { ImmSetOpenStatus(context_, open ? TRUE : FALSE); }

private:
    HWND window_;
    HIMC context_;
};

// A plain window of the test's own thread, outside Qt: it has the thread's
// default input context, the one that Qt gives the main window while the
// fill box has the focus.  Opened here, the IME is on wherever the user
// switched it on last.
class PlainWindow {
public:
    PlainWindow()
        : window_(CreateWindowExW(0, L"STATIC", L"plain", WS_POPUP, 0, 0, 10, 10, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr))
    {
    }
    ~PlainWindow()
    {
        if (window_)
            DestroyWindow(window_);
    }
    PlainWindow(const PlainWindow&) = delete;
    PlainWindow& operator=(const PlainWindow&) = delete;

    HWND get() const { return window_; }

private:
    HWND window_;
};

} // namespace

class TestInputMethodWin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void contextFollowsTheFocus_data();
    void contextFollowsTheFocus();
    void fillBoxSwitchesTheImeOff_data();
    void fillBoxSwitchesTheImeOff();
    void userMaySwitchTheImeOnInTheFillBox();

private:
    template <typename T = QWidget>
    T* child(const char* name) const
    {
        return testing::controlOf<T>(window_.get(), name);
    }
    QString focusName() const
    {
        const QWidget* w = QApplication::focusWidget();
        return w ? w->objectName() : QString();
    }
    HWND hwnd() const { return hwndOf(window_.get()); }

    RecordingMessageBox box_;
    std::unique_ptr<ServicesOverride> services_;
    std::unique_ptr<FrmVellox> window_;
};

// One window for all the cases: under Wine the destruction of a window
// takes two seconds.
void TestInputMethodWin::initTestCase()
{
    services_ = std::make_unique<ServicesOverride>(Services{.messageBox = &box_});
    window_ = std::make_unique<FrmVellox>();
    window_->showAtStart();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

void TestInputMethodWin::cleanupTestCase()
{
    window_.reset();
    services_.reset();
}

// Each case starts as the user does after クリア: empty boxes, the focus in
// the size box.
void TestInputMethodWin::init()
{
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    child<QPushButton>("CmdClear")->click();
    QCOMPARE(focusName(), u"TxtByte"_s);
    QVERIFY(box_.calls.isEmpty());
}

// While the size box, the folder box, the list or a button has the focus
// the window has no input context, so the IME can neither compose nor be
// switched on; the fill box gives it the thread's default one.  Each row
// comes to its control from the fill box (or, in the zero-fill edition,
// from the size box), whose context is the one to be taken away.
void TestInputMethodWin::contextFollowsTheFocus_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hasContext");

    QTest::newRow("size box") << u"TxtByte"_s << false;
    QTest::newRow("unit list") << u"CmbByte"_s << false;
    QTest::newRow("folder box") << u"TxtFileNm"_s << false;
    QTest::newRow("browse button") << u"CmdRef"_s << false;
    if (kFill)
        QTest::newRow("fill box") << u"TxtChar"_s << true;
}

void TestInputMethodWin::contextFollowsTheFocus()
{
    QFETCH(QString, name);
    QFETCH(bool, hasContext);

    // A start in the fill box, where the window has a context (checked by
    // the fill box's own row from the other side).
    if (kFill) {
        child("TxtChar")->setFocus();
        QVERIFY(Context(hwnd()).get());
        if (name == u"TxtChar")
            child("CmdEnd")->setFocus();
    } else {
        child("CmdEnd")->setFocus();
    }

    QWidget* control = child(name.toLatin1().constData());
    control->setFocus();
    QCOMPARE(focusName(), name);
    QCOMPARE(Context(hwnd()).get() != nullptr, hasContext);
    // And after the Tab key has gone round to it once more.
    for (int i = 0; i < 20 && focusName() != u"CmdEnd"; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focusName(), u"CmdEnd"_s);
    for (int i = 0; i < 20 && focusName() != name; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(focusName(), name);
    QCOMPARE(Context(hwnd()).get() != nullptr, hasContext);

    // The platform layer finds the IME off where there is no context, and
    // a request to switch it on there changes nothing.
    if (!hasContext) {
        platform::switchInputMethodOn(control);
        QVERIFY(!platform::inputMethodOpen(control));
        QVERIFY(!Context(hwnd()).get());
    }
}

// The IME is off whenever the fill box gets the focus anew, by the program,
// the Tab key or the mouse, whether the user switched it on in the box
// before or elsewhere (the thread's default context, which the box gets, was
// opened while another control had the focus).
void TestInputMethodWin::fillBoxSwitchesTheImeOff_data()
{
    QTest::addColumn<bool>("openedInTheBox");
    QTest::addColumn<QString>("how");

    QTest::newRow("on in the box, back by the program") << true << u"program"_s;
    QTest::newRow("on in the box, back by Tab") << true << u"tab"_s;
    QTest::newRow("on in the box, back by a click") << true << u"click"_s;
    QTest::newRow("on elsewhere, in by the program") << false << u"program"_s;
    QTest::newRow("on elsewhere, in by Tab") << false << u"tab"_s;
}

void TestInputMethodWin::fillBoxSwitchesTheImeOff()
{
    if (!kFill)
        QSKIP("the zero-fill edition has no fill box");
    QFETCH(bool, openedInTheBox);
    QFETCH(QString, how);

    QWidget* txtChar = child("TxtChar");
    if (openedInTheBox) {
        txtChar->setFocus();
        const Context context(hwnd());
        QVERIFY(context.get());
        context.setOpen(true);
        QVERIFY(Context(hwnd()).open());
        child("CmdEnd")->setFocus();
        QVERIFY(!Context(hwnd()).get());
    } else {
        child("CmdEnd")->setFocus();
        QVERIFY(!Context(hwnd()).get());
        const PlainWindow plain;
        QVERIFY(plain.get());
        const Context context(plain.get());
        QVERIFY(context.get());
        context.setOpen(true);
        QVERIFY(context.open());
    }

    if (how == u"program") {
        txtChar->setFocus();
    } else if (how == u"tab") {
        QTest::keyClick(child("CmdEnd"), Qt::Key_Tab);  // 終了 -> the fill box
    } else {
        QTest::mouseClick(txtChar, Qt::LeftButton, {}, txtChar->rect().center());
    }
    QCOMPARE(focusName(), u"TxtChar"_s);
    const Context context(hwnd());
    QVERIFY(context.get());
    QVERIFY(!context.open());
    QVERIFY(!platform::inputMethodOpen(txtChar));
}

// Off at the start of the focus only: switched on in the box, the IME stays
// on while the box keeps the focus, and the user's full-width character
// is taken.
void TestInputMethodWin::userMaySwitchTheImeOnInTheFillBox()
{
    if (!kFill)
        QSKIP("the zero-fill edition has no fill box");
    auto* txtChar = child<TextBox>("TxtChar");
    txtChar->setFocus();
    QVERIFY(!platform::inputMethodOpen(txtChar));
    platform::switchInputMethodOn(txtChar);
    QVERIFY(platform::inputMethodOpen(txtChar));
    QVERIFY(Context(hwnd()).open());
    QCoreApplication::processEvents();
    QVERIFY(Context(hwnd()).open());

    QInputMethodEvent commit;
    commit.setCommitString(u"あ"_s);
    QApplication::sendEvent(txtChar, &commit);
    QCOMPARE(txtChar->text(), u"あ"_s);
    QCOMPARE(focusName(), u"CmdRef"_s);  // one character, then on
}

QTEST_MAIN(TestInputMethodWin)
#include "tst_input_method_win.moc"
