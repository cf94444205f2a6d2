/*
 * Runs WriteFillFile and checks its status, the bytes on disk, the platform calls, the message box
 * and the pointer events. Services that a test does not replace stay real: some tests write into a
 * temporary folder, while the chunk and failing-call tests also put in a recording file system.
 * ServicesOverride installs the doubles for its scope, so it must stand before the call to the
 * writer. The box and pointer doubles belong to the fixture and are renewed before each data row.
 * The file-size test works in a forked child with doubles of its own.
 */
#include "main_window/core/fill_writer.h"
#include "main_window/core/size_rules.h"

#include "platform/error.h"
#include "platform/services.h"
#include "tests/support/doubles.h"
#include "tests/support/files.h"

#include <QtTest>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace vellox;
using vellox::platform::describeErrno;
using vellox::platform::Services;
using vellox::platform::ServicesOverride;
using vellox::testing::readAll;
using vellox::testing::RecordingFileSystem;
using vellox::testing::RecordingMessageBox;
using vellox::testing::RecordingPointer;

namespace {

// The number depends on what the test runner itself holds open, so callers compare two counts
// instead of expecting a fixed one.
int openDescriptors()
{
    return int(QDir(u"/proc/self/fd"_s).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

// The position in the list is the unit number of the size rules: byte 0, KB 1, MB 2. Another text
// gives -1, so rows must spell the unit exactly.
int unitIndex(const QString& unit) { return int(QStringList{u"byte"_s, u"KB"_s, u"MB"_s}.indexOf(unit)); }

} // namespace

class TestFillWriter : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each data row, not just once for each test function.
    void init();

    void writesExactlyTheFillBytes_data();
    void writesExactlyTheFillBytes();
    void emptyFolderWritesIntoTheCurrentFolder();
    void chunkPlan_data();
    void chunkPlan();
    void failuresTakeTheErrorPath_data();
    void failuresTakeTheErrorPath();
    void fileSizeLimit();
    void failingCallsOfThePlatform_data();
    void failingCallsOfThePlatform();

private:
    // The unit goes in twice, as index for the byte count and as text for the file name. Both come
    // from the same string here, so a row cannot make them disagree.
    qint16 write(const QString& size, const QString& unit, const QString& folder, const QString& fill)
    {
        return WriteFillFile(size, unitIndex(unit), unit, folder, fill, &window_);
    }

    // Never shown; it is the window handed to the writer, and the pointer double must report this
    // same address.
    QWidget window_;
    RecordingMessageBox box_;
    RecordingPointer pointer_;
};

void TestFillWriter::init()
{
    // Without fresh doubles, calls and events of earlier rows would add up. The assignment also
    // drops an onShow callback of the row before, whose captured locals no longer exist.
    box_ = {};
    pointer_ = {};
}

void TestFillWriter::writesExactlyTheFillBytes_data()
{
    QTest::addColumn<QByteArray>("before");  // empty: no file before
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("fill");
    QTest::addColumn<QByteArray>("after");

    const QByteArray none;
    QTest::newRow("a, 3 byte") << none << u"3"_s << u"byte"_s << u"a"_s << QByteArray("aaa");
    // あ takes the two bytes 82 A0 in code page 932, so 6 bytes hold three of them.
    QTest::newRow("あ, 6 byte") << none << u"6"_s << u"byte"_s << u"あ"_s
                                << QByteArray::fromHex("82a082a082a0");
    QTest::newRow("ｱ, 1 KB") << none << u"1"_s << u"KB"_s << u"ｱ"_s
                             << QByteArray::fromHex("b1").repeated(1024);
    QTest::newRow("〜 in code page 932, 4 byte") << none << u"4"_s << u"byte"_s << u"\u301C"_s
                                                 << QByteArray::fromHex("81608160");
    // The replacement "?" is one byte long, so 2 bytes take two of them, not one two-byte
    // character.
    QTest::newRow("unmappable 한 becomes ?") << none << u"2"_s << u"byte"_s << u"한"_s
                                             << QByteArray("??");
    QTest::newRow("0 byte: an empty file") << none << u"0"_s << u"MB"_s << u"a"_s << QByteArray();
    // 2 MB are 2097152 bytes; at two bytes a character that makes 1048576 repeats, which is 1 <<
    // 20.
    QTest::newRow("2 MB of Ａ") << none << u"2"_s << u"MB"_s << u"Ａ"_s
                               << QByteArray::fromHex("8260").repeated(1 << 20);
    // An existing file never keeps bytes of its own: after the write it holds
    // exactly the byte count.
    QTest::newRow("over a longer file") << QByteArray("0123456789") << u"4"_s << u"byte"_s
                                        << u"a"_s << QByteArray("aaaa");
    QTest::newRow("over a shorter file") << QByteArray("01") << u"4"_s << u"byte"_s << u"a"_s
                                         << QByteArray("aaaa");
    QTest::newRow("0 over an existing file empties it")
        << QByteArray("0123456789") << u"0"_s << u"byte"_s << u"a"_s << QByteArray();
}

void TestFillWriter::writesExactlyTheFillBytes()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, size);
    QFETCH(QString, unit);
    QFETCH(QString, fill);
    QFETCH(QByteArray, after);

    // No file service is given here, so the writer works on the real file system.
    ServicesOverride use(Services{.messageBox = &box_, .pointer = &pointer_});
    QTemporaryDir dir;
    const QString folder = dir.path() + u"/"_s;
    // Put together by hand rather than with outputPath, so the expected name does not depend on
    // the code under test. The folder must bring its own trailing slash.
    const QString path = folder + size + unit + u".txt"_s;
    if (!before.isEmpty())
        testing::writeFile(path, before);

    QCOMPARE(write(size, unit, folder, fill), qint16(0));
    QVERIFY(QFile::exists(path));
    const QByteArray got = readAll(path);
    // The sizes are compared first, and a content mismatch prints just the first 16 bytes, which
    // keeps a failing 2 MB row readable.
    QCOMPARE(got.size(), after.size());
    QVERIFY2(got == after, got.left(16).toHex(' ').constData());
    QVERIFY(box_.calls.isEmpty());
    QCOMPARE(pointer_.events, (QStringList{u"hourglass"_s, u"default"_s}));
    // value(0) yields a null pointer on an empty list, so a missing event fails the comparison
    // instead of stopping the program.
    QCOMPARE(pointer_.windows.value(0), &window_);
}

