/*
 * Tests the folder chooser FrmFileRef through its real widgets: a drive list, a directory list and
 * the two buttons that confirm or cancel. For each test and data row a fixture builds a small
 * folder tree in a temp directory and lays FakeDrives over it, so some of those folders act as
 * drives and one of them has no medium. Picks, clicks and keys go to the widgets, and the tests
 * then compare the open folder, the drive shown, the order in which drives were asked for their
 * current folder, and the static FrmFileRef::strFilePass that receives a confirmed choice. That
 * static outlives the dialogs and is therefore cleared before each test. The service override must
 * stand before a dialog is built, because the dialog reads the drives and the working folder while
 * it is constructed.
 */
#include "folder_chooser/dir_list.h"
#include "folder_chooser/dir_list_p.h"
#include "folder_chooser/drive_list.h"
#include "folder_chooser/frm_file_ref.h"

#include "common/look.h"
#include "platform/drives.h"
#include "platform/error.h"
#include "platform/services.h"
#include "tests/support/doubles.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

using namespace vellox;
using platform::Drive;
using platform::PlatformError;

namespace {

// Shows the dialog and waits until it is the active window.
bool shownActive(QDialog& dlg)
{
    dlg.show();
    // Being visible is not enough for the tests that send keys or look at the focus:
    // QApplication::focusWidget() names a control of the dialog only once its window is active. A
    // false result means that the wait ran out, so callers wrap the call in QVERIFY.
    return QTest::qWaitForWindowActive(&dlg);
}

// Drives over folders of a temp tree.  Folders are read by the real service;
// the double decides which folders are drives, which drives hold no medium,
// and which folder each drive keeps as its current one.
class FakeDrives : public platform::DriveTree {
public:
    QList<Drive> drives;
    // Answers currentFolder(), and also stands as the current folder of the drive it lies on as
    // long as `kept` has no entry for that drive.
    QString processFolder;
    QMap<QString, QString> kept;  // drive -> its current folder; the root when missing
    QStringList unavailable;      // drives, and folders, that cannot be opened
    bool fallbackFails = false;
    QString sep = u"/"_s;
    QStringList asked;  // the drives whose current folder was asked, in order

    QList<Drive> list() override { return drives; }

    // The drive with the longest root that is the path itself or a parent of it; "/" when no other
    // matches. With drives /, T/C and T/D, the path T/C/Data gives T/C, while T itself gives "/".
    // The added slash in the prefix test keeps a folder such as T/Cx from counting as part of T/C.
    QString driveOf(const QString& path) override
    {
        const QString full = real().fullPath(path);
        QString best = u"/"_s;
        for (const Drive& d : drives)
            if (d.root.size() > best.size()
                && (full == d.root || full.startsWith(d.root + u'/')))
                best = d.root;
        return best;
    }

    QString currentFolderOf(const QString& drive) override
    {
        // Logged before the check for a medium, so a drive that fails is recorded too. The
        // recovery tests depend on it: they expect the failed drive first and then the one gone
        // back to.
        asked.append(drive);
        if (unavailable.contains(drive))
            throw PlatformError(u"no medium"_s);
        if (kept.contains(drive))
            return kept.value(drive);
        // Without an entry in `kept`, just the drive that holds the process folder answers with
        // that folder; another drive answers with its root. With the process folder on C/Data, C
        // gives C/Data and D gives D.
        return driveOf(processFolder) == drive ? processFolder : drive;
    }

    QString currentFolder() override { return processFolder; }
    QString fullPath(const QString& path) override { return real().fullPath(path); }
    QStringList pathChain(const QString& folder) override { return real().pathChain(folder); }
    QString folderName(const QString& folder) override { return real().folderName(folder); }

    // An unavailable folder fails together with everything below it, so listing E or a folder
    // inside E throws. An entry "/" would match the root alone and not the whole tree. The parent
    // of an unavailable folder still lists it, because the names come from the real service; that
    // is how a test can click a row that then fails to open.
    QStringList subFolders(const QString& folder) override
    {
        const QString full = real().fullPath(folder);
        for (const QString& u : unavailable)
            if ((u != u"/"_s || full == u) && (full == u || full.startsWith(u + u'/')))
                throw PlatformError(u"not ready"_s);
        // Makes the last resort fail as well: fallbackFolder() is "/", and with this flag its
        // listing throws, which leaves the chooser nothing to open. Folders below the root stay
        // readable.
        if (fallbackFails && full == u"/"_s)
            throw PlatformError(u"not ready"_s);
        return real().subFolders(full);
    }

