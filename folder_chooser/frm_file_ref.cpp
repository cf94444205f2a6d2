#include "folder_chooser/frm_file_ref.h"

#include "common/accessibility.h"
#include "common/form_parts.h"
#include "common/look.h"
#include "common/placement.h"
#include "folder_chooser/dir_list.h"
#include "folder_chooser/drive_list.h"
#include "platform/drives.h"
#include "platform/error.h"
#include "platform/services.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>

namespace vellox {

namespace {

// The dialog's layout, in twips.
struct ChooserLayout {
    Place client;  // left and top unused
    Place lblDir, drvFile, dirFile, cmdOK, cmdCancel;
};

constexpr ChooserLayout kLayout{
    .client = {0, 0, 3360, 2400},
    .lblDir = {120, 120, 1095, 255},
    .drvFile = {120, 360, 1815, 300},
    .dirFile = {120, 720, 2295, 1560},
    .cmdOK = {2520, 1440, 735, 375},
    .cmdCancel = {2520, 1920, 735, 375},
};

} // namespace

FrmFileRef::FrmFileRef(QWidget* owner)
    : QDialog(owner),
      LblDir(new QLabel(QStringLiteral("保存する場所"), this)),
      DrvFile(new DriveList(this)),
      DirFile(new DirList(this)),
      CmdOK(newButton(this, QStringLiteral("CmdOK"), QStringLiteral("決定"))),
      CmdCancel(newButton(this, QStringLiteral("CmdCancel"), QStringLiteral("ｷｬﾝｾﾙ")))
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("ファイル参照"));
    setWindowIcon(programIcon());
    setFont(gothicFont(9));
    setFixedSize(twipsToPixels(kLayout.client.width, this),
                 twipsToPixels(kLayout.client.height, this));

    LblDir->setObjectName(QStringLiteral("LblDir"));
    DrvFile->setObjectName(QStringLiteral("DrvFile"));
    DirFile->setObjectName(QStringLiteral("DirFile"));

    place(LblDir, kLayout.lblDir, this);
    place(DrvFile, kLayout.drvFile, this);
    place(DirFile, kLayout.dirFile, this);
    place(CmdOK, kLayout.cmdOK, this);
    place(CmdCancel, kLayout.cmdCancel, this);

    LblDir->setFocusPolicy(Qt::NoFocus);
    DrvFile->setFont(pGothicFont(9));
    DirFile->setFont(pGothicFont(9));
    // Names of the two lists for screen readers; nothing of it shows.  LblDir
    // stays the label of the dialog as a whole.
    accessibility::describeControls({
        {.control = DrvFile, .name = u"ドライブ", .invisibleLabel = true},
        {.control = DirFile, .name = u"フォルダー"},
    });

    setTabOrder(DrvFile, DirFile);
    setTabOrder(DirFile, CmdOK);
    setTabOrder(CmdOK, CmdCancel);
    DrvFile->setFocus();

    centreOnScreen();

    // The directory list may have fallen back to "/" from a working folder
    // that cannot be read.
    followDirectory();

    connect(DrvFile, &DriveList::changed, this, &FrmFileRef::DrvFile_Change);
    connect(DirFile, &DirList::keyPress, this, &FrmFileRef::DirFile_KeyPress);
    connect(CmdOK, &QPushButton::clicked, this, &FrmFileRef::CmdOK_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &FrmFileRef::CmdCancel_Click);
    connect(DirFile, &DirList::pathChanged, this, &FrmFileRef::followDirectory);
}

FrmFileRef::~FrmFileRef() = default;

void FrmFileRef::centreOnScreen()
{
    // The screen of the owner, or the primary screen.
    const QWidget* owner = parentWidget();
    vellox::centreOnScreen(this, owner ? owner->screen() : QGuiApplication::primaryScreen());
}

void FrmFileRef::showEvent(QShowEvent* event)
{
    if (!event->spontaneous())
        centreOnScreen();
    QDialog::showEvent(event);
}

void FrmFileRef::DrvFile_Change()
{
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(++d) {}
        ~Depth() { --depth; }
    } depth(changeDepth_);

    try {
        DirFile->openDrive(DrvFile->drive());
    } catch (const platform::PlatformError&) {
        // No message.  The directory list still shows the folder from before:
        // go back to its drive, which runs this handler again, nested, for
        // that drive.
        const bool nested = changeDepth_ > 1;
        if (!nested && platform::driveTree().driveOf(DirFile->path()) != DrvFile->drive()) {
            DrvFile->setDrive(DirFile->path());
            return;
        }
        // The directory list's own drive cannot be opened either.
        openFallbackFolder();
    }
}

void FrmFileRef::openFallbackFolder()
{
    platform::DriveTree& drives = platform::driveTree();
    try {
        DirFile->setPath(drives.fallbackFolder());
    } catch (const platform::PlatformError&) {
        // Nothing opens at all: the lists stay as they are.
    }
    followDirectory();
}

void FrmFileRef::followDirectory()
{
    // The drive list names the drive on which the open folder lies.  It
    // follows without a run of its Change handler, which would open that
    // drive's current folder instead of the folder that is open.
    const QSignalBlocker quiet(DrvFile);
    DrvFile->setDrive(DirFile->path());
}

void FrmFileRef::DirFile_KeyPress(int keyAscii)
{
    if (keyAscii != DirList::kKeyAsciiEnter)
        return;
    const QString folder = DirFile->entryPath(DirFile->highlightedIndex());
    if (folder.isEmpty())
        return;
    try {
        DirFile->setPath(folder);
    } catch (const platform::PlatformError&) {
        // A folder that cannot be opened: the list stays where it was, and
        // nothing is reported.
    }
}

void FrmFileRef::CmdOK_Click()
{
    // The separator is appended whatever the path ends in: the root gives "//".
    strFilePass = DirFile->path() + platform::driveTree().separator();
    accept();
}

void FrmFileRef::CmdCancel_Click() { reject(); }

void FrmFileRef::keyPressEvent(QKeyEvent* event)
{
    // There is no cancel button, so Escape closes nothing.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace vellox
