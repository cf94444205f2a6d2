/*
 * Sizes the buffer in whole blocks and fills it by copying its own filled part onto the space
 * after it.
 */
#include "platform/repeated_block.h"

#include <algorithm>

namespace vellox::platform {

std::vector<char> repeatedBlockBuffer(QByteArrayView block, qint64 totalBytes)
{
    constexpr qint64 kBufferBytes = 1 << 20;
    const qint64 blockBytes = block.size();
    // A 3-byte block gives 349525 copies, 1048575 bytes; above 1 MiB the division gives 0 and max
    // keeps one block.
    const qint64 bufferBytes =
        std::min(totalBytes, std::max(blockBytes, kBufferBytes / blockBytes * blockBytes));
    std::vector<char> buffer(static_cast<size_t>(bufferBytes));
    std::copy(block.begin(), block.end(), buffer.begin());
    for (qint64 filled = blockBytes; filled < bufferBytes; filled *= 2)
        std::copy_n(buffer.begin(), std::min(filled, bufferBytes - filled),
                    buffer.begin() + filled);
    return buffer;
}

} // namespace vellox::platform