    QString fallbackFolder() override { return u"/"_s; }
    QString separator() const override { return sep; }

private:
    static platform::DriveTree& real() { return platform::realDriveTree(); }
};

QStringList entryPaths(const DirList* list)
{
    QStringList paths;
    for (int row = 0; row < list->count(); ++row)
        paths.append(list->entryPath(row));
    return paths;
}

// Gives -1 when the list has no entry for the path. The comparison is by full path, not by the
// shown name, so folders of the same name under different parents stay apart.
int rowOf(const DirList* list, const QString& path) { return entryPaths(list).indexOf(path); }

void clickRow(DirList* list, int row, bool twice = false)
{
    // A row that is scrolled out of view has its rectangle outside the viewport, and a click at
    // that point would miss it. The rectangle is therefore taken after the scrolling. Both it and
    // the mouse events are in coordinates of the viewport, not of the list widget.
    list->scrollToItem(list->item(row));
    const QPoint at = list->visualItemRect(list->item(row)).center();
    if (twice)
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    else
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
}

// Runs `act` on the chooser once exec() has shown it; a chooser that `act`
// leaves open is cancelled, so that a failing check cannot hang the test.
void whenShown(std::function<void(FrmFileRef*)> act)
{
    // The zero timer fires in the event loop that exec() starts, so whenShown() has to be called
    // before exec(). The function is copied into the timer, but what it captured by reference
    // stays the caller's; those locals live on because exec() blocks the caller until the dialog
    // closes.
    QTimer::singleShot(0, [act] {
        auto* dlg = qobject_cast<FrmFileRef*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        act(dlg);
        if (dlg->isVisible())
            dlg->reject();
    });
}

void selectDrive(DriveList* list, const QString& root)
{
    // The drive list carries each drive's root as item data, so a drive is found by its path and
    // not by its label. A failed check leaves just this helper; the calling test runs on and fails
    // in its own comparisons.
    const int index = list->findData(root);
    QVERIFY2(index >= 0, qPrintable(root));
    list->setCurrentIndex(index);
}

} // namespace

class TestFrmFileRef : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls these three by name: initTestCase once before the tests, init and cleanup
    // around each test function and, where there is a _data function, around each of its rows.
    // Rows therefore do not see changes that an earlier row made to the drives or the folders.
    void initTestCase();
    void init();
    void cleanup();

    void windowAndControls();
    void controlGeometryInTwips_data();
    void controlGeometryInTwips();
    void focusAndTabOrderAtOpening();
    void opensOnTheProcessFolder();
    void opensOnTheRootWhenTheWorkingFolderFails_data();
    void opensOnTheRootWhenTheWorkingFolderFails();
    void realDrivesAndFolders();

    void confirm_data();
    void confirm();
    void highlightIsNotOpen_data();
    void highlightIsNotOpen();
    void enterOpensTheHighlightedFolder_data();
    void enterOpensTheHighlightedFolder();
    void folderThatCannotBeOpened_data();
    void folderThatCannotBeOpened();
    void driveListFollowsTheOpenFolder_data();
    void driveListFollowsTheOpenFolder();
    void noKeyClosesTheDialog_data();
    void noKeyClosesTheDialog();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();

    void closingWithoutAChoice_data();
    void closingWithoutAChoice();
    void eachShowingStartsAnew();

    void driveChange_data();
    void driveChange();
    void recoveryFailsToo_data();
    void recoveryFailsToo();

private:
    // Usable only between init() and cleanup(), while the temp folder exists. An empty name gives
    // the temp folder itself. An absolute name such as "/" has no place below it and gives an
    // empty string, which is why tests whose data may hold "/" pass that value on unchanged.
    QString at(const QString& rel) const { return tmp_->filePath(rel); }

    // The override holds plain pointers to the drives and the message box, and the drives point
    // into the temp folder. The members are declared in that order of dependence, so that
    // destruction, which runs backwards, ends the override first.
    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<FakeDrives> drives_;
    std::unique_ptr<testing::RecordingMessageBox> boxes_;
    std::unique_ptr<platform::ServicesOverride> override_;
};

void TestFrmFileRef::initTestCase()
{
    // Nothing has been confirmed yet in this run.
    QVERIFY(FrmFileRef::strFilePass.isEmpty());
}

void TestFrmFileRef::init()
{
    // The static keeps what an earlier test confirmed; without this a test that expects no choice
    // could find an old path.
    FrmFileRef::strFilePass.clear();
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
    // Data holds two visible sub-folders and a hidden one, so a listing of it has to leave .cache
    // out. E exists on the disk although it plays the drive without a medium: its failure comes
    // from the double, not from a missing folder.
    for (const char* f : {"C/Data/Sub1", "C/Data/Sub2/Deep", "C/Data/.cache", "C/Work", "D/Music",
                          "E"})
        QVERIFY(QDir(tmp_->path()).mkpath(QString::fromLatin1(f)));

    drives_ = std::make_unique<FakeDrives>();
    // C, D and E lie side by side in the temp folder, which is no drive root itself. The temp
    // folder and the folders above it therefore belong to "/", and moving up from C leads out of
    // its drive.
    drives_->drives = {{u"/"_s, u"/"_s}, {at(u"C"_s), u"C"_s}, {at(u"D"_s), u"D"_s},
                       {at(u"E"_s), u"E"_s}};
    drives_->processFolder = at(u"C/Data"_s);
    drives_->unavailable = {at(u"E"_s)};
    boxes_ = std::make_unique<testing::RecordingMessageBox>();
    platform::Services s;
    s.driveTree = drives_.get();
    s.messageBox = boxes_.get();
    override_ = std::make_unique<platform::ServicesOverride>(s);
}

void TestFrmFileRef::cleanup()
{
    // The chooser reports nothing through message boxes.
    QCOMPARE(boxes_->calls.size(), 0);
    // The override goes first, since it refers to the two doubles. Released later, it would for a
    // moment point to objects that are already gone.
    override_.reset();
    boxes_.reset();
    drives_.reset();
    tmp_.reset();
}

