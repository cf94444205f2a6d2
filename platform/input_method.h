#pragma once

class QWidget;

namespace vellox::platform {

// Switches the input method off (keys arrive as typed, nothing is composed)
// for the window that holds `box`, where the platform lets a program set it.
// On Windows that is the IME's open status of the window's input context.
// The Linux input methods keep this state to themselves (ibus from box to
// box, fcitx5 per window) and take no request from a program: there it does
// nothing.
void switchInputMethodOff(QWidget* box);

} // namespace vellox::platform
