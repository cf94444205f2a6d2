#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QRect>

class QWidget;

namespace vellox {

// Pixels for a measure in twips: 15 twips a pixel at 96 dpi, scaled with the
// logical DPI of the widget's screen.
int twipsToPixels(int twips, const QWidget* widget = nullptr);
QRect twipsRect(int left, int top, int width, int height, const QWidget* widget = nullptr);

// "ＭＳ ゴシック" (fixed pitch) and "ＭＳ Ｐゴシック" (proportional) with the
// fallbacks of a Linux desktop, so that Japanese is drawn in one font.
QFont gothicFont(double pointSize);
QFont pGothicFont(double pointSize);

// The program's picture: a small pale-yellow box in front of a larger
// pale-green box, 32 x 32 pixels in a 16-colour palette.
QImage programImage();
QIcon programIcon();

// The colours of the desktop: the window background of text boxes and the
// button face; and the error highlight of a box with an input fault.
QColor windowBackgroundColor();
QColor buttonFaceColor();
inline QColor errorColor() { return QColor(255, 0, 0); }

} // namespace vellox
