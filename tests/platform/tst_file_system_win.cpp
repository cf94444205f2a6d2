#include "platform/error.h"
#include "platform/error_win.h"
#include "platform/file_system.h"
#include "platform/services.h"
#include "tests/support/files.h"

#include "holder_win.h"
#include "under_wine_win.h"

#include <QtTest>

#include <windows.h>

using namespace Qt::StringLiterals;

using namespace vellox::platform;
using vellox::testing::readAll;
using vellox::testing::writeFile;

// What only the Windows file service does (the writing and cutting that both
// services share are in tst_file_contract): the paths that reach CreateFileW
// unchanged, its share mode, the errors of the system, a device's length.
namespace {

const wchar_t* wide(const QString& s) { return reinterpret_cast<const wchar_t*>(s.utf16()); }

// Writes "xy" over the start of the file at `path` through the service.
void writeThrough(const QString& path)
{
    FileSystem& fs = files();
    const FileHandle h = fs.freeHandle();
    fs.openForWrite(h, path);
    fs.writeRepeated(h, "xy", 1);
    fs.close(h);
}

} // namespace

class TestFileSystemWin : public QObject {
    Q_OBJECT

private slots:
    void pathsReachTheSystemUnchanged_data();
    void pathsReachTheSystemUnchanged();
    void othersMayReadButNotWriteWhileOpen();
    void fileHeldWithoutSharingFailsTheOpen_data();
    void fileHeldWithoutSharingFailsTheOpen();
    void failedOpensCarryTheSystemText_data();
    void failedOpensCarryTheSystemText();
    void deviceHasNoLength();
};

void TestFileSystemWin::pathsReachTheSystemUnchanged_data()
{
    QTest::addColumn<QString>("folder");  // under the temporary folder
    QTest::addColumn<QString>("written"); // the path given, after the folder
    QTest::addColumn<QString>("name");    // the file that appears in the folder

    // The main window joins a chosen root "C:\" and its appended backslash
    // to the name: the system reads the doubled separator as one.
    QTest::newRow("doubled backslash, as after a root") << QString() << u"\\\\12byte.txt"_s
                                                        << u"12byte.txt"_s;
    QTest::newRow("Japanese and spaces") << u"保存 先"_s << u"\\100KB あ.txt"_s
                                         << u"100KB あ.txt"_s;
    QTest::newRow("forward slash") << QString() << u"/3byte.txt"_s << u"3byte.txt"_s;
}

void TestFileSystemWin::pathsReachTheSystemUnchanged()
{
    QFETCH(QString, folder);
    QFETCH(QString, written);
    QFETCH(QString, name);

    QTemporaryDir dir;
    QString base = QDir::toNativeSeparators(dir.path());
    if (!folder.isEmpty()) {
        QVERIFY(QDir(dir.path()).mkdir(folder));
        base += u'\\' + folder;
    }
    writeThrough(base + written);
    QCOMPARE(readAll(QDir(base).filePath(name)), QByteArray("xy"));
}