void TestFillWriter::emptyFolderWritesIntoTheCurrentFolder()
{
    ServicesOverride use(Services{.messageBox = &box_, .pointer = &pointer_});
    QTemporaryDir dir;
    const QString saved = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const qint16 status = write(u"5"_s, u"byte"_s, QString(), u"z"_s);
    // The current folder belongs to the whole process. It is restored before the first comparison,
    // because a failing QCOMPARE returns at once and would leave later tests in a deleted folder.
    QDir::setCurrent(saved);
    QCOMPARE(status, qint16(0));
    QCOMPARE(readAll(dir.filePath(u"5byte.txt"_s)), QByteArray("zzzzz"));
}

// One platform write a chunk: at most 100,000,000 bytes, the characters of a
// chunk being its bytes divided by the byte length of the fill character.
void TestFillWriter::chunkPlan_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("fill");
    QTest::addColumn<QList<qint64>>("counts");

    QTest::newRow("0 byte: no write") << u"0"_s << u"byte"_s << u"a"_s << QList<qint64>{};
    QTest::newRow("100000000 byte: one write")
        << u"100000000"_s << u"byte"_s << u"a"_s << QList<qint64>{100000000};
    QTest::newRow("100000001 byte: two writes")
        << u"100000001"_s << u"byte"_s << u"a"_s << QList<qint64>{100000000, 1};
    // 256 MB are 268435456 bytes: two full chunks take 200000000 and leave 68435456.
    QTest::newRow("256 MB: three writes")
        << u"256"_s << u"MB"_s << u"a"_s << QList<qint64>{100000000, 100000000, 68435456};
    // With two bytes a character a full chunk is 50000000 characters, and the remaining 68435456
    // bytes are 34217728.
    QTest::newRow("256 MB of あ: half as many characters")
        << u"256"_s << u"MB"_s << u"あ"_s << QList<qint64>{50000000, 50000000, 34217728};
}

void TestFillWriter::chunkPlan()
{
    QFETCH(QString, size);
    QFETCH(QString, unit);
    QFETCH(QString, fill);
    QFETCH(QList<qint64>, counts);

    // The double takes the place of the disk, so the folder /x/ need not exist.
    RecordingFileSystem fs;
    ServicesOverride use(Services{.files = &fs, .messageBox = &box_, .pointer = &pointer_});
    QCOMPARE(write(size, unit, u"/x/"_s, fill), qint16(0));

    QCOMPARE(fs.openedPath, u"/x/"_s + size + unit + u".txt"_s);
    QList<qint64> got;
    qint64 total = 0;
    for (const auto& w : fs.writes) {
        got.append(w.count);
        total += w.bytes();
        // A block holds the bytes of a single fill character and the count repeats it. The
        // expected length knows just the two fills of the rows, a and あ; a new row with another
        // one-byte fill needs a change here.
        QCOMPARE(w.block.size(), fill == u"a"_s ? 1 : 2);
    }
    QCOMPARE(got, counts);
    // The total is also held against the size rules, so a wrong chunk list in a row cannot agree
    // with itself unnoticed.
    qint32 expected = 0;
    QVERIFY(byteCountForWriter(size, unitIndex(unit), expected));
    QCOMPARE(total, qint64(expected));
    QCOMPARE(fs.log.first(), u"open "_s + fs.openedPath);
    // The length is set to the full byte count after the last write and before the close, also in
    // the 0 byte row, which has no write at all.
    QCOMPARE(fs.log.mid(fs.log.size() - 2),
             (QStringList{u"setLength %1"_s.arg(expected), u"close"_s}));
}

