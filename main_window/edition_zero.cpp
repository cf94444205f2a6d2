// The zero-fill edition's part of the main window: no fill-character row,
// and the file is filled with the digit "0".

#include "main_window/frm_vellox.h"
#include "main_window/window_parts.h"

namespace vellox {

// Without the fill-character row the frame is 600 twips shorter and
// everything below the size row sits 600 twips higher.
const WindowLayout& FrmVellox::Layout()
{
    static constexpr WindowLayout layout{
        .client = {0, 0, 4440, 2010},
        .fraFile = {120, 0, 4215, 1095},
        .txtByte = {120, 240, 1095, 285},
        .cmbByte = {1320, 240, 735, 300},
        .txtFileNm = {120, 600, 3135, 285},
        .cmdRef = {3360, 480, 735, 375},
        .cmdMake = {1320, 1200, 855, 495},
        .cmdClear = {2400, 1200, 855, 495},
        .cmdEnd = {3480, 1200, 855, 495},
        .lblFoot = {0, 1800, 4335, 135},
        .txtChar = {},
        .label1 = {},
    };
    return layout;
}

void FrmVellox::BuildFillRow() {}
void FrmVellox::ResetFillHighlight() {}
void FrmVellox::ClearFillText() {}

bool FrmVellox::CheckFillCharacter(double) { return true; }

QString FrmVellox::FillCharacter() const { return QStringLiteral("0"); }

} // namespace vellox
