// What a screen reader learns of the main window and the folder chooser,
// read in-process through QAccessible as the platform bridges read it (AT-SPI
// on Linux, UI Automation on Windows): roles, names, labels, descriptions,
// and the description that follows the error highlight.  Compiled once for
// each edition.

#include "main_window/edition.h"
#include "main_window/frm_vellox.h"

#include "common/text_box.h"
#include "folder_chooser/drive_list.h"
#include "folder_chooser/frm_file_ref.h"
#include "platform/services.h"
#include "tests/support/main_window.h"

#include <QtTest>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>

#include <memory>

using namespace vellox;
using vellox::testing::RecordingMessageBox;
using vellox::testing::whenChooserIsUp;

namespace {

using vellox::testing::kFill;

// Gives the accessibility interface of any object. A missing one ends the whole run through
// qFatal, so callers use the result without a null check. Qt's accessibility cache owns the
// interface; callers must not delete it.
QAccessibleInterface* accessible(QObject* object)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    if (!iface)
        qFatal("no accessible interface for %s", qPrintable(object->objectName()));
    return iface;
}

// The name a screen reader speaks for a control: its label's, where it has
// one (Qt on Linux names a drop-down list by its entry and gives its label
// as a relation), otherwise its own.
QString spokenName(QAccessibleInterface* iface)
{
    // Each relation is a pair whose first part is the label's interface. Only the first label is
    // read here; that the unit list has exactly one is checked in unitListIsLabelled().
    const auto labels = iface->relations(QAccessible::Label);
    return labels.isEmpty() ? iface->text(QAccessible::Name)
                            : labels.first().first->text(QAccessible::Name);
}

// A read-only line edit reports EditableText too, so the folder box TxtFileNm counts as an input.
// Buttons and static labels do not.
bool isInputOrList(QAccessible::Role role)
{
    return role == QAccessible::EditableText || role == QAccessible::ComboBox
           || role == QAccessible::List;
}

// The inputs and lists of a window's accessible tree, with their spoken
// names.  A drop-down list's own popup list belongs to it and is left out.
void collectInputs(QAccessibleInterface* iface, QList<std::pair<QString, QString>>& found)
{
    // Walks depth first and appends in child order. Containers such as the group box are not
    // recorded themselves, but their children are reached through the recursion below.
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (!child)
            continue;
        // An interface need not stand for a QObject. Such a child is recorded with an empty
        // control name, which makes the comparison with the expected list fail visibly.
        if (isInputOrList(child->role()))
            found.append({child->object() ? child->object()->objectName() : QString(),
                          spokenName(child)});
        // This test comes after the append, so the drop-down list itself is recorded and just its
        // descendants are skipped. Without it the popup, whose role is List, would be an extra
        // entry.
        if (child->role() != QAccessible::ComboBox)
            collectInputs(child, found);
    }
}

// The descriptions of the two boxes while no fault is shown. The fault tests compare against the
// same constants, so a changed text is changed here once.
const QString kSizeDescription = QStringLiteral("9桁までの数字");
const QString kFillDescription = QStringLiteral("ファイルを埋める1文字");

} // namespace

// QObject has to stay the first base class, because moc requires it. The window, the recording
// message box box_ and the helpers child(), setInputs() and pressMake() come from the fixture.
class TestAccessibility : public QObject, protected testing::MainWindowFixture {
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() by name around each test function and each data row, so a
    // red box left by one row does not reach the next.
    void init();
    void cleanup();

    void mainWindowIsAWindow();
    void controlsOfTheMainWindow_data();
    void controlsOfTheMainWindow();
    void everyInputHasItsOwnName();
    void unitListIsLabelled();
    void chooser();
    void faultIsInTheDescription_data();
    void faultIsInTheDescription();
    void plainDescriptionComesBack_data();
    void plainDescriptionComesBack();

private:
    // Looks the control up and queries it anew at each call, so the result is the description at
    // that moment, even from a callback while a message box is up.
    QString description(const char* name) const
    {
        return accessible(child(name))->text(QAccessible::Description);
    }
};

void TestAccessibility::init()
{
    startWindow();
}

void TestAccessibility::cleanup()
{
    stopWindow();
}

