#include "common/placement.h"

#include "platform/window_frame.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <optional>

namespace vellox {

namespace {

// The place of the frame's top-left corner that centres the frame on the
// available area of the screen.
QPoint centredFrameCorner(const QWindow* window, const QMargins& frame, const QScreen* screen)
{
    const QSize size = window->size().grownBy(frame);
    const QRect area = screen->availableGeometry();
    return area.topLeft()
        + QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2);
}

// Places the window as it is shown: its size and screen are final then, and
// it is not mapped yet, so the window system takes the place asked for as
// the window's first place.  The place asked for is that of the frame's
// corner, for the frame that the window system says it will draw
// (platform::expectedFrameMargins).  An X11 window manager that cannot say
// so beforehand (KWin) frames the window only as it maps it: once the window
// is exposed, its frame is known, and if it is not the one the place was
// reckoned for, the frame's corner is asked for again, reckoned for the
// frame the window has.  Each place is the centred one for a frame, never a
// step from where the window stands, so it cannot overshoot, however the
// window manager has moved the window meanwhile.
class CentreWhenShown final : public QObject {
public:
    static constexpr const char* kName = "vellox-centre-when-shown";

    CentreWhenShown(QWindow* window, const QScreen* screen) : QObject(window), screen_(screen)
    {
        setObjectName(QLatin1String(kName));
        window->installEventFilter(this);
    }

    // A window manager that never tells the frame leaves the window where it
    // was placed first; one that frames the window late has a few seconds.
    static constexpr int kFramingMilliseconds = 5000;

    void setScreen(const QScreen* screen) { screen_ = screen; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = static_cast<QWindow*>(watched);
        if (!screen_) {
            finish(window);
        } else if (event->type() == QEvent::Show && !placed_) {
            placed_ = true;
            place(window, platform::expectedFrameMargins(window));
            QTimer::singleShot(kFramingMilliseconds, this, [this, window] { finish(window); });
        } else if (placed_ && (event->type() == QEvent::Expose || event->type() == QEvent::Move)
                   && window->isExposed()) {
            const std::optional<QMargins> frame = platform::framedMargins(window);
            if (!frame)
                return false;  // not framed yet
            if (*frame == frame_ || places_ > kMostPlaces)
                finish(window);
            else
                place(window, *frame);
        }
        return false;
    }

private:
    // A frame that changes again after the window is exposed is followed a
    // few times at most.
    static constexpr int kMostPlaces = 3;

    void place(QWindow* window, const QMargins& frame)
    {
        frame_ = frame;
        ++places_;
        platform::placeFrame(window, centredFrameCorner(window, frame, screen_), frame);
    }

    void finish(QWindow* window)
    {
        window->removeEventFilter(this);
        deleteLater();
    }

    QPointer<const QScreen> screen_;
    QMargins frame_;
    bool placed_ = false;
    int places_ = 0;
};

} // namespace

void centreOnScreen(QWidget* window, const QScreen* screen)
{
    if (!window)
        return;
    if (!screen)
        screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    window->winId();  // the native window, whose frame the platform may know
    QWindow* handle = window->windowHandle();
    if (handle->isVisible()) {
        const QMargins frame = platform::windowFrameMargins(handle);
        platform::placeFrame(handle, centredFrameCorner(handle, frame, screen), frame);
        return;
    }
    // Called again before the window is shown: one placement, on the screen
    // named last.
    if (auto* pending = handle->findChild<QObject*>(QLatin1String(CentreWhenShown::kName),
                                                      Qt::FindDirectChildrenOnly))
        static_cast<CentreWhenShown*>(pending)->setScreen(screen);
    else
        new CentreWhenShown(handle, screen);
}

} // namespace vellox
