/*
 * Measures a window's frame through Win32 calls, while the start-up and shutdown hooks have
 * nothing to do on this platform.
 */
#include "platform/display_platform.h"

#include <QWindow>

#include <windows.h>

#include <cmath>

namespace vellox::platform {

// Windows has one display platform, Qt's windows plugin.
void prepareDisplayPlatform(int, char*[])
{
}

int endAfterEventLoop(int status)
{
    return status;
}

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
    // A client rectangle starts at 0,0, so its right and bottom are sizes and need the client
    // origin in screen coordinates added. With frame.left 92, origin.x 100 and ratio 2, the left
    // margin is 4.
    return {scaled(origin.x - frame.left), scaled(origin.y - frame.top),
            scaled(frame.right - (origin.x + client.right)),
            scaled(frame.bottom - (origin.y + client.bottom))};
}

} // namespace vellox::platform
