/*
 * Asks the X server directly, over the connection Qt already holds, about window frames, window
 * types and allowed actions. The public functions first get that connection through
 * x11Application() and fall back to Qt's own answer, or to a fixed one, when there is none. Each
 * query is a blocking round trip whose reply is owned by a smart pointer and checked for type and
 * format before its bytes are read. Frame sizes arrive in X pixels and are scaled to the window's
 * own before they leave. No state is kept between calls, so atoms and the window manager's name
 * are looked up anew each time.
 */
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
#include <string>
#include <thread>
#include <vector>

namespace vellox::platform {

namespace {

// xcb allocates replies with malloc and leaves them to the caller, so they must go back through
// free, not delete.
template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

// A null reply (failed request, lost connection) may be passed in: the pointer is then empty and
// free is not called, so callers test the result.
template <typename Reply>
ReplyPointer<Reply> owned(Reply* reply)
{
    return ReplyPointer<Reply>(reply, &std::free);
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    // The 0 asks the server to create the atom if it is missing, so XCB_ATOM_NONE comes back only
    // when the request itself fails.
    const auto reply = owned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Whether the window manager lists `atom` in the root window's _NET_SUPPORTED.
bool supportedByWindowManager(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t atom)
{
    const xcb_atom_t supported = internAtom(connection, "_NET_SUPPORTED");
    // The offset counts 32-bit units, and an atom is one unit, so the atoms read so far are the
    // next offset. With 1500 atoms, the first round reads 1024 and leaves 1904 bytes, and the
    // second starts at 1024 and reads the last 476.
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
        // The test for zero atoms ends the loop where the offset would no longer advance.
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
    // The length must be exactly 16 bytes, since all four values are read below without further
    // checks.
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32
        || xcb_get_property_value_length(reply.get()) != 4 * int(sizeof(uint32_t)))
        return std::nullopt;
    const auto* value = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // QMargins takes left, top, right, bottom, so the middle values change places: a property of
    // 1, 2, 30, 4 becomes QMargins(1, 30, 2, 4).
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
    // The geometry is fetched for its root window, which carries _NET_SUPPORTED and receives the
    // message below.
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

    // The server handles one connection's requests in order, so the old value is gone before the
    // window manager can see the message.
    xcb_delete_property(connection, window, extents);
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = request;
    // The event goes to the root window with the substructure masks, which is how it reaches the
    // window manager; message.window says which window is meant.
    xcb_send_event(connection, 0, geometry->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    for (;;) {
        // The property is read before the deadline is tested, so even a late wake-up gets a last
        // look. The calling thread is blocked throughout.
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
    // There is no application object early or late in the program, and no X11 interface on other
    // platforms. Callers can use connection() unchecked once this returns non-null.
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                              : nullptr;
    return x11 && x11->connection() ? x11 : nullptr;
}

// The X server's pixels to the window's own.
QMargins inWindowPixels(const QMargins& margins, const QWindow* window)
{
    // Each side is rounded by itself, halves away from zero: at a ratio of 2, a title bar of 57
    // pixels gives 28.5 and so 29.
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
    // Without an answer the result is zero margins, the same as for a window without a frame.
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
    // One read, with no request and no waiting: an empty result means the property is not there
    // yet, and the caller may ask again.
    const auto margins = frameExtents(connection, xcb_window_t(window->winId()), extents);
    if (!margins)
        return std::nullopt;
    return inWindowPixels(*margins, window);
}

void placeFrame(QWindow* window, const QPoint& corner, const QMargins&)
{
    window->setFramePosition(corner);
}

namespace {

// The atoms of a window's property of type ATOM (empty where it has none).
std::vector<xcb_atom_t> atomList(xcb_connection_t* connection, xcb_window_t window,
                                 xcb_atom_t property)
{
    // Reads at most 64 atoms, in a single request.
    const auto reply = owned(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ATOM, 0, 64),
        nullptr));
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32)
        return {};
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    return {atoms, atoms + xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t))};
}

