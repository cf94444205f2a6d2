#include "platform/display_platform.h"
#include "platform/process_environment_posix.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define VELLOX_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELLOX_LEAK_CHECK 1
#endif
#endif
#ifdef VELLOX_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace vellox::platform {

std::string chooseQtPlatform(const DisplayEnvironment& environment)
{
    if (environment.platformArgument || !environment.qpaPlatform.empty())
        return {};
    if (environment.display.empty())
        return {};
    const bool wayland = !environment.waylandDisplay.empty()
        || environment.sessionType == "wayland";
    return wayland ? "xcb;wayland" : "xcb";
}

namespace {

constexpr Qt::WindowStates kCompositorStates = Qt::WindowMaximized | Qt::WindowFullScreen;

// A window whose minimum size is its maximum keeps that size only where the
// window system honours the two; some do not.  On native Wayland a
// compositor sizes a maximised or full-screen window itself, and weston ends
// the connection when the window then commits any other size; Qt keeps a
// window within the maximum size of its QWindow, so a fixed-size window did
// exactly that.  Through X, weston's window manager maximises, makes full
// screen and resizes an X window whatever its size hints say, and leaves it
// so.  This filter lets the window take the size it is given and puts it back
// into its normal state and fixed size at once; a resize from the window's
// edges is undone the same way.
//
// Where Qt draws the title bar itself (on Wayland, with no server-side
// decoration: weston, mutter), its title bar offers maximise whatever the
// window asks for, so the filter also lifts the maximum of the QWindow (the
// widget keeps its own, so layouts and size hints do not change) and the
// window can take the compositor's size.  Where the compositor draws the
// title bar (KWin, sway), the window keeps its minimum equal to its maximum,
// by which those compositors tell a fixed-size window: no maximise button,
// no resize, and sway floats it instead of tiling it.  Which of the two a
// window has is known from Qt's own frame around it: a client-side title bar
// gives the window frame margins, a server-side one none.  Through X the
// maximum is never lifted (the window manager reads it).
class FixedWindowKeeper : public QObject {
public:
    FixedWindowKeeper(QObject* parent, bool wayland) : QObject(parent), wayland_(wayland) {}

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Expose && wayland_ && object->isWindowType()) {
            // Qt learns which title bar the window has from the compositor's
            // first configure, which comes before the window's first frame.
            liftWindowMaximum(static_cast<QWindow*>(object));
            return false;
        }
        if (type != QEvent::Show && type != QEvent::WindowStateChange && type != QEvent::Resize)
            return false;
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget || !widget->isWindow() || widget->minimumSize() != widget->maximumSize())
            return false;

        if (type == QEvent::Show) {
            // After the widget's own show handling, which may fix its size
            // (and so the QWindow's maximum) once more.
            if (wayland_)
                QTimer::singleShot(0, widget, [widget] { liftWindowMaximum(widget->windowHandle()); });
        } else if (type == QEvent::WindowStateChange) {
            if (widget->windowState() & kCompositorStates)
                QTimer::singleShot(0, widget, [widget] {
                    widget->setWindowState(widget->windowState() & ~kCompositorStates);
                });
        } else if (!(widget->windowState() & kCompositorStates)
                   && widget->size() != widget->minimumSize()) {
            QTimer::singleShot(0, widget, [widget] {
                if (!(widget->windowState() & kCompositorStates))
                    widget->resize(widget->minimumSize());
            });
        }
        return false;
    }

private:
    // Lifts the maximum of a fixed-size top-level window that carries Qt's
    // own title bar.
    static void liftWindowMaximum(QWindow* window)
    {
        if (!window || window->parent() || window->minimumSize() != window->maximumSize()
            || window->frameMargins().isNull())
            return;
        window->setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    }

    const bool wayland_;
};

// Run by the QApplication's constructor, once the platform is chosen.
void keepFixedWindows()
{
    const QString platform = QGuiApplication::platformName();
    const bool wayland = platform.startsWith(QLatin1String("wayland"));
    if (wayland || platform == QLatin1String("xcb"))
        qApp->installEventFilter(new FixedWindowKeeper(qApp, wayland));
}

} // namespace

void prepareDisplayPlatform(int argc, char* argv[])
{
    // libxcb writes to the X connection with plain writev(), which raises
    // SIGPIPE once the server has dropped the connection: the process would
    // end by that signal, silently, instead of taking Qt's (or libX11's)
    // path for a broken connection.  The program starts no other program,
    // so nothing inherits the setting.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);

    const std::string platform = chooseQtPlatform(processDisplayEnvironment(argc, argv));
    if (!platform.empty())
        setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    qAddPreRoutine(keepFixedWindows);
}

int endAfterEventLoop(int status)
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return status;
#ifdef VELLOX_LEAK_CHECK
    // A sanitized build looks for leaks here, as it would at a normal exit.
    __lsan_do_leak_check();
#endif
    std::fflush(nullptr);
    std::_Exit(status);
}

QMargins windowFrameMargins(const QWindow* window) { return window->frameMargins(); }

} // namespace vellox::platform
