#pragma once

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QRect>

class QScreen;
class QWidget;

namespace vellox {

// Pixels for a measure in twips: 15 twips a pixel at 96 dpi, scaled with the
// logical DPI of the widget's screen.
int twipsToPixels(int twips, const QWidget* widget = nullptr);
QRect twipsRect(int left, int top, int width, int height, const QWidget* widget = nullptr);

// Places the top-level `window` so that its frame, title bar included, is
// centred on the available area of `screen` (the window's own screen when
// null).  Call it before the window is shown: the window is placed as it is
// shown, before the window system maps it, by the frame that the window
// system says it will draw (Windows knows it before the first showing; an
// X11 window manager says it when asked), and the place asked for is that
// of the frame's corner, so nothing moves the window afterwards.  Called on
// a window already shown, it moves the window by the frame it has.
void centreOnScreen(QWidget* window, const QScreen* screen = nullptr);

// "ＭＳ ゴシック" (fixed pitch) and "ＭＳ Ｐゴシック" (proportional) with the
// fallbacks of a Linux desktop, so that Japanese is drawn in one font.
QFont gothicFont(double pointSize);
QFont pGothicFont(double pointSize);

// The program's picture: a small pale-yellow box in front of a larger
// pale-green box, 32 x 32 pixels in a 16-colour palette.
QImage programImage();
QIcon programIcon();

} // namespace vellox
