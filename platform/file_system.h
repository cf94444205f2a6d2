#pragma once

#include <QByteArrayView>
#include <QString>

namespace vellox::platform {

using FileHandle = int;

// Files for binary writing.  Every failing call throws PlatformError with the
// platform's description of the error.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // A handle that no open file uses.
    virtual FileHandle freeHandle() = 0;

    // Opens `path`, unchanged (relative to the current folder), with write
    // access only and no translation of bytes.  A missing file is created; an
    // existing file is not emptied and writing starts at its first byte.
    // The open never waits: a FIFO that nobody reads fails at once.
    virtual void openForWrite(FileHandle handle, const QString& path) = 0;

    // Writes `block` repeated `count` times at the current position: one call
    // puts block.size() * count bytes into the file.  A pipe whose reader has
    // gone and the process's file-size limit fail the call like any other
    // error; neither ends the program.
    virtual void writeRepeated(FileHandle handle, QByteArrayView block, qint64 count) = 0;

    // Cuts or extends a regular file to `length` bytes; other kinds of file
    // (devices, pipes) have no length and are left alone.
    virtual void setLength(FileHandle handle, qint64 length) = 0;

    // Closes the file.  The handle is free afterwards even when closing
    // reports an error; closing a handle that is not open does nothing.
    virtual void close(FileHandle handle) = 0;
};

} // namespace vellox::platform
