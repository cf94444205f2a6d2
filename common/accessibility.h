#pragma once

#include <QString>

class QWidget;

namespace vellox::accessibility {

// What a screen reader is told about the controls of a window, none of which
// shows on screen.  The controls are found by their object names ("TxtByte",
// "DrvFile", ...); a window without one of them (the zero-fill edition has no
// fill-character box) simply has no entry for it.
//
// - Text boxes and lists get their accessible names; the fill-character box
//   is named by its label "使用文字", which becomes its buddy.
// - A drop-down list gets an invisible label with its name, whose buddy it
//   is: on Linux Qt names a list by its current entry and reports its label
//   through the labelled-by relation to such a label.
// - Boxes whose rule is not visible get a description.
// - Boxes with a "BackColor" get a watcher that keeps their description in
//   step with the error highlight: while the back colour is red the
//   description says 入力エラー with the message of the fault (see
//   noteInputFault), otherwise the plain description comes back.  Each change
//   is announced as a description change.
//
// Call it once, after the window has built its controls.
void describeControls(QWidget* window);

// The message of the input fault for which `box` is about to turn red.  The
// description takes it up when the back colour becomes red, and forgets it
// when the red goes.
void noteInputFault(QWidget* box, const QString& message);

// Reports a top-level window whose class derives directly from QWidget with
// the Window role instead of the plain client role (AT-SPI's "filler").
// Installed at the start of the application; calling it again does nothing.
void installWindowRole();

} // namespace vellox::accessibility
