#include "platform/pointer.h"
#include "platform/services.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <windows.h>

namespace vellox::platform {
namespace {

// The window's own cursor, as on the other platforms: Qt calls SetCursor at
// once, so it shows while the long work that follows keeps the event loop
// from running.
//
// Windows asks a window for its cursor (WM_SETCURSOR) on every mouse move,
// and a window that is disabled, as the owner of a message box is while the
// box is up, is asked with the hit test HTERROR; Qt leaves that to
// DefWindowProc, which sets the arrow.  So while a window has the hourglass,
// the filter answers WM_SETCURSOR with HTERROR for it with the hourglass:
// it stays over the window until the caller sets the default again, after
// the box.  The box itself is the system's window and shows its own cursor.
// An enabled window is left to Qt, whose widgets keep their own cursors.
class WinPointer final : public Pointer, private QAbstractNativeEventFilter {
public:
    void setHourglass(QWidget* window) override
    {
        if (!window)
            return;
        window->setCursor(Qt::WaitCursor);
        QWidget* top = window->window();
        waiting_.removeAll(nullptr);
        if (!waiting_.contains(top))
            waiting_.append(top);
        if (!installed_ && QCoreApplication::instance()) {
            QCoreApplication::instance()->installNativeEventFilter(this);
            installed_ = true;
        }
    }

    void setDefault(QWidget* window) override
    {
        if (!window)
            return;
        waiting_.removeAll(window->window());
        waiting_.removeAll(nullptr);
        window->unsetCursor();
    }

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override
    {
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message != WM_SETCURSOR || short(LOWORD(msg->lParam)) != HTERROR
            || !isWaiting(msg->hwnd))
            return false;
        // A click on the disabled window: the system's answer to it (the
        // beep) as DefWindowProc gives it, then the hourglass again.
        const UINT mouse = HIWORD(msg->lParam);
        if (mouse == WM_LBUTTONDOWN || mouse == WM_RBUTTONDOWN || mouse == WM_MBUTTONDOWN
            || mouse == WM_XBUTTONDOWN)
            DefWindowProcW(msg->hwnd, msg->message, msg->wParam, msg->lParam);
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        *result = TRUE;
        return true;
    }

    bool isWaiting(HWND hwnd) const
    {
        for (const QPointer<QWidget>& window : waiting_) {
            if (!window)
                continue;
            // internalWinId: no window handle is made for a window without.
            const HWND own = reinterpret_cast<HWND>(window->internalWinId());
            if (own && (hwnd == own || IsChild(own, hwnd)))
                return true;
        }
        return false;
    }

    QList<QPointer<QWidget>> waiting_;
    bool installed_ = false;
};

} // namespace

Pointer& realPointer()
{
    static WinPointer p;
    return p;
}

} // namespace vellox::platform
