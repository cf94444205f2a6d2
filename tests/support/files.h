#pragma once

// Reading and writing whole files around the code under test.

#include <QByteArray>
#include <QString>

namespace vellox::testing {

// The content of the file at `path`; "<missing>" when it cannot be opened,
// so that no expected content, not even an empty one, matches a missing file.
QByteArray readAll(const QString& path);

// Makes the file at `path` hold `content` and nothing else; a failure fails
// the test.
void writeFile(const QString& path, const QByteArray& content);

} // namespace vellox::testing
