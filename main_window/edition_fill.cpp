// The fill-character edition's part of the main window: the fill-character
// row (Label1 and TxtChar), its check and its messages.

#include "common/accessibility.h"
#include "common/mdl_com.h"
#include "common/text_box.h"
#include "main_window/core/size_rules.h"
#include "main_window/frm_vellox.h"
#include "main_window/window_parts.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

namespace vellox {

namespace {

const QString kNoFillPrompt = QStringLiteral("出力文字が未入力です");
const QString kOddFullWidthPrompt = QStringLiteral("全角文字で奇数byteは作成できません｡");

// The layout in twips.
constexpr WindowLayout kLayout{
    .client = {0, 0, 4440, 2625},
    .fraFile = {120, 0, 4215, 1695},
    .txtByte = {120, 240, 1095, 285},
    .cmbByte = {1320, 240, 735, 300},
    .txtFileNm = {120, 1200, 3135, 285},
    .cmdRef = {3360, 1080, 735, 375},
    .cmdMake = {1320, 1800, 855, 495},
    .cmdClear = {2400, 1800, 855, 495},
    .cmdEnd = {3480, 1800, 855, 495},
    .lblFoot = {0, 2400, 4335, 135},
    .txtChar = {960, 720, 375, 285},
    .label1 = {120, 840, 735, 255},
};

} // namespace

const WindowLayout& FrmVellox::Layout() { return kLayout; }

// The fill-character row: Label1 and TxtChar with their handlers.  The row
// knows of the window only its frame, where it stands in the tab order and
// where a full box sends the focus; the window knows of the row only what
// the members below give.
class FillRow : public QObject {
public:
    // The row in `frame` of `window`, after `previous` in the tab order; a
    // full box hands the focus on to `next`.
    FillRow(QWidget* window, QWidget* frame, QWidget* previous, QWidget* next)
        : QObject(window), window_(window), next_(next)
    {
        // One character, full-width ones too, so the input method stays
        // available: off when the box gets the focus, the user may switch
        // it on.
        TxtChar = newTextBox(frame, QStringLiteral("TxtChar"));
        TxtChar->setCharacterLimit(1);  // one code point: a pair stays whole
        TxtChar->setInputMethodHints(Qt::ImhPreferLatin);
        TxtChar->setInputMethodOffOnFocus(true);
        place(TxtChar, kLayout.txtChar, window);

        Label1 = new QLabel(QStringLiteral("使用文字"), frame);
        Label1->setObjectName(QStringLiteral("Label1"));
        place(Label1, kLayout.label1, window);

        QWidget::setTabOrder(previous, TxtChar);

        connect(TxtChar, &TextBox::gotFocus, this, &FillRow::TxtChar_GotFocus);
        connect(TxtChar, &QLineEdit::textChanged, this, &FillRow::TxtChar_Change);

        // Named by its label 使用文字.
        accessibility::describeControls({{.control = TxtChar,
                                          .name = {},
                                          .description = u"ファイルを埋める1文字",
                                          .label = Label1}});
    }

    // The fill character as typed.
    QString text() const { return TxtChar->text(); }
    void clear() { TxtChar->setText(QString()); }
    void resetHighlight() { TxtChar->setBackColor(windowBackgroundColor()); }
    // The box, to report an input fault in.
    TextBox* box() const { return TxtChar; }

private:
    void TxtChar_GotFocus() { MdlCom::SelectAllText(TxtChar); }

    void TxtChar_Change()
    {
        if (TxtChar->backColor() == errorColor())
            TxtChar->setBackColor(windowBackgroundColor());

        // Full: one character, counted in code points.  Not when the
        // character came after the focus had left the box: an input method
        // may commit the composition that the leaving ended only once the
        // focus stands in the box the user went to, which keeps it.  Nor
        // while a mouse button is down: a click elsewhere is moving the
        // focus, and the input method commits the composition that the click
        // ends before the focus goes (fcitx5's Qt 6 plugin 5.1 does so);
        // the focus goes where the user clicked, not on to 参照.
        if (TxtChar->characterCount() == TxtChar->characterLimit()
            && window_->focusWidget() == TxtChar
            && QGuiApplication::mouseButtons() == Qt::NoButton)
            next_->setFocus();
    }

    QWidget* const window_;
    QWidget* const next_;
    TextBox* TxtChar = nullptr;
    QLabel* Label1 = nullptr;
};

// Last in the tab order, after CmdEnd; a full box sends the focus on to 参照.
void FrmVellox::BuildFillRow() { fillRow_ = new FillRow(this, FraFile, CmdEnd, CmdRef); }

void FrmVellox::ResetFillHighlight() { fillRow_->resetHighlight(); }

void FrmVellox::ClearFillText() { fillRow_->clear(); }

bool FrmVellox::CheckFillCharacter(double byteCount)
{
    const QString fill = fillRow_->text();
    if (fill.isEmpty()) {
        ReportInputFault(kNoFillPrompt, fillRow_->box());
        return false;
    }

    // A full-width character takes two bytes: an odd byte count cannot be
    // filled with it.
    if (fillByteLength(fill) == 2 && isOddByteCount(byteCount)) {
        ReportInputFault(kOddFullWidthPrompt, TxtByte);
        return false;
    }
    return true;
}

QString FrmVellox::FillCharacter() const { return fillRow_->text(); }

} // namespace vellox
