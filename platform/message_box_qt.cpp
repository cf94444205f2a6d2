#include "platform/message_box.h"
#include "platform/box_owner.h"
#include "platform/services.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QList>
#include <QMessageBox>
#include <QPushButton>

// The message box of the Qt build: a QMessageBox with Japanese captions that
// reads the style value in the numbering of the Windows message box.
//
// The buttons stand in the order of the Windows box on every desktop ("OK"
// before "キャンセル", "中止 再試行 無視", "はい いいえ キャンセル"), and the
// default button counts in that order.  All of them take the action role,
// the one role that every Qt button layout keeps in insertion order, so the
// desktop's own reordering by role does not apply.
//
// Escape and the close button of the title bar answer as on Windows: with
// "キャンセル" where the set has it, with "OK" for the lone OK, and not at all
// for Yes/No and Abort/Retry/Ignore, which need an answer.
namespace vellox::platform {

namespace {

struct ButtonSpec {
    QString caption;
    int code;
};

// The buttons of a set, in the order of the Windows box.  A set outside the
// table shows the single OK button.
QList<ButtonSpec> buttonsOf(int set)
{
    const ButtonSpec ok{QStringLiteral("OK"), mb::IdOk};
    const ButtonSpec cancel{QStringLiteral("キャンセル"), mb::IdCancel};
    const ButtonSpec abort{QStringLiteral("中止"), mb::IdAbort};
    const ButtonSpec retry{QStringLiteral("再試行"), mb::IdRetry};
    const ButtonSpec ignore{QStringLiteral("無視"), mb::IdIgnore};
    const ButtonSpec yes{QStringLiteral("はい"), mb::IdYes};
    const ButtonSpec no{QStringLiteral("いいえ"), mb::IdNo};

    switch (set) {
    case mb::OkCancel: return {ok, cancel};
    case mb::AbortRetryIgnore: return {abort, retry, ignore};
    case mb::YesNoCancel: return {yes, no, cancel};
    case mb::YesNo: return {yes, no};
    case mb::RetryCancel: return {retry, cancel};
    default: return {ok};
    }
}

QMessageBox::Icon iconOf(int iconPart)
{
    switch (iconPart) {
    case mb::IconCritical: return QMessageBox::Critical;
    case mb::IconQuestion: return QMessageBox::Question;
    case mb::IconExclamation: return QMessageBox::Warning;
    case mb::IconInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// 0 for the first button, 1 for the second, 2 for the third; anything else
// is the first.
int defaultIndexOf(int defaultPart)
{
    switch (defaultPart) {
    case mb::DefButton2: return 1;
    case mb::DefButton3: return 2;
    default: return 0;
    }
}

// A QMessageBox whose Escape key and close button do exactly what
// `escapeAnswer` says: press that button, or nothing when it is null.
class EscapeAnswerBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

    QAbstractButton* escapeAnswer = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Cancel)) {
            event->accept();
            if (escapeAnswer)
                escapeAnswer->click();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

    void closeEvent(QCloseEvent* event) override
    {
        // The box closes only through one of its buttons.
        event->ignore();
        if (escapeAnswer)
            escapeAnswer->click();
    }
};

class QtMessageBox final : public MessageBox {
public:
    int show(const QString& prompt, int style, const QString& title) override
    {
        // The owner is found by rule, not from the active window: the box is
        // transient for it and carries the program's icon.
        QWidget* owner = boxOwner();

        EscapeAnswerBox box(owner);
        box.setWindowIcon(boxIcon(owner));
        box.setWindowTitle(title.isEmpty() ? applicationTitle() : title);
        box.setTextFormat(Qt::PlainText);  // a path or an error text is never markup
        box.setText(prompt);
        box.setIcon(iconOf(style & mb::IconMask));

        const QList<ButtonSpec> entries = buttonsOf(style & mb::ButtonsMask);
        QList<QPushButton*> buttons;
        for (const ButtonSpec& entry : entries) {
            QPushButton* button = box.addButton(entry.caption, QMessageBox::ActionRole);
            buttons.append(button);
            if (entry.code == mb::IdCancel)
                box.escapeAnswer = button;
        }
        if (entries.size() == 1 && entries.first().code == mb::IdOk)
            box.escapeAnswer = buttons.first();

        int defaultIndex = defaultIndexOf(style & mb::DefButtonMask);
        if (defaultIndex >= buttons.size())
            defaultIndex = 0;
        box.setDefaultButton(buttons.at(defaultIndex));

        box.exec();

        const int pressed = buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton()));
        // Only a button closes the box; 0 stands for "no answer" should the
        // event loop be torn down under it.
        return pressed < 0 ? 0 : entries.at(pressed).code;
    }
};

} // namespace

MessageBox& realMessageBox()
{
    // Built on the first call and kept until the program exits.
    static QtMessageBox box;
    return box;
}

} // namespace vellox::platform
