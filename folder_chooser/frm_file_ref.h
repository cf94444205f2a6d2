#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace vellox {

class DirList;
class DriveList;

// The folder chooser: a drive list and a directory list.  Build one for each
// showing and exec() it; when it has closed, strFilePass holds the folder that
// was confirmed last, ending in the directory separator, or is empty.
//
// There is no default and no cancel button: Enter presses a button only
// while that button has the focus, Enter in the directory list opens the
// highlighted folder, Escape does nothing, and the dialog closes only by its
// two buttons or the title bar.
//
// The drive list always names the drive of the directory list's open folder:
// when a folder on another drive is opened, it follows without raising its
// Change.
class FrmFileRef : public QDialog {
    Q_OBJECT

public:
    explicit FrmFileRef(QWidget* owner = nullptr);
    ~FrmFileRef() override;

    // Lives as long as the program; written only by the confirm button.
    static inline QString strFilePass;

    QLabel* const LblDir;
    DriveList* const DrvFile;
    DirList* const DirFile;
    QPushButton* const CmdOK;
    QPushButton* const CmdCancel;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void DrvFile_Change();
    void DirFile_KeyPress(int keyAscii);
    void CmdOK_Click();
    void CmdCancel_Click();

    void openFallbackFolder();
    void followDirectory();
    void centreOnScreen();

    int changeDepth_ = 0;
};

} // namespace vellox
