#pragma once

#include <QString>
#include <QStringView>

#include <initializer_list>
#include <span>

class QLabel;
class QWidget;

namespace vellox::accessibility {

// What a screen reader is told about one control; none of it shows.  An
// empty name leaves the name to Qt (the caption, or the buddy label); `label`
// is the window's label that becomes the control's buddy; `invisibleLabel`
// gives the control a hidden label with its name, whose buddy it is: on Linux
// Qt names a drop-down list by its current entry and reports its label
// through the labelled-by relation to such a label.
struct ControlTexts {
    QWidget* control;
    QStringView name;
    QStringView description = {};
    QLabel* label = nullptr;
    bool invisibleLabel = false;
};

// Applies the texts to their controls.  A text box takes its description as
// its plain description, which gives way to the input fault while it has one
// (TextBox::setInputFault).  Call it once, after the window has built its
// controls.
void describeControls(std::span<const ControlTexts> controls);
void describeControls(std::initializer_list<ControlTexts> controls);

// Reports a top-level window whose class derives directly from QWidget with
// the Window role instead of the plain client role (AT-SPI's "filler").
// Installed at the start of the application; calling it again does nothing.
void installWindowRole();

} // namespace vellox::accessibility
