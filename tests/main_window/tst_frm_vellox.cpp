// The main window, its input check and its make command, offscreen with the
// recording message box and a real temp folder.  Compiled once for each
// edition (kFill, tests/support/main_window.h).

#include "main_window/edition.h"
#include "main_window/frm_vellox.h"

#include "common/text_box.h"
#include "folder_chooser/dir_list.h"
#include "folder_chooser/frm_file_ref.h"
#include "platform/box_owner.h"
#include "platform/services.h"
#include "tests/support/files.h"
#include "tests/support/main_window.h"

#include <QtTest>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>

#include <memory>

using namespace Qt::StringLiterals;

using namespace vellox;
using vellox::testing::readAll;
using vellox::testing::RecordingMessageBox;
using vellox::testing::whenChooserIsUp;

namespace {

using vellox::testing::kFill;

// Style values of the boxes: icon part + button-set part (+ default 0).
constexpr int kInputErrorStyle = 48;  // exclamation, OK
constexpr int kConfirmStyle = 33;     // question, OK and Cancel
constexpr int kSuccessStyle = 64;     // information, OK
constexpr int kFailureStyle = 48;     // exclamation, OK

const QString kInputError = QStringLiteral("入力エラー");
const QString kNoSize = QStringLiteral("サイズが未入力です");
const QString kLimit = QStringLiteral("256MB以内で指定してください");
const QString kNoFill = QStringLiteral("出力文字が未入力です");
const QString kOddFullWidth = QStringLiteral("全角文字で奇数byteは作成できません｡");
const QString kConfirm = QStringLiteral("ファイルを作成してもよろしいですか？");
const QString kSuccess = QStringLiteral("正常にファイルが作成されました");
const QString kFailure = QStringLiteral("ファイルの作成に失敗しました");

QString describe(const RecordingMessageBox::Call& c)
{
    return QStringLiteral("%1 | %2 | %3").arg(c.prompt).arg(c.style).arg(c.title);
}

} // namespace

class TestFrmVellox : public QObject, protected testing::MainWindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void editionIdentity();
    void startState();
    void layout_data();
    void layout();
    void look();
    void tabOrder();
    void sizeBoxFiltersAndAdvances_data();
    void sizeBoxFiltersAndAdvances();
    void gotFocusSelectsAll();
    void fillBoxAdvances();
    void checkInput_data();
    void checkInput();
    void everyControlCharacterIsDropped();
    void redHighlightGoesAway();
    void secondCheckClearsTheEarlierRed();
    void makeCancelled_data();
    void makeCancelled();
    void makeWritesTheFile_data();
    void makeWritesTheFile();
    void makeTwiceWritesAgain();
    void makeIntoARemovedFolder();
    void browseCopiesTheChoice();
    void browseCancelledKeepsTheLastConfirmedFolder();
    void clearCommand();
    void endCommandAndCloseButtonCloseTheWindow();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void reactivationKeepsTheCaret();
    void undoInTheSizeBox();
    void fillBoxHoldsOneCodePoint();
    void inputMethodReachesOnlyTheFillBox_data();
    void inputMethodReachesOnlyTheFillBox();
    void folderBoxTakesNothingFromTheUser_data();
    void folderBoxTakesNothingFromTheUser();
    void boxesAreOwnedByTheWindow();

private:
    TextBox* txtByte() const { return child<TextBox>("TxtByte"); }
    TextBox* txtChar() const { return child<TextBox>("TxtChar"); }
    TextBox* txtFileNm() const { return child<TextBox>("TxtFileNm"); }
    QComboBox* cmbByte() const { return child<QComboBox>("CmbByte"); }
    QPushButton* button(const char* name) const { return child<QPushButton>(name); }
    QString focusName() const
    {
        const QWidget* w = QApplication::focusWidget();
        return w ? w->objectName() : QString();
    }
    bool isRed(TextBox* box) const { return box->backColor() == errorColor(); }
    bool isNormal(TextBox* box) const { return box->backColor() == windowBackgroundColor(); }

    // Puts `folder` into the folder box the way the user does it: a browse
    // whose chooser returns it.
    void chooseFolder(const QString& folder)
    {
        FrmFileRef::strFilePass = folder;
        whenChooserIsUp([](FrmFileRef* chooser) { chooser->CmdCancel->click(); });
        browse();
        QCOMPARE(txtFileNm()->text(), folder);
    }

    // 参照.  Where no window manager runs, nothing hands the activation back
    // to the main window when the chooser closes; the test does.
    void browse()
    {
        button("CmdRef")->click();
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    }

    QString folder() const { return dir_->path() + QLatin1Char('/'); }
    QStringList filesInFolder() const { return QDir(dir_->path()).entryList(QDir::Files); }

    std::unique_ptr<QTemporaryDir> dir_;
};

void TestFrmVellox::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    FrmFileRef::strFilePass.clear();
    startWindow();
}

void TestFrmVellox::cleanup()
{
    stopWindow();
    dir_.reset();
}

void TestFrmVellox::editionIdentity()
{
    // The application name and version that main() gives QApplication.
    QCOMPARE(QString::fromUtf8(edition::kName), kFill ? u"Vellox"_s : u"Vellox-zero"_s);
    QCOMPARE(QString::fromUtf8(edition::kVersion), kFill ? u"1.01"_s : u"1.00"_s);
    QCOMPARE(QString::fromUtf8(edition::kProgram), kFill ? u"vellox"_s : u"vellox-zero"_s);
}

