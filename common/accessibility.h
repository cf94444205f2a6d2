#pragma once

#include <QString>
#include <QStringView>

#include <span>

class QWidget;

namespace vellox::accessibility {

// What a screen reader is told about one control; none of it shows.  An
// empty name leaves the name to Qt (the caption, or the buddy label); `label`
// is the object name of the window's label that becomes the control's buddy;
// `invisibleLabel` gives the control a hidden label with its name, whose buddy
// it is: on Linux Qt names a drop-down list by its current entry and reports
// its label through the labelled-by relation to such a label.
struct ControlTexts {
    const char* objectName;
    QStringView name;
    QStringView description = {};
    const char* label = nullptr;
    bool invisibleLabel = false;
};

// Applies `controls` to the children of `window`, found by their object names
// ("TxtByte", "DrvFile", ...).  Boxes with a "BackColor" get a watcher that
// keeps their description in step with the error highlight: while the back
// colour is red the description says 入力エラー with the message of the fault
// (see noteInputFault), otherwise the plain description comes back.  Each
// change is announced as a description change.
//
// Call it once, after the window has built its controls.
void describeControls(QWidget* window, std::span<const ControlTexts> controls);

// The message of the input fault for which `box` is about to turn red.  The
// description takes it up when the back colour becomes red, and forgets it
// when the red goes.
void noteInputFault(QWidget* box, const QString& message);

// Reports a top-level window whose class derives directly from QWidget with
// the Window role instead of the plain client role (AT-SPI's "filler").
// Installed at the start of the application; calling it again does nothing.
void installWindowRole();

} // namespace vellox::accessibility
