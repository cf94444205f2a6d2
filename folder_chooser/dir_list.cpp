/*
 * Shows one branch of the folder tree as a flat list: the chain of open folders, then the
 * sub-folders of the last one. Each row carries its full path and its depth as item data; the
 * delegate turns the depth into an indent, and key and mouse handling read the path back. Every
 * opening of a folder goes through setPath(), which reads the folder first and only then has
 * display() rebuild the rows and announce the change.
 */
#include "folder_chooser/dir_list.h"
#include "folder_chooser/dir_list_p.h"

#include "common/look.h"
#include "platform/drives.h"
#include "platform/error.h"
#include "platform/services.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyledItemDelegate>

namespace vellox {

namespace {

constexpr int PathRole = Qt::UserRole;
constexpr int LevelRole = Qt::UserRole + 1;

// Draws each entry moved in by its level.
class IndentDelegate : public QStyledItemDelegate {
public:
    IndentDelegate(int step, QObject* parent) : QStyledItemDelegate(parent), step_(step) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem moved(option);
        moved.rect.setLeft(option.rect.left() + indent(index));
        QStyledItemDelegate::paint(painter, moved, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The base size knows nothing of the shift made in paint(); with a step of 8 pixels, a
        // level 2 entry needs 16 more to show its whole name.
        size.rwidth() += indent(index);
        return size;
    }

private:
    int indent(const QModelIndex& index) const { return step_ * index.data(LevelRole).toInt(); }

    int step_;
};

// Gives 0 for a key whose text is empty or longer than one UTF-16 unit, which keyPressEvent()
// takes as nothing to raise.
int keyAscii(const QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return DirList::kKeyAsciiEnter;
    const QString text = event->text();
    return text.size() == 1 ? text.front().unicode() : 0;
}

} // namespace

DirList::DirList(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new IndentDelegate(twipsToPixels(120, this), this));

    // No slot can be connected during construction, so the pathChanged() raised from here reaches
    // nobody; the creator has to read path() afterwards.
    platform::DriveTree& drives = platform::driveTree();
    try {
        setPath(drives.currentFolder());
    } catch (const platform::PlatformError&) {
        // An unreadable or vanished current folder: start at the top.
        try {
            setPath(drives.fallbackFolder());
        } catch (const platform::PlatformError&) {
            display(drives.fullPath(drives.fallbackFolder()), {});
        }
    }
}

void DirList::setPath(const QString& folder)
{
    platform::DriveTree& drives = platform::driveTree();
    const QString full = drives.fullPath(folder);
    // Must come before display(): a throw here leaves the rows and path_ untouched.
    const QStringList subFolders = drives.subFolders(full);
    display(full, subFolders);
}

void DirList::openDrive(const QString& drive)
{
    setPath(platform::driveTree().currentFolderOf(drive));
}

QString DirList::entryPath(int row) const
{
    const QListWidgetItem* entry = item(row);
    return entry ? entry->data(PathRole).toString() : QString();
}

void DirList::display(const QString& folder, const QStringList& subFolders)
{
    platform::DriveTree& drives = platform::driveTree();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon, nullptr, this);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon, nullptr, this);

    auto add = [&](const QString& path, int level, const QIcon& icon) {
        auto* entry = new QListWidgetItem(icon, drives.folderName(path));
        entry->setData(PathRole, path);
        entry->setData(LevelRole, level);
        entry->setToolTip(path);
        addItem(entry);
    };

    clear();
    path_ = folder;
    const QStringList chain = drives.pathChain(folder);
    for (int level = 0; level < chain.size(); ++level)
        add(chain[level], level, openIcon);
    for (const QString& sub : subFolders)
        add(sub, int(chain.size()), closedIcon);

    // The chain fills the first rows, so its last entry is the current folder: a chain of 3 takes
    // rows 0 to 2 at levels 0 to 2, the sub-folders follow at level 3, and this is 2.
    currentFolderRow_ = int(chain.size()) - 1;
    setCurrentRow(currentFolderRow_);
    scrollToItem(item(currentFolderRow_));
    // Raised last, so a slot finds path_, the rows and the highlight already agreeing.
    emit pathChanged();
}

void DirList::keyPressEvent(QKeyEvent* event)
{
    if (const int code = keyAscii(event); code != 0)
        emit keyPress(code);
    // A slot of keyPress() may have opened another folder by now, in which case the base class
    // handles the key on the new rows.
    QListWidget::keyPressEvent(event);
}

void DirList::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        QListWidget::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    try {
        setPath(entryPath(index.row()));
    } catch (const platform::PlatformError&) {
        // A folder that cannot be opened: the list stays where it was, and
        // nothing is reported.
    }
}

int currentFolderIndex(const DirList& list) { return list.currentFolderRow_; }

} // namespace vellox
