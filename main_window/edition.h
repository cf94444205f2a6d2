#pragma once

// The edition of this build, fixed by the build files: the fill-character
// edition (Vellox) or the zero-fill edition (Vellox-zero).  What only the fill-character edition has, the
// fill-character row with its texts, lives in edition_fill.cpp, which only
// that edition compiles; the zero-fill edition compiles edition_zero.cpp.

#ifndef VELLOX_EDITION_NAME
#error "VELLOX_EDITION_NAME is set by main_window/editions.cmake"
#endif

namespace vellox::edition {

// The application name and version ("Vellox" 1.01, "Vellox-zero" 1.00), and
// the name of the program file.
inline constexpr const char* kName = VELLOX_EDITION_NAME;
inline constexpr const char* kVersion = VELLOX_EDITION_VERSION;
inline constexpr const char* kProgram = VELLOX_EDITION_PROGRAM;

// The name of the edition's menu entry, by which a desktop ties the running
// window to it.
inline constexpr const char* kDesktopId = VELLOX_EDITION_DESKTOP_ID;

// The caption of the main window, the same in both editions.
inline constexpr const char* kCaption = "Vellox";

} // namespace vellox::edition
