#include "main_window/core/fill_writer.h"
#include "platform/box_owner.h"
#include "platform/pointer.h"
#include "platform/services.h"
#include "tests/platform/visible_box_win.h"

#include <QtTest>
#include <QDir>
#include <QWidget>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <windows.h>

using namespace Qt::StringLiterals;

using namespace vellox;
using namespace vellox::platform;

// The pointer over the main window while the writer's error box is up, on
// the system's own windows: the mouse is moved for real (SendInput, the
// system's input path), and a hook on the program's thread sees every cursor
// request (WM_SETCURSOR) that the window procedures answer and the cursor
// that they left; a watcher on a thread of its own moves the mouse, reads
// the cursor the system shows (GetCursorInfo) and answers the box.
namespace {

struct Request {
    HWND hwnd;
    int hitTest;
    HCURSOR after;  // the thread's cursor once the window procedure answered
};

std::mutex requestsLock;
std::vector<Request> requests;

LRESULT CALLBACK afterWindowProcedure(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION) {
        const auto* sent = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        if (sent->message == WM_SETCURSOR) {
            std::lock_guard<std::mutex> lock(requestsLock);
            requests.push_back({sent->hwnd, short(LOWORD(sent->lParam)), GetCursor()});
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

size_t requestCount()
{
    std::lock_guard<std::mutex> lock(requestsLock);
    return requests.size();
}

// The first cursor request since `from` for `window` or a window inside it.
bool requestSince(size_t from, HWND window, Request& found)
{
    std::lock_guard<std::mutex> lock(requestsLock);
    for (size_t i = from; i < requests.size(); ++i) {
        if (requests[i].hwnd == window || IsChild(window, requests[i].hwnd)) {
            found = requests[i];
            return true;
        }
    }
    return false;
}

HCURSOR shownCursor()
{
    CURSORINFO info{};
    info.cbSize = sizeof info;
    return GetCursorInfo(&info) ? info.hCursor : nullptr;
}

HCURSOR hourglass() { return LoadCursorW(nullptr, IDC_WAIT); }
HCURSOR arrow() { return LoadCursorW(nullptr, IDC_ARROW); }

QString nameOf(HCURSOR cursor)
{
    if (cursor == hourglass())
        return u"hourglass"_s;
    if (cursor == arrow())
        return u"arrow"_s;
    return u"cursor %1"_s.arg(quintptr(cursor), 0, 16);
}

void sendButton(DWORD flags)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

void sendMove(POINT to)
{
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = LONG((to.x * 65536 + width / 2) / width);
    input.mi.dy = LONG((to.y * 65536 + height / 2) / height);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof input);
}

// Moves the mouse to `to` and waits until `window` has been asked for its
// cursor; a move whose request never came is made again, and said so.
// Returns false when none came after three moves.
bool moveOver(POINT to, HWND window, Request& answered, bool pumpEvents)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const size_t from = requestCount();
        sendMove(to);
        for (int i = 0; i < 300; ++i) {
            if (pumpEvents)
                QCoreApplication::processEvents();
            if (requestSince(from, window, answered))
                return true;
            Sleep(10);
        }
        POINT at{};
        GetCursorPos(&at);
        qWarning("no cursor request reached window %p within 3 s of the move to (%ld, %ld) "
                 "(the pointer is at (%ld, %ld)): the move is made again",
                 static_cast<void*>(window), to.x, to.y, at.x, at.y);
        // Away and back, so that the next move is one.
        POINT away{to.x + 1, to.y + 1};
        sendMove(away);
        Sleep(50);
    }
    return false;
}

struct Seen {
    bool found = false;
    HCURSOR atOpening = nullptr;
    QStringList overWindow;  // "hit test, answered, shown" per move
    QStringList failures;
    QString onClick;
    QString overBox;
};

} // namespace

class TestPointerWin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void hourglassAtOnce();
    void hourglassStaysOverTheWindowWhileTheErrorBoxIsUp();

private:
    POINT clientPoint(int x, int y) const;

    std::unique_ptr<QWidget> window_;
    HWND hwnd_ = nullptr;
    HHOOK hook_ = nullptr;
};

void TestPointerWin::initTestCase()
{
    if (QGuiApplication::platformName() != u"windows"_s)
        QSKIP("the pointer needs the system's windows (QT_QPA_PLATFORM=windows)");
    window_ = std::make_unique<QWidget>();
    window_->setWindowTitle(u"Vellox"_s);
    window_->setGeometry(60, 60, 520, 380);
    setMainWindow(window_.get());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    hwnd_ = reinterpret_cast<HWND>(window_->winId());
    hook_ = SetWindowsHookExW(WH_CALLWNDPROCRET, afterWindowProcedure, nullptr,
                              GetCurrentThreadId());
    QVERIFY(hook_);
    // The pointer over the window, as Qt sees it.
    Request answered{};
    QVERIFY(moveOver(clientPoint(30, 30), hwnd_, answered, true));
    QVERIFY(moveOver(clientPoint(40, 40), hwnd_, answered, true));
    QCOMPARE(nameOf(GetCursor()), u"arrow"_s);
}