void TestFrmVellox::startState()
{
    QCOMPARE(window_->windowTitle(), QStringLiteral("Vellox"));
    QCOMPARE(txtByte()->text(), QString());
    QCOMPARE(txtFileNm()->text(), QString());
    QCOMPARE(cmbByte()->count(), 3);
    QCOMPARE(cmbByte()->itemText(0), QStringLiteral("byte"));
    QCOMPARE(cmbByte()->itemText(1), QStringLiteral("KB"));
    QCOMPARE(cmbByte()->itemText(2), QStringLiteral("MB"));
    QCOMPARE(cmbByte()->currentIndex(), 0);
    QVERIFY(!cmbByte()->isEditable());
    QVERIFY(isNormal(txtByte()));
    QCOMPARE(txtFileNm()->backColor(), buttonFaceColor());
    QVERIFY(txtFileNm()->isReadOnly());
    QCOMPARE(focusName(), QStringLiteral("TxtByte"));
    QCOMPARE(txtByte()->maxLength(), 9);

    if (kFill) {
        QCOMPARE(txtChar()->text(), QString());
        QVERIFY(isNormal(txtChar()));
        QCOMPARE(txtChar()->characterLimit(), 1);
    } else {
        QVERIFY(!window_->findChild<QWidget*>(QStringLiteral("TxtChar")));
        QVERIFY(!window_->findChild<QWidget*>(QStringLiteral("Label1")));
        for (const QLabel* label : window_->findChildren<QLabel*>())
            QVERIFY(label->text().isEmpty());
    }
    QCOMPARE(box_.calls.size(), 0);
}

// The layout in pixels at 96 dpi, 15 twips a pixel, as the program's own
// conversion must give them: the window's layout table in twips, each value
// divided by 15.
void TestFrmVellox::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QRect>("pixels");  // at 96 dpi
    QTest::addColumn<double>("pointSize");

    auto row = [](const char* name, const char* in, QRect pixels, double points) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(in) << pixels
                            << points;
    };
    if (kFill) {
        row("FraFile", "FrmVellox", {8, 0, 281, 113}, 9);
        row("TxtByte", "FraFile", {8, 16, 73, 19}, 9.75);
        row("CmbByte", "FraFile", {88, 16, 49, 20}, 9);
        row("TxtFileNm", "FraFile", {8, 80, 209, 19}, 9.75);
        row("CmdRef", "FraFile", {224, 72, 49, 25}, 9);
        row("CmdMake", "FrmVellox", {88, 120, 57, 33}, 9);
        row("CmdClear", "FrmVellox", {160, 120, 57, 33}, 9);
        row("CmdEnd", "FrmVellox", {232, 120, 57, 33}, 9);
        row("LblFoot", "FrmVellox", {0, 160, 289, 9}, 8.25);
        row("TxtChar", "FraFile", {64, 48, 25, 19}, 9.75);
        row("Label1", "FraFile", {8, 56, 49, 17}, 9);
    } else {
        // 600 twips shorter: 40 pixels.
        row("FraFile", "FrmVellox", {8, 0, 281, 73}, 9);
        row("TxtByte", "FraFile", {8, 16, 73, 19}, 9.75);
        row("CmbByte", "FraFile", {88, 16, 49, 20}, 9);
        row("TxtFileNm", "FraFile", {8, 40, 209, 19}, 9.75);
        row("CmdRef", "FraFile", {224, 32, 49, 25}, 9);
        row("CmdMake", "FrmVellox", {88, 80, 57, 33}, 9);
        row("CmdClear", "FrmVellox", {160, 80, 57, 33}, 9);
        row("CmdEnd", "FrmVellox", {232, 80, 57, 33}, 9);
        row("LblFoot", "FrmVellox", {0, 120, 289, 9}, 8.25);
    }
}

void TestFrmVellox::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, container);
    QFETCH(QRect, pixels);
    QFETCH(double, pointSize);

    // The test sessions' screens (offscreen, Wine's) are at 96 dpi.
    QCOMPARE(window_->logicalDpiX(), 96);
    QCOMPARE(window_->logicalDpiY(), 96);
    const auto* w = window_->findChild<QWidget*>(name);
    QVERIFY(w);
    QCOMPARE(w->parentWidget()->objectName(), container);
    QCOMPARE(w->geometry(), pixels);
    QCOMPARE(w->font().pointSizeF(), pointSize);
    QCOMPARE(w->font().families().value(0), QStringLiteral("ＭＳ ゴシック"));
}

void TestFrmVellox::look()
{
    // Client area, fixed size, no minimise or maximise button.
    // 4440 by 2625 twips (2010 without the fill-character row) at 96 dpi.
    const QSize client(296, kFill ? 175 : 134);
    QCOMPARE(window_->size(), client);
    QCOMPARE(window_->minimumSize(), client);
    QCOMPARE(window_->maximumSize(), client);
    const Qt::WindowFlags flags = window_->windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!window_->windowIcon().isNull());
    QCOMPARE(window_->font().pointSizeF(), 9.0);

    // Centred on the screen, give or take the window frame.
    const QRect screen = window_->screen()->availableGeometry();
    const QPoint offset = window_->geometry().center() - screen.center();
    QVERIFY2(qAbs(offset.x()) <= 4 && qAbs(offset.y()) <= 4,
             qPrintable(QStringLiteral("%1 px off the centre").arg(offset.manhattanLength())));

    // Captions; no default or cancel button, no access key.
    const QList<std::pair<const char*, QString>> captions{
        {"CmdRef", QStringLiteral("参照")},
        {"CmdMake", QStringLiteral("作成")},
        {"CmdClear", QStringLiteral("クリア")},
        {"CmdEnd", QStringLiteral("終了")}};
    for (const auto& [name, caption] : captions) {
        QPushButton* b = button(name);
        QCOMPARE(b->text(), caption);
        QVERIFY(!b->isDefault());
        QVERIFY(!b->autoDefault());
    }
    QCOMPARE(child<QGroupBox>("FraFile")->title(), QString());
    QCOMPARE(child<QGroupBox>("FraFile")->focusPolicy(), Qt::NoFocus);
    auto* foot = child<QLabel>("LblFoot");
    QCOMPARE(foot->text(), QString());
    QVERIFY(foot->alignment() & Qt::AlignRight);
    if (kFill) {
        QCOMPARE(child<QLabel>("Label1")->text(), QStringLiteral("使用文字"));
    }
}

