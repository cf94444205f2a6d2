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

namespace {

// The working text of the filter.  Positions count from 1 as in the scan.
// The units in front of the position being judged have all been kept, and a
// removal only ever happens at that position, so the text is held as one
// buffer with a gap: the kept units in front of the gap, the units not yet
// judged behind it.  Removing a unit widens the gap by one instead of moving
// the rest of the text, which keeps long texts linear.
class WorkingText {
public:
    explicit WorkingText(const QString& text) : buffer_(text) {}

    // The unit at position i, or false when i lies beyond the end.
    bool at(qsizetype i, char16_t& unit) const
    {
        const qsizetype index = i - 1;
        const qsizetype stored = index < front_ ? index : back_ + (index - front_);
        if (stored >= buffer_.size())
            return false;
        unit = buffer_.at(stored).unicode();
        return true;
    }

    // Removes the unit at position i; the units behind it move one place
    // forward.  Positions in front of an earlier removal are never removed.
    void removeAt(qsizetype i)
    {
        closeGapUpTo(i - 1);
        ++back_;
    }

    QString text()
    {
        closeGapUpTo(buffer_.size() - (back_ - front_));
        buffer_.truncate(front_);
        back_ = front_;
        return buffer_;
    }

private:
    // Moves the units behind the gap forward until `count` units stand in
    // front of it.
    void closeGapUpTo(qsizetype count)
    {
        if (front_ == back_) {
            front_ = back_ = count;  // no gap yet: nothing to move
            return;
        }
        QChar* data = buffer_.data();
        while (front_ < count)
            data[front_++] = data[back_++];
    }

    QString buffer_;
    qsizetype front_ = 0;  // units in front of the gap
    qsizetype back_ = 0;   // index of the first unit behind the gap
};

} // namespace

QString FilteredNumText(const QString& text, qint16 mode)
{
    constexpr char16_t space = 32, minus = u'-', point = u'.', slash = u'/', nine = u'9';

    WorkingText work(text);

    // The length is taken once; removals do not shorten the scan.  Positions
    // are not limited to 16 bits here: a longer text is filtered whole.
    const qsizetype n = text.size();

    // Set: no further point may be kept.
    bool pointFlag = mode > 0;

    for (qsizetype i = 1; i <= n; ++i) {
        char16_t c = 0;
        if (!work.at(i, c))
            continue;  // beyond the end of the working text: nothing to judge

        bool remove = false;
        if (c == minus && (i != 1 || mode == 2)) {
            remove = true;
        } else if ((c >= space && c < minus) || c > nine || c == slash) {
            remove = true;
        } else if (c == point) {
            if (i == 1 || pointFlag)
                remove = true;
            else
                pointFlag = true;
        }

        if (remove) {
            work.removeAt(i);
            --i;  // the unit that followed c now stands at i; judge it next
        }
    }

    return work.text();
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
