#include "platform/window_frame.h"

#include <QWindow>

#include <windows.h>

#include <cmath>

namespace vellox::platform {

QMargins windowFrameMargins(const QWindow* window)
{
    const auto hwnd = reinterpret_cast<HWND>(window->winId());
    RECT frame;
    RECT client;
    POINT origin{0, 0};
    if (!GetWindowRect(hwnd, &frame) || !GetClientRect(hwnd, &client)
        || !ClientToScreen(hwnd, &origin))
        return window->frameMargins();
    // Device pixels to the window's own.
    const double ratio = window->devicePixelRatio();
    const auto scaled = [ratio](long pixels) { return int(std::lround(pixels / ratio)); };
    return {scaled(origin.x - frame.left), scaled(origin.y - frame.top),
            scaled(frame.right - (origin.x + client.right)),
            scaled(frame.bottom - (origin.y + client.bottom))};
}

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
