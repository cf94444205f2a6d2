#pragma once

#include <QString>

class QWidget;

namespace vellox {

// Writes the fill file of one request: `fill` repeated in the legacy code page
// until the byte count of `sizeText` and `unitIndex` is reached, at the output
// path of `folderText`, `sizeText` and `unitText`, in chunks of at most
// kChunkLimit bytes, under the hourglass pointer of `window`.  The file then
// holds exactly the byte count.  Returns 0; on any failure shows the
// platform's description of the error in a plain box, closes the file if it
// was opened, leaves what was written, and returns -1.
qint16 WriteFillFile(const QString& sizeText, int unitIndex, const QString& unitText,
                     const QString& folderText, const QString& fill, QWidget* window);

} // namespace vellox
