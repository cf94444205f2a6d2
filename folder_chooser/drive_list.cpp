/*
 * Fills a combo box with the drives, keeping each root as item data, and selects by that root,
 * adding a row when the root is not yet listed.
 */
#include "folder_chooser/drive_list.h"

#include "platform/drives.h"
#include "platform/services.h"

namespace vellox {

namespace {
constexpr int RootRole = Qt::UserRole;
}

DriveList::DriveList(QWidget* parent) : QComboBox(parent)
{
    platform::DriveTree& drives = platform::driveTree();
    for (const platform::Drive& d : drives.list())
        addItem(d.label, d.root);
    setDrive(drives.currentFolder());
    // Connected only after the first selection, so filling the list in the constructor raises no
    // changed().
    connect(this, &QComboBox::currentIndexChanged, this, &DriveList::changed);
}

QString DriveList::drive() const { return currentData(RootRole).toString(); }

void DriveList::setDrive(const QString& path)
{
    const QString root = platform::driveTree().driveOf(path);
    int index = findData(root, RootRole);
    if (index < 0) {
        // A drive that came after the list was filled.
        addItem(root, root);
        index = count() - 1;
    }
    setCurrentIndex(index);
}

} // namespace vellox
