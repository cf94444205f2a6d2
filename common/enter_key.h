#pragma once

class QPushButton;

namespace vellox {

// Makes Enter (Return or the keypad's Enter) press the button while it has
// the focus, as the space bar does.  The button does not become a default
// button: its autoDefault stays off, so Enter pressed anywhere else in the
// window or dialog never reaches it.
void pressOnEnter(QPushButton* button);

} // namespace vellox
