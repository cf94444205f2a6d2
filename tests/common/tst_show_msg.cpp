// ShowMsg of MdlCom through the recording message box, and the real Qt
// message box of the platform layer, answered by the test.

#include "common/mdl_com.h"
#include "platform/box_owner.h"
#include "platform/message_box.h"
#include "platform/services.h"
#include "tests/support/controls.h"
#include "tests/support/doubles.h"

#include <QApplication>
#include <QDialog>
#include <QWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

using namespace vellox;
namespace mb = vellox::platform::mb;

namespace {

// The push buttons of a box from left to right, as they are shown.
QList<QPushButton*> shownButtons(QMessageBox* box)
{
    QList<QPushButton*> buttons;
    for (QAbstractButton* b : box->buttons())
        if (auto* push = qobject_cast<QPushButton*>(b); push && push->isVisible())
            buttons.append(push);
    std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) {
        return a->mapTo(a->window(), QPoint()).x() < b->mapTo(b->window(), QPoint()).x();
    });
    return buttons;
}

QStringList captions(const QList<QPushButton*>& buttons)
{
    QStringList texts;
    for (QPushButton* b : buttons)
        texts.append(b->text());
    return texts;
}

QPushButton* buttonCaptioned(QMessageBox* box, const QString& caption)
{
    for (QPushButton* b : shownButtons(box))
        if (b->text() == caption)
            return b;
    return nullptr;
}

// Shows a box through `show` and lets `answer` act on it while it is up.  A
// box that is still up after five seconds is ended with its first button, so
// that a fault cannot hang the run; `timedOut` then says so.
int answered(const std::function<int()>& show, const std::function<void(QMessageBox*)>& answer,
             bool* timedOut = nullptr)
{
    QPointer<QMessageBox> seen;
    bool late = false;
    QTimer::singleShot(0, [&] {
        seen = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!seen) {
            QTest::qFail("no modal message box is up", __FILE__, __LINE__);
            return;
        }
        answer(seen);
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        late = true;
        if (seen && !seen->buttons().isEmpty())
            seen->buttons().first()->click();
    });
    watchdog.start(5000);
    const int code = show();
    if (timedOut)
        *timedOut = late;
    return code;
}

int realShow(int style, const QString& title = u"題名"_s)
{
    return platform::realMessageBox().show(u"本文"_s, style, title);
}

} // namespace

class TestShowMsg : public QObject {
    Q_OBJECT

private slots:
    void styleValue_data();
    void styleValue();
    void resultIsNarrowedTo16Bits_data();
    void resultIsNarrowedTo16Bits();

    void realBox_data();
    void realBox();
    void promptTitleAndIcon_data();
    void promptTitleAndIcon();
    void boxOwnerIsFoundByRule();
    void showMsgThroughTheRealBox();
};

void TestShowMsg::styleValue_data()
{
    QTest::addColumn<qint16>("iconKind");
    QTest::addColumn<qint16>("buttonSet");
    QTest::addColumn<qint16>("defaultButton");
    QTest::addColumn<int>("style");

    auto row = [](const char* name, qint16 icon, qint16 set, qint16 def, int style) {
        QTest::newRow(name) << icon << set << def << style;
    };
    row("question, OK/Cancel", 1, 1, 0, 33);
    row("information, OK", 0, 0, 0, 64);
    row("exclamation, OK", 2, 0, 0, 48);
    row("critical, Yes/No, second", 3, 4, 1, 276);
    row("Abort/Retry/Ignore, third", 0, 2, 2, 64 + 2 + 512);
    row("Yes/No/Cancel", 1, 3, 0, 32 + 3);
    row("Retry/Cancel", 2, 5, 1, 48 + 5 + 256);

    row("icon 4: no icon, the rest applies", 4, 1, 1, 1 + 256);
    row("icon -1: no icon, the rest applies", -1, 3, 2, 3 + 512);
    row("set 6: OK", 0, 6, 1, 64 + 256);
    row("set -1: OK", 3, -1, 0, 16);
    row("default 3: first", 1, 4, 3, 32 + 4);
    row("default -1: first", 2, 5, -1, 48 + 5);
    row("extremes", 32767, -32768, 32767, 0);

    // Passed on as it is, although set 1 has two buttons only.
    row("third default of two buttons", 0, 1, 2, 64 + 1 + 512);
}

