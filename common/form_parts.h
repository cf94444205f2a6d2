#pragma once

// What the windows (the main window and the folder chooser) share in making
// their controls: a layout table in twips and the command buttons.

#include <QString>

class QPushButton;
class QWidget;

namespace vellox {

// A position and size in twips, from the client area of the window.
struct Place {
    int left, top, width, height;
};

// Gives `widget` the pixels of `p` at the logical DPI of `window`.
void place(QWidget* widget, const Place& p, const QWidget* window);

// A command button named `name` (its object name) with its caption.  It is
// neither the default nor the cancel button: Enter presses only the button
// that has the focus, and Escape none.
QPushButton* newButton(QWidget* parent, const QString& name, const QString& caption);

} // namespace vellox
