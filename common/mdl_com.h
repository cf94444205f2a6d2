#pragma once

#include <QString>

class QLineEdit;
class QObject;

// Shared routines of the windows: the message box helper and the text box
// helpers.  They keep nothing between calls.
namespace vellox::MdlCom {

// The style value of the message box for an icon kind (0 information,
// 1 question, 2 exclamation, 3 critical), a button set (0 OK, 1 OK/Cancel,
// 2 Abort/Retry/Ignore, 3 Yes/No/Cancel, 4 Yes/No, 5 Retry/Cancel) and a
// default button (0..2); a value out of range adds nothing.
int MsgStyle(qint16 iconKind, qint16 buttonSet, qint16 defaultButton);

// Shows a modal message box and returns the code of the pressed button
// (1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No).  The default
// button is read through the reference and never written.
qint16 ShowMsg(QString prompt, qint16 iconKind, qint16 buttonSet, QString title,
               const qint16& defaultButton);

// The text that FilterNumText leaves of `text` in `mode` (2 whole number
// without sign, 1 and 3 or more signed whole number, 0 and below signed
// number with decimals).
QString FilteredNumText(const QString& text, qint16 mode);

// Removes from the box every character that a numeric entry of `mode` does
// not allow, and writes the result back once.  An unchanged text is not set
// again (the same text is no change), which keeps the box's undo history.
void FilterNumText(QLineEdit* box, const qint16& mode);

// Selects the whole text of any control that has the properties "text",
// "SelStart" and "SelLength".
void SelectAllText(QObject* control);

} // namespace vellox::MdlCom