void TestAccessibility::mainWindowIsAWindow()
{
    // A plain QWidget would be a client area, which AT-SPI shows as a filler.
    QAccessibleInterface* iface = accessible(window_.get());
    QCOMPARE(iface->role(), QAccessible::Window);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Vellox"));
    // Holds only if the window already has the activation when startWindow() returns; nothing in
    // this test activates it.
    QVERIFY(iface->state().active);
    QVERIFY(iface->childCount() > 0);
    // The window is the application's top level, with nothing between.
    QAccessibleInterface* app = accessible(qApp);
    // The application may list other top-level objects as well, so the loop searches for the
    // window instead of expecting it at a fixed index.
    bool listed = false;
    for (int i = 0; i < app->childCount(); ++i)
        listed = listed || app->child(i)->object() == window_.get();
    QVERIFY(listed);
}

void TestAccessibility::controlsOfTheMainWindow_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("spoken");
    QTest::addColumn<QString>("description");

    // The control's object name serves as the row name too. A row that gives no description
    // demands an empty one, so a description added to a button or to the unit list fails here.
    auto row = [](const char* name, QAccessible::Role role, const QString& spoken,
                  const QString& description = QString()) {
        QTest::newRow(name) << QString::fromLatin1(name) << role << spoken << description;
    };
    row("TxtByte", QAccessible::EditableText, QStringLiteral("サイズ"), kSizeDescription);
    row("CmbByte", QAccessible::ComboBox, QStringLiteral("単位"));
    row("TxtFileNm", QAccessible::EditableText, QStringLiteral("保存先フォルダー"),
        QStringLiteral("読み取り専用。参照で選んだフォルダー"));
    // The zero-fill edition has no TxtChar at all, so a row for it could not find its control.
    if (kFill)
        row("TxtChar", QAccessible::EditableText, QStringLiteral("使用文字"), kFillDescription);
    row("CmdRef", QAccessible::Button, QStringLiteral("参照"));
    row("CmdMake", QAccessible::Button, QStringLiteral("作成"));
    row("CmdClear", QAccessible::Button, QStringLiteral("クリア"));
    row("CmdEnd", QAccessible::Button, QStringLiteral("終了"));
}

void TestAccessibility::controlsOfTheMainWindow()
{
    QFETCH(QString, name);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, spoken);
    QFETCH(QString, description);

    // The byte array from toLatin1() lives until the end of this full expression, so the pointer
    // may be used inside the call but not kept for later lines.
    QAccessibleInterface* iface = accessible(child(name.toLatin1().constData()));
    QCOMPARE(iface->role(), role);
    QCOMPARE(spokenName(iface), spoken);
    QCOMPARE(iface->text(QAccessible::Description), description);
}

void TestAccessibility::everyInputHasItsOwnName()
{
    QList<std::pair<QString, QString>> inputs;
    collectInputs(accessible(window_.get()), inputs);

    QStringList controls, names;
    // Each name is compared with those before it and then added, so of two equal names the second
    // control is the one reported.
    for (const auto& [control, name] : inputs) {
        controls << control;
        QVERIFY2(!name.isEmpty(), qPrintable(control));
        QVERIFY2(!names.contains(name), qPrintable(control + QLatin1Char(' ') + name));
        names << name;
    }
    // Both lists are sorted, so the order of the controls in the window does not matter here. A
    // missing, additional or repeated control still makes the lists differ.
    controls.sort();
    QStringList expected{QStringLiteral("CmbByte"), QStringLiteral("TxtByte"),
                         QStringLiteral("TxtFileNm")};
    if (kFill)
        expected << QStringLiteral("TxtChar");
    expected.sort();
    QCOMPARE(controls, expected);
}

void TestAccessibility::unitListIsLabelled()
{
    auto* cmbByte = child<QComboBox>("CmbByte");
    QAccessibleInterface* iface = accessible(cmbByte);

    // One label, which shows nothing: the layout stays as it is.
    const auto labels = iface->relations(QAccessible::Label);
    QCOMPARE(labels.size(), 1);
    QAccessibleInterface* label = labels.first().first;
    QCOMPARE(label->role(), QAccessible::StaticText);
    QCOMPARE(label->text(QAccessible::Name), QStringLiteral("単位"));
    // The state is what a screen reader is told. isHidden() below asks for the label's own hidden
    // flag, which would be false if the label were merely inside a parent that is not shown.
    QVERIFY(label->state().invisible);
    QVERIFY(qobject_cast<QWidget*>(label->object())->isHidden());
    // The label names the list as the entry changes; and the list still
    // reports the entry as its value.
    cmbByte->setCurrentIndex(2);
    // Index 2 is MB, and the list starts at byte, so the entry really changes. The interface
    // fetched before the change is read again and must give current values.
    QCOMPARE(spokenName(iface), QStringLiteral("単位"));
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("MB"));
#ifndef Q_OS_UNIX
    // Where no relation is read (UI Automation) the name itself says it.
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("単位"));
#endif
}

