#include "platform/input_method.h"
#include "platform/input_method_p.h"

namespace vellox::platform {

// ibus and fcitx5 offer a program no way to set their mode: Qt's ibus plugin
// sends no content hints at all, and fcitx5's engines ignore the hints it
// forwards.
void switchInputMethodOff(QWidget*) {}
void switchInputMethodOn(QWidget*) {}
bool inputMethodOpen(QWidget*) { return false; }

} // namespace vellox::platform
