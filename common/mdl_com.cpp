#include "common/mdl_com.h"

#include "platform/message_box.h"
#include "platform/services.h"

#include <QLineEdit>
#include <QObject>
#include <QVariant>

namespace vellox::MdlCom {

namespace mb = platform::mb;

int MsgStyle(qint16 iconKind, qint16 buttonSet, qint16 defaultButton)
{
    int style = 0;

    // The icon kinds do not follow the order of the icon flags: kind 0 is
    // information and kind 3 is critical.
    switch (iconKind) {
    case 0: style = mb::IconInformation; break;
    case 1: style = mb::IconQuestion; break;
    case 2: style = mb::IconExclamation; break;
    case 3: style = mb::IconCritical; break;
    default: style = 0; break;
    }

    switch (buttonSet) {
    case 0: style += mb::Ok; break;
    case 1: style += mb::OkCancel; break;
    case 2: style += mb::AbortRetryIgnore; break;
    case 3: style += mb::YesNoCancel; break;
    case 4: style += mb::YesNo; break;
    case 5: style += mb::RetryCancel; break;
    default: break;
    }

    switch (defaultButton) {
    case 0: style += mb::DefButton1; break;
    case 1: style += mb::DefButton2; break;
    case 2: style += mb::DefButton3; break;
    default: break;
    }

    return style;
}

qint16 ShowMsg(QString prompt, qint16 iconKind, qint16 buttonSet, QString title,
               const qint16& defaultButton)
{
    // No combination is corrected here: a default button beyond the buttons of
    // the set goes to the box as it is.
    const int style = MsgStyle(iconKind, buttonSet, defaultButton);
    const int pressed = platform::messageBox().show(prompt, style, title);
    return static_cast<qint16>(pressed);
}

QString FilteredNumText(const QString& text, qint16 mode)
{
    constexpr char16_t space = 32, minus = u'-', point = u'.', slash = u'/', nine = u'9';

    // Each unit is judged once, in order; "first" means that nothing has been
    // kept in front of it.
    QString kept;
    kept.reserve(text.size());
    bool pointFlag = mode > 0;  // set: no further point may be kept
    for (const QChar unit : text) {
        const char16_t c = unit.unicode();
        const bool first = kept.isEmpty();
        bool remove = false;
        if (c == minus) {
            remove = !first || mode == 2;
        } else if ((c >= space && c < minus) || c > nine || c == slash) {
            remove = true;
        } else if (c == point) {
            remove = first || pointFlag;
            pointFlag = pointFlag || !remove;
        }
        if (!remove)
            kept.append(unit);
    }
    return kept;
}

void FilterNumText(QLineEdit* box, const qint16& mode)
{
    if (!box)
        return;

    const QString before = box->text();
    const QString after = FilteredNumText(before, mode);

    // The text is written back once.  Setting the text that the box already
    // holds is no change, so an unchanged text is not set at all: a set would
    // raise nothing, but it would empty the box's undo history and move the
    // caret to the end.
    if (after != before)
        box->setText(after);
}

void SelectAllText(QObject* control)
{
    if (!control)
        return;

    control->setProperty("SelStart", 0);
    const QString text = control->property("text").toString();
    control->setProperty("SelLength", int(text.size()));
}

} // namespace vellox::MdlCom
