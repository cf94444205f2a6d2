#include "common/text_box.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPalette>

#include <algorithm>

namespace vellox {

TextBox::TextBox(QWidget* parent) : QLineEdit(parent)
{
    // A new box starts with the normal back colour, so that a later compare
    // with the window background or with red sees the colour the box shows.
    setBackColor(windowBackgroundColor());
}

// The selection start of a classic text box: the start of the selection, or
// the caret position when nothing is selected.
int TextBox::selStart() const
{
    return hasSelectedText() ? selectionStart() : cursorPosition();
}

// Moves the caret and leaves nothing selected.
void TextBox::setSelStart(int start)
{
    const int length = int(text().size());
    setCursorPosition(std::clamp(start, 0, length));
}

int TextBox::selLength() const { return hasSelectedText() ? selectionLength() : 0; }

// Selects `length` units from the selection start; the caret ends behind the
// selection.  A length beyond the end of the text stops at the end.
void TextBox::setSelLength(int length)
{
    const int start = selStart();
    const int available = int(text().size()) - start;
    const int count = std::clamp(length, 0, available);
    if (count == 0)
        setCursorPosition(start);
    else
        setSelection(start, count);
}

QColor TextBox::backColor() const { return palette().color(QPalette::Base); }

void TextBox::setBackColor(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    setPalette(p);
}

void TextBox::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    emit gotFocus();

    // A click gives the focus before the box sees the press, and the press
    // puts the caret under the pointer.  What the handlers selected is put
    // back when that click ends without a selection of the user's own.
    focusSelStart_ = -1;
    if (event->reason() == Qt::MouseFocusReason && hasSelectedText()) {
        focusSelStart_ = selectionStart();
        focusSelLength_ = selectionLength();
    }
}

void TextBox::focusOutEvent(QFocusEvent* event)
{
    focusSelStart_ = -1;
    QLineEdit::focusOutEvent(event);
}

void TextBox::mouseReleaseEvent(QMouseEvent* event)
{
    QLineEdit::mouseReleaseEvent(event);
    if (focusSelStart_ < 0)
        return;
    const int start = focusSelStart_;
    focusSelStart_ = -1;
    if (!hasSelectedText() && start + focusSelLength_ <= text().size())
        setSelection(start, focusSelLength_);
}

QColor windowBackgroundColor() { return QGuiApplication::palette().color(QPalette::Base); }

QColor buttonFaceColor() { return QGuiApplication::palette().color(QPalette::Button); }

} // namespace vellox
