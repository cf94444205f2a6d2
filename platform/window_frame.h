#pragma once

#include <QMargins>
#include <QPoint>

#include <optional>

class QWindow;

namespace vellox::platform {

// The frame around the top-level `window` (title bar and borders) as the
// window system places the window by it, in the window's own pixels; the
// native window must exist.  Qt's QWindow::frameMargins() on Windows leaves
// out the resize borders that Windows 10 draws invisible, although Windows
// places and centres a window by its whole frame, those borders included
// (and Wine draws no invisible border at all): there it is the window
// rectangle less the client area.  Elsewhere it is QWindow::frameMargins().
QMargins windowFrameMargins(const QWindow* window);

// The frame (title bar and borders) that the window system will put around
// the top-level `window` when it is shown, in the window's own pixels, known
// before the window is shown; the native window must exist.
//
// Windows frames a window when it is made: there it is windowFrameMargins().
// An X11 window manager frames a window only when the window is mapped; one
// that lists _NET_REQUEST_FRAME_EXTENTS in _NET_SUPPORTED tells beforehand
// which frame it will draw: asked with that message, it sets the window's
// _NET_FRAME_EXTENTS, which is waited for (a second at most).  Without a
// window manager, with one that does not answer, and on other platforms
// (native Wayland, offscreen) it is QWindow::frameMargins(), which is no
// frame at all before the window is shown.
QMargins expectedFrameMargins(QWindow* window);

// The frame that the window system has put around the top-level `window`
// once it is shown, in the window's own pixels, or nothing while that is not
// known.  Through X it is the window's _NET_FRAME_EXTENTS as the X server
// has it: just after the window is mapped, Qt's QWindow::frameMargins() may
// still be reckoned from the window manager's frame window before that has
// its size (KWin), or from a property Qt has not yet seen change.  On
// Windows it is windowFrameMargins(); elsewhere QWindow::frameMargins().
std::optional<QMargins> framedMargins(QWindow* window);

// Asks that the top-level `window` stand with the top-left corner of its
// frame at `corner`, the frame being `frame` (from expectedFrameMargins()).
// On Windows the window's client area is moved to the corner plus the
// frame's left and top.  Through X the corner itself is asked for, with
// north-west gravity (QWindow::setFramePosition): the window manager puts
// the corner of the frame that it draws there, whatever frame that is.
void placeFrame(QWindow* window, const QPoint& corner, const QMargins& frame);

// Called for the top-level `window` (a window or a dialog) after its native
// window is made and before it is mapped: asks the window manager for a
// title bar with what the window's flags allow, where the flags alone do not
// get it.  Qt writes the flags into _MOTIF_WM_HINTS, which most X11 window
// managers follow.  openbox takes from them only whether the window can be
// moved, resized and decorated: it puts an iconify button on every window
// whose _NET_WM_WINDOW_TYPE is normal or dialog (and a maximise button beside
// it, drawn disabled on a window of fixed size), and its iconify hides the
// window and its boxes.  It leaves that button out only for the toolbar and
// menu types, which keep its title bar, title and close button; so under
// openbox, a window without Qt::WindowMinimizeButtonHint is given the
// toolbar type ahead of the types Qt has written, and openbox then draws
// close alone, lists no _NET_WM_ACTION_MINIMIZE and refuses to iconify it.
// Another window manager, native Wayland and Windows are left to the flags.
void prepareTitleBar(QWindow* window);

// Whether the window manager offers to minimise the top-level `window`:
// through X, whether it lists _NET_WM_ACTION_MINIMIZE in the window's
// _NET_WM_ALLOWED_ACTIONS (KWin does, whatever the window's hints say, and
// draws a minimise button; its task bar brings the window back).  A window
// manager that does not list it yet iconifies the window gives the user
// nothing to bring it back by.  Elsewhere true.
bool windowManagerOffersMinimise(QWindow* window);

} // namespace vellox::platform
