#include "platform/fixed_window_keeper_unix.h"

#include "platform/window_frame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace vellox::platform {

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

// Through X, the title bar of every window and dialog: before the window is
// mapped (its show event comes first) the window manager is asked for what
// the window's flags allow (prepareTitleBar()).  And a window without a
// minimise button that is minimised all the same, by a window manager that
// does not offer minimise for it (no _NET_WM_ACTION_MINIMIZE), is shown
// again at once: such a desktop may have nothing (no task bar, no icon) to
// bring it back by, and a modal box hidden with its owner leaves the program
// blocked and out of sight.  Mapping an iconic window again is how a client
// asks for it back (Qt maps it as the minimised state is taken off); the
// window manager brings back its boxes with it.  Where the window manager
// offers minimise (KWin's button, whatever the hints say), it stays its way.
class TitleBarKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::WindowStateChange)
            return false;
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget || !widget->isWindow()
            || (widget->windowType() != Qt::Window && widget->windowType() != Qt::Dialog)
            || (widget->windowFlags() & Qt::WindowMinimizeButtonHint))
            return false;
        QWindow* window = widget->windowHandle();
        if (!window)
            return false;
        if (type == QEvent::Show) {
            prepareTitleBar(window);
        } else if ((widget->windowState() & Qt::WindowMinimized)
                   && !windowManagerOffersMinimise(window)) {
            QTimer::singleShot(0, widget, [widget] {
                if (widget->isVisible() && (widget->windowState() & Qt::WindowMinimized))
                    widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
            });
        }
        return false;
    }
};

} // namespace

void keepFixedWindows()
{
    const QString platform = QGuiApplication::platformName();
    const bool wayland = platform.startsWith(QLatin1String("wayland"));
    if (wayland || platform == QLatin1String("xcb"))
        qApp->installEventFilter(new FixedWindowKeeper(qApp, wayland));
    if (platform == QLatin1String("xcb"))
        qApp->installEventFilter(new TitleBarKeeper(qApp));
}

} // namespace vellox::platform