void TestAccessibility::chooser()
{
    // The defaults differ from what is expected below, so the test fails if the callback never
    // runs.
    struct Seen {
        QAccessible::Role role = QAccessible::NoRole;
        QString name;
        QList<std::pair<QString, QString>> inputs;
        QStringList buttons;
        QString driveLabel;
        bool driveLabelHidden = false;
    } seen;
    // The callback has to be registered before CmdRef is clicked, since that click does not return
    // while the modal chooser is open. It copies what it reads into seen; the checks follow
    // outside, because a failing QCOMPARE in a lambda would leave only the lambda.
    whenChooserIsUp([&seen](FrmFileRef* chooser) {
        QAccessibleInterface* iface = accessible(chooser);
        seen.role = iface->role();
        seen.name = iface->text(QAccessible::Name);
        collectInputs(iface, seen.inputs);
        seen.buttons << accessible(chooser->CmdOK)->text(QAccessible::Name)
                     << accessible(chooser->CmdCancel)->text(QAccessible::Name);
        const auto labels = accessible(chooser->DrvFile)->relations(QAccessible::Label);
        // With no label, first() on the empty list would be invalid. With none or several,
        // driveLabel stays empty and the comparison below fails instead.
        if (labels.size() == 1) {
            seen.driveLabel = labels.first().first->text(QAccessible::Name);
            seen.driveLabelHidden = qobject_cast<QWidget*>(labels.first().first->object())->isHidden();
        }
        // Must come last: it closes the chooser, and so lets the click on CmdRef return.
        chooser->CmdCancel->click();
    });
    child<QPushButton>("CmdRef")->click();

    // A modal dialog: reported as one (AT-SPI "dialog"), with its caption.
    QCOMPARE(seen.role, QAccessible::Dialog);
    QCOMPARE(seen.name, QStringLiteral("ファイル参照"));
    const QList<std::pair<QString, QString>> expected{
        {QStringLiteral("DrvFile"), QStringLiteral("ドライブ")},
        {QStringLiteral("DirFile"), QStringLiteral("フォルダー")}};
    // Not sorted, unlike in everyInputHasItsOwnName(): the drive list must come before the folder
    // list in the accessible tree.
    QCOMPARE(seen.inputs, expected);
    QCOMPARE(seen.driveLabel, QStringLiteral("ドライブ"));
    QVERIFY(seen.driveLabelHidden);
    QCOMPARE(seen.buttons, (QStringList{QStringLiteral("決定"), QStringLiteral("ｷｬﾝｾﾙ")}));
}

void TestAccessibility::faultIsInTheDescription_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("fill");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no size") << QString() << 0 << QStringLiteral("a") << QStringLiteral("TxtByte")
                             << QStringLiteral("入力エラー: サイズが未入力です");
    // The unit is an index: 0 byte, 1 KB, 2 MB. 257 MB is 269,484,032 bytes, above the limit of
    // 268,435,456.
    QTest::newRow("257 MB") << QStringLiteral("257") << 2 << QStringLiteral("a")
                            << QStringLiteral("TxtByte")
                            << QStringLiteral("入力エラー: 256MB以内で指定してください");
    if (kFill) {
        QTest::newRow("no fill") << QStringLiteral("12") << 0 << QString()
                                 << QStringLiteral("TxtChar")
                                 << QStringLiteral("入力エラー: 出力文字が未入力です");
        // あ takes two bytes in the written file, so 3 bytes would hold one character and a half.
        // The fault is put on the size box, not on the fill box.
        QTest::newRow("odd full-width")
            << QStringLiteral("3") << 0 << QStringLiteral("あ") << QStringLiteral("TxtByte")
            << QStringLiteral("入力エラー: 全角文字で奇数byteは作成できません｡");
    }
}

