#include "platform/box_owner.h"
#include "platform/message_box.h"
#include "platform/services.h"
#include "tests/platform/visible_box_win.h"

#include <QtTest>
#include <QWidget>

#include <algorithm>
#include <thread>

#include <windows.h>

using namespace Qt::StringLiterals;
#undef MessageBox

using namespace vellox::platform;

// The system's message box, run for real: a watcher on a thread of its own
// finds the box of the test's thread, reads what the system made of the
// style value and answers it as a user would.  The program's own window
// owns it.
namespace {

struct Seen {
    bool found = false;
    HWND owner = nullptr;
    bool ownerEnabled = true;
    QString title;
    QString prompt;
    QList<int> buttons;  // the button codes the box has
    int defaultButton = 0;  // the button with the focus
};

QString textOf(HWND w)
{
    wchar_t buffer[512] = {};
    GetWindowTextW(w, buffer, 512);
    return QString::fromWCharArray(buffer);
}

// Waits up to 20 seconds for the box of `thread`, notes what it shows, and
// then answers with `answer`: a button code, or 0 for the close button.
std::thread watch(DWORD thread, int answer, Seen& seen)
{
    return std::thread([thread, answer, &seen] {
        const HWND box = waitForBox(thread);
        if (!box)
            return;
        Sleep(50);  // the box has its buttons and focus
        seen.found = true;
        seen.owner = GetWindow(box, GW_OWNER);
        seen.ownerEnabled = seen.owner && IsWindowEnabled(seen.owner);
        seen.title = textOf(box);
        seen.prompt = textOf(GetDlgItem(box, 0xFFFF));
        // The buttons from left to right.
        QList<std::pair<LONG, int>> placed;
        for (int id = IDOK; id <= IDNO; ++id) {
            RECT r{};
            if (HWND button = GetDlgItem(box, id); button && GetWindowRect(button, &r))
                placed.append({r.left, id});
        }
        std::sort(placed.begin(), placed.end());
        for (const auto& [left, id] : placed)
            seen.buttons.append(id);
        GUITHREADINFO gui{};
        gui.cbSize = sizeof gui;
        if (GetGUIThreadInfo(thread, &gui) && gui.hwndFocus)
            seen.defaultButton = GetDlgCtrlID(gui.hwndFocus);
        if (answer == 0)
            PostMessageW(box, WM_CLOSE, 0, 0);
        else
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(box, answer)));
    });
}

} // namespace

class TestMessageBoxWin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void styleValueAsTheSystemReadsIt_data();
    void styleValueAsTheSystemReadsIt();

private:
    std::unique_ptr<QWidget> window_;
};

void TestMessageBoxWin::initTestCase()
{
    if (QGuiApplication::platformName() != u"windows"_s)
        QSKIP("the box needs the system's windows (QT_QPA_PLATFORM=windows)");
    window_ = std::make_unique<QWidget>();
    window_->setWindowTitle(u"Vellox"_s);
    window_->resize(200, 100);
    setMainWindow(window_.get());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void TestMessageBoxWin::styleValueAsTheSystemReadsIt_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QList<int>>("buttons");
    QTest::addColumn<int>("defaultButton");
    QTest::addColumn<int>("answer");  // 0: the close button
    QTest::addColumn<int>("result");

    using namespace mb;
    QTest::newRow("33: question, OK and Cancel, OK answered")
        << 33 << u"確認"_s << QList<int>{IdOk, IdCancel} << IdOk << IdOk << IdOk;
    QTest::newRow("33: closed by the title bar answers Cancel")
        << 33 << u"確認"_s << QList<int>{IdOk, IdCancel} << IdOk << 0 << IdCancel;
    QTest::newRow("64: information, OK, no title of its own")
        << 64 << QString() << QList<int>{IdOk} << IdOk << IdOk << IdOk;
    QTest::newRow("276: critical, Yes and No, No focused")
        << 276 << u"t"_s << QList<int>{IdYes, IdNo} << IdNo << IdNo << IdNo;
    QTest::newRow("514: Abort Retry Ignore, the third focused")
        << 514 << u"t"_s << QList<int>{IdAbort, IdRetry, IdIgnore} << IdIgnore << IdRetry
        << IdRetry;
    QTest::newRow("3: Yes No Cancel") << 3 << u"t"_s << QList<int>{IdYes, IdNo, IdCancel}
                                      << IdYes << IdCancel << IdCancel;
}

void TestMessageBoxWin::styleValueAsTheSystemReadsIt()
{
    QFETCH(int, style);
    QFETCH(QString, title);
    QFETCH(QList<int>, buttons);
    QFETCH(int, defaultButton);
    QFETCH(int, answer);
    QFETCH(int, result);

    Seen seen;
    std::thread watcher = watch(GetCurrentThreadId(), answer, seen);
    const QString prompt = u"ファイルを作成します。\nよろしいですか？"_s;
    const int got = messageBox().show(prompt, style, title);
    watcher.join();

    QVERIFY2(seen.found, "no box appeared");
    QCOMPARE(seen.owner, reinterpret_cast<HWND>(window_->winId()));
    QVERIFY(!seen.ownerEnabled);  // the owner takes no input while it is up
    QCOMPARE(seen.title, title.isEmpty() ? applicationTitle() : title);
    QCOMPARE(seen.prompt.replace(u"\r\n"_s, u"\n"_s), prompt);
    QCOMPARE(seen.buttons, buttons);
    QCOMPARE(seen.defaultButton, defaultButton);
    QCOMPARE(got, result);
    QVERIFY(IsWindowEnabled(reinterpret_cast<HWND>(window_->winId())));
}

QTEST_MAIN(TestMessageBoxWin)
#include "tst_message_box_win.moc"
