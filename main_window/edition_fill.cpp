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

} // namespace

const WindowLayout& FrmVellox::Layout()
{
    static constexpr WindowLayout layout{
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
    return layout;
}

// The fill-character row: Label1 and TxtChar with their handlers.
class FillRow : public QObject {
public:
    explicit FillRow(FrmVellox* window) : QObject(window), window_(window)
    {
        const WindowLayout& layout = FrmVellox::Layout();

        // One character, full-width ones too, so the input method stays
        // available: off when the box gets the focus, the user may switch
        // it on.
        TxtChar = newTextBox(window->FraFile, QStringLiteral("TxtChar"));
        TxtChar->setCharacterLimit(1);  // one code point: a pair stays whole
        TxtChar->setInputMethodHints(Qt::ImhPreferLatin);
        TxtChar->setInputMethodOffOnFocus(true);
        place(TxtChar, layout.txtChar, window);

        Label1 = new QLabel(QStringLiteral("使用文字"), window->FraFile);
        Label1->setObjectName(QStringLiteral("Label1"));
        place(Label1, layout.label1, window);

        // Last in the tab order, after CmdEnd.
        QWidget::setTabOrder(window->CmdEnd, TxtChar);

        connect(TxtChar, &TextBox::gotFocus, this, &FillRow::TxtChar_GotFocus);
        connect(TxtChar, &QLineEdit::textChanged, this, &FillRow::TxtChar_Change);

        // Named by its label 使用文字.
        accessibility::describeControls({{.control = TxtChar,
                                          .name = {},
                                          .description = u"ファイルを埋める1文字",
                                          .label = Label1}});
    }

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
            window_->CmdRef->setFocus();
    }

    TextBox* TxtChar = nullptr;
    QLabel* Label1 = nullptr;

private:
    FrmVellox* window_;
};

void FrmVellox::BuildFillRow() { fillRow_ = new FillRow(this); }

void FrmVellox::ResetFillHighlight() { fillRow_->TxtChar->setBackColor(windowBackgroundColor()); }

void FrmVellox::ClearFillText() { fillRow_->TxtChar->setText(QString()); }

bool FrmVellox::CheckFillCharacter(double byteCount)
{
    const QString fill = fillRow_->TxtChar->text();
    if (fill.isEmpty()) {
        ReportInputFault(kNoFillPrompt, fillRow_->TxtChar);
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

QString FrmVellox::FillCharacter() const { return fillRow_->TxtChar->text(); }

} // namespace vellox