void TestShowMsg::styleValue()
{
    QFETCH(qint16, iconKind);
    QFETCH(qint16, buttonSet);
    QFETCH(qint16, defaultButton);
    QFETCH(int, style);

    testing::RecordingMessageBox box;
    platform::ServicesOverride use({.messageBox = &box});

    const qint16 defaultVariable = defaultButton;
    MdlCom::ShowMsg(u"確認しますか？"_s, iconKind, buttonSet, u"確認"_s, defaultVariable);

    QCOMPARE(box.calls.size(), 1);
    QCOMPARE(box.calls.first().style, style);
    QCOMPARE(box.calls.first().prompt, u"確認しますか？"_s);
    QCOMPARE(box.calls.first().title, u"確認"_s);
}

void TestShowMsg::resultIsNarrowedTo16Bits_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<qint16>("result");

    QTest::newRow("OK") << mb::IdOk << qint16(1);
    QTest::newRow("Cancel") << mb::IdCancel << qint16(2);
    QTest::newRow("No") << mb::IdNo << qint16(7);
    QTest::newRow("no answer") << 0 << qint16(0);
    QTest::newRow("high bits dropped") << (0x10000 + mb::IdYes) << qint16(6);
    QTest::newRow("wraps to negative") << 40000 << qint16(-25536);
    QTest::newRow("negative") << -1 << qint16(-1);
}

void TestShowMsg::resultIsNarrowedTo16Bits()
{
    QFETCH(int, answer);
    QFETCH(qint16, result);

    testing::RecordingMessageBox box;
    box.answers = {answer};
    platform::ServicesOverride use({.messageBox = &box});

    const qint16 defaultVariable = 0;
    const qint16 pressed = MdlCom::ShowMsg(u"本文"_s, 1, 1, QString(), defaultVariable);
    QCOMPARE(pressed, result);
    QCOMPARE(box.calls.first().title, QString());  // the platform box fills in the title
}

// One row a button set: the captions in the order shown, the focused button,
// and what Escape and the close button give (0: the box stays up).
void TestShowMsg::realBox_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("escapeCode");

    const QString ok = u"OK"_s, cancel = u"キャンセル"_s, abort = u"中止"_s,
                  retry = u"再試行"_s, ignore = u"無視"_s, yes = u"はい"_s, no = u"いいえ"_s;

    QTest::newRow("0 OK") << 0 << QStringList{ok} << QList<int>{1} << ok << 1;
    QTest::newRow("1 OK/Cancel, first") << 1 << QStringList{ok, cancel} << QList<int>{1, 2}
                                        << ok << 2;
    QTest::newRow("1 OK/Cancel, second") << 1 + 256 << QStringList{ok, cancel}
                                         << QList<int>{1, 2} << cancel << 2;
    QTest::newRow("2 Abort/Retry/Ignore, third")
        << 2 + 512 << QStringList{abort, retry, ignore} << QList<int>{3, 4, 5} << ignore << 0;
    QTest::newRow("2 Abort/Retry/Ignore, second")
        << 2 + 256 << QStringList{abort, retry, ignore} << QList<int>{3, 4, 5} << retry << 0;
    QTest::newRow("3 Yes/No/Cancel, second")
        << 3 + 256 << QStringList{yes, no, cancel} << QList<int>{6, 7, 2} << no << 2;
    QTest::newRow("3 Yes/No/Cancel, third")
        << 3 + 512 << QStringList{yes, no, cancel} << QList<int>{6, 7, 2} << cancel << 2;
    QTest::newRow("4 Yes/No, first") << 4 << QStringList{yes, no} << QList<int>{6, 7} << yes << 0;
    QTest::newRow("4 Yes/No, second (critical, 276)")
        << 276 << QStringList{yes, no} << QList<int>{6, 7} << no << 0;
    QTest::newRow("5 Retry/Cancel, second") << 5 + 256 << QStringList{retry, cancel}
                                            << QList<int>{4, 2} << cancel << 2;

    // Falling back to the plainest form.
    QTest::newRow("third default of two buttons: first")
        << 1 + 512 << QStringList{ok, cancel} << QList<int>{1, 2} << ok << 2;
    QTest::newRow("default-button bits 768: first")
        << 4 + 768 << QStringList{yes, no} << QList<int>{6, 7} << yes << 0;
    QTest::newRow("set 6: OK") << 6 + 256 << QStringList{ok} << QList<int>{1} << ok << 1;
    QTest::newRow("set 15: OK") << 15 << QStringList{ok} << QList<int>{1} << ok << 1;
}

