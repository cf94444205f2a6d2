#include "platform/error.h"
#include "platform/file_system.h"
#include "platform/services.h"

#include <QtTest>

#include <cerrno>

using namespace vellox::platform;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestFileSystem : public QObject {
    Q_OBJECT

private slots:
    void writesBlocksFromTheFirstByte_data();
    void writesBlocksFromTheFirstByte();
    void handlesAreFreeAgainAfterClose();
    void failuresCarryThePlatformDescription();
    void descriptionsSpeakTheUserLanguage();
};

void TestFileSystem::writesBlocksFromTheFirstByte_data()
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

void TestFileSystem::writesBlocksFromTheFirstByte()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, block);
    QFETCH(qint64, count);
    QFETCH(qint64, length);
    QFETCH(QByteArray, after);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"out.txt"_qs);
    if (before != "<missing>")
        writeFile(path, before);

    FileSystem& fs = files();
    const FileHandle h = fs.freeHandle();
    fs.openForWrite(h, path);
    fs.writeRepeated(h, block, count);
    if (length >= 0)
        fs.setLength(h, length);
    fs.close(h);

    const QByteArray got = readAll(path);
    QCOMPARE(got.size(), after.size());
    QVERIFY(got == after);
}

void TestFileSystem::handlesAreFreeAgainAfterClose()
{
    QTemporaryDir dir;
    FileSystem& fs = files();
    const FileHandle a = fs.freeHandle();
    fs.openForWrite(a, dir.filePath(u"a"_qs));
    const FileHandle b = fs.freeHandle();
    QVERIFY(a != b);
    fs.openForWrite(b, dir.filePath(u"b"_qs));
    fs.close(a);
    QCOMPARE(fs.freeHandle(), a);
    fs.close(b);
    fs.close(b);  // closing a handle that is not open does nothing
}

void TestFileSystem::failuresCarryThePlatformDescription()
{
    QTemporaryDir dir;
    FileSystem& fs = files();
    const QString gone = dir.filePath(u"gone/out.txt"_qs);
    try {
        fs.openForWrite(fs.freeHandle(), gone);
        QFAIL("opening in a missing folder succeeded");
    } catch (const PlatformError& e) {
        QCOMPARE(e.description(), describeErrno(ENOENT));
        QVERIFY(!e.description().isEmpty());
    }
    QVERIFY(!QFile::exists(gone));

    try {
        fs.writeRepeated(99, "x", 1);
        QFAIL("writing to a handle that is not open succeeded");
    } catch (const PlatformError& e) {
        QCOMPARE(e.description(), describeErrno(EBADF));
    }
}

// glibc describes errors in the language of the user's locale.  The test
// builds ja_JP.UTF-8 itself, so it does not depend on the machine's locales.
void TestFileSystem::descriptionsSpeakTheUserLanguage()
{
    const QString localedef = QStandardPaths::findExecutable(u"localedef"_qs);
    if (localedef.isEmpty())
        QSKIP("localedef is not installed (Debian package locales)");
    if (!QFile::exists(u"/usr/share/locale/ja/LC_MESSAGES/libc.mo"_qs))
        QSKIP("glibc's Japanese messages are not installed (Debian package libc-l10n)");

    QTemporaryDir locales;
    QProcess p;
    p.start(localedef, {u"-i"_qs, u"ja_JP"_qs, u"-f"_qs, u"UTF-8"_qs,
                        locales.filePath(u"ja_JP.UTF-8"_qs)});
    QVERIFY(p.waitForFinished(60000));
    if (p.exitCode() != 0 || !QFileInfo::exists(locales.filePath(u"ja_JP.UTF-8"_qs)))
        QSKIP(qPrintable(u"localedef could not build ja_JP.UTF-8: "_qs
                         + QString::fromLocal8Bit(p.readAllStandardError())));

    const QString english = describeErrno(ENOENT);
    qputenv("LOCPATH", QFile::encodeName(locales.path()));
    qputenv("LC_ALL", "ja_JP.UTF-8");
    qunsetenv("LANGUAGE");
    const QString japanese = describeErrno(ENOENT);
    const QString full = describeErrno(ENOSPC);
    qputenv("LC_ALL", "C.UTF-8");
    qunsetenv("LOCPATH");

    QCOMPARE(english, u"No such file or directory"_qs);
    QCOMPARE(japanese, u"そのようなファイルやディレクトリはありません"_qs);
    QCOMPARE(full, u"デバイスに空き領域がありません"_qs);
}

QTEST_GUILESS_MAIN(TestFileSystem)
#include "tst_file_system.moc"
