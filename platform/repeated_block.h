#pragma once

#include <QByteArrayView>

#include <algorithm>
#include <vector>

namespace vellox::platform {

// The buffer from which a file service writes `block` repeated until
// `totalBytes` (a whole number of copies): whole copies of the block filling
// about 1 MiB, or all of `totalBytes` when that is less, so that memory stays
// the same whatever the file size.  It is filled by doubling, not a copy at a
// time.  `block` is not empty and `totalBytes` is at least its size.
std::vector<char> repeatedBlockBuffer(QByteArrayView block, qint64 totalBytes);

// Writes `block` repeated `count` times from one such buffer, through
// `writeAll(data, size)`, which writes all `size` bytes or throws.
template <typename WriteAll>
void writeRepeatedBlock(QByteArrayView block, qint64 count, WriteAll&& writeAll)
{
    if (block.isEmpty() || count <= 0)
        return;
    qint64 left = count * block.size();
    const std::vector<char> buffer = repeatedBlockBuffer(block, left);
    while (left > 0) {
        const qint64 n = std::min(left, qint64(buffer.size()));
        writeAll(buffer.data(), n);
        left -= n;
    }
}

} // namespace vellox::platform
