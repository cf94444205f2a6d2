#include "platform/window_frame.h"

#include "platform/display_platform.h"

#include <QWindow>

namespace vellox::platform {

QMargins expectedFrameMargins(QWindow* window) { return windowFrameMargins(window); }

std::optional<QMargins> framedMargins(QWindow* window) { return windowFrameMargins(window); }

void placeFrame(QWindow* window, const QPoint& corner, const QMargins& frame)
{
    // Qt's frame-inclusive placement on Windows goes by QWindow::frameMargins(),
    // which leaves out Windows 10's invisible resize borders.
    window->setPosition(corner + QPoint(frame.left(), frame.top()));
}

// Windows draws the title bar that the window's flags ask for.
void prepareTitleBar(QWindow*) {}

bool windowManagerOffersMinimise(QWindow*) { return true; }

} // namespace vellox::platform
