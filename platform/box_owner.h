#pragma once

#include <QIcon>

class QWidget;

// Who owns a message box.  Every box of the program is owned by a window of
// the program, found the same way each time and never guessed from the window
// that happens to be active (just after a box has closed no window is).
namespace vellox::platform {

// Registers the program's main window.  Called once by the window itself; the
// registration ends by itself when the window is destroyed.
void setMainWindow(QWidget* window);

// The registered main window, or, when none is registered, the one visible
// top-level window that is no dialog; null when there is none or several.
QWidget* mainWindow();

// The owner of a box shown now: the program's modal dialog shown last (the
// folder chooser, or a box over which a further box opens), passing over a
// box that has been answered and is closing; else the main window.  Null only
// when the program shows no window at all.
QWidget* boxOwner();

// The icon a box shows in its title bar: the main window's icon, else the
// owner's, else the application's.
QIcon boxIcon(const QWidget* owner);

} // namespace vellox::platform