void TestPointerWin::cleanupTestCase()
{
    if (hook_)
        UnhookWindowsHookEx(hook_);
}

POINT TestPointerWin::clientPoint(int x, int y) const
{
    POINT p{x, y};
    ClientToScreen(hwnd_, &p);
    return p;
}

// The change shows at once, while the caller keeps the event loop from
// running, and the default comes back the same way.
void TestPointerWin::hourglassAtOnce()
{
    pointer().setHourglass(window_.get());
    QCOMPARE(nameOf(GetCursor()), u"hourglass"_s);
    pointer().setDefault(window_.get());
    QCOMPARE(nameOf(GetCursor()), u"arrow"_s);
}

void TestPointerWin::hourglassStaysOverTheWindowWhileTheErrorBoxIsUp()
{
    // A folder that is not there: the writer fails to open its file and
    // shows the system's text in a box owned by the window.
    const QString folder = QDir::toNativeSeparators(
        QDir::tempPath() + u"/vellox-no-such-folder-%1/"_s.arg(GetCurrentProcessId()));
    QVERIFY(!QDir(folder).exists());

    // Points of the client area that the box, centred over it, leaves free,
    // in the order the mouse visits them; the box's own middle.
    const QList<POINT> overWindow{clientPoint(12, 12), clientPoint(500, 20),
                                  clientPoint(30, 350), clientPoint(490, 340)};
    Seen seen;
    const DWORD thread = GetCurrentThreadId();
    const HWND window = hwnd_;
    std::thread watcher([&] {
        const HWND box = waitForBox(thread);
        if (!box)
            return;
        Sleep(100);
        seen.found = true;
        seen.atOpening = shownCursor();
        for (const POINT& p : overWindow) {
            if (WindowFromPoint(p) != window) {
                seen.failures << u"(%1, %2) is not over the window"_s.arg(p.x).arg(p.y);
                continue;
            }
            Request answered{};
            if (!moveOver(p, window, answered, false)) {
                seen.failures << u"no cursor request at (%1, %2)"_s.arg(p.x).arg(p.y);
                continue;
            }
            Sleep(20);
            seen.overWindow << u"hit test %1, answered %2, shown %3"_s.arg(answered.hitTest)
                                   .arg(nameOf(answered.after), nameOf(shownCursor()));
        }
        // A click on the blocked window: the system's answer to it (the
        // box flashes, a beep), and still the hourglass.
        {
            const size_t from = requestCount();
            sendButton(MOUSEEVENTF_LEFTDOWN);
            sendButton(MOUSEEVENTF_LEFTUP);
            Request clicked{};
            for (int i = 0; i < 300 && !requestSince(from, window, clicked); ++i)
                Sleep(10);
            Sleep(20);
            seen.onClick = u"hit test %1, answered %2, shown %3"_s.arg(clicked.hitTest)
                               .arg(nameOf(clicked.after), nameOf(shownCursor()));
        }
        RECT r{};
        GetWindowRect(box, &r);
        Request answered{};
        if (moveOver(POINT{(r.left + r.right) / 2, r.top + (r.bottom - r.top) / 3}, box,
                     answered, false)) {
            Sleep(20);
            seen.overBox = u"answered %1, shown %2"_s.arg(nameOf(answered.after),
                                                          nameOf(shownCursor()));
        }
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    });
    const qint16 status = WriteFillFile(u"8"_s, 1, u"KB"_s, folder, u"a"_s, window_.get());
    watcher.join();

    QCOMPARE(status, qint16(-1));
    QVERIFY2(seen.found, "no error box appeared");
    QVERIFY2(seen.failures.isEmpty(), qPrintable(seen.failures.join(u"; "_s)));
    QCOMPARE(nameOf(seen.atOpening), u"hourglass"_s);
    const QString held = u"hit test %1, answered hourglass, shown hourglass"_s.arg(HTERROR);
    QCOMPARE(seen.overWindow, QStringList(overWindow.size(), held));
    QCOMPARE(seen.onClick, held);
    // The box is the system's window with the system's cursor.
    QCOMPARE(seen.overBox, u"answered arrow, shown arrow"_s);

    // The box has closed and the writer has set the default again.
    QCOMPARE(nameOf(GetCursor()), u"arrow"_s);
    Request answered{};
    QVERIFY(moveOver(clientPoint(200, 300), hwnd_, answered, true));
    QCOMPARE(answered.hitTest, HTCLIENT);
    QCOMPARE(nameOf(GetCursor()), u"arrow"_s);
    QCOMPARE(nameOf(shownCursor()), u"arrow"_s);
}

QTEST_MAIN(TestPointerWin)
#include "tst_pointer_win.moc"