// Real failures of the file system, each shown once with the platform's own
// description, with no descriptor left open and the default pointer back.
void TestFillWriter::failuresTakeTheErrorPath_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("opened");  // the open succeeded, the write failed

    QTest::newRow("folder removed since it was chosen") << u"removed"_s << ENOENT << false;
    QTest::newRow("path through a regular file") << u"through-file"_s << ENOTDIR << false;
    QTest::newRow("a folder named like the output file") << u"folder"_s << EISDIR << false;
    QTest::newRow("disk full while writing") << u"dev-full"_s << ENOSPC << true;
    QTest::newRow("folder without write permission") << u"read-only"_s << EACCES << false;
}

void TestFillWriter::failuresTakeTheErrorPath()
{
    QFETCH(QString, fixture);
    QFETCH(int, error);
    QFETCH(bool, opened);

    QTemporaryDir dir;
    QString folder = dir.path() + u"/sub/"_s;
    QVERIFY(QDir().mkpath(folder));
    // Must match the size and unit given to write() below, since three of the fixtures and the
    // last check rely on this name.
    const QString name = u"4byte.txt"_s;

    if (fixture == u"removed"_s) {
        QVERIFY(QDir(folder).removeRecursively());
    } else if (fixture == u"through-file"_s) {
        QFile f(dir.filePath(u"plain"_s));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // "plain" is a regular file used as a folder, which the system answers with ENOTDIR.
        folder = dir.filePath(u"plain/"_s);
    } else if (fixture == u"folder"_s) {
        QVERIFY(QDir(folder).mkdir(name));
    } else if (fixture == u"dev-full"_s) {
        if (!QFile::exists(u"/dev/full"_s))
            QSKIP("/dev/full is missing");
        // The output name is a link to /dev/full, a device that opens normally but refuses each
        // write with ENOSPC.
        QVERIFY(QFile::link(u"/dev/full"_s, folder + name));
    } else if (fixture == u"read-only"_s) {
        if (::geteuid() == 0)
            QSKIP("running as root: a folder without write permission still takes files");
        // Read and search stay allowed and just writing is taken away, so creating the file fails
        // with EACCES.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }

    // These start values fail the checks below if the box never appears.
    bool busyWhileShown = false;
    int descriptorsWhileShown = -1;
    box_.onShow = [&](const RecordingMessageBox::Call&) {
        busyWhileShown = pointer_.busy();
        descriptorsWhileShown = openDescriptors();
    };
    ServicesOverride use(Services{.messageBox = &box_, .pointer = &pointer_});
    // Counted after the fixture is built, so that only the writer's own descriptors can change the
    // number.
    const int descriptors = openDescriptors();

    QCOMPARE(write(u"4"_s, u"byte"_s, folder, u"a"_s), qint16(-1));

    QCOMPARE(box_.calls.size(), 1);
    QCOMPARE(box_.calls[0].prompt, describeErrno(error));
    QCOMPARE(box_.calls[0].style, 0);
    QVERIFY(box_.calls[0].title.isEmpty());
    QVERIFY(busyWhileShown);
    // The box comes while the file that failed is still open; it is closed
    // only after the user has read the error.
    QCOMPARE(descriptorsWhileShown, opened ? descriptors + 1 : descriptors);
    QCOMPARE(pointer_.events.last(), u"default"_s);
    QCOMPARE(openDescriptors(), descriptors);
    // In the skipped cases something stands at that path by design: the link to the device or the
    // folder of that name.
    if (!opened && fixture != u"folder"_s)
        QVERIFY(!QFileInfo::exists(folder + name));
    // Gives the write permission back so that QTemporaryDir can delete the folder.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A file-size limit stops the write half-way: the program stays alive, the
// write fails with the platform's description, and what was written stays.
// The limit is set in a child process so that it cannot touch the test runner.
// The child keeps SIGXFSZ at its default action, which ends the process, as
// the program has it when a desktop or a shell starts it.
void TestFillWriter::fileSizeLimit()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u"/"_s;
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // A child inherits both the signal action and the signal mask of the runner, so each is
        // reset.
        std::signal(SIGXFSZ, SIG_DFL);
        sigset_t xfsz;
        sigemptyset(&xfsz);
        sigaddset(&xfsz, SIGXFSZ);
        ::sigprocmask(SIG_UNBLOCK, &xfsz, nullptr);
        // 8 KB are 8192 bytes, so the limit of 4096 falls in the middle of the data.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        RecordingMessageBox box;
        RecordingPointer pointer;
        ServicesOverride use(Services{.messageBox = &box, .pointer = &pointer});
        const int before = openDescriptors();
        const qint16 status = WriteFillFile(u"8"_s, 1, u"KB"_s, folder, u"a"_s, nullptr);
        // Each failed check sets its own bit, so exit code 6 means the box (2) and the descriptors
        // (4). The QCOMPARE macros are avoided here: on failure they would return into a second
        // copy of the test run. Leaving through _exit also skips destructors, so the child does
        // not delete the folder that the parent still reads.
        int code = 0;
        if (status != -1)
            code |= 1;
        if (box.calls.size() != 1 || box.calls[0].prompt != describeErrno(EFBIG))
            code |= 2;
        if (openDescriptors() != before)
            code |= 4;
        if (pointer.events.value(pointer.events.size() - 1) != u"default"_s)
            code |= 8;
        ::_exit(code);
    }
    int wstatus = 0;
    QCOMPARE(::waitpid(child, &wstatus, 0), child);
    // Had SIGXFSZ ended the child, there would be no exit code to read, so this check comes first.
    QVERIFY2(WIFEXITED(wstatus),
             qPrintable(u"the writer ended with signal %1"_s.arg(WTERMSIG(wstatus))));
    QCOMPARE(WEXITSTATUS(wstatus), 0);
    QCOMPARE(QFileInfo(folder + u"8KB.txt"_s).size(), qint64(4096));
}