void TestAccessibility::faultIsInTheDescription()
{
    QFETCH(QString, size);
    QFETCH(int, unit);
    QFETCH(QString, fill);
    QFETCH(QString, box);
    QFETCH(QString, expected);

    setInputs(size, unit, fill);
    // While the message is up the box is not red yet, nor is it described so.
    QString duringMessage;
    // Has to be set before pressMake(), during which the box is shown. If no box came up,
    // duringMessage would stay empty and the comparison below would fail.
    box_.onShow = [&](const RecordingMessageBox::Call&) { duringMessage = description("TxtByte"); };
    pressMake();
    // One box only: the check stops at the first fault and no confirmation follows.
    QCOMPARE(box_.calls.size(), 1);
    QCOMPARE(duringMessage, kSizeDescription);

    // Colour and description are checked on the same box, since the two must change together.
    auto* red = child<TextBox>(box.toLatin1().constData());
    QCOMPARE(red->backColor(), errorColor());
    QCOMPARE(accessible(red)->text(QAccessible::Description), expected);
    // The other box keeps its plain description.
    if (kFill) {
        const char* other = box == QLatin1String("TxtByte") ? "TxtChar" : "TxtByte";
        QCOMPARE(description(other), QLatin1String(other) == QLatin1String("TxtByte")
                                         ? kSizeDescription
                                         : kFillDescription);
    }
}

void TestAccessibility::plainDescriptionComesBack_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("fill");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("how");

    const QString txtByte = QStringLiteral("TxtByte");
    // The last column is matched by its exact text in the test function. A text without a branch
    // there falls into the final else, so a new action needs its own branch.
    QTest::newRow("size typed") << QString() << QStringLiteral("a") << txtByte << "type 5";
    QTest::newRow("unit picked") << QString() << QStringLiteral("a") << txtByte << "unit KB";
    QTest::newRow("clear") << QString() << QStringLiteral("a") << txtByte << "clear";
    if (kFill) {
        const QString txtChar = QStringLiteral("TxtChar");
        QTest::newRow("fill typed") << QStringLiteral("12") << QString() << txtChar << "type a";
        QTest::newRow("clear fill") << QStringLiteral("12") << QString() << txtChar << "clear";
        // A new fill character leaves the size box red; the next check
        // clears it and passes.
        QTest::newRow("next check") << QStringLiteral("3") << QStringLiteral("あ") << txtByte
                                    << "fill a, make";
    }
}

void TestAccessibility::plainDescriptionComesBack()
{
    QFETCH(QString, size);
    QFETCH(QString, fill);
    QFETCH(QString, box);
    QFETCH(QString, how);

    setInputs(size, 0, fill);
    pressMake();
    auto* red = child<TextBox>(box.toLatin1().constData());
    // Makes sure that the fault is really shown first; otherwise the checks after the action would
    // pass without anything having been reset.
    QCOMPARE(red->backColor(), errorColor());
    QVERIFY(accessible(red)->text(QAccessible::Description).startsWith(u"入力エラー: "));

    if (how == QLatin1String("type 5")) {
        QTest::keyClicks(red, QStringLiteral("5"));
    } else if (how == QLatin1String("type a")) {
        QTest::keyClicks(red, QStringLiteral("a"));
    } else if (how == QLatin1String("unit KB")) {
        // The list stands at 0 from setInputs(), so 1 is a real change. Setting the index it
        // already has would emit no change signal.
        child<QComboBox>("CmbByte")->setCurrentIndex(1);
    } else if (how == QLatin1String("clear")) {
        child<QPushButton>("CmdClear")->click();
    } else {
        // With a one-byte character, 3 bytes is a valid size, but the red stays until the next
        // check runs.
        child<TextBox>("TxtChar")->setText(QStringLiteral("a"));
        QCOMPARE(red->backColor(), errorColor());
        box_.answers = {2};  // Cancel at the confirmation
        // Drops the record of the first fault, so the count below covers the second press alone:
        // the confirmation, and no success box after Cancel.
        box_.calls.clear();
        pressMake();
        QCOMPARE(box_.calls.size(), 1);
    }
    QVERIFY(red->backColor() != errorColor());
    QCOMPARE(accessible(red)->text(QAccessible::Description),
             box == QLatin1String("TxtByte") ? kSizeDescription : kFillDescription);

    // A later fault tells its own message, not the one before.
    box_.answers.clear();
    // Nine digits are the most the size box takes. In MB this is about 1.05 × 10^15 bytes, far
    // beyond 32 bits, and must still be reported as over the limit.
    setInputs(QStringLiteral("999999999"), 2, QStringLiteral("a"));
    pressMake();
    QCOMPARE(description("TxtByte"), QStringLiteral("入力エラー: 256MB以内で指定してください"));
}

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
