#pragma once

// What screen readers are told about the controls of the main window; none of
// it shows on screen.  The fill-character box exists only in the
// fill-character edition, and so do its texts.

#include "common/accessibility.h"
#include "main_window/edition.h"

namespace vellox {

inline constexpr accessibility::ControlTexts kMainWindowTexts[] = {
    {.objectName = "TxtByte", .name = u"サイズ", .description = u"9桁までの数字"},
    {.objectName = "CmbByte", .name = u"単位", .invisibleLabel = true},
    {.objectName = "TxtFileNm", .name = u"保存先フォルダー",
     .description = u"読み取り専用。参照で選んだフォルダー"},
#if VELLOX_FILL_CHARACTER
    // Named by its label 使用文字.
    {.objectName = "TxtChar", .name = {}, .description = u"ファイルを埋める1文字",
     .label = "Label1"},
#endif
};

} // namespace vellox