void TestFrmVellox::tabOrder()
{
    QStringList expected{QStringLiteral("CmbByte"), QStringLiteral("TxtFileNm"),
                         QStringLiteral("CmdRef"),  QStringLiteral("CmdMake"),
                         QStringLiteral("CmdClear"), QStringLiteral("CmdEnd")};
    if (kFill)
        expected << QStringLiteral("TxtChar");
    expected << QStringLiteral("TxtByte");

    QCOMPARE(focusName(), QStringLiteral("TxtByte"));
    QStringList visited;
    for (int i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << focusName();
    }
    QCOMPARE(visited, expected);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focusName(), kFill ? QStringLiteral("TxtChar") : QStringLiteral("CmdEnd"));
}

void TestFrmVellox::sizeBoxFiltersAndAdvances_data()
{
    QTest::addColumn<QString>("typed");  // typed key by key
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("focus");

    QTest::newRow("nine digits advance") << "123456789" << "" << "123456789" << "CmbByte";
    QTest::newRow("eight digits stay") << "12345678" << "" << "12345678" << "TxtByte";
    QTest::newRow("ninth key a letter") << "12345678a" << "" << "12345678" << "TxtByte";
    QTest::newRow("letters and signs") << "1a-2.3 " << "" << "123" << "TxtByte";
    QTest::newRow("paste with a letter") << "" << "12a34" << "1234" << "TxtByte";
    QTest::newRow("paste full-width digits") << "" << "１２" << "" << "TxtByte";
    QTest::newRow("paste keeps a tab") << "" << "12\t" << "12\t" << "TxtByte";
    QTest::newRow("paste of ten digits") << "" << "1234567890" << "123456789" << "CmbByte";
}

void TestFrmVellox::sizeBoxFiltersAndAdvances()
{
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QString, text);
    QFETCH(QString, focus);

    if (!typed.isEmpty())
        QTest::keyClicks(txtByte(), typed);
    if (!pasted.isEmpty()) {
        QGuiApplication::clipboard()->setText(pasted);
        txtByte()->paste();
    }
    QCOMPARE(txtByte()->text(), text);
    QCOMPARE(focusName(), focus);
}

void TestFrmVellox::gotFocusSelectsAll()
{
    QTest::keyClicks(txtByte(), "123");
    button("CmdMake")->setFocus();
    QVERIFY(!txtByte()->hasSelectedText());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focusName(), QStringLiteral("TxtByte"));
    QCOMPARE(txtByte()->selectedText(), QStringLiteral("123"));

    // Given by the program, the focus selects too; typing replaces.
    button("CmdMake")->setFocus();
    txtByte()->giveFocus();
    QCOMPARE(txtByte()->selectedText(), QStringLiteral("123"));
    QTest::keyClicks(txtByte(), "7");
    QCOMPARE(txtByte()->text(), QStringLiteral("7"));

    if (kFill) {
        txtChar()->setText(QStringLiteral("あ"));
        button("CmdMake")->setFocus();
        txtChar()->giveFocus();
        QCOMPARE(txtChar()->selectedText(), QStringLiteral("あ"));
    }
}

void TestFrmVellox::fillBoxAdvances()
{
    if (!kFill)
        QSKIP("the zero-fill edition has no fill-character box");
    const QStringList characters{QStringLiteral("a"), QStringLiteral("あ"), QStringLiteral("ｱ")};
    for (const QString& c : characters) {
        txtChar()->giveFocus();
        txtChar()->selectAll();
        // A key with its text, as the keyboard or the input method gives it.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, c);
        QApplication::sendEvent(txtChar(), &press);
        QCOMPARE(txtChar()->text(), c);
        QCOMPARE(focusName(), QStringLiteral("CmdRef"));
    }

    // Deleting the character leaves the focus where it is.
    txtChar()->giveFocus();
    txtChar()->end(false);
    QTest::keyClick(txtChar(), Qt::Key_Backspace);
    QCOMPARE(txtChar()->text(), QString());
    QCOMPARE(focusName(), QStringLiteral("TxtChar"));
}

