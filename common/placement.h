#pragma once

class QScreen;
class QWidget;

namespace vellox {

// Places the top-level `window` so that its frame, title bar included, is
// centred on the available area of `screen` (the window's own screen when
// null).  Call it before the window is shown: the window is placed as it is
// shown, before the window system maps it, by the frame that the window
// system says it will draw (Windows knows it before the first showing; an
// X11 window manager says it when asked), and the place asked for is that
// of the frame's corner, so nothing moves the window afterwards.  Called on
// a window already shown, it moves the window by the frame it has.
void centreOnScreen(QWidget* window, const QScreen* screen = nullptr);

} // namespace vellox
