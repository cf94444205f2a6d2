#include "platform/display_platform.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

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

std::string variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Qt takes "-platform NAME", and every option with two dashes as well.
bool hasPlatformArgument(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    }
    return false;
}

constexpr Qt::WindowStates kCompositorStates = Qt::WindowMaximized | Qt::WindowFullScreen;

// On native Wayland the compositor sizes a maximised or full-screen window,
// and it ends the connection when the window then commits any other size;
// Qt keeps a window within the maximum size of its QWindow, so a fixed-size
// window did exactly that.  This filter lifts the maximum of the QWindow
// (the widget keeps its own, so layouts and size hints do not change), lets
// the window take the configured size, and puts it back into its normal
// state and fixed size at once.  A resize from the window's edges is undone
// the same way.
class FixedWindowKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::WindowStateChange && type != QEvent::Resize)
            return false;
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget || !widget->isWindow() || widget->minimumSize() != widget->maximumSize())
            return false;

        if (type == QEvent::Show) {
            // After the widget's own show handling, which may fix its size
            // (and so the QWindow's maximum) once more.
            QTimer::singleShot(0, widget, [widget] { liftWindowMaximum(widget); });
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
    static void liftWindowMaximum(QWidget* widget)
    {
        if (QWindow* window = widget->windowHandle())
            window->setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    }
};

// Run by the QApplication's constructor, once the platform is chosen.
void keepFixedWindowsOnWayland()
{
    if (QGuiApplication::platformName() == QLatin1String("wayland"))
        qApp->installEventFilter(new FixedWindowKeeper(qApp));
}

} // namespace

void prepareDisplayPlatform(int argc, char* argv[])
{
    DisplayEnvironment environment;
    environment.display = variable("DISPLAY");
    environment.waylandDisplay = variable("WAYLAND_DISPLAY");
    environment.qpaPlatform = variable("QT_QPA_PLATFORM");
    environment.sessionType = variable("XDG_SESSION_TYPE");
    environment.platformArgument = hasPlatformArgument(argc, argv);

    const std::string platform = chooseQtPlatform(environment);
    if (!platform.empty())
        setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    qAddPreRoutine(keepFixedWindowsOnWayland);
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