void TestFrmFileRef::windowAndControls()
{
    FrmFileRef dlg;
    QCOMPARE(dlg.windowTitle(), u"ファイル参照"_s);
    QVERIFY(!dlg.windowIcon().isNull());
    // Images of different pixel formats do not compare equal even when they look the same, so both
    // sides are brought to one format first.
    QCOMPARE(dlg.windowIcon().pixmap(32).toImage().convertToFormat(QImage::Format_ARGB32),
             programImage().convertToFormat(QImage::Format_ARGB32));

    const Qt::WindowFlags flags = dlg.windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    QCOMPARE(dlg.minimumSize(), dlg.maximumSize());

    QCOMPARE(dlg.LblDir->text(), u"保存する場所"_s);
    QCOMPARE(dlg.CmdOK->text(), u"決定"_s);
    QCOMPARE(dlg.CmdCancel->text(), u"ｷｬﾝｾﾙ"_s);
    QCOMPARE(dlg.font().families().value(0), u"ＭＳ ゴシック"_s);
    QCOMPARE(dlg.LblDir->font().families().value(0), u"ＭＳ ゴシック"_s);
    QCOMPARE(dlg.CmdOK->font().families().value(0), u"ＭＳ ゴシック"_s);
    QCOMPARE(dlg.DrvFile->font().families().value(0), u"ＭＳ Ｐゴシック"_s);
    QCOMPARE(dlg.DirFile->font().families().value(0), u"ＭＳ Ｐゴシック"_s);
    for (QWidget* w : std::initializer_list<QWidget*>{&dlg, dlg.DrvFile, dlg.DirFile}) {
        QCOMPARE(w->font().pointSizeF(), 9.0);
        QCOMPARE(w->font().weight(), QFont::Normal);
    }

    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Checked after show(), because a push button in a dialog is auto-default unless told
    // otherwise, and a dialog being shown can make such a button its default. Enter in one of the
    // lists would then press it.
    for (QPushButton* b : {dlg.CmdOK, dlg.CmdCancel}) {
        QVERIFY(!b->autoDefault());
        QVERIFY(!b->isDefault());
    }
    const QRect screen = dlg.screen()->availableGeometry();
    const QPoint centre = dlg.frameGeometry().center();
    // A frame of odd width cannot sit exactly in the middle of an even screen width, and
    // QRect::center() gives whole pixels, so one pixel of difference is accepted in each
    // direction.
    QVERIFY2(qAbs(centre.x() - screen.center().x()) <= 1, qPrintable(QString::number(centre.x())));
    QVERIFY2(qAbs(centre.y() - screen.center().y()) <= 1, qPrintable(QString::number(centre.y())));
}

void TestFrmFileRef::controlGeometryInTwips_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("pixels");  // at 96 dpi
    QTest::newRow("LblDir") << u"LblDir"_s << QRect(8, 8, 73, 17);
    QTest::newRow("DrvFile") << u"DrvFile"_s << QRect(8, 24, 121, 20);
    QTest::newRow("DirFile") << u"DirFile"_s << QRect(8, 48, 153, 104);
    QTest::newRow("CmdOK") << u"CmdOK"_s << QRect(168, 96, 49, 25);
    QTest::newRow("CmdCancel") << u"CmdCancel"_s << QRect(168, 128, 49, 25);
}

void TestFrmFileRef::controlGeometryInTwips()
{
    QFETCH(QString, name);
    QFETCH(QRect, pixels);
    FrmFileRef dlg;
    // A twip is 1/1440 inch, so one pixel is 15 twips at 96 dpi and the label's left edge of 8
    // pixels stands for 120 twips. At another resolution the pixel values in the table do not
    // apply, so the row is skipped and not failed.
    if (dlg.logicalDpiX() != 96)
        QSKIP("the screen is not at 96 dpi");
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(dlg.size(), QSize(224, 160));
    // The lookup goes by object name, so each control must carry the name of its member;
    // noKeyClosesTheDialog and enterPressesTheFocusedButton find their controls the same way.
    auto* control = dlg.findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), pixels);
}

void TestFrmFileRef::focusAndTabOrderAtOpening()
{
    FrmFileRef dlg;
    QVERIFY(shownActive(dlg));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dlg.DrvFile));

    // The list starts with the stop after DrvFile, which has the focus at opening, and ends with
    // DrvFile, so the fourth Tab proves that the order closes into a ring. Each Tab goes to the
    // widget that has the focus at that moment.
    const QList<QWidget*> order{dlg.DirFile, dlg.CmdOK, dlg.CmdCancel, dlg.DrvFile};
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    QCOMPARE(dlg.LblDir->focusPolicy(), Qt::NoFocus);
}

void TestFrmFileRef::opensOnTheProcessFolder()
{
    FrmFileRef dlg;
    QCOMPARE(dlg.DrvFile->drive(), at(u"C"_s));
    QCOMPARE(dlg.DrvFile->currentText(), u"C"_s);
    // E is counted too: a drive without a medium is listed and fails only when it is opened.
    QCOMPARE(dlg.DrvFile->count(), 4);
    QCOMPARE(dlg.DirFile->path(), at(u"C/Data"_s));

    // From the top of the tree down to the folder, then its sub-folders,
    // without the hidden one; the folder itself is highlighted.
    QStringList expected = platform::realDriveTree().pathChain(at(u"C/Data"_s));
    expected << at(u"C/Data/Sub1"_s) << at(u"C/Data/Sub2"_s);
    QCOMPARE(entryPaths(dlg.DirFile), expected);
    QCOMPARE(dlg.DirFile->highlightedIndex(), expected.indexOf(at(u"C/Data"_s)));
    QCOMPARE(currentFolderIndex(*dlg.DirFile), dlg.DirFile->highlightedIndex());
    QCOMPARE(dlg.DirFile->item(0)->text(), u"/"_s);
    QCOMPARE(dlg.DirFile->item(int(expected.size()) - 1)->text(), u"Sub2"_s);

    // The opening asked no drive for its folder: the lists start by themselves.
    QCOMPARE(drives_->asked, QStringList());
}

