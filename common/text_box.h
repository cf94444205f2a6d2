#pragma once

#include "common/look.h"

#include <QColor>
#include <QLineEdit>

namespace vellox {

// A one-line text box with the properties the helpers reach by name:
// "SelStart" and "SelLength" (in UTF-16 code units) over the selection, and
// "BackColor", the base colour of its palette.
class TextBox : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(int SelStart READ selStart WRITE setSelStart)
    Q_PROPERTY(int SelLength READ selLength WRITE setSelLength)
    Q_PROPERTY(QColor BackColor READ backColor WRITE setBackColor)

public:
    explicit TextBox(QWidget* parent = nullptr);

    int selStart() const;
    void setSelStart(int start);
    int selLength() const;
    void setSelLength(int length);

    QColor backColor() const;
    void setBackColor(const QColor& color);

    // The input fault: the box turns red (the error highlight) and its
    // description for screen readers says 入力エラー with `message`.  Any
    // other back colour ends the fault, and the plain description comes
    // back; each change of the description is announced.
    void setInputFault(const QString& message);
    bool hasInputFault() const { return backColor() == errorColor(); }
    // The description while the box has no fault.
    void setPlainDescription(const QString& description);

    // Gives the box the focus as the program does, so that gotFocus is raised
    // for it.  Given while the window is inactive, the focus arrives only
    // with the window's activation, and it is still a focus given by the
    // program: gotFocus is raised then, also in the box that held the focus
    // when the window was deactivated.  QWidget::setFocus stays as Qt has
    // it: the focus that it hands back to such a box is no new focus.
    void giveFocus(Qt::FocusReason reason = Qt::OtherFocusReason);

    // A limit in characters, counted in code points: a surrogate pair is one
    // character and stays whole, a lone half of one is one character too.
    // Whatever is typed, pasted, dropped or committed by the input method
    // is cut to the room that is left, as the maximum length does for code
    // units; a key in a full box changes nothing and raises no change.
    // 0 (the start) sets no limit of its own.
    void setCharacterLimit(int limit);
    int characterLimit() const { return characterLimit_; }
    // The length of the text in code points.
    int characterCount() const;

    // Whether the box takes the input method (the start).  A box without one
    // tells the platform so (it answers Qt::ImEnabled with false, which ibus,
    // fcitx5, the Windows IME and Wayland's text input all ask at each focus
    // change), so that the keys reach it directly, as typed, and no
    // composition starts in it; an input-method event that arrives all the
    // same (a commit sent without asking, or the commit of a composition
    // that the platform ends as the focus leaves) changes nothing.
    void setInputMethodAllowed(bool allowed);
    bool inputMethodAllowed() const { return inputMethodAllowed_; }

    // Switches the input method off whenever the box gets the focus anew,
    // where the platform lets a program do so; the user may switch it on.
    void setInputMethodOffOnFocus(bool off) { inputMethodOffOnFocus_ = off; }

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    // Raised whenever the box receives the focus: by the Tab key, by the
    // mouse, or because the program gives it (also while the window is not
    // active; the focus then arrives with the window's activation).  Not
    // raised when the box merely gets back the focus it held when its window
    // was deactivated or a popup opened over it.
    void gotFocus();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class CharacterLimit;

    // The selection that the gotFocus handlers left when a mouse click gave
    // the focus; the click itself would otherwise drop it.
    int focusSelStart_ = -1;
    int focusSelLength_ = 0;

    // Set while the box holds on to the focus of a window that is inactive
    // or under a popup: the focus that comes back then is no new focus.
    bool focusHeld_ = false;

    bool inputMethodAllowed_ = true;
    bool inputMethodOffOnFocus_ = false;

    void updateDescription();
    QString plainDescription_;
    QString faultMessage_;
    bool described_ = false;

    int characterLimit_ = 0;
    // The text as it stood after the last change, against which the limit
    // judges an edit.
    QString limitedText_;
};

// The number of code points in `text`; a lone surrogate counts as one.
int codePointCount(const QString& text);
// The first `count` code points of `text`.
QString firstCodePoints(const QString& text, int count);

} // namespace vellox