// The window a window names in its _NET_SUPPORTING_WM_CHECK, or none.
xcb_window_t supportingWindow(xcb_connection_t* connection, xcb_window_t window,
                              xcb_atom_t check)
{
    const auto reply = owned(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, check, XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32
        || xcb_get_property_value_length(reply.get()) != int(sizeof(xcb_window_t)))
        return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

// The name of the running EWMH window manager (the _NET_WM_NAME of the
// window that the root window's _NET_SUPPORTING_WM_CHECK names, which names
// itself the same way), or empty.
std::string windowManagerName(xcb_connection_t* connection, xcb_window_t root)
{
    const xcb_atom_t check = internAtom(connection, "_NET_SUPPORTING_WM_CHECK");
    const xcb_window_t manager = supportingWindow(connection, root, check);
    // The property on the root can outlive the window manager that set it. A manager window that
    // is gone, or whose number now belongs to some other window, does not name itself and is
    // rejected here.
    if (manager == XCB_WINDOW_NONE || supportingWindow(connection, manager, check) != manager)
        return {};
    const auto reply = owned(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, manager, internAtom(connection, "_NET_WM_NAME"),
                         internAtom(connection, "UTF8_STRING"), 0, 64),
        nullptr));
    if (!reply || reply->format != 8)
        return {};
    const auto* text = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return {text, text + xcb_get_property_value_length(reply.get())};
}

xcb_window_t rootOf(xcb_connection_t* connection, xcb_window_t window)
{
    const auto geometry = owned(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    return geometry ? geometry->root : xcb_window_t(XCB_WINDOW_NONE);
}

} // namespace

void prepareTitleBar(QWindow* window)
{
    const auto* x11 = x11Application();
    // The checks that need no round trip come first; child windows and windows with a minimise
    // button are left alone.
    if (!x11 || window->parent() || (window->flags() & Qt::WindowMinimizeButtonHint))
        return;
    const Qt::WindowType type = window->type();
    if (type != Qt::Window && type != Qt::Dialog)
        return;
    xcb_connection_t* connection = x11->connection();
    const auto native = xcb_window_t(window->winId());
    const xcb_window_t root = rootOf(connection, native);
    if (root == XCB_WINDOW_NONE || windowManagerName(connection, root) != "Openbox")
        return;

    // openbox takes the first type it knows; the others stay for whoever
    // else reads the window's types.
    const xcb_atom_t types = internAtom(connection, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t toolbar = internAtom(connection, "_NET_WM_WINDOW_TYPE_TOOLBAR");
    std::vector<xcb_atom_t> list = atomList(connection, native, types);
    // A repeated call finds the toolbar type in front and changes nothing, so it is not added
    // twice.
    if (!list.empty() && list.front() == toolbar)
        return;
    // Without a type of its own, the window would be left with toolbar alone, so the type matching
    // Qt's is put in first.
    if (list.empty())
        list.push_back(internAtom(connection, type == Qt::Dialog ? "_NET_WM_WINDOW_TYPE_DIALOG"
                                                                 : "_NET_WM_WINDOW_TYPE_NORMAL"));
    // A list of dialog, normal becomes toolbar, dialog, normal.
    list.insert(list.begin(), toolbar);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, native, types, XCB_ATOM_ATOM, 32,
                        uint32_t(list.size()), list.data());
    // No reply is awaited after the change, so without the flush it could stay in xcb's buffer
    // while the window is mapped.
    xcb_flush(connection);
}

bool windowManagerOffersMinimise(QWindow* window)
{
    const auto* x11 = x11Application();
    if (!x11)
        return true;
    xcb_connection_t* connection = x11->connection();
    // A missing property gives an empty list and so false, which is also the answer before the
    // window manager has written it.
    const std::vector<xcb_atom_t> actions = atomList(
        connection, xcb_window_t(window->winId()), internAtom(connection, "_NET_WM_ALLOWED_ACTIONS"));
    const xcb_atom_t minimise = internAtom(connection, "_NET_WM_ACTION_MINIMIZE");
    for (const xcb_atom_t action : actions) {
        if (action == minimise)
            return true;
    }
    return false;
}

} // namespace vellox::platform