void TestFrmFileRef::opensOnTheRootWhenTheWorkingFolderFails_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("unreadable") << "unreadable";
    QTest::newRow("removed") << "removed";
}

// Both rows make the listing of the working folder fail while its drive C stays readable: once
// because the double refuses C/Data, once because C/Gone was never created. The chooser has to
// fall back to "/" in both lists while it is being constructed.
void TestFrmFileRef::opensOnTheRootWhenTheWorkingFolderFails()
{
    QFETCH(QString, how);
    if (how == u"unreadable")
        drives_->unavailable.append(at(u"C/Data"_s));
    else
        drives_->processFolder = at(u"C/Gone"_s);

    FrmFileRef dlg;
    QCOMPARE(dlg.DirFile->path(), u"/"_s);
    QCOMPARE(dlg.DrvFile->drive(), u"/"_s);
    QCOMPARE(dlg.DrvFile->currentText(), u"/"_s);
    QCOMPARE(drives_->asked, QStringList());

    // The drive of the working folder can be picked, as it is not the one
    // shown; it keeps the working folder, which fails again, and the drive
    // list goes back to "/".
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    selectDrive(dlg.DrvFile, at(u"C"_s));
    // C answers with the working folder without an error, and the failure comes when that folder
    // is listed. The chooser then returns to the drive of the folder still open, "/", and asks it
    // in turn, which explains the second entry.
    QCOMPARE(drives_->asked, QStringList() << at(u"C"_s) << u"/"_s);
    QCOMPARE(dlg.DirFile->path(), u"/"_s);
    QCOMPARE(dlg.DrvFile->drive(), u"/"_s);
}

void TestFrmFileRef::realDrivesAndFolders()
{
    // Ended before the new override is made. A plain assignment to the pointer would construct the
    // new one while the old still stands and destroy the old one after it.
    override_.reset();  // the real drives, the recording box stays
    platform::Services s;
    s.messageBox = boxes_.get();
    override_ = std::make_unique<platform::ServicesOverride>(s);

    const QString saved = QDir::currentPath();
    QVERIFY(QDir::setCurrent(at(u"C/Data"_s)));
    // The working directory belongs to the whole process, and here it lies in a temp folder that
    // cleanup() removes. The guard puts it back even when a failing check returns from the test
    // early.
    auto restore = qScopeGuard([&] { QDir::setCurrent(saved); });

    FrmFileRef dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(dlg.DrvFile->drive(), platform::realDriveTree().driveOf(at(u"C/Data"_s)));
    QCOMPARE(dlg.DirFile->path(), at(u"C/Data"_s));
    const int here = currentFolderIndex(*dlg.DirFile);
    // Rows 0 to `here` are the chain from the root down to the open folder, and the sub-folders
    // follow. With a temp folder /tmp/x the chain is /, /tmp, /tmp/x, C, Data, so `here` is 4 and
    // the two visible sub-folders bring the count to 7.
    QCOMPARE(dlg.DirFile->count(), here + 3);
    QCOMPARE(dlg.DirFile->item(here + 1)->text(), u"Sub1"_s);
    QCOMPARE(dlg.DirFile->item(here + 2)->text(), u"Sub2"_s);

    // Open the root with Enter on its entry and confirm it.
    clickRow(dlg.DirFile, 0);
    QTest::keyClick(dlg.DirFile, Qt::Key_Return);
    QCOMPARE(dlg.DirFile->path(), u"/"_s);
    QVERIFY(dlg.isVisible());
    dlg.CmdOK->click();
    // The choice is the folder's path with the separator put behind it, also when the path already
    // ends in a slash; the root "/" therefore becomes "//".
    QCOMPARE(FrmFileRef::strFilePass, u"//"_s);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
}

void TestFrmFileRef::confirm_data()
{
    QTest::addColumn<QString>("open");       // folder opened by Enter first, "" for none
    QTest::addColumn<QString>("separator");  // of the platform
    QTest::addColumn<QString>("expected");   // relative to the temp folder, "/" for the root

    QTest::newRow("the folder it opened on") << "" << "/" << "C/Data/";
    QTest::newRow("a sub-folder") << "C/Data/Sub2" << "/" << "C/Data/Sub2/";
    QTest::newRow("a drive's root") << "C" << "/" << "C/";
    QTest::newRow("the root gets a second slash") << "/" << "/" << "//";
    QTest::newRow("the separator of the platform") << "C/Data/Sub1" << "\\"
                                                   << "C/Data/Sub1\\";
}