void TestFrmVellox::checkInput_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("fill");
    QTest::addColumn<QString>("prompt");  // empty: the check passes
    QTest::addColumn<QString>("red");     // the box at fault, red and focused
    QTest::addColumn<QString>("text");    // TxtByte afterwards

    const QString byteBox = QStringLiteral("TxtByte");
    const QString charBox = QStringLiteral("TxtChar");
    const QString pass;
    enum { B = 0, K = 1, M = 2 };

    auto row = [](const char* name, const QString& size, int unit, const QString& fill,
                  const QString& prompt, const QString& red, const QString& text) {
        QTest::newRow(name) << size << unit << fill << prompt << red << text;
    };

    // The size faults, the same in both editions.  No file is made.
    row("empty size", "", B, "a", kNoSize, byteBox, "");
    row("256 MB passes", "256", M, "a", pass, "", "256");
    row("257 MB over the limit", "257", M, "a", kLimit, byteBox, "257");
    row("262144 KB passes", "262144", K, "a", pass, "", "262144");
    row("262145 KB over the limit", "262145", K, "a", kLimit, byteBox, "262145");
    row("268435456 byte passes", "268435456", B, "a", pass, "", "268435456");
    row("268435457 byte over", "268435457", B, "a", kLimit, byteBox, "268435457");
    row("999999999 MB over", "999999999", M, "a", kLimit, byteBox, "999999999");
    row("leading zeros over the limit stay", "0000257", M, "a", kLimit, byteBox, "0000257");
    row("007 rewritten", "007", B, "a", pass, "", "7");
    row("nine zeros rewritten", "000000000", B, "a", pass, "", "0");
    row("0 MB passes", "0", M, "あ", pass, "", "0");

    // Control characters that a paste leaves in the size box.
    row("tab after digits", "12\t", B, "a", pass, "", "12");
    row("line break inside", "1\r\n2", B, "a", pass, "", "12");
    row("tab alone", "\t", B, "a", kNoSize, byteBox, "\t");
    row("control characters over", "257\x01", M, "a", kLimit, byteBox, "257\x01");

    if (kFill) {
        row("empty size and fill", "", B, "", kNoSize, byteBox, "");
        row("empty fill", "12", B, "", kNoFill, charBox, "12");
        row("0012 with empty fill", "0012", B, "", kNoFill, charBox, "12");
        row("3 byte with あ", "3", B, "あ", kOddFullWidth, byteBox, "3");
        row("003 byte with あ", "003", B, "あ", kOddFullWidth, byteBox, "3");
        row("4 byte with あ", "4", B, "あ", pass, "", "4");
        row("3 KB with あ", "3", K, "あ", pass, "", "3");
        row("3 MB with Ａ", "3", M, "Ａ", pass, "", "3");
        row("3 byte with a", "3", B, "a", pass, "", "3");
        row("3 byte with ｱ", "3", B, "ｱ", pass, "", "3");
        row("0 byte with あ", "0", B, "あ", pass, "", "0");
        row("268435455 byte with あ", "268435455", B, "あ", kOddFullWidth, byteBox, "268435455");
        row("over the limit before the fill", "257", M, "", kLimit, byteBox, "257");
    } else {
        row("0012 passes", "0012", B, "", pass, "", "12");
        row("3 byte passes", "3", B, "", pass, "", "3");
        row("268435455 byte passes", "268435455", B, "", pass, "", "268435455");
    }
}

void TestFrmVellox::checkInput()
{
    QFETCH(QString, size);
    QFETCH(int, unit);
    QFETCH(QString, fill);
    QFETCH(QString, prompt);
    QFETCH(QString, red);
    QFETCH(QString, text);

    chooseFolder(folder());
    setInputs(size, unit, fill);
    box_.answers = {platform::mb::IdCancel};  // a passing check ends at the confirmation
    pressMake();

    QCOMPARE(box_.calls.size(), 1);
    const auto& call = box_.calls.first();
    if (prompt.isEmpty()) {
        QCOMPARE(describe(call), describe({kConfirm, kConfirmStyle, QStringLiteral("確認")}));
        QCOMPARE(focusName(), QStringLiteral("CmdMake"));
    } else {
        QCOMPARE(describe(call), describe({prompt, kInputErrorStyle, kInputError}));
        auto* box = child<TextBox>(red.toLatin1().constData());
        QVERIFY(isRed(box));
        QCOMPARE(focusName(), red);
        QCOMPARE(box->selectedText(), box->text());
    }
    QCOMPARE(isRed(txtByte()), red == QLatin1String("TxtByte"));
    if (kFill) {
        QCOMPARE(isRed(txtChar()), red == QLatin1String("TxtChar"));
    }
    QCOMPARE(txtByte()->text(), text);
    QCOMPARE(filesInFolder(), QStringList());
}

void TestFrmVellox::everyControlCharacterIsDropped()
{
    box_.answers.fill(platform::mb::IdCancel, 64);
    for (char16_t c = 0; c < 32; ++c) {
        box_.calls.clear();
        setInputs(QString(QChar(c)) + QLatin1Char('5') + QChar(c), 0, QStringLiteral("a"));
        pressMake();
        QCOMPARE(box_.calls.size(), 1);
        QCOMPARE(box_.calls.first().prompt, kConfirm);
        QCOMPARE(txtByte()->text(), QStringLiteral("5"));
    }
}

void TestFrmVellox::redHighlightGoesAway()
{
    // A unit change and a size change clear the red of TxtByte.
    pressMake();  // empty size
    QVERIFY(isRed(txtByte()));
    cmbByte()->setCurrentIndex(1);
    QVERIFY(isNormal(txtByte()));
    QCOMPARE(focusName(), QStringLiteral("TxtByte"));  // the unit change moves nothing

    pressMake();
    QVERIFY(isRed(txtByte()));
    QTest::keyClicks(txtByte(), "x");  // even a key the filter removes
    QVERIFY(isNormal(txtByte()));
    QCOMPARE(txtByte()->text(), QString());

    if (kFill) {
        // The red of TxtChar goes only with its own text.
        setInputs(QStringLiteral("1"), 0, QString());
        pressMake();
        QVERIFY(isRed(txtChar()));
        cmbByte()->setCurrentIndex(2);
        txtByte()->setText(QStringLiteral("2"));
        QVERIFY(isRed(txtChar()));
        txtChar()->setText(QStringLiteral("b"));
        QVERIFY(isNormal(txtChar()));
    }
}

void TestFrmVellox::secondCheckClearsTheEarlierRed()
{
    if (!kFill)
        QSKIP("in the zero-fill edition only TxtByte turns red, and any change of it clears the red");
    setInputs(QStringLiteral("1"), 0, QString());
    pressMake();
    QVERIFY(isRed(txtChar()));
    // TxtByte emptied without touching TxtChar: the next check turns
    // TxtByte red, and TxtChar back to normal at its start.
    txtByte()->clear();
    pressMake();
    QCOMPARE(box_.calls.last().prompt, kNoSize);
    QVERIFY(isRed(txtByte()));
    QVERIFY(isNormal(txtChar()));
}

