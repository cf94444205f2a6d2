#pragma once

#include <QString>

class QWidget;

namespace vellox {

// Writes the fill file of one request: `fill` repeated in the legacy code page
// until the byte count of `sizeText` and `unitIndex` is reached, at the output
// path of `folderText`, `sizeText` and `unitText`, in chunks of at most
// kChunkLimit bytes.  The file then holds exactly the byte count.  Returns 0;
// on any failure shows the platform's description of the error in a plain
// box (OK alone, no icon, the application title), closes the file if it was
// opened, leaves what was written, and returns -1.
//
// The writer has no window of its own; it uses the file system, the code
// page, the pointer and the message box of platform/.  The pointer of
// `pointerWindow` (may be null) is the hourglass from the start until the file is
// closed or the error box has closed, then the default pointer again.
qint16 WriteFillFile(const QString& sizeText, int unitIndex, const QString& unitText,
                     const QString& folderText, const QString& fill, QWidget* pointerWindow);

} // namespace vellox