void TestFrmFileRef::confirm()
{
    QFETCH(QString, open);
    QFETCH(QString, separator);
    QFETCH(QString, expected);
    // Set before the dialog is built. The backslash row shows that the end of the result comes
    // from the service and is not a fixed slash, while the slashes inside the path stay as they
    // are.
    drives_->sep = separator;

    QWidget owner;
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));

    bool modal = false;
    whenShown([&](FrmFileRef* dlg) {
        modal = dlg->isModal() && dlg->parentWidget() == &owner;
        if (!open.isEmpty()) {
            const QString folder = open == u"/"_s ? open : at(open);
            clickRow(dlg->DirFile, rowOf(dlg->DirFile, folder));
            QTest::keyClick(dlg->DirFile, Qt::Key_Return);
            QCOMPARE(dlg->DirFile->path(), folder);
        }
        QTest::mouseClick(dlg->CmdOK, Qt::LeftButton);
    });
    // As the main window shows it.
    FrmFileRef dlg(&owner);
    QCOMPARE(dlg.exec(), int(QDialog::Accepted));
    // Proves two things: that the dialog was modal with `owner` as its parent, and that the
    // function given to whenShown() ran at all, since the flag starts as false.
    QVERIFY(modal);
    QCOMPARE(FrmFileRef::strFilePass, expected == u"//"_s ? expected : at(expected));
}

void TestFrmFileRef::highlightIsNotOpen_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("confirmed");
    QTest::newRow("single click") << "click" << "C/Data";
    QTest::newRow("arrow down") << "down" << "C/Data";
    QTest::newRow("arrow up") << "up" << "C/Data";
    QTest::newRow("double-click opens") << "double-click" << "C/Data/Sub1";
}

void TestFrmFileRef::highlightIsNotOpen()
{
    QFETCH(QString, how);
    QFETCH(QString, confirmed);
    FrmFileRef dlg;
    QVERIFY(shownActive(dlg));
    DirList* list = dlg.DirFile;
    // Rows are counted from the open folder's entry: the next one is its first sub-folder, Sub1,
    // and the one before it is its parent, C. The depth of the temp folder then does not matter.
    const int here = currentFolderIndex(*list);
    list->setFocus();

    if (how == u"click") {
        clickRow(list, here + 1);
        QCOMPARE(list->highlightedIndex(), here + 1);
    } else if (how == u"down") {
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->entryPath(list->highlightedIndex()), at(u"C/Data/Sub1"_s));
    } else if (how == u"up") {
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(list->entryPath(list->highlightedIndex()), at(u"C"_s));
    } else {
        clickRow(list, here + 1, true);
        QCOMPARE(list->path(), at(u"C/Data/Sub1"_s));
        QCOMPARE(list->highlightedIndex(), currentFolderIndex(*list));
    }
    QVERIFY(dlg.isVisible());
    // The button takes the open folder, not the highlighted row. After a single click on Sub1 the
    // result is still C/Data/; the double-click row gives C/Data/Sub1/ because it opened the
    // folder first.
    dlg.CmdOK->click();
    QCOMPARE(FrmFileRef::strFilePass, at(confirmed) + u'/');
}

void TestFrmFileRef::enterOpensTheHighlightedFolder_data()
{
    QTest::addColumn<int>("offset");  // from the current folder's entry
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("drive");  // of the opened folder
    QTest::newRow("the current folder's own entry") << 0 << "C/Data" << "C";
    QTest::newRow("a sub-folder") << 2 << "C/Data/Sub2" << "C";
    QTest::newRow("the parent") << -1 << "C" << "C";
    QTest::newRow("an ancestor above the drive") << -2 << "" << "/";
}

void TestFrmFileRef::enterOpensTheHighlightedFolder()
{
    QFETCH(int, offset);
    QFETCH(QString, opened);
    QFETCH(QString, drive);
    // A value that no confirmation here would produce. If it is still there afterwards, opening
    // folders has not written to the static.
    FrmFileRef::strFilePass = u"kept/"_s;
    FrmFileRef dlg;
    QVERIFY(shownActive(dlg));
    int driveChanges = 0;
    connect(dlg.DrvFile, &DriveList::changed, &dlg, [&] { ++driveChanges; });
    DirList* list = dlg.DirFile;
    const int row = currentFolderIndex(*list) + offset;
    const QString folder = opened.isEmpty() ? tmp_->path() : at(opened);
    QCOMPARE(list->entryPath(row), folder);
    clickRow(list, row);
    QCOMPARE(list->path(), at(u"C/Data"_s));

    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(list->path(), folder);
    QCOMPARE(list->entryPath(currentFolderIndex(*list)), folder);
    QCOMPARE(list->highlightedIndex(), currentFolderIndex(*list));
    // Sub1 exists only below C/Data, so its row must be present when that folder was opened and
    // absent otherwise. This shows that the rows were filled for the opened folder and not left
    // from before.
    QCOMPARE(rowOf(list, folder + u"/Sub1"_s) >= 0, opened == u"C/Data"_s);

    // The drive list names the opened folder's drive, without a Change;
    // the dialog stays open.
    QCOMPARE(dlg.DrvFile->drive(), drive == u"/" ? drive : at(drive));
    QVERIFY(dlg.isVisible());
    QCOMPARE(FrmFileRef::strFilePass, u"kept/"_s);

    // Enter on the keypad too.
    clickRow(list, 0);
    QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(list->path(), u"/"_s);
    QCOMPARE(dlg.DrvFile->drive(), u"/"_s);
    QVERIFY(dlg.isVisible());
    QCOMPARE(driveChanges, 0);
    // Opening a folder in the directory list already says where to go, so no drive is asked for
    // its current folder, even when the drive list moves from C to "/".
    QCOMPARE(drives_->asked, QStringList());
}