void TestFrmVellox::makeCancelled_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("cancel") << platform::mb::IdCancel;
    QTest::newRow("no answer") << 0;
}

void TestFrmVellox::makeCancelled()
{
    QFETCH(int, answer);
    chooseFolder(folder());
    setInputs(QStringLiteral("007"), 0, QStringLiteral("a"));
    box_.answers = {answer};
    pressMake();
    QCOMPARE(box_.calls.size(), 1);
    QCOMPARE(box_.calls.first().prompt, kConfirm);
    QCOMPARE(filesInFolder(), QStringList());
    QCOMPARE(txtByte()->text(), QStringLiteral("7"));
}

void TestFrmVellox::makeWritesTheFile_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("fill");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("shown");  // TxtByte afterwards

    if (kFill) {
        QTest::newRow("3 byte a") << "3" << 0 << "a" << "3byte.txt" << QByteArray("aaa") << "3";
        QTest::newRow("6 byte あ") << "6" << 0 << "あ" << "6byte.txt"
                                  << QByteArray("\x82\xA0\x82\xA0\x82\xA0") << "6";
        QTest::newRow("100 KB あ") << "100" << 1 << "あ" << "100KB.txt"
                                  << QByteArray("\x82\xA0").repeated(51200) << "100";
        QTest::newRow("0012 byte Ａ") << "0012" << 0 << "Ａ" << "12byte.txt"
                                    << QByteArray("\x82\x60").repeated(6) << "12";
        QTest::newRow("0 byte") << "0" << 0 << "a" << "0byte.txt" << QByteArray() << "0";
    } else {
        QTest::newRow("1 byte") << "1" << 0 << "" << "1byte.txt" << QByteArray("0") << "1";
        QTest::newRow("3 byte") << "3" << 0 << "" << "3byte.txt" << QByteArray("000") << "3";
        QTest::newRow("0012 byte") << "0012" << 0 << "" << "12byte.txt" << QByteArray(12, '0') << "12";
        QTest::newRow("0 byte") << "0" << 0 << "" << "0byte.txt" << QByteArray() << "0";
        QTest::newRow("1 KB") << "1" << 1 << "" << "1KB.txt" << QByteArray(1024, '0') << "1";
    }
}

void TestFrmVellox::makeWritesTheFile()
{
    QFETCH(QString, size);
    QFETCH(int, unit);
    QFETCH(QString, fill);
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, shown);

    chooseFolder(folder());
    setInputs(size, unit, fill);
    pressMake();

    QCOMPARE(box_.calls.size(), 2);
    QCOMPARE(describe(box_.calls.at(0)), describe({kConfirm, kConfirmStyle, QStringLiteral("確認")}));
    QCOMPARE(describe(box_.calls.at(1)), describe({kSuccess, kSuccessStyle, QStringLiteral("確認")}));
    QCOMPARE(filesInFolder(), QStringList{file});
    QCOMPARE(readAll(folder() + file), content);

    // Nothing is cleared or moved afterwards.
    QCOMPARE(txtByte()->text(), shown);
    QCOMPARE(cmbByte()->currentIndex(), unit);
    QCOMPARE(txtFileNm()->text(), folder());
    if (kFill) {
        QCOMPARE(txtChar()->text(), fill);
    }
    QCOMPARE(focusName(), QStringLiteral("CmdMake"));
    QVERIFY(isNormal(txtByte()));
}

void TestFrmVellox::makeTwiceWritesAgain()
{
    chooseFolder(folder());
    setInputs(QStringLiteral("4"), 0, QStringLiteral("b"));
    pressMake();
    QFile::remove(folder() + u"4byte.txt"_s);
    pressMake();
    QCOMPARE(box_.calls.size(), 4);
    QCOMPARE(box_.calls.at(2).prompt, kConfirm);
    QCOMPARE(box_.calls.at(3).prompt, kSuccess);
    QCOMPARE(readAll(folder() + u"4byte.txt"_s), QByteArray(kFill ? "bbbb" : "0000"));
}

void TestFrmVellox::makeIntoARemovedFolder()
{
    const QString gone = dir_->path() + u"/gone"_s;
    QVERIFY(QDir().mkdir(gone));
    chooseFolder(gone + u"/"_s);
    QVERIFY(QDir().rmdir(gone));

    setInputs(QStringLiteral("5"), 0, QStringLiteral("a"));
    pressMake();

    // The writer's own plain box with the system's description, then the
    // failure box of the make command.
    QCOMPARE(box_.calls.size(), 3);
    QCOMPARE(box_.calls.at(0).prompt, kConfirm);
    QVERIFY(!box_.calls.at(1).prompt.isEmpty());
    QCOMPARE(box_.calls.at(1).style, 0);
    QCOMPARE(box_.calls.at(1).title, QString());
    QCOMPARE(describe(box_.calls.at(2)), describe({kFailure, kFailureStyle, QStringLiteral("エラー")}));
    QVERIFY(!QFileInfo::exists(gone));
    QCOMPARE(window_->cursor().shape(), Qt::ArrowCursor);
}

