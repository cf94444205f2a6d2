#include "common/text_box.h"

#include "platform/input_method.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QValidator>

#include <algorithm>

namespace vellox {

// Holds the text of a box to its limit in code points.  An edit is judged
// against the text from before it: the part that the edit put in is cut to
// the room that the rest leaves; an edit that then changes nothing is undone,
// so a key in a full box raises no change.
class TextBox::CharacterLimit final : public QValidator {
public:
    explicit CharacterLimit(TextBox* box) : QValidator(box), box_(box) {}

    State validate(QString& input, int& pos) const override
    {
        const int limit = box_->characterLimit_;
        if (limit <= 0 || codePointCount(input) <= limit)
            return Acceptable;

        const QString& before = box_->limitedText_;
        const qsizetype common = std::min(before.size(), input.size());
        qsizetype front = 0;
        while (front < common && before.at(front) == input.at(front))
            ++front;
        qsizetype back = 0;
        while (back < common - front
               && before.at(before.size() - 1 - back) == input.at(input.size() - 1 - back))
            ++back;
        // Never cut between the halves of a pair, on either side.
        while (front > 0 && (splitsPair(before, front) || splitsPair(input, front)))
            --front;
        while (back > 0
               && (splitsPair(before, before.size() - back)
                   || splitsPair(input, input.size() - back)))
            --back;

        const QString head = before.left(front);
        const QString tail = before.right(back);
        const QString inserted = input.mid(front, input.size() - back - front);
        const int room = std::max(0, limit - codePointCount(head + tail));
        const QString kept = firstCodePoints(inserted, room);
        const QString result = head + kept + tail;
        if (result == before)
            return Invalid;
        input = result;
        pos = int(front + kept.size());
        return Acceptable;
    }

private:
    // Whether the position `at` stands between the two halves of a pair.
    static bool splitsPair(const QString& text, qsizetype at)
    {
        return at > 0 && at < text.size() && text.at(at - 1).isHighSurrogate()
               && text.at(at).isLowSurrogate();
    }

    TextBox* box_;
};

TextBox::TextBox(QWidget* parent) : QLineEdit(parent)
{
    // A new box starts with the normal back colour, so that a later compare
    // with the window background or with red sees the colour the box shows.
    setBackColor(windowBackgroundColor());

    // Connected before any handler: the text that an edit starts from.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        limitedText_ = text;
    });
}

void TextBox::setCharacterLimit(int limit)
{
    characterLimit_ = std::max(0, limit);
    if (characterLimit_ == 0) {
        setValidator(nullptr);
        return;
    }
    // Room for every character to be a pair; the validator counts.
    setMaxLength(2 * characterLimit_);
    limitedText_ = text();
    setValidator(new CharacterLimit(this));
}

int TextBox::characterCount() const { return codePointCount(text()); }

void TextBox::setInputMethodAllowed(bool allowed)
{
    inputMethodAllowed_ = allowed;
    // Qt's own judgement of the attribute (setReadOnly sets it again) is
    // overruled in changeEvent.
    if (!allowed)
        setAttribute(Qt::WA_InputMethodEnabled, false);
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled);
}

// QLineEdit answers ImEnabled with isEnabled() alone, whatever the attribute
// and the read-only mode say.
QVariant TextBox::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImEnabled && !inputMethodAllowed_)
        return false;
    return QLineEdit::inputMethodQuery(query);
}

void TextBox::inputMethodEvent(QInputMethodEvent* event)
{
    if (!inputMethodAllowed_) {
        event->accept();
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

void TextBox::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::ReadOnlyChange && !inputMethodAllowed_)
        setAttribute(Qt::WA_InputMethodEnabled, false);
}

void TextBox::giveFocus(Qt::FocusReason reason)
{
    focusHeld_ = false;
    setFocus(reason);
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
    updateDescription();
}

void TextBox::setInputFault(const QString& message)
{
    faultMessage_ = message;
    setBackColor(errorColor());
}

void TextBox::setPlainDescription(const QString& description)
{
    plainDescription_ = description;
    described_ = true;
    updateDescription();
}

void TextBox::updateDescription()
{
    if (!described_)
        return;
    QString wanted;
    if (hasInputFault()) {
        wanted = QStringLiteral("入力エラー");
        if (!faultMessage_.isEmpty())
            wanted += QStringLiteral(": ") + faultMessage_;
    } else {
        faultMessage_.clear();
        wanted = plainDescription_;
    }
    // QWidget announces every write as a description change: write only a
    // change, so that a repeated colour says nothing again.
    if (accessibleDescription() != wanted)
        setAccessibleDescription(wanted);
}

namespace {

// The reasons with which a window hands the focus to its focus widget and
// takes it away again, without the focus moving inside the window.
bool isReturnOfTheFocus(Qt::FocusReason reason)
{
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

} // namespace

void TextBox::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);

    // A box that held the focus when the window was deactivated gets it
    // back on reactivation: that is no new focus.  A box that gets the focus
    // with the activation without having held it was given the focus while
    // the window was inactive, by the program or by Qt's choice of the first
    // control: that is a new focus.
    const bool returned = focusHeld_ && isReturnOfTheFocus(event->reason());
    focusHeld_ = false;
    if (!returned) {
        // Qt has given the window's input context to this box before its
        // focus-in: switched off now, it stays off.
        if (inputMethodOffOnFocus_ && inputMethodAllowed_)
            platform::switchInputMethodOff(this);
        emit gotFocus();
    }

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
    focusHeld_ = isReturnOfTheFocus(event->reason());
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

// Qt draws no caret in a read-only box.  With the focus in it, the box
// shows one all the same, steady, where the caret stands: the user sees that
// the box has the focus and where a selection by the keyboard starts.
void TextBox::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    if (!isReadOnly() || !hasFocus() || hasSelectedText())
        return;
    const QRect caret = cursorRect();
    QPainter painter(this);
    painter.fillRect(QRect(caret.center().x(), caret.top(), 1, caret.height()),
                     palette().color(QPalette::Text));
}

int codePointCount(const QString& text)
{
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

QString firstCodePoints(const QString& text, int count)
{
    qsizetype end = 0;
    for (int taken = 0; taken < count && end < text.size(); ++taken) {
        if (text.at(end).isHighSurrogate() && end + 1 < text.size()
            && text.at(end + 1).isLowSurrogate())
            ++end;
        ++end;
    }
    return text.left(end);
}

} // namespace vellox
