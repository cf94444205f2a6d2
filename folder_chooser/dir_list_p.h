#pragma once

// Not part of the folder chooser's interface: what the tests read of a
// directory list beyond what the dialog uses.

#include "folder_chooser/dir_list.h"

namespace vellox {

// The row of the current folder's own entry in `list`, -1 before a folder
// has been opened.
int currentFolderIndex(const DirList& list);

} // namespace vellox