void TestFrmVellox::browseCopiesTheChoice()
{
    // The chooser confirms its open folder; the folder box shows it.
    QPointer<QWidget> owner;
    bool modal = false;
    whenChooserIsUp([&](FrmFileRef* chooser) {
        owner = chooser->parentWidget();
        modal = chooser->isModal();
        chooser->CmdOK->click();
    });
    browse();
    QCOMPARE(owner.data(), window_.get());
    QVERIFY(modal);
    QVERIFY(!FrmFileRef::strFilePass.isEmpty());
    QCOMPARE(txtFileNm()->text(), FrmFileRef::strFilePass);
    QCOMPARE(txtFileNm()->backColor(), buttonFaceColor());

    // A later browse that confirms another folder replaces the one shown.
    const QString first = FrmFileRef::strFilePass;
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("later")));
    whenChooserIsUp([&](FrmFileRef* chooser) {
        chooser->DirFile->setPath(dir_->filePath(QStringLiteral("later")));
        chooser->CmdOK->click();
    });
    browse();
    QVERIFY(FrmFileRef::strFilePass != first);
    QVERIFY(FrmFileRef::strFilePass.contains(QStringLiteral("later")));
    QCOMPARE(txtFileNm()->text(), FrmFileRef::strFilePass);
}

void TestFrmVellox::browseCancelledKeepsTheLastConfirmedFolder()
{
    // The very first browse of a run, cancelled: the box stays empty.
    whenChooserIsUp([](FrmFileRef* chooser) { chooser->CmdCancel->click(); });
    browse();
    QCOMPARE(txtFileNm()->text(), QString());

    // The last confirmed folder comes back after a cancel, also into the box
    // that 「クリア」 emptied; the chooser's close button does the same.
    FrmFileRef::strFilePass = folder();
    button("CmdClear")->click();
    QCOMPARE(txtFileNm()->text(), QString());
    whenChooserIsUp([](FrmFileRef* chooser) { chooser->close(); });
    browse();
    QCOMPARE(txtFileNm()->text(), folder());
}

void TestFrmVellox::clearCommand()
{
    // Each fault leaves one box red; 「クリア」 resets everything.
    struct Setup {
        const char* size;
        int unit;
        const char* fill;
        const char* red;
    };
    QList<Setup> setups{{"257", 2, "a", "TxtByte"}};
    if (kFill) {
        setups.append({"1", 1, "", "TxtChar"});
        setups.append({"3", 0, "あ", "TxtByte"});
    }
    for (const Setup& s : setups) {
        chooseFolder(folder());
        setInputs(QString::fromUtf8(s.size), s.unit, QString::fromUtf8(s.fill));
        pressMake();
        QVERIFY(isRed(child<TextBox>(s.red)));

        button("CmdClear")->setFocus();
        QTest::keyClick(button("CmdClear"), Qt::Key_Space);

        QCOMPARE(txtByte()->text(), QString());
        QCOMPARE(txtFileNm()->text(), QString());
        QCOMPARE(cmbByte()->currentIndex(), 0);
        QVERIFY(isNormal(txtByte()));
        QCOMPARE(txtFileNm()->backColor(), buttonFaceColor());
        QCOMPARE(focusName(), QStringLiteral("TxtByte"));
        QCOMPARE(FrmFileRef::strFilePass, folder());
        if (kFill) {
            QCOMPARE(txtChar()->text(), QString());
            QVERIFY(isNormal(txtChar()));
        }
    }
}

void TestFrmVellox::endCommandAndCloseButtonCloseTheWindow()
{
    button("CmdEnd")->click();
    QVERIFY(!window_->isVisible());
    QCOMPARE(box_.calls.size(), 0);

    window_->showAtStart();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QVERIFY(window_->close());  // the close button: nothing is asked
    QVERIFY(!window_->isVisible());
    QCOMPARE(box_.calls.size(), 0);
}

// Enter presses the button that has the focus, the main keyboard's and the
// keypad's; elsewhere it presses nothing, and Escape nothing anywhere.
void TestFrmVellox::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("effect");  // what the key did

    const int enter = Qt::Key_Return, keypad = Qt::Key_Enter, escape = Qt::Key_Escape;
    QTest::newRow("Enter on 作成") << "CmdMake" << enter << "make";
    QTest::newRow("keypad Enter on 作成") << "CmdMake" << keypad << "make";
    QTest::newRow("Enter on クリア") << "CmdClear" << enter << "clear";
    QTest::newRow("Enter on 参照") << "CmdRef" << enter << "browse";
    QTest::newRow("Enter on 終了") << "CmdEnd" << keypad << "end";
    QTest::newRow("Enter in the size box") << "TxtByte" << enter << "nothing";
    QTest::newRow("keypad Enter in the size box") << "TxtByte" << keypad << "nothing";
    QTest::newRow("Enter in the unit list") << "CmbByte" << enter << "nothing";
    QTest::newRow("Enter in the folder box") << "TxtFileNm" << enter << "nothing";
    if (kFill)
        QTest::newRow("Enter in the fill box") << "TxtChar" << enter << "nothing";
    QTest::newRow("Escape on 作成") << "CmdMake" << escape << "nothing";
    QTest::newRow("Escape on 終了") << "CmdEnd" << escape << "nothing";
    QTest::newRow("Escape in the size box") << "TxtByte" << escape << "nothing";
}

