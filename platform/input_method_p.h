#pragma once

// Not part of the platform layer's interface: the other side of
// switchInputMethodOff() (input_method.h), by which the tests set and read
// the input method's open state.

class QWidget;

namespace vellox::platform {

// Switches the input method on for the window that holds `box`, and tells
// whether it is on (it composes what is typed), where the platform lets a
// program set and read it (Windows); elsewhere the one does nothing and the
// other answers false.
void switchInputMethodOn(QWidget* box);
bool inputMethodOpen(QWidget* box);

} // namespace vellox::platform
