#pragma once

// What the main window and its edition parts (edition_fill.cpp,
// edition_zero.cpp) share: the layout table and the making of text boxes.

#include "common/form_parts.h"

#include <QString>

class QWidget;

namespace vellox {

class TextBox;

// The window's layout, in twips (common/form_parts.h); txtByte to cmdRef and
// txtChar, label1 lie in the frame.  The zero-fill edition has no txtChar and
// label1.
struct WindowLayout {
    Place client;  // left and top unused
    Place fraFile, txtByte, cmbByte, txtFileNm, cmdRef;
    Place cmdMake, cmdClear, cmdEnd, lblFoot;
    Place txtChar, label1;
};

TextBox* newTextBox(QWidget* parent, const QString& name);

// The message box settings of ShowMsg that the window uses.
constexpr qint16 kIconInformation = 0, kIconQuestion = 1, kIconExclamation = 2;
constexpr qint16 kButtonsOk = 0, kButtonsOkCancel = 1;
constexpr qint16 kResultOk = 1;

} // namespace vellox
