#include "platform/error.h"
#include "platform/file_system.h"
#include "platform/services.h"

#include <QtTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace vellox::platform;

namespace {

sigset_t writeSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    sigaddset(&set, SIGXFSZ);
    return set;
}

bool sameSignals(const sigset_t& a, const sigset_t& b, const sigset_t& of)
{
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&of, sig) == 1 && sigismember(&a, sig) != sigismember(&b, sig))
            return false;
    }
    return true;
}

// The soft file-size limit for the life of the object (ulimit -f).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    bool ok_ = false;
};

} // namespace

class TestFileSystem : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void failuresCarryThePlatformDescription();
    void descriptionsSpeakTheUserLanguage();
    void signalsOfAWriteFailTheCall_data();
    void signalsOfAWriteFailTheCall();
    void fifoWithoutReaderFailsAtOnce();
    void fifoWithReaderIsWritten();
};

// The program runs with the default action of SIGXFSZ, which ends the
// process, as a desktop or a shell starts it; its main() ignores SIGPIPE (for
// the X connection, prepareDisplayPlatform()).  The file service relies on
// neither: here both have their default actions, and a test runner that
// ignores or blocks them must not hide such an end; the rows of the
// program's own set-up ignore SIGPIPE for their length.
void TestFileSystem::initTestCase()
{
    std::signal(SIGPIPE, SIG_DFL);
    std::signal(SIGXFSZ, SIG_DFL);
    const sigset_t set = writeSignals();
    QCOMPARE(::pthread_sigmask(SIG_UNBLOCK, &set, nullptr), 0);
}

void TestFileSystem::failuresCarryThePlatformDescription()
{
    QTemporaryDir dir;
    FileSystem& fs = files();
    const QString gone = dir.filePath(u"gone/out.txt"_s);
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
    const QString localedef = QStandardPaths::findExecutable(u"localedef"_s);
    if (localedef.isEmpty())
        QSKIP("localedef is not installed (Debian package locales)");
    if (!QFile::exists(u"/usr/share/locale/ja/LC_MESSAGES/libc.mo"_s))
        QSKIP("glibc's Japanese messages are not installed (Debian package libc-l10n)");

    QTemporaryDir locales;
    QProcess p;
    p.start(localedef, {u"-i"_s, u"ja_JP"_s, u"-f"_s, u"UTF-8"_s,
                        locales.filePath(u"ja_JP.UTF-8"_s)});
    QVERIFY(p.waitForFinished(60000));
    if (p.exitCode() != 0 || !QFileInfo::exists(locales.filePath(u"ja_JP.UTF-8"_s)))
        QSKIP(qPrintable(u"localedef could not build ja_JP.UTF-8: "_s
                         + QString::fromLocal8Bit(p.readAllStandardError())));

    const QString english = describeErrno(ENOENT);
    qputenv("LOCPATH", QFile::encodeName(locales.path()));
    qputenv("LC_ALL", "ja_JP.UTF-8");
    qunsetenv("LANGUAGE");
    const QString japanese = describeErrno(ENOENT);
    const QString full = describeErrno(ENOSPC);
    qputenv("LC_ALL", "C.UTF-8");
    qunsetenv("LOCPATH");

    QCOMPARE(english, u"No such file or directory"_s);
    QCOMPARE(japanese, u"そのようなファイルやディレクトリはありません"_s);
    QCOMPARE(full, u"デバイスに空き領域がありません"_s);
}

// A write to a FIFO whose reader has gone and a write or a length beyond the
// file-size limit raise SIGPIPE or SIGXFSZ, whose default action ends the
// process.  Each must fail the call with the platform's description instead,
// and leave the signal mask and the pending signals as they were: when the
// caller blocked the signal itself, it stays blocked and pending for it.
void TestFileSystem::signalsOfAWriteFailTheCall_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("callerBlocks");
    QTest::addColumn<bool>("ignored");  // the process ignores the signal
    QTest::addColumn<int>("error");

    QTest::newRow("FIFO whose reader has gone") << u"reader gone"_s << false << false << EPIPE;
    QTest::newRow("write beyond the file-size limit")
        << u"limit write"_s << false << false << EFBIG;
    QTest::newRow("length beyond the file-size limit")
        << u"limit length"_s << false << false << EFBIG;
    QTest::newRow("reader gone, SIGPIPE blocked by the caller")
        << u"reader gone"_s << true << false << EPIPE;
    QTest::newRow("limit, SIGXFSZ blocked by the caller")
        << u"limit write"_s << true << false << EFBIG;
    // A blocked signal is left pending even where it is ignored.
    QTest::newRow("reader gone, SIGPIPE ignored as by the program's main()")
        << u"reader gone"_s << false << true << EPIPE;
}

