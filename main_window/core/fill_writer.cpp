/*
 * Turns the size, unit and folder texts into a byte count and a path, writes the encoded fill in
 * chunks and then sets the file to the exact length. A PlatformError or a failed allocation only
 * records its description in the handlers; the code after them shows it and cleans up, with
 * openFlag telling whether a handle is still to be closed.
 */
#include "main_window/core/fill_writer.h"

#include "main_window/core/size_rules.h"
#include "platform/code_page.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/pointer.h"
#include "platform/services.h"

#include <cerrno>
#include <cmath>
#include <new>

namespace vellox {

qint16 WriteFillFile(const QString& sizeText, int unitIndex, const QString& unitText,
                     const QString& folderText, const QString& fill, QWidget* pointerWindow)
{
    using namespace platform;

    qint16 status = -1;
    qint16 openFlag = 0;
    FileHandle handle = 0;
    QString description;

    try {
        pointer().setHourglass(pointerWindow);

        qint32 byteCount = 0;
        // Thrown before the file is opened, so a refused size leaves an existing file untouched;
        // the same holds for a fill without bytes below.
        if (!byteCountForWriter(sizeText, unitIndex, byteCount))
            throw PlatformError(describeErrno(EINVAL));

        const QString path = outputPath(folderText, sizeText, unitText);

        // The fill character in the code page, converted once: every chunk
        // is made of copies of these bytes.
        const QByteArray fillBytes = codePageBytes(fill);
        const qint16 byteLength = qint16(fillBytes.size());
        if (byteLength <= 0)
            throw PlatformError(describeErrno(EINVAL));

        handle = files().freeHandle();
        files().openForWrite(handle, path);
        openFlag = 1;

        for (qint32 remaining = byteCount; remaining > 0; remaining -= kChunkLimit) {
            const qint32 chunk = remaining <= kChunkLimit ? remaining : kChunkLimit;
            // Rounds to the nearest whole character, halves to even by default: 7 bytes of a
            // 2-byte character give 3.5, so 4 characters or 8 bytes are written, and setLength()
            // takes the last byte off again.
            const qint32 characters = qint32(std::nearbyint(double(chunk) / byteLength));
            files().writeRepeated(handle, fillBytes, characters);
        }

        // An existing longer file keeps nothing beyond the byte count.
        files().setLength(handle, byteCount);

        files().close(handle);
        openFlag = 0;

        pointer().setDefault(pointerWindow);
        status = 0;
        return status;
    } catch (const PlatformError& e) {
        description = e.description();
    } catch (const std::bad_alloc&) {
        description = describeErrno(ENOMEM);
    }

    messageBox().show(description, mb::Ok);
    if (openFlag == 1) {
        try {
            files().close(handle);
        } catch (const PlatformError&) {
            // The first error has been shown; the handle is free either way.
        }
    }
    pointer().setDefault(pointerWindow);
    return status;
}

} // namespace vellox