void TestFrmFileRef::folderThatCannotBeOpened_data()
{
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QString>("from");    // open before, relative to the temp folder
    QTest::addColumn<QString>("folder");  // that fails
    QTest::addColumn<QString>("drive");   // shown before and after
    QTest::newRow("Enter") << true << "C/Data" << "C/Data/Sub2" << "C";
    QTest::newRow("double-click") << false << "C/Data" << "C/Data/Sub2" << "C";
    QTest::newRow("Enter on a drive without medium") << true << "" << "E" << "/";
    QTest::newRow("double-click on a drive without medium") << false << "" << "E" << "/";
}

void TestFrmFileRef::folderThatCannotBeOpened()
{
    QFETCH(bool, byEnter);
    QFETCH(QString, from);
    QFETCH(QString, folder);
    QFETCH(QString, drive);
    // Sub2 can be clicked although it fails, because listing C/Data names it without opening it. E
    // needs no entry here, since init() already made it unavailable.
    drives_->unavailable.append(at(u"C/Data/Sub2"_s));
    FrmFileRef dlg;
    QVERIFY(shownActive(dlg));
    DirList* list = dlg.DirFile;
    // For the rows with an empty `from` this opens the temp folder itself, where E is an ordinary
    // sub-folder row and the drive shown is "/". For the others it is the folder already open.
    list->setPath(at(from));
    int driveChanges = 0;
    connect(dlg.DrvFile, &DriveList::changed, &dlg, [&] { ++driveChanges; });
    const QStringList before = entryPaths(list);
    const int row = rowOf(list, at(folder));
    if (byEnter) {
        clickRow(list, row);
        QTest::keyClick(list, Qt::Key_Return);
    } else {
        clickRow(list, row, true);
    }
    // The list stays where it was and nothing is reported (no box: cleanup).
    QCOMPARE(list->path(), at(from));
    QCOMPARE(entryPaths(list), before);
    QCOMPARE(dlg.DrvFile->drive(), drive == u"/" ? drive : at(drive));
    QCOMPARE(driveChanges, 0);
    QVERIFY(dlg.isVisible());
}

void TestFrmFileRef::driveListFollowsTheOpenFolder_data()
{
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("Enter") << true;
    QTest::newRow("double-click") << false;
}

void TestFrmFileRef::driveListFollowsTheOpenFolder()
{
    QFETCH(bool, byEnter);
    FrmFileRef dlg;
    QVERIFY(shownActive(dlg));
    DirList* list = dlg.DirFile;
    // Stores the drive shown at the moment of each signal, so both the number of changes and their
    // targets can be compared.
    QStringList drivesChanged;
    connect(dlg.DrvFile, &DriveList::changed, &dlg,
            [&] { drivesChanged.append(dlg.DrvFile->drive()); });
    auto open = [&](const QString& folder) {
        const int row = rowOf(list, folder);
        QVERIFY2(row >= 0, qPrintable(folder));
        if (byEnter) {
            clickRow(list, row);
            QTest::keyClick(list, Qt::Key_Return);
        } else {
            clickRow(list, row, true);
        }
        QCOMPARE(list->path(), folder);
    };

    // A drive is picked, then "/" is opened in the directory list: the drive
    // list shows "/" and the picked drive can be picked again.
    selectDrive(dlg.DrvFile, at(u"D"_s));
    QCOMPARE(list->path(), at(u"D"_s));
    open(u"/"_s);
    QCOMPARE(dlg.DrvFile->drive(), u"/"_s);
    // Still one entry: the move to "/" came from the directory list, and a drive list that merely
    // follows raises no change. That matters because a change makes the chooser open the drive's
    // current folder, which would replace the folder just opened.
    QCOMPARE(drivesChanged, QStringList{at(u"D"_s)});
    selectDrive(dlg.DrvFile, at(u"D"_s));
    QCOMPARE(list->path(), at(u"D"_s));
    QCOMPARE(drivesChanged, QStringList() << at(u"D"_s) << at(u"D"_s));

    // Down from the drive above into another drive: that drive's folder is
    // the one opened, not its kept current folder.
    open(tmp_->path());
    QCOMPARE(dlg.DrvFile->drive(), u"/"_s);
    open(at(u"C"_s));
    QCOMPARE(dlg.DrvFile->drive(), at(u"C"_s));
    QCOMPARE(dlg.DrvFile->currentText(), u"C"_s);
    open(at(u"C/Work"_s));
    QCOMPARE(dlg.DrvFile->drive(), at(u"C"_s));
    QCOMPARE(drivesChanged.size(), 2);
    // The two entries are the two picks of D. None of the folders opened in between, not even the
    // step from "/" into C, asked a drive for its folder.
    QCOMPARE(drives_->asked, QStringList() << at(u"D"_s) << at(u"D"_s));

    // A drive mounted since the list was filled, on the open folder: opening
    // the folder again adds the drive to the list, which names it.
    const int listed = dlg.DrvFile->count();
    drives_->drives.append({at(u"C/Work"_s), u"Work"_s});
    open(at(u"C/Work"_s));
    QCOMPARE(dlg.DrvFile->count(), listed + 1);
    // Both C and C/Work now contain the folder, and driveOf() prefers the longer root, so the
    // drive shown changes from C to C/Work although the open folder stays the same.
    QCOMPARE(dlg.DrvFile->drive(), at(u"C/Work"_s));
    QCOMPARE(drivesChanged.size(), 2);

    dlg.CmdOK->click();
    QCOMPARE(FrmFileRef::strFilePass, at(u"C/Work/"_s));
}

