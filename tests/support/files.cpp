/*
 * Reads and writes whole files through a local QFile, which closes on return.
 */
#include "tests/support/files.h"

#include <QFile>
#include <QtTest>

namespace vellox::testing {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    // A failed check returns from this helper only; the calling test runs on.
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(f.write(content), content.size());
}

} // namespace vellox::testing
