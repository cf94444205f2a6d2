#pragma once

class QWidget;

namespace vellox::platform {

// The open state of the input method (on: it composes what is typed; off:
// keys arrive as typed) for the window that holds `box`, where the platform
// lets a program set it.  On Windows that is the IME's open status of the
// window's input context.  The Linux input methods keep this state to
// themselves (ibus from box to box, fcitx5 per window) and take no request
// from a program: there both calls do nothing, and inputMethodOpen() answers
// false.
void switchInputMethodOff(QWidget* box);
void switchInputMethodOn(QWidget* box);
bool inputMethodOpen(QWidget* box);

} // namespace vellox::platform