void TestFrmFileRef::noKeyClosesTheDialog_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::newRow("Escape in the drive list") << "DrvFile" << int(Qt::Key_Escape);
    QTest::newRow("Escape in the directory list") << "DirFile" << int(Qt::Key_Escape);
    QTest::newRow("Escape on the confirm button") << "CmdOK" << int(Qt::Key_Escape);
    QTest::newRow("Escape on the cancel button") << "CmdCancel" << int(Qt::Key_Escape);
    QTest::newRow("Enter in the drive list") << "DrvFile" << int(Qt::Key_Return);
    QTest::newRow("keypad Enter in the drive list") << "DrvFile" << int(Qt::Key_Enter);
}

void TestFrmFileRef::noKeyClosesTheDialog()
{
    QFETCH(QString, control);
    QFETCH(int, key);
    FrmFileRef::strFilePass = u"kept/"_s;
    FrmFileRef dlg;
    QVERIFY(shownActive(dlg));
    auto* w = dlg.findChild<QWidget*>(control);
    w->setFocus();
    // A plain QDialog rejects itself on Escape, so these rows show that the chooser holds the key
    // back, whichever control has the focus.
    QTest::keyClick(w, Qt::Key(key));
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.DirFile->path(), at(u"C/Data"_s));
    QCOMPARE(dlg.DrvFile->drive(), at(u"C"_s));
    QCOMPARE(FrmFileRef::strFilePass, u"kept/"_s);

    // A push button still answers the space bar.
    if (control == u"CmdCancel") {
        QTest::keyClick(w, Qt::Key_Space);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }
}

// Enter presses the button that has the focus; neither button is ever the
// dialog's default, so Enter elsewhere presses none (noKeyClosesTheDialog,
// enterOpensTheHighlightedFolder).
void TestFrmFileRef::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("Enter on 決定") << "CmdOK" << int(Qt::Key_Return) << true;
    QTest::newRow("keypad Enter on 決定") << "CmdOK" << int(Qt::Key_Enter) << true;
    QTest::newRow("Enter on ｷｬﾝｾﾙ") << "CmdCancel" << int(Qt::Key_Return) << false;
}

void TestFrmFileRef::enterPressesTheFocusedButton()
{
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(bool, confirmed);
    FrmFileRef::strFilePass = u"kept/"_s;
    FrmFileRef dlg;
    QVERIFY(shownActive(dlg));
    for (QPushButton* b : {dlg.CmdOK, dlg.CmdCancel}) {
        QVERIFY(!b->isDefault());
        QVERIFY(!b->autoDefault());
    }
    auto* w = dlg.findChild<QWidget*>(control);
    w->setFocus();
    // A real keypad Enter arrives with the keypad modifier, so the simulated key carries it too.
    const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier
                                                                 : Qt::NoModifier;
    QTest::keyClick(w, Qt::Key(key), modifiers);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(confirmed ? QDialog::Accepted : QDialog::Rejected));
    QCOMPARE(FrmFileRef::strFilePass,
             confirmed ? at(u"C/Data"_s) + drives_->separator() : u"kept/"_s);
}

void TestFrmFileRef::closingWithoutAChoice_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("byCloseButton");
    QTest::newRow("first showing, cancel") << "" << false;
    QTest::newRow("first showing, close button") << "" << true;
    QTest::newRow("after a confirmation, cancel") << "C/Data/Sub1/" << false;
    QTest::newRow("after a confirmation, close button") << "C/Data/Sub1/" << true;
}

void TestFrmFileRef::closingWithoutAChoice()
{
    QFETCH(QString, before);
    QFETCH(bool, byCloseButton);
    // An empty name must stay an empty string here; at() would turn it into the path of the temp
    // folder.
    const QString previous = before.isEmpty() ? QString() : at(before);
    FrmFileRef::strFilePass = previous;

    bool shown = false;
    whenShown([&](FrmFileRef* dlg) {
        shown = true;
        // A folder opened and then not confirmed.
        clickRow(dlg->DirFile, rowOf(dlg->DirFile, at(u"C/Data/Sub2"_s)), true);
        QCOMPARE(dlg->DirFile->path(), at(u"C/Data/Sub2"_s));
        // Closing the window and pressing the cancel button must end alike: exec() returns
        // Rejected and the static keeps its earlier value, although another folder was open at
        // that moment.
        if (byCloseButton)
            dlg->close();
        else
            QTest::mouseClick(dlg->CmdCancel, Qt::LeftButton);
    });
    FrmFileRef dlg;
    QCOMPARE(dlg.exec(), int(QDialog::Rejected));
    QVERIFY(shown);
    QCOMPARE(FrmFileRef::strFilePass, previous);
}