void TestShowMsg::realBox()
{
    QFETCH(int, style);
    QFETCH(QStringList, shown);
    QFETCH(QList<int>, codes);
    QFETCH(QString, focused);
    QFETCH(int, escapeCode);

    const auto show = [style] { return realShow(style); };
    bool timedOut = false;

    // The look: captions in the Windows order, the focus on the default.
    QStringList seenCaptions;
    QString seenFocus, seenActiveFocus, seenDefault;
    int code = answered(show, [&](QMessageBox* box) {
        seenCaptions = captions(shownButtons(box));
        if (auto* w = qobject_cast<QPushButton*>(box->focusWidget()))
            seenFocus = w->text();
        for (QPushButton* b : shownButtons(box))
            if (b->isDefault())
                seenDefault = b->text();
        if (QTest::qWaitForWindowActive(box))
            if (auto* w = qobject_cast<QPushButton*>(QApplication::focusWidget()))
                seenActiveFocus = w->text();
        // Enter presses the focused button.
        QTest::keyClick(box, Qt::Key_Return);
    }, &timedOut);
    QVERIFY(!timedOut);
    QCOMPARE(seenCaptions, shown);
    QCOMPARE(seenFocus, focused);
    QCOMPARE(seenActiveFocus, focused);
    QCOMPARE(seenDefault, focused);
    QCOMPARE(code, codes.at(shown.indexOf(focused)));

    // Each button gives its own code.
    for (qsizetype k = 0; k < shown.size(); ++k) {
        code = answered(show, [&](QMessageBox* box) {
            if (QPushButton* b = buttonCaptioned(box, shown.at(k)))
                b->click();
        }, &timedOut);
        QVERIFY2(!timedOut, qPrintable(shown.at(k)));
        QCOMPARE(code, codes.at(k));
    }

    // Escape and the close button: the escape code, or the box stays up until
    // a button is pressed.
    for (const bool byClose : {false, true}) {
        bool stayedUp = false;
        code = answered(show, [&](QMessageBox* box) {
            QPointer<QMessageBox> guard(box);
            if (byClose)
                box->close();
            else
                QTest::keyClick(box, Qt::Key_Escape);
            stayedUp = guard && guard->isVisible();
            if (stayedUp)
                buttonCaptioned(box, shown.last())->click();
        }, &timedOut);
        QVERIFY(!timedOut);
        const char* how = byClose ? "close button" : "Escape";
        if (escapeCode == 0) {
            QVERIFY2(stayedUp, how);
            QCOMPARE(code, codes.last());
        } else {
            QVERIFY2(!stayedUp, how);
            QCOMPARE(code, escapeCode);
        }
    }
}

void TestShowMsg::promptTitleAndIcon_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shownTitle");
    QTest::addColumn<int>("icon");

    QTest::newRow("information") << 64 << u"完了"_s << u"完了"_s << int(QMessageBox::Information);
    QTest::newRow("question") << 33 << u"確認"_s << u"確認"_s << int(QMessageBox::Question);
    QTest::newRow("exclamation") << 48 << u"エラー"_s << u"エラー"_s << int(QMessageBox::Warning);
    QTest::newRow("critical") << 16 << u"x"_s << u"x"_s << int(QMessageBox::Critical);
    QTest::newRow("no icon, no title") << 0 << QString() << u"Vellox"_s << int(QMessageBox::NoIcon);
    QTest::newRow("icon bits 80: none") << 80 << QString() << u"Vellox"_s
                                        << int(QMessageBox::NoIcon);
}

