#pragma once

#include <QListWidget>
#include <QString>

namespace vellox {

// A directory list: the folders from the top of the tree down to the current
// folder, each one step further in, then the sub-folders of the current
// folder (platform::driveTree() lists them).  It starts on the process's current
// folder.
//
// The current folder is the one that is open.  The highlighted entry is
// apart from it: a single click and the arrow keys only move the highlight,
// a double-click opens the entry.  Every key that reaches the list is also
// raised as keyPress() with its character code, before the list handles it.
// pathChanged() is raised after each opening of a folder, by the program or
// by a double-click, at once and nested inside the call that opened it.
class DirList : public QListWidget {
    Q_OBJECT

public:
    explicit DirList(QWidget* parent = nullptr);

    // The current folder, a full path.
    QString path() const { return path_; }

    // Opens `folder`.  Throws platform::PlatformError when it cannot be
    // opened; the list then stays as it was and raises nothing.
    void setPath(const QString& folder);

    // Opens the current folder that is kept for `drive`.  Throws
    // platform::PlatformError when the drive or that folder cannot be opened;
    // the list then stays as it was.
    void openDrive(const QString& drive);

    // The row of the highlighted entry, -1 for none.
    int highlightedIndex() const { return currentRow(); }

    // The full path of the folder of the entry in `row`; empty outside the list.
    QString entryPath(int row) const;

    // The character codes of the keys that have no character of their own.
    static constexpr int kKeyAsciiEnter = 13;

signals:
    // The character code of a key pressed in the list: kKeyAsciiEnter for
    // Enter, 27 for Escape, the character for a character key; keys without one raise nothing.
    void keyPress(int keyAscii);

    // A folder was opened; path() is the new current folder.
    void pathChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void display(const QString& folder, const QStringList& subFolders);

    QString path_;
    int currentFolderRow_ = -1;

    friend int currentFolderIndex(const DirList& list);  // dir_list_p.h
};

} // namespace vellox