void TestFileSystemWin::othersMayReadButNotWriteWhileOpen()
{
    QTemporaryDir dir;
    const QString path = QDir::toNativeSeparators(dir.filePath(u"open.txt"_s));
    FileSystem& fs = files();
    const FileHandle h = fs.freeHandle();
    fs.openForWrite(h, path);
    fs.writeRepeated(h, "ab", 2);

    // A reader that lets others write, as readers must beside a writer.
    const HANDLE reader = CreateFileW(wide(path), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    QVERIFY2(reader != INVALID_HANDLE_VALUE, qPrintable(describeWinError(GetLastError())));
    char got[8] = {};
    DWORD n = 0;
    QVERIFY(ReadFile(reader, got, sizeof got, &n, nullptr));
    CloseHandle(reader);
    QCOMPARE(QByteArray(got, int(n)), QByteArray("abab"));

    const HANDLE writer = CreateFileW(wide(path), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    const DWORD error = GetLastError();
    if (writer != INVALID_HANDLE_VALUE)
        CloseHandle(writer);
    QVERIFY(writer == INVALID_HANDLE_VALUE);
    QCOMPARE(error, DWORD(ERROR_SHARING_VIOLATION));

    fs.close(h);
    QCOMPARE(readAll(path), QByteArray("abab"));
}

void TestFileSystemWin::fileHeldWithoutSharingFailsTheOpen_data()
{
    QTest::addColumn<bool>("otherProcess");
    QTest::newRow("held by another program") << true;
    QTest::newRow("held by a handle of this program") << false;
}

void TestFileSystemWin::fileHeldWithoutSharingFailsTheOpen()
{
    QFETCH(bool, otherProcess);

    QTemporaryDir dir;
    const QString path = QDir::toNativeSeparators(dir.filePath(u"held.txt"_s));
    writeFile(path, "0123");

    std::unique_ptr<Holder> holder;
    HANDLE held = INVALID_HANDLE_VALUE;
    if (otherProcess) {
        holder = std::make_unique<Holder>(QStringList{u"file"_s, path});
        QVERIFY2(holder->holds(), qPrintable(holder->failure()));
    } else {
        held = CreateFileW(wide(path), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        QVERIFY(held != INVALID_HANDLE_VALUE);
    }

    FileSystem& fs = files();
    const FileHandle h = fs.freeHandle();
    QString description;
    try {
        fs.openForWrite(h, path);
        fs.close(h);
    } catch (const PlatformError& e) {
        description = e.description();
    }
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);
    if (holder)
        holder->end();

    QCOMPARE(description, describeWinError(ERROR_SHARING_VIOLATION));
    QVERIFY(!description.isEmpty());
    QCOMPARE(fs.freeHandle(), h);  // the failed open holds no handle
    QCOMPARE(readAll(path), QByteArray("0123"));

    // Once the other holder has gone, the same open succeeds.
    writeThrough(path);
    QCOMPARE(readAll(path), QByteArray("xy23"));
}

void TestFileSystemWin::failedOpensCarryTheSystemText_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<unsigned>("error");

    QTest::newRow("missing folder") << u"missing folder"_s << unsigned(ERROR_PATH_NOT_FOUND);
    QTest::newRow("read-only file") << u"read-only file"_s << unsigned(ERROR_ACCESS_DENIED);
    QTest::newRow("a folder of that name") << u"folder"_s << unsigned(ERROR_ACCESS_DENIED);
}

void TestFileSystemWin::failedOpensCarryTheSystemText()
{
    QFETCH(QString, kind);
    QFETCH(unsigned, error);

    QTemporaryDir dir;
    QString path = QDir::toNativeSeparators(dir.filePath(u"out.txt"_s));
    QByteArray before = "<missing>";
    if (kind == u"missing folder"_s) {
        path = QDir::toNativeSeparators(dir.filePath(u"gone/out.txt"_s));
    } else if (kind == u"read-only file"_s) {
        before = "0123";
        writeFile(path, before);
        QVERIFY(SetFileAttributesW(wide(path), FILE_ATTRIBUTE_READONLY));
        // Wine keeps the attribute as the Linux file mode, which does not
        // bind root: there the system itself lets the file be written.
        const HANDLE probe = CreateFileW(wide(path), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                         0, nullptr);
        if (probe != INVALID_HANDLE_VALUE) {
            CloseHandle(probe);
            SetFileAttributesW(wide(path), FILE_ATTRIBUTE_NORMAL);
            QVERIFY(underWine());
            QSKIP("Wine run by root writes read-only files");
        }
    } else {
        QVERIFY(QDir(dir.path()).mkdir(u"out.txt"_s));
    }

    const auto writable = qScopeGuard([&] {
        if (kind == u"read-only file"_s)
            SetFileAttributesW(wide(path), FILE_ATTRIBUTE_NORMAL);
    });

    FileSystem& fs = files();
    QString description;
    try {
        const FileHandle h = fs.freeHandle();
        fs.openForWrite(h, path);
        fs.close(h);
        QFAIL("the open succeeded");
    } catch (const PlatformError& e) {
        description = e.description();
    }

    QCOMPARE(description, describeWinError(error));
    QVERIFY(!description.isEmpty());
    QVERIFY(!description.endsWith(u'\n'));
    if (kind != u"folder"_s)
        QCOMPARE(readAll(path), before);
}

// A device opens like a file but has no length to set: writing to it and
// setting the length succeed and change nothing on disk.
void TestFileSystemWin::deviceHasNoLength()
{
    FileSystem& fs = files();
    const FileHandle h = fs.freeHandle();
    fs.openForWrite(h, u"NUL"_s);
    fs.writeRepeated(h, "x", 10);
    fs.setLength(h, 4);
    fs.close(h);
}

QTEST_GUILESS_MAIN(TestFileSystemWin)
#include "tst_file_system_win.moc"
