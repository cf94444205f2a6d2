#include "platform/pointer.h"
#include "platform/services.h"

#include <QGuiApplication>
#include <QWidget>

#if defined(VELLOX_HAVE_XCB)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace vellox::platform {
namespace {

// The window's own cursor.  On X the request waits in the connection's
// buffer until the event loop flushes it; the long work that follows keeps
// the loop from running, so the connection is flushed here, without handling
// any event.
class QtPointer final : public Pointer {
public:
    void setHourglass(QWidget* window) override
    {
        if (!window)
            return;
        window->setCursor(Qt::WaitCursor);
        flush();
    }

    void setDefault(QWidget* window) override
    {
        if (!window)
            return;
        window->unsetCursor();
        flush();
    }

private:
    static void flush()
    {
#if defined(VELLOX_HAVE_XCB)
        if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                : nullptr)
            xcb_flush(x11->connection());
#endif
    }
};

} // namespace

Pointer& realPointer()
{
    static QtPointer p;
    return p;
}

} // namespace vellox::platform