void TestFileSystem::signalsOfAWriteFailTheCall()
{
    QFETCH(QString, fault);
    QFETCH(bool, callerBlocks);
    QFETCH(bool, ignored);
    QFETCH(int, error);
    const int signal = error == EPIPE ? SIGPIPE : SIGXFSZ;
    if (ignored)
        std::signal(signal, SIG_IGN);
    const auto restoreAction = qScopeGuard([signal] { std::signal(signal, SIG_DFL); });

    QTemporaryDir dir;
    const QString path = dir.filePath(u"out.txt"_s);
    FileSystem& fs = files();
    const FileHandle h = fs.freeHandle();
    int reader = -1;
    if (fault == u"reader gone"_s) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
    }
    fs.openForWrite(h, path);
    if (reader >= 0)
        ::close(reader);

    sigset_t callerSet;
    sigemptyset(&callerSet);
    sigaddset(&callerSet, signal);
    sigset_t maskBefore;
    QCOMPARE(::pthread_sigmask(callerBlocks ? SIG_BLOCK : SIG_SETMASK,
                               callerBlocks ? &callerSet : nullptr, &maskBefore), 0);
    if (callerBlocks)
        sigaddset(&maskBefore, signal);

    QString description;
    {
        FileSizeLimit limit(fault.startsWith(u"limit"_s) ? 4096 : RLIM_INFINITY);
        QVERIFY(limit.ok());
        try {
            if (fault == u"limit length"_s)
                fs.setLength(h, 8192);
            else
                fs.writeRepeated(h, "x", 8192);
        } catch (const PlatformError& e) {
            description = e.description();
        }
    }
    fs.close(h);

    sigset_t maskAfter;
    sigset_t pending;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &maskAfter);
    ::sigpending(&pending);
    const bool stillPending = sigismember(&pending, signal) == 1;
    if (callerBlocks) {
        const timespec now{0, 0};
        ::sigtimedwait(&callerSet, nullptr, &now);
        ::pthread_sigmask(SIG_UNBLOCK, &callerSet, nullptr);
    }

    QCOMPARE(description, describeErrno(error));
    const sigset_t set = writeSignals();
    QVERIFY(sameSignals(maskAfter, maskBefore, set));
    QCOMPARE(stillPending, callerBlocks);
    if (fault == u"limit write"_s)
        QCOMPARE(QFileInfo(path).size(), qint64(4096));
}

// The open of a FIFO that nobody reads must not wait for a reader.  Should it
// wait, a reader comes after 5 s to let it go, and the test fails.
void TestFileSystem::fifoWithoutReaderFailsAtOnce()
{
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath(u"fifo"_s));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);

    std::atomic<bool> returned = false;
    std::thread rescue([&] {
        for (int i = 0; i < 100 && !returned; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!returned) {
            const int fd = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
            std::this_thread::sleep_for(std::chrono::seconds(1));
            ::close(fd);
        }
    });

    FileSystem& fs = files();
    const FileHandle h = fs.freeHandle();
    QString description;
    QElapsedTimer clock;
    clock.start();
    try {
        fs.openForWrite(h, QFile::decodeName(fifo));
    } catch (const PlatformError& e) {
        description = e.description();
    }
    returned = true;
    const qint64 waited = clock.elapsed();
    rescue.join();
    fs.close(h);

    QVERIFY2(waited < 5000, "the open waited for a reader");
    QCOMPARE(description, describeErrno(ENXIO));
    QCOMPARE(fs.freeHandle(), h);  // nothing is left open
}

// With a reader the FIFO takes the whole write, many times the size of the
// pipe's buffer: the writes wait for the reader as on any pipe.
void TestFileSystem::fifoWithReaderIsWritten()
{
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath(u"fifo"_s));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);

    FileSystem& fs = files();
    const FileHandle h = fs.freeHandle();
    fs.openForWrite(h, QFile::decodeName(fifo));

    // Blocking reads from here; the reader ends at the writer's close.
    ::fcntl(reader, F_SETFL, ::fcntl(reader, F_GETFL) & ~O_NONBLOCK);
    QByteArray got;
    std::thread drain([&] {
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(reader, buffer, sizeof buffer)) > 0)
            got.append(buffer, qsizetype(n));
    });
    QString description;
    try {
        fs.writeRepeated(h, "ab", 1 << 20);
        fs.setLength(h, 0);  // a FIFO has no length: left alone
    } catch (const PlatformError& e) {
        description = e.description();
    }
    fs.close(h);
    drain.join();
    ::close(reader);

    QCOMPARE(description, QString());
    QCOMPARE(got.size(), qsizetype(2 << 20));
    QVERIFY(got == QByteArray("ab").repeated(1 << 20));
}

QTEST_GUILESS_MAIN(TestFileSystem)
#include "tst_file_system.moc"