void TestFrmVellox::enterPressesTheFocusedButton()
{
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(QString, effect);

    // Inputs that the check refuses, so that 作成 shows one box and stops.
    setInputs(u"257"_s, 2, u"a"_s);
    bool browsed = false;
    if (effect == u"browse")
        whenChooserIsUp([&](FrmFileRef* chooser) {
            browsed = true;
            chooser->CmdCancel->click();
        });
    auto* w = window_->findChild<QWidget*>(control);
    QVERIFY(w);
    w->setFocus();
    QCOMPARE(focusName(), control);
    const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier
                                                                 : Qt::NoModifier;
    QTest::keyClick(w, Qt::Key(key), modifiers);

    QCOMPARE(box_.calls.size(), effect == u"make" ? 1 : 0);
    if (effect == u"make")
        QCOMPARE(box_.calls.first().prompt, kLimit);
    QCOMPARE(txtByte()->text(), effect == u"clear" ? QString() : u"257"_s);
    QCOMPARE(window_->isVisible(), effect != u"end");
    QCOMPARE(browsed, effect == u"browse");
    QVERIFY(!QApplication::activeModalWidget());

    // A held key presses once: its repeats press nothing.
    if (effect == u"make") {
        QKeyEvent again(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(w, &again);
        QKeyEvent repeat(QEvent::KeyPress, key, modifiers, QString(), true);
        QApplication::sendEvent(w, &repeat);
        QCOMPARE(box_.calls.size(), 2);
    }
}

// Coming back to the window keeps the caret and the selection as they were;
// a focus that the program gave while the window was inactive still selects
// when it arrives, as after the input check's box.
void TestFrmVellox::reactivationKeepsTheCaret()
{
    QWidget other;  // stands for another program's window, or the box
    other.move(0, 0);
    const auto activate = testing::showActive;

    QTest::keyClicks(txtByte(), "123");
    txtByte()->setCursorPosition(1);
    QVERIFY(activate(&other));
    QVERIFY(activate(window_.get()));
    QCOMPARE(focusName(), u"TxtByte"_s);
    QVERIFY(!txtByte()->hasSelectedText());
    QCOMPARE(txtByte()->cursorPosition(), 1);
    QTest::keyClicks(txtByte(), "9");
    QCOMPARE(txtByte()->text(), u"1923"_s);

    // The input check's box takes the activation; the check gives the size
    // box the focus before the window is active again.
    cmbByte()->setCurrentIndex(2);  // 1923 MB: over the limit
    bool activeDuringBox = true;
    box_.onShow = [&](const RecordingMessageBox::Call&) {
        activeDuringBox = !activate(&other) || window_->isActiveWindow();
    };
    pressMake();
    QVERIFY(!activeDuringBox);
    QCOMPARE(box_.calls.size(), 1);
    QVERIFY(activate(window_.get()));
    QCOMPARE(focusName(), u"TxtByte"_s);
    QCOMPARE(txtByte()->selectedText(), u"1923"_s);
}

// Ctrl+Z takes back typing in the size box, through its filter.
void TestFrmVellox::undoInTheSizeBox()
{
    QTest::keyClicks(txtByte(), "12");
    QTest::keyClick(txtByte(), Qt::Key_Left);
    QTest::keyClicks(txtByte(), "5");
    QCOMPARE(txtByte()->text(), u"152"_s);
    QTest::keyClick(txtByte(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(txtByte()->text(), u"12"_s);
    QTest::keyClick(txtByte(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(txtByte()->text(), u"152"_s);
}

// The fill box holds one code point: an emoji whole, then the advance; of a
// commit of several characters the first, then the advance.
void TestFrmVellox::fillBoxHoldsOneCodePoint()
{
    if (!kFill)
        QSKIP("the zero-fill edition has no fill-character box");
    const QString emoji = u"\U0001F600"_s;
    txtChar()->giveFocus();
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, emoji);
    QApplication::sendEvent(txtChar(), &press);
    QCOMPARE(txtChar()->text(), emoji);
    QCOMPARE(focusName(), u"CmdRef"_s);

    txtChar()->giveFocus();
    QCOMPARE(txtChar()->selectedText(), emoji);
    QInputMethodEvent commit;
    commit.setCommitString(u"日本"_s);
    QApplication::sendEvent(txtChar(), &commit);
    QCOMPARE(txtChar()->text(), u"日"_s);
    QCOMPARE(focusName(), u"CmdRef"_s);

    // An emoji is one character in the file too: one "?" a byte, any size.
    setInputs(u"3"_s, 0, emoji);
    chooseFolder(folder());
    pressMake();
    QCOMPARE(box_.calls.size(), 2);
    QCOMPARE(box_.calls.last().prompt, kSuccess);
    QCOMPARE(readAll(folder() + u"3byte.txt"_s), QByteArray("???"));
}

namespace {

// What the input method learns when it asks the focus object whether it may
// compose there, as ibus, fcitx5 and the Windows IME ask at each focus change.
bool focusTakesInputMethod()
{
    QObject* focus = QGuiApplication::focusObject();
    if (!focus)
        return false;
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(focus, &query);
    return query.value(Qt::ImEnabled).toBool();
}

void sendPreedit(QWidget* box, const QString& text)
{
    QInputMethodEvent preedit(text, {});
    QApplication::sendEvent(box, &preedit);
}

void sendCommit(QWidget* box, const QString& text)
{
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(box, &commit);
}

} // namespace

// Only the fill box takes the input method.  The size and folder boxes tell
// the platform that none may compose in them, and what an input method sends
// them all the same (ibus sends its commits to the focus without asking)
// changes nothing; keys reach them as typed.
void TestFrmVellox::inputMethodReachesOnlyTheFillBox_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("takesInputMethod");
    QTest::addColumn<QString>("after");  // after a preedit of か and a commit

    QTest::newRow("size box") << u"TxtByte"_s << u"12"_s << false << u"12"_s;
    QTest::newRow("folder box") << u"TxtFileNm"_s << u"/tmp/"_s << false << u"/tmp/"_s;
    if (kFill)
        QTest::newRow("fill box") << u"TxtChar"_s << QString() << true << u"あ"_s;
}

void TestFrmVellox::inputMethodReachesOnlyTheFillBox()
{
    QFETCH(QString, name);
    QFETCH(QString, before);
    QFETCH(bool, takesInputMethod);
    QFETCH(QString, after);

    auto* box = child<TextBox>(name.toLatin1().constData());
    if (name == u"TxtFileNm")
        chooseFolder(before);
    else
        box->setText(before);
    button("CmdEnd")->setFocus();
    box->giveFocus();
    QCOMPARE(focusName(), name);
    QCOMPARE(focusTakesInputMethod(), takesInputMethod);
    QCOMPARE(box->testAttribute(Qt::WA_InputMethodEnabled), takesInputMethod);

    // Also after the read-only mode has been set again, which makes Qt judge
    // the attribute anew.
    const bool readOnly = box->isReadOnly();
    box->setReadOnly(!readOnly);
    box->setReadOnly(readOnly);
    QCOMPARE(focusTakesInputMethod(), takesInputMethod);
    QCOMPARE(box->testAttribute(Qt::WA_InputMethodEnabled), takesInputMethod);

    QSignalSpy changes(box, &QLineEdit::textChanged);
    sendPreedit(box, u"か"_s);
    if (!takesInputMethod)
        QCOMPARE(box->inputMethodQuery(Qt::ImSurroundingText).toString(), before);
    sendCommit(box, u"あ"_s);
    // A full-width space and wide Latin, as an input method commits them
    // directly, without a composition.
    if (!takesInputMethod) {
        sendCommit(box, u"\u3000"_s);
        sendCommit(box, u"１２ｘ"_s);
        sendCommit(box, u"../"_s);
    }
    QCOMPARE(box->text(), after);
    QCOMPARE(changes.count(), takesInputMethod ? 1 : 0);
    if (takesInputMethod)
        QCOMPARE(focusName(), u"CmdRef"_s);  // one character, then on
    else
        QCOMPARE(focusName(), name);
}

// The folder box shows what the chooser returned and nothing else: no key,
// paste, cut, undo, drop, context-menu entry or input method changes it.
void TestFrmVellox::folderBoxTakesNothingFromTheUser_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("typing") << u"type"_s;
    QTest::newRow("Backspace and Delete") << u"erase"_s;
    QTest::newRow("Ctrl+V") << u"paste"_s;
    QTest::newRow("Shift+Insert") << u"paste-insert"_s;
    QTest::newRow("Ctrl+X") << u"cut"_s;
    QTest::newRow("Ctrl+Z and Ctrl+Y") << u"undo"_s;
    QTest::newRow("drop") << u"drop"_s;
    QTest::newRow("context menu") << u"menu"_s;
    QTest::newRow("input-method commit") << u"commit"_s;
}

void TestFrmVellox::folderBoxTakesNothingFromTheUser()
{
    QFETCH(QString, how);
    const QString chosen = folder();
    chooseFolder(chosen);
    txtFileNm()->giveFocus();
    QCOMPARE(focusName(), u"TxtFileNm"_s);
    txtFileNm()->end(false);
    QGuiApplication::clipboard()->setText(u"../"_s);
    QSignalSpy changes(txtFileNm(), &QLineEdit::textChanged);

    if (how == u"type") {
        QTest::keyClicks(txtFileNm(), "../x");
    } else if (how == u"erase") {
        QTest::keyClick(txtFileNm(), Qt::Key_Backspace);
        txtFileNm()->home(false);
        QTest::keyClick(txtFileNm(), Qt::Key_Delete);
        txtFileNm()->selectAll();
        QTest::keyClick(txtFileNm(), Qt::Key_Delete);
    } else if (how == u"paste") {
        QTest::keyClick(txtFileNm(), Qt::Key_V, Qt::ControlModifier);
    } else if (how == u"paste-insert") {
        QTest::keyClick(txtFileNm(), Qt::Key_Insert, Qt::ShiftModifier);
    } else if (how == u"cut") {
        txtFileNm()->selectAll();
        QTest::keyClick(txtFileNm(), Qt::Key_X, Qt::ControlModifier);
    } else if (how == u"undo") {
        QTest::keyClick(txtFileNm(), Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(txtFileNm(), Qt::Key_Y, Qt::ControlModifier);
        QTest::keyClick(txtFileNm(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    } else if (how == u"drop") {
        QMimeData data;
        data.setText(u"../"_s);
        const QPoint at = txtFileNm()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(txtFileNm(), &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(txtFileNm(), &drop);
    } else if (how == u"menu") {
        std::unique_ptr<QMenu> menu(txtFileNm()->createStandardContextMenu());
        for (QAction* action : menu->actions()) {
            if (action->isEnabled() && !action->isSeparator())
                action->trigger();
        }
    } else if (how == u"commit") {
        sendPreedit(txtFileNm(), u"か"_s);
        sendCommit(txtFileNm(), u"../"_s);
    }

    QCOMPARE(txtFileNm()->text(), chosen);
    QCOMPARE(changes.count(), 0);
    QVERIFY(txtFileNm()->isReadOnly());
}

// The window owns every box of the program, however the boxes follow each
// other; the owner is not taken from the active window.
void TestFrmVellox::boxesAreOwnedByTheWindow()
{
    QCOMPARE(platform::mainWindow(), window_.get());
    QList<QWidget*> owners;
    box_.onShow = [&](const RecordingMessageBox::Call&) { owners << platform::boxOwner(); };

    pressMake();  // no size: the input error
    setInputs(u"1"_s, 0, u"a"_s);
    chooseFolder(folder());
    pressMake();  // the confirmation and the success
    QCOMPARE(box_.calls.size(), 3);
    QCOMPARE(owners, (QList<QWidget*>{window_.get(), window_.get(), window_.get()}));
}

QTEST_MAIN(TestFrmVellox)
#include "tst_frm_vellox.moc"
