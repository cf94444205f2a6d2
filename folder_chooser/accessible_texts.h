#pragma once

// What screen readers are told about the lists of the folder chooser; none of
// it shows on screen.  LblDir stays the label of the dialog as a whole.

#include "common/accessibility.h"

namespace vellox {

inline constexpr accessibility::ControlTexts kChooserTexts[] = {
    {.objectName = "DrvFile", .name = u"ドライブ", .invisibleLabel = true},
    {.objectName = "DirFile", .name = u"フォルダー"},
};

} // namespace vellox
