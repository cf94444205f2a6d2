#pragma once

#include <QByteArrayView>

#include <vector>

namespace vellox::platform {

// The buffer from which a file service writes `block` repeated until
// `totalBytes` (a whole number of copies): whole copies of the block filling
// about 1 MiB, or all of `totalBytes` when that is less, so that memory stays
// the same whatever the file size.  It is filled by doubling, not a copy at a
// time.  `block` is not empty and `totalBytes` is at least its size.
std::vector<char> repeatedBlockBuffer(QByteArrayView block, qint64 totalBytes);

} // namespace vellox::platform