void TestFrmFileRef::eachShowingStartsAnew()
{
    {
        FrmFileRef dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        selectDrive(dlg.DrvFile, at(u"D"_s));
        clickRow(dlg.DirFile, rowOf(dlg.DirFile, at(u"D/Music"_s)), true);
        dlg.CmdOK->click();
        QCOMPARE(FrmFileRef::strFilePass, at(u"D/Music/"_s));
    }
    // The next showing starts on the process's drive and folder again.
    FrmFileRef dlg;
    QCOMPARE(dlg.DrvFile->drive(), at(u"C"_s));
    QCOMPARE(dlg.DirFile->path(), at(u"C/Data"_s));
    // Building a new chooser does not clear the earlier choice, and cancelling it below does not
    // either; just a confirmation replaces the value.
    QCOMPARE(FrmFileRef::strFilePass, at(u"D/Music/"_s));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.CmdCancel->click();
    QCOMPARE(FrmFileRef::strFilePass, at(u"D/Music/"_s));
}

void TestFrmFileRef::driveChange_data()
{
    QTest::addColumn<QString>("pick");
    QTest::addColumn<QString>("drive");     // selected afterwards
    QTest::addColumn<QString>("folder");    // open afterwards
    QTest::addColumn<QStringList>("asked"); // drives asked for their folder, in order

    // Before the pick the directory list is on C/Data/Sub1, C keeps C/Data.
    QTest::newRow("another drive opens at its root") << "D" << "D" << "D" << QStringList{"D"};
    QTest::newRow("the top of the tree") << "/" << "/" << "/" << QStringList{"/"};
    // E is asked and throws, then C, the drive of the open folder, is asked and answers C/Data.
    // The list therefore ends on C/Data and not on C/Data/Sub1, where it was before the pick.
    QTest::newRow("no medium: back to the list's drive, at its current folder")
        << "E" << "C" << "C/Data" << QStringList{"E", "C"};
}

void TestFrmFileRef::driveChange()
{
    QFETCH(QString, pick);
    QFETCH(QString, drive);
    QFETCH(QString, folder);
    QFETCH(QStringList, asked);
    auto full = [&](const QString& rel) { return rel == u"/"_s ? rel : at(rel); };

    FrmFileRef dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Moves the list away from C's current folder. Had it stayed on C/Data, a return to the folder
    // open before could not be told from a return to the drive's current folder.
    clickRow(dlg.DirFile, rowOf(dlg.DirFile, at(u"C/Data/Sub1"_s)), true);
    QCOMPARE(dlg.DirFile->path(), at(u"C/Data/Sub1"_s));

    QStringList drivesChanged;
    connect(dlg.DrvFile, &DriveList::changed, &dlg,
            [&] { drivesChanged.append(dlg.DrvFile->drive()); });
    selectDrive(dlg.DrvFile, full(pick));

    QCOMPARE(dlg.DrvFile->drive(), full(drive));
    QCOMPARE(dlg.DirFile->path(), full(folder));
    QStringList expectedAsked;
    for (const QString& a : asked)
        expectedAsked.append(full(a));
    QCOMPARE(drives_->asked, expectedAsked);
    QVERIFY(dlg.isVisible());
    // One change for each drive asked: a pick that works raises one, and the pick of E raises two,
    // for E and for the return to C.
    QCOMPARE(drivesChanged.size(), asked.size());

    dlg.CmdOK->click();
    QCOMPARE(FrmFileRef::strFilePass, full(folder) + u'/');
}

void TestFrmFileRef::recoveryFailsToo_data()
{
    QTest::addColumn<bool>("fallbackFails");
    QTest::addColumn<QString>("folder");  // open afterwards, "" for the temp folder's D
    QTest::newRow("falls back to the root") << false << "/";
    QTest::newRow("even the root fails: the lists stay") << true << "D";
}

void TestFrmFileRef::recoveryFailsToo()
{
    QFETCH(bool, fallbackFails);
    QFETCH(QString, folder);
    const QString expected = folder == u"/"_s ? folder : at(folder);

    FrmFileRef dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    selectDrive(dlg.DrvFile, at(u"D"_s));
    QCOMPARE(dlg.DirFile->path(), at(u"D"_s));

    // D goes away while it is shown, then a drive without medium is picked.
    drives_->unavailable.append(at(u"D"_s));
    drives_->fallbackFails = fallbackFails;
    // Drops the entry from the first pick of D, so that the log holds just the recovery.
    drives_->asked.clear();
    selectDrive(dlg.DrvFile, at(u"E"_s));

    // E has no medium, and D, the drive gone back to, has just become unavailable, so both throw
    // when asked. The root that is tried next comes from fallbackFolder() and leaves no entry
    // here.
    QCOMPARE(drives_->asked, QStringList() << at(u"E"_s) << at(u"D"_s));
    QCOMPARE(dlg.DirFile->path(), expected);
    // The two lists must agree in both rows: "/" with "/" after the fallback, and D with D when
    // even the root cannot be listed and the directory list keeps its old folder.
    QCOMPARE(dlg.DrvFile->drive(), drives_->driveOf(expected));
    QVERIFY(dlg.isVisible());

    // The dialog goes on working.
    selectDrive(dlg.DrvFile, at(u"C"_s));
    QCOMPARE(dlg.DirFile->path(), at(u"C/Data"_s));
    dlg.CmdOK->click();
    QCOMPARE(FrmFileRef::strFilePass, at(u"C/Data/"_s));
}

QTEST_MAIN(TestFrmFileRef)
#include "tst_frm_file_ref.moc"
