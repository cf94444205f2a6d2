// The hourglass must reach the X server while the program keeps its event
// loop from running.  A second X connection watches the cursor that the
// server shows over the window.

#include "platform/pointer.h"
#include "platform/services.h"

#include <QtTest>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

unsigned long shownCursor(Display* display)
{
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    const unsigned long serial = image ? image->cursor_serial : 0;
    XFree(image);
    return serial;
}

// Waits for the server, not for Qt: no Qt event is handled here.
bool waitForCursor(Display* display, unsigned long serial, bool equal)
{
    for (int i = 0; i < 200; ++i) {
        if ((shownCursor(display) == serial) == equal)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

class TestPointerX11 : public QObject {
    Q_OBJECT

private slots:
    void hourglassShowsWithoutTheEventLoop();
};

void TestPointerX11::hourglassShowsWithoutTheEventLoop()
{
    if (QGuiApplication::platformName() != u"xcb"_s)
        QSKIP("needs an X server");
    Display* display = XOpenDisplay(nullptr);
    QVERIFY(display);
    int eventBase = 0, errorBase = 0;
    QVERIFY(XFixesQueryExtension(display, &eventBase, &errorBase));

    QWidget window;
    window.resize(200, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    XWarpPointer(display, None, Window(window.winId()), 0, 0, 0, 0, 100, 100);
    XSync(display, False);

    // Let Qt create and cache both cursors first, so that the measured change
    // is a bare request that nothing else would send to the server.
    vellox::platform::Pointer& pointer = vellox::platform::realPointer();
    pointer.setHourglass(&window);
    QCoreApplication::processEvents();
    pointer.setDefault(&window);
    QCoreApplication::processEvents();
    QTest::qWait(50);
    const unsigned long normal = shownCursor(display);

    pointer.setHourglass(&window);
    QVERIFY2(waitForCursor(display, normal, false), "the hourglass did not reach the server");
    const unsigned long hourglass = shownCursor(display);

    pointer.setDefault(&window);
    QVERIFY2(waitForCursor(display, normal, true), "the default pointer did not come back");
    QVERIFY(hourglass != normal);

    XCloseDisplay(display);
}

QTEST_MAIN(TestPointerX11)
#include "tst_pointer_x11.moc"
