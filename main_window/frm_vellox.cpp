#include "main_window/frm_vellox.h"

#include "common/accessibility.h"
#include "common/form_parts.h"
#include "common/look.h"
#include "common/mdl_com.h"
#include "common/placement.h"
#include "common/text_box.h"
#include "folder_chooser/frm_file_ref.h"
#include "main_window/edition.h"
#include "main_window/window_parts.h"
#include "main_window/core/fill_writer.h"
#include "main_window/core/size_rules.h"
#include "platform/box_owner.h"

#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace vellox {

namespace {

constexpr qint16 kWholeNumberMode = 2;  // FilterNumText: digits only

const QString kInputErrorTitle = QStringLiteral("入力エラー");
const QString kNoSizePrompt = QStringLiteral("サイズが未入力です");
const QString kSizeLimitPromptTail = QStringLiteral("MB以内で指定してください");
const QString kConfirmPrompt = QStringLiteral("ファイルを作成してもよろしいですか？");
const QString kConfirmTitle = QStringLiteral("確認");
const QString kSuccessPrompt = QStringLiteral("正常にファイルが作成されました");
const QString kFailurePrompt = QStringLiteral("ファイルの作成に失敗しました");
const QString kFailureTitle = QStringLiteral("エラー");

// No input method: the box takes what the keyboard types directly, and the
// user cannot switch one on in it.
void disableInputMethod(TextBox* box)
{
    box->setInputMethodAllowed(false);
    box->setInputMethodHints(Qt::ImhPreferLatin | Qt::ImhNoPredictiveText);
}

} // namespace

TextBox* newTextBox(QWidget* parent, const QString& name)
{
    auto* box = new TextBox(parent);
    box->setObjectName(name);
    box->setFont(gothicFont(9.75));
    return box;
}

FrmVellox::FrmVellox(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                          | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setUpWindow();
    makeControls();
    placeControls();
    orderTabs();
    BuildFillRow();
    connectHandlers();
    describeForScreenReaders();

    SetUnitList();
    ClearInput();

    // The first control in the tab order takes the focus when the window is
    // first activated.
    TxtByte->giveFocus();
}

void FrmVellox::setUpWindow()
{
    setObjectName(QStringLiteral("FrmVellox"));
    setWindowTitle(QString::fromLatin1(edition::kCaption));
    setWindowIcon(programIcon());
    // Every message box of the program is owned by this window.
    platform::setMainWindow(this);
    setFont(gothicFont(9));
    const Place& client = Layout().client;
    setFixedSize(twipsToPixels(client.width, this), twipsToPixels(client.height, this));
}

