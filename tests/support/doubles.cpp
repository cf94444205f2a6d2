#include "tests/support/doubles.h"

#include "platform/error.h"

namespace vellox::testing {

int RecordingMessageBox::show(const QString& prompt, int style, const QString& title)
{
    calls.append({prompt, style, title});
    // The answer is taken after the hook, so `onShow` can still queue one for this box.
    if (onShow)
        onShow(calls.last());
    return answers.isEmpty() ? platform::mb::IdOk : answers.takeFirst();
}

void RecordingPointer::setHourglass(QWidget* window)
{
    // `events` and `windows` grow together: the same index means the same call.
    events.append(QStringLiteral("hourglass"));
    windows.append(window);
}

void RecordingPointer::setDefault(QWidget* window)
{
    events.append(QStringLiteral("default"));
    windows.append(window);
}

platform::FileHandle RecordingFileSystem::freeHandle() { return 7; }

void RecordingFileSystem::openForWrite(platform::FileHandle, const QString& path)
{
    log.append(QStringLiteral("open ") + path);
    // Thrown before the state changes: a failed open leaves `openedPath` and `isOpen` as they
    // were.
    if (failOn == QLatin1String("open"))
        throw platform::PlatformError(failure);
    openedPath = path;
    isOpen = true;
}

void RecordingFileSystem::writeRepeated(platform::FileHandle, QByteArrayView block, qint64 count)
{
    writes.append({block.toByteArray(), count});
    // The total is logged: a 4-byte block with a count of 3 gives "write 12".
    log.append(QStringLiteral("write %1").arg(writes.last().bytes()));
    if (failOn == QLatin1String("write"))
        throw platform::PlatformError(failure);
}

void RecordingFileSystem::setLength(platform::FileHandle, qint64 length)
{
    log.append(QStringLiteral("setLength %1").arg(length));
    if (failOn == QLatin1String("setLength"))
        throw platform::PlatformError(failure);
}

void RecordingFileSystem::close(platform::FileHandle)
{
    log.append(QStringLiteral("close"));
    // Cleared before the throw, so a failed close still leaves `isOpen` false.
    isOpen = false;
    if (failOn == QLatin1String("close"))
        throw platform::PlatformError(failure);
}

} // namespace vellox::testing
