#include "platform/error.h"
#include "platform/file_system.h"
#include "platform/services.h"
#include "tests/support/files.h"

#include <QtTest>

#include <cerrno>

using namespace Qt::StringLiterals;

using namespace vellox::platform;
using vellox::testing::readAll;
using vellox::testing::writeFile;

// What every platform's file service does alike: writing repeated blocks from
// the first byte of a new or existing file, not emptying it at the open,
// cutting it to a length without moving the position; and its handles, free
// again after a close and refused while in use or when not open, with the
// text of a bad handle (EBADF, which Windows calls ERROR_INVALID_HANDLE).

class TestFileContract : public QObject {
    Q_OBJECT

private slots:
    void writesBlocksFromTheFirstByte_data();
    void writesBlocksFromTheFirstByte();
    void handlesAreFreeAgainAfterClose();
};

void TestFileContract::writesBlocksFromTheFirstByte_data()
{
    QTest::addColumn<QByteArray>("before");  // "<missing>": no file
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("length");      // -1: setLength not called
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("new file") << QByteArray("<missing>") << QByteArray("ab") << qint64(3)
                              << qint64(-1) << QByteArray("ababab");
    QTest::newRow("existing file kept beyond the writes, not emptied at open")
        << QByteArray("0123456789") << QByteArray("x") << qint64(4) << qint64(-1)
        << QByteArray("xxxx456789");
    QTest::newRow("existing file cut to the length")
        << QByteArray("0123456789") << QByteArray("x") << qint64(4) << qint64(4)
        << QByteArray("xxxx");
    QTest::newRow("open and cut to nothing") << QByteArray("0123456789") << QByteArray("x")
                                             << qint64(0) << qint64(0) << QByteArray();
    QTest::newRow("open only leaves the file as it was")
        << QByteArray("0123") << QByteArray("x") << qint64(0) << qint64(-1) << QByteArray("0123");
    // More than one internal buffer, with a block that does not divide it.
    QTest::newRow("3 MiB of a 3-byte block") << QByteArray("<missing>") << QByteArray("xyz")
                                             << qint64(1 << 20) << qint64(-1)
                                             << QByteArray("xyz").repeated(1 << 20);
}

void TestFileContract::writesBlocksFromTheFirstByte()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, block);
    QFETCH(qint64, count);
    QFETCH(qint64, length);
    QFETCH(QByteArray, after);

    QTemporaryDir dir;
    const QString path = QDir::toNativeSeparators(dir.filePath(u"out.txt"_s));
    if (before != "<missing>")
        writeFile(path, before);

    FileSystem& fs = files();
    const FileHandle h = fs.freeHandle();
    fs.openForWrite(h, path);
    fs.writeRepeated(h, block, count);
    if (length >= 0) {
        fs.setLength(h, length);
        // The length changes, the position does not: a further write goes on
        // where the last one ended.
        fs.writeRepeated(h, "!", 1);
        after = after.leftJustified(qsizetype(count * block.size()), '\0') + '!';
    }
    fs.close(h);

    const QByteArray got = readAll(path);
    QCOMPARE(got.size(), after.size());
    QVERIFY(got == after);
}

void TestFileContract::handlesAreFreeAgainAfterClose()
{
    QTemporaryDir dir;
    FileSystem& fs = files();
    const FileHandle a = fs.freeHandle();
    fs.openForWrite(a, dir.filePath(u"a"_s));
    const FileHandle b = fs.freeHandle();
    QVERIFY(a != b);
    fs.openForWrite(b, dir.filePath(u"b"_s));
    try {
        fs.openForWrite(b, dir.filePath(u"c"_s));
        QFAIL("a handle in use opened a second file");
    } catch (const PlatformError& e) {
        QCOMPARE(e.description(), describeErrno(EBADF));
    }
    fs.close(a);
    QCOMPARE(fs.freeHandle(), a);
    fs.close(b);
    fs.close(b);  // closing a handle that is not open does nothing
    try {
        fs.writeRepeated(b, "x", 1);
        QFAIL("writing to a handle that is not open succeeded");
    } catch (const PlatformError& e) {
        QCOMPARE(e.description(), describeErrno(EBADF));
    }
}

QTEST_GUILESS_MAIN(TestFileContract)
#include "tst_file_contract.moc"