void FrmVellox::makeControls()
{
    FraFile = new QGroupBox(this);
    FraFile->setObjectName(QStringLiteral("FraFile"));
    FraFile->setFocusPolicy(Qt::NoFocus);

    TxtByte = newTextBox(FraFile, QStringLiteral("TxtByte"));
    TxtByte->setMaxLength(9);
    disableInputMethod(TxtByte);
    TxtByte->setInputMethodHints(TxtByte->inputMethodHints() | Qt::ImhDigitsOnly);

    CmbByte = new QComboBox(FraFile);  // not editable: the user only picks
    CmbByte->setObjectName(QStringLiteral("CmbByte"));
    // The list is only 49 pixels wide: a slimmer padding than the style's
    // keeps "byte" from being cut off.
    CmbByte->setStyleSheet(QStringLiteral("QComboBox { padding: 1px 0px 1px 3px; }"));

    TxtFileNm = newTextBox(FraFile, QStringLiteral("TxtFileNm"));
    TxtFileNm->setReadOnly(true);
    disableInputMethod(TxtFileNm);
    TxtFileNm->setBackColor(buttonFaceColor());

    CmdRef = newButton(FraFile, QStringLiteral("CmdRef"), QStringLiteral("参照"));
    CmdMake = newButton(this, QStringLiteral("CmdMake"), QStringLiteral("作成"));
    CmdClear = newButton(this, QStringLiteral("CmdClear"), QStringLiteral("クリア"));
    CmdEnd = newButton(this, QStringLiteral("CmdEnd"), QStringLiteral("終了"));

    // An empty strip along the bottom edge; nothing ever writes into it.
    LblFoot = new QLabel(this);
    LblFoot->setObjectName(QStringLiteral("LblFoot"));
    LblFoot->setFont(gothicFont(8.25));
    LblFoot->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void FrmVellox::placeControls()
{
    const WindowLayout& layout = Layout();
    place(FraFile, layout.fraFile, this);
    place(TxtByte, layout.txtByte, this);
    place(CmbByte, layout.cmbByte, this);
    place(TxtFileNm, layout.txtFileNm, this);
    place(CmdRef, layout.cmdRef, this);
    place(CmdMake, layout.cmdMake, this);
    place(CmdClear, layout.cmdClear, this);
    place(CmdEnd, layout.cmdEnd, this);
    place(LblFoot, layout.lblFoot, this);
}

void FrmVellox::orderTabs()
{
    QWidget::setTabOrder(TxtByte, CmbByte);
    QWidget::setTabOrder(CmbByte, TxtFileNm);
    QWidget::setTabOrder(TxtFileNm, CmdRef);
    QWidget::setTabOrder(CmdRef, CmdMake);
    QWidget::setTabOrder(CmdMake, CmdClear);
    QWidget::setTabOrder(CmdClear, CmdEnd);
}

void FrmVellox::connectHandlers()
{
    // One handler for each event: a second slot on textChanged would see
    // the stale text after a nested change.
    connect(CmdRef, &QPushButton::clicked, this, &FrmVellox::CmdRef_Click);
    connect(CmdMake, &QPushButton::clicked, this, &FrmVellox::CmdMake_Click);
    connect(CmdClear, &QPushButton::clicked, this, &FrmVellox::CmdClear_Click);
    connect(CmdEnd, &QPushButton::clicked, this, &FrmVellox::CmdEnd_Click);
    connect(TxtByte, &TextBox::gotFocus, this, &FrmVellox::TxtByte_GotFocus);
    connect(TxtByte, &QLineEdit::textChanged, this, &FrmVellox::TxtByte_Change);
    connect(CmbByte, &QComboBox::currentIndexChanged, this, &FrmVellox::CmbByte_Click);
}

// Names and descriptions for screen readers; nothing of it shows.
void FrmVellox::describeForScreenReaders()
{
    accessibility::describeControls({
        {.control = TxtByte, .name = u"サイズ", .description = u"9桁までの数字"},
        {.control = CmbByte, .name = u"単位", .invisibleLabel = true},
        {.control = TxtFileNm, .name = u"保存先フォルダー",
         .description = u"読み取り専用。参照で選んだフォルダー"},
    });
}

FrmVellox::~FrmVellox() = default;

void FrmVellox::showAtStart()
{
    centreOnScreen(this);
    show();
    activateWindow();
}

// The unit list: "byte", "KB", "MB", in this order, none selected.
void FrmVellox::SetUnitList()
{
    for (const QString& unit : unitList())
        CmbByte->addItem(unit);
    // A combo box selects its first entry by itself; ClearInput selects it.
    CmbByte->setCurrentIndex(-1);
}

void FrmVellox::ClearInput()
{
    // The colours first, so that the Change handlers raised below find no
    // highlight to clear.
    TxtByte->setBackColor(windowBackgroundColor());
    ResetFillHighlight();
    TxtByte->setText(QString());
    ClearFillText();
    TxtFileNm->setText(QString());
    CmbByte->setCurrentIndex(0);
}

qint16 FrmVellox::CheckInput()
{
    qint16 status = -1;

    TxtByte->setBackColor(windowBackgroundColor());
    ResetFillHighlight();

    // Control characters that came with a paste are no part of the size.
    const QString digits = sizeDigits(TxtByte->text());
    if (digits.isEmpty()) {
        ReportInputFault(kNoSizePrompt, TxtByte);
        return status;
    }

    const double byteCount = byteCountForCheck(digits, CmbByte->currentIndex());
    if (exceedsSizeLimit(byteCount)) {
        ReportInputFault(QString::number(kSizeLimitMegabytes) + kSizeLimitPromptTail, TxtByte);
        return status;
    }

    // The plain decimal form, in which the writer and the file name use it.
    // A changed text raises the Change handler of TxtByte here, nested.
    TxtByte->setText(plainSizeText(digits));

    if (!CheckFillCharacter(byteCount))
        return status;

    status = 0;
    return status;
}

void FrmVellox::ReportInputFault(const QString& prompt, TextBox* box)
{
    qint16 defaultButton = 0;
    MdlCom::ShowMsg(prompt, kIconExclamation, kButtonsOk, kInputErrorTitle, defaultButton);
    box->setInputFault(prompt);
    box->giveFocus();
}

qint16 FrmVellox::MakeFile(const QString& sizeText)
{
    return WriteFillFile(sizeText, CmbByte->currentIndex(), CmbByte->currentText(),
                         TxtFileNm->text(), FillCharacter(), this);
}

// The make command.
void FrmVellox::CmdMake_Click()
{
    if (CheckInput() != 0)
        return;

    qint16 defaultButton = 0;
    if (MdlCom::ShowMsg(kConfirmPrompt, kIconQuestion, kButtonsOkCancel, kConfirmTitle,
                        defaultButton)
        != kResultOk)
        return;

    // The size text as the check has rewritten it.
    const QString sizeText = TxtByte->text();
    if (MakeFile(sizeText) == 0) {
        defaultButton = 0;
        MdlCom::ShowMsg(kSuccessPrompt, kIconInformation, kButtonsOk, kConfirmTitle, defaultButton);
    } else {
        defaultButton = 0;
        MdlCom::ShowMsg(kFailurePrompt, kIconExclamation, kButtonsOk, kFailureTitle, defaultButton);
    }
}

// Browse: the folder box shows what the chooser holds, however it closed.
void FrmVellox::CmdRef_Click()
{
    {
        FrmFileRef chooser(this);
        chooser.exec();
    }
    TxtFileNm->setText(FrmFileRef::strFilePass);
}

void FrmVellox::CmdClear_Click()
{
    ClearInput();
    TxtByte->giveFocus();
}

void FrmVellox::CmdEnd_Click() { close(); }

void FrmVellox::TxtByte_GotFocus() { MdlCom::SelectAllText(TxtByte); }

void FrmVellox::TxtByte_Change()
{
    if (TxtByte->backColor() == errorColor())
        TxtByte->setBackColor(windowBackgroundColor());

    // A write-back that changes the text runs this handler again, nested.
    MdlCom::FilterNumText(TxtByte, kWholeNumberMode);

    if (TxtByte->text().size() == TxtByte->maxLength())
        CmbByte->setFocus();
}

void FrmVellox::CmbByte_Click()
{
    if (TxtByte->backColor() == errorColor())
        TxtByte->setBackColor(windowBackgroundColor());
}

} // namespace vellox