void TestShowMsg::promptTitleAndIcon()
{
    QFETCH(int, style);
    QFETCH(QString, title);
    QFETCH(QString, shownTitle);
    QFETCH(int, icon);

    // Markup in a prompt is shown as it stands.
    const QString prompt = u"<b>C:\\tmp</b> に 100KB.txt を作成しますか？"_s;
    QString seenTitle, seenText;
    int seenIcon = -1;
    Qt::TextFormat seenFormat = Qt::AutoText;
    answered([&] { return platform::realMessageBox().show(prompt, style, title); },
             [&](QMessageBox* box) {
                 seenTitle = box->windowTitle();
                 seenText = box->text();
                 seenFormat = box->textFormat();
                 seenIcon = int(box->icon());
                 box->buttons().first()->click();
             });
    QCOMPARE(seenTitle, shownTitle);
    QCOMPARE(seenText, prompt);
    QCOMPARE(seenFormat, Qt::PlainText);
    QCOMPARE(seenIcon, icon);
}

// The box's owner by rule: the main window, whichever window is active; a
// modal dialog that is up; a box over which a further box opens, unless that
// box has been answered and is closing.  The box is transient for its owner
// and shows the main window's icon.
void TestShowMsg::boxOwnerIsFoundByRule()
{
    QWidget window;
    window.setWindowIcon(QIcon(QPixmap::fromImage(QImage(32, 32, QImage::Format_RGB32))));
    window.resize(200, 100);
    platform::setMainWindow(&window);
    QWidget other;  // another window of the program, active when the box opens
    other.move(300, 300);
    window.show();
    QVERIFY(testing::showActive(&other));
    QCOMPARE(platform::mainWindow(), &window);

    QWidget* parent = nullptr;
    QWindow* transient = nullptr;
    qint64 icon = 0;
    answered([] { return realShow(0); }, [&](QMessageBox* box) {
        parent = box->parentWidget();
        transient = box->windowHandle() ? box->windowHandle()->transientParent() : nullptr;
        icon = box->windowIcon().pixmap(32).toImage().cacheKey();
        box->buttons().first()->click();
    });
    QCOMPARE(parent, &window);
    QCOMPARE(transient, window.windowHandle());
    QCOMPARE(icon, window.windowIcon().pixmap(32).toImage().cacheKey());

    // Over a modal dialog: the dialog.
    QDialog dialog(&window);
    QWidget* overDialog = nullptr;
    QTimer::singleShot(0, [&] {
        answered([] { return realShow(0); }, [&](QMessageBox* box) {
            overDialog = box->parentWidget();
            box->buttons().first()->click();
        });
        dialog.reject();
    });
    dialog.exec();
    QCOMPARE(overDialog, &dialog);

    // A box over a box; and a box that opens while the first is closing.
    QMessageBox* outer = nullptr;
    QWidget *inner = nullptr, *whileClosing = nullptr;
    answered([] { return realShow(1); }, [&](QMessageBox* box) {
        outer = box;
        answered([] { return realShow(0); }, [&](QMessageBox* b) {
            inner = b->parentWidget();
            b->buttons().first()->click();
        });
        connect(box, &QMessageBox::buttonClicked, box, [&] {
            QVERIFY(outer->isVisible());
            whileClosing = platform::boxOwner();
        });
        box->buttons().first()->click();
    });
    QCOMPARE(inner, outer);
    QCOMPARE(whileClosing, &window);

    // Without a registered main window, the one plain window that is shown.
    platform::setMainWindow(nullptr);
    QCOMPARE(platform::mainWindow(), nullptr);  // two are shown
    other.hide();
    QCOMPARE(platform::mainWindow(), &window);
    QCOMPARE(platform::boxOwner(), &window);
    window.hide();
    QCOMPARE(platform::boxOwner(), nullptr);
}

// The whole road: ShowMsg with the real box, the question with OK and Cancel
// of the make command, answered with Cancel.
void TestShowMsg::showMsgThroughTheRealBox()
{
    int icon = -1;
    QStringList seenCaptions;
    const qint16 defaultVariable = 0;
    const int code = answered(
        [&] { return int(MdlCom::ShowMsg(u"作成しますか？"_s, 1, 1, u"確認"_s, defaultVariable)); },
        [&](QMessageBox* box) {
            icon = int(box->icon());
            seenCaptions = captions(shownButtons(box));
            buttonCaptioned(box, u"キャンセル"_s)->click();
        });
    QCOMPARE(code, 2);
    QCOMPARE(icon, int(QMessageBox::Question));
    QCOMPARE(seenCaptions, (QStringList{u"OK"_s, u"キャンセル"_s}));
}

QTEST_MAIN(TestShowMsg)
#include "tst_show_msg.moc"
