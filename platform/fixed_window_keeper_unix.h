#pragma once

// The keepers of windows on the Unix desktops' display platforms (fixed-size
// windows; through X, also the title bar's buttons and windows that the
// window manager minimises without offering a way back), private to
// display_platform_unix.cpp.

namespace vellox::platform {

// Installs, on Qt's native Wayland and X11 (xcb) platforms, the application-
// wide filter by which a fixed-size top-level window (its minimum size equal
// to its maximum) keeps its size where the window system maximises, makes
// full screen or resizes it anyway: the window accepts the size it is given
// and goes back to its own size and normal state at once (see
// prepareDisplayPlatform() in display_platform.h).  Does nothing on any other
// platform.  Through X it also installs the title-bar keeper (see
// prepareTitleBar() in window_frame.h).  Run by the QApplication's constructor (qAddPreRoutine), once the
// platform is chosen.
void keepFixedWindows();

} // namespace vellox::platform