// Whichever platform call fails, the error path shows its description and
// closes a file that was opened; nothing runs after the failed step.
void TestFillWriter::failingCallsOfThePlatform_data()
{
    QTest::addColumn<QString>("failOn");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QStringList>("log");

    QTest::newRow("open") << u"open"_s << u"3"_s << QStringList{u"open /f/3byte.txt"_s};
    // A failing call is still logged, so the write appears, setLength does not, and the close
    // follows directly.
    QTest::newRow("write") << u"write"_s << u"3"_s
                           << QStringList{u"open /f/3byte.txt"_s, u"write 3"_s, u"close"_s};
    QTest::newRow("setLength") << u"setLength"_s << u"3"_s
                               << QStringList{u"open /f/3byte.txt"_s, u"write 3"_s,
                                              u"setLength 3"_s, u"close"_s};
    // The handle is free after a failed close; the error path's close of a
    // handle that is no longer open does nothing.
    QTest::newRow("close") << u"close"_s << u"3"_s
                           << QStringList{u"open /f/3byte.txt"_s, u"write 3"_s,
                                          u"setLength 3"_s, u"close"_s, u"close"_s};
    // An empty failOn injects no failure; in these two rows the writer itself refuses the size,
    // 268435457 being one byte over the limit.
    QTest::newRow("no number: nothing is opened") << QString() << u"3x"_s << QStringList{};
    QTest::newRow("over the limit: nothing is opened") << QString() << u"268435457"_s
                                                       << QStringList{};
}

void TestFillWriter::failingCallsOfThePlatform()
{
    QFETCH(QString, failOn);
    QFETCH(QString, size);
    QFETCH(QStringList, log);

    RecordingFileSystem fs;
    fs.failOn = failOn;
    ServicesOverride use(Services{.files = &fs, .messageBox = &box_, .pointer = &pointer_});
    QCOMPARE(write(size, u"byte"_s, u"/f/"_s, u"a"_s), qint16(-1));
    QCOMPARE(fs.log, log);
    QCOMPARE(box_.calls.size(), 1);
    // A refused size has no failed platform call to describe, so the box shows the text for
    // EINVAL.
    QCOMPARE(box_.calls[0].prompt, failOn.isEmpty() ? describeErrno(EINVAL) : fs.failure);
    // The pointer changes and comes back even when nothing was opened.
    QCOMPARE(pointer_.events, (QStringList{u"hourglass"_s, u"default"_s}));
}

// The fixture owns a QWidget, which needs the QApplication that this macro creates.
QTEST_MAIN(TestFillWriter)
#include "tst_fill_writer.moc"
