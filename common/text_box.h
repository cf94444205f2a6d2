#pragma once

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

signals:
    // Raised whenever the box receives the focus, for whatever reason.
    void gotFocus();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The selection that the gotFocus handlers left when a mouse click gave
    // the focus; the click itself would otherwise drop it.
    int focusSelStart_ = -1;
    int focusSelLength_ = 0;
};

// The colours of the desktop: the window background of text boxes and the
// button face.
QColor windowBackgroundColor();
QColor buttonFaceColor();
inline QColor errorColor() { return QColor(255, 0, 0); }

} // namespace vellox
