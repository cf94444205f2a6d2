#include "platform/window_frame.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

namespace vellox::platform {

namespace {

template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPointer<Reply> owned(Reply* reply)
{
    return ReplyPointer<Reply>(reply, &std::free);
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    const auto reply = owned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Whether the window manager lists `atom` in the root window's _NET_SUPPORTED.
bool supportedByWindowManager(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t atom)
{
    const xcb_atom_t supported = internAtom(connection, "_NET_SUPPORTED");
    uint32_t offset = 0;
    for (;;) {
        const auto reply = owned(xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, offset, 1024),
            nullptr));
        if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32)
            return false;
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
        for (int i = 0; i < count; ++i) {
            if (atoms[i] == atom)
                return true;
        }
        if (reply->bytes_after == 0 || count == 0)
            return false;
        offset += uint32_t(count);
    }
}

// The window's _NET_FRAME_EXTENTS (left, right, top, bottom), if it has them.
std::optional<QMargins> frameExtents(xcb_connection_t* connection, xcb_window_t window,
                                     xcb_atom_t extents)
{
    const auto reply = owned(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4),
        nullptr));
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32
        || xcb_get_property_value_length(reply.get()) != 4 * int(sizeof(uint32_t)))
        return std::nullopt;
    const auto* value = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return QMargins(int(value[0]), int(value[2]), int(value[1]), int(value[3]));
}

// Asks the window manager for the frame it will put around the unmapped
// `window` and waits for the answer, the window's _NET_FRAME_EXTENTS.  The
// property is deleted first, so that an earlier answer is not taken for
// this one.  Qt's own thread reads the connection's events, so the answer
// is read, not waited for as an event: the property is asked for until it
// is there.
std::optional<QMargins> requestFrameExtents(xcb_connection_t* connection, xcb_window_t window)
{
    const auto geometry = owned(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!geometry)
        return std::nullopt;
    const xcb_atom_t request = internAtom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    if (request == XCB_ATOM_NONE || !supportedByWindowManager(connection, geometry->root, request))
        return std::nullopt;
    const xcb_atom_t extents = internAtom(connection, "_NET_FRAME_EXTENTS");
    if (extents == XCB_ATOM_NONE)
        return std::nullopt;

    xcb_delete_property(connection, window, extents);
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = request;
    xcb_send_event(connection, 0, geometry->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    for (;;) {
        if (const auto margins = frameExtents(connection, window, extents))
            return margins;
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace

namespace {

const QNativeInterface::QX11Application* x11Application()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                              : nullptr;
    return x11 && x11->connection() ? x11 : nullptr;
}

// The X server's pixels to the window's own.
QMargins inWindowPixels(const QMargins& margins, const QWindow* window)
{
    const double ratio = window->devicePixelRatio();
    const auto scaled = [ratio](int pixels) { return int(std::lround(pixels / ratio)); };
    return {scaled(margins.left()), scaled(margins.top()), scaled(margins.right()),
            scaled(margins.bottom())};
}

} // namespace

QMargins windowFrameMargins(const QWindow* window) { return window->frameMargins(); }

QMargins expectedFrameMargins(QWindow* window)
{
    const auto* x11 = x11Application();
    if (!x11)
        return window->frameMargins();
    const auto margins = requestFrameExtents(x11->connection(), xcb_window_t(window->winId()));
    return margins ? inWindowPixels(*margins, window) : QMargins();
}

std::optional<QMargins> framedMargins(QWindow* window)
{
    const auto* x11 = x11Application();
    if (!x11)
        return window->frameMargins();
    xcb_connection_t* connection = x11->connection();
    const xcb_atom_t extents = internAtom(connection, "_NET_FRAME_EXTENTS");
    if (extents == XCB_ATOM_NONE)
        return std::nullopt;
    const auto margins = frameExtents(connection, xcb_window_t(window->winId()), extents);
    if (!margins)
        return std::nullopt;
    return inWindowPixels(*margins, window);
}

void placeFrame(QWindow* window, const QPoint& corner, const QMargins&)
{
    window->setFramePosition(corner);
}

} // namespace vellox::platform
