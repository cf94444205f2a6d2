// One running instance of a program: the lock in a real temp folder, held by
// this process and by other live processes, left behind in every state a dead
// or foreign process can leave it, and taken by starts at the same moment.
//
// The checks that need another process run in forked children.  When the
// test runs as root, the children run as an ordinary user (nobody), as the
// program does: root opens a file whatever its mode, so an unreadable lock
// file would otherwise test nothing.

#include "platform/single_instance.h"
#include "platform/single_instance_p.h"

#include <QtTest>

#include <csignal>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

using namespace Qt::StringLiterals;

using vellox::platform::SingleInstance;
using vellox::platform::lockName;

namespace {

const QString kProgram = QStringLiteral("vellox");

bool asRoot()
{
    return ::geteuid() == 0;
}

// The user that the children run as.
uid_t checkingUid()
{
    if (!asRoot())
        return ::geteuid();
    const passwd* nobody = ::getpwnam("nobody");
    return nobody ? nobody->pw_uid : 65534;
}

gid_t checkingGid()
{
    if (!asRoot())
        return ::getegid();
    const passwd* nobody = ::getpwnam("nobody");
    return nobody ? nobody->pw_gid : 65534;
}

// A temp folder that belongs to the checking user, as the runtime folder does.
class LockFolder {
public:
    LockFolder()
    {
        ok_ = dir_.isValid()
              && ::chown(QFile::encodeName(dir_.path()).constData(), checkingUid(),
                         checkingGid()) == 0;
    }
    bool isValid() const { return ok_; }
    QString path() const { return dir_.path(); }
    QString lockPath() const { return dir_.filePath(kProgram + u".lock"_s); }

private:
    QTemporaryDir dir_;
    bool ok_ = false;
};

// How a fixture leaves the lock file.
enum class Owner { CheckingUser, Root, Link };

// Writes the lock file with `content` and `mode`, owned by `owner`; with
// Owner::Link the lock file is a symbolic link to a file that does not exist.
bool leaveLockFile(const QString& path, const QByteArray& content, int mode, Owner owner)
{
    const QByteArray name = QFile::encodeName(path);
    if (owner == Owner::Link)
        return ::symlink("missing", name.constData()) == 0
               && ::lchown(name.constData(), checkingUid(), checkingGid()) == 0;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    const uid_t uid = owner == Owner::Root ? 0 : checkingUid();
    const gid_t gid = owner == Owner::Root ? 0 : checkingGid();
    return ::chown(name.constData(), uid, gid) == 0 && ::chmod(name.constData(), mode) == 0;
}

// A start of the program's check in a child process that runs as the
// checking user.  Given `go`, the child says 'r' when it is ready and waits
// for one byte on `go`.  It then checks, answers '1' for the first instance or
// '0', and, when `hold` is set and it is the first, keeps its instance until
// it is killed.
class Start {
public:
    Start(const QString& folder, bool hold, int go = -1)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            if (asRoot()
                && (::setgroups(0, nullptr) != 0 || ::setgid(checkingGid()) != 0
                    || ::setuid(checkingUid()) != 0))
                ::_exit(1);
            char byte = 'r';
            if (go >= 0 && (::write(fds[1], &byte, 1) != 1 || ::read(go, &byte, 1) != 1))
                ::_exit(1);
            SingleInstance instance(kProgram, folder);
            const char answer = instance.isFirst() ? '1' : '0';
            (void)!::write(fds[1], &answer, 1);
            while (hold && instance.isFirst())
                ::pause();
            ::_exit(0);
        }
        ::close(fds[1]);
        answerFd_ = fds[0];
    }
    ~Start()
    {
        stop();
        if (answerFd_ >= 0)
            ::close(answerFd_);
    }
    Start(const Start&) = delete;
    Start& operator=(const Start&) = delete;

    // Waits (at most ten seconds) until the child is ready for `go`.
    bool isReady() { return nextByte() == 'r'; }

    // Waits (at most ten seconds) for the answer: '1', '0', or 0 for none.
    char answer()
    {
        if (answer_ == 0)
            answer_ = nextByte();
        return answer_;
    }
    bool isFirst() { return answer() == '1'; }
    bool isRefused() { return answer() == '0'; }

    // Kills the child: its lock goes with it.
    void stop()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    char nextByte()
    {
        char byte = 0;
        pollfd p{answerFd_, POLLIN, 0};
        if (answerFd_ < 0 || ::poll(&p, 1, 10000) != 1 || ::read(answerFd_, &byte, 1) != 1)
            return 0;
        return byte;
    }

    pid_t pid_ = -1;
    int answerFd_ = -1;
    char answer_ = 0;
};

pid_t deadPid()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void secondInstanceIsRefusedUntilTheFirstEnds();
    void eachProgramHasItsOwnLock();
    void releasedLockLetsTheNextStartIn();
    void liveInstanceBlocks_data();
    void liveInstanceBlocks();
    void lockOfAKilledProcessIsTakenOver();
    void leftoverLockDoesNotBlock_data();
    void leftoverLockDoesNotBlock();
    void simultaneousStartsGiveOneInstance_data();
    void simultaneousStartsGiveOneInstance();
    void lockIsNotPassedToAStartedProgram();
    void noLockFolderDoesNotKeepTheProgramFromStarting();
};

void TestSingleInstance::secondInstanceIsRefusedUntilTheFirstEnds()
{
    QTemporaryDir dir;
    {
        SingleInstance first(kProgram, dir.path());
        QVERIFY(first.isFirst());
        const QString lock = lockName(kProgram, dir.path());
        QCOMPARE(lock, dir.filePath(u"vellox.lock"_s));
        QVERIFY(QFileInfo::exists(lock));

        SingleInstance second(kProgram, dir.path());
        QVERIFY(!second.isFirst());
        QVERIFY(QFileInfo::exists(lock));  // the refused one leaves it alone
    }
    // The file stays; without the lock it keeps nobody out.
    QVERIFY(QFileInfo::exists(dir.filePath(u"vellox.lock"_s)));
    SingleInstance next(kProgram, dir.path());
    QVERIFY(next.isFirst());
}

// main() lets the lock go once the window has closed, before the toolkit
// ends: from then on a new start is the first, while this object lives on.
void TestSingleInstance::releasedLockLetsTheNextStartIn()
{
    QTemporaryDir dir;
    SingleInstance first(kProgram, dir.path());
    QVERIFY(first.isFirst());
    QVERIFY(!SingleInstance(kProgram, dir.path()).isFirst());
    first.release();
    QVERIFY(first.isFirst());  // what the start found stays as it was
    SingleInstance next(kProgram, dir.path());
    QVERIFY(next.isFirst());
    first.release();  // a second release does nothing
    QVERIFY(!SingleInstance(kProgram, dir.path()).isFirst());  // `next` holds it

    SingleInstance refused(kProgram, dir.path());
    QVERIFY(!refused.isFirst());
    refused.release();  // holds nothing: lets nothing go
    QVERIFY(!SingleInstance(kProgram, dir.path()).isFirst());
}

void TestSingleInstance::eachProgramHasItsOwnLock()
{
    QTemporaryDir dir;
    SingleInstance fill(u"vellox"_s, dir.path());
    SingleInstance zero(u"vellox-zero"_s, dir.path());
    QVERIFY(fill.isFirst());
    QVERIFY(zero.isFirst());
    QVERIFY(!SingleInstance(u"vellox-zero"_s, dir.path()).isFirst());
}

void TestSingleInstance::liveInstanceBlocks_data()
{
    // What happens to the file of a running instance: nothing, or what a
    // user or a cleaner of old files may do to it.  None of it frees the lock.
    QTest::addColumn<QString>("change");
    QTest::newRow("as it was left") << QString();
    QTest::newRow("an hour old") << u"age"_s;
    QTest::newRow("emptied") << u"empty"_s;
    QTest::newRow("overwritten with garbage") << u"garbage"_s;
    QTest::newRow("made unreadable") << u"unreadable"_s;
}

void TestSingleInstance::liveInstanceBlocks()
{
    QFETCH(QString, change);
    LockFolder folder;
    QVERIFY(folder.isValid());
    Start first(folder.path(), true);
    QVERIFY(first.isFirst());

    QFile lock(folder.lockPath());
    if (change == u"age") {
        QVERIFY(lock.open(QIODevice::ReadWrite));
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
    } else if (change == u"empty") {
        QVERIFY(lock.resize(0));
    } else if (change == u"garbage") {
        QVERIFY(lock.open(QIODevice::WriteOnly));
        QVERIFY(lock.write("\xff\xfe garbage\n\0\n", 13) == 13);
    } else if (change == u"unreadable") {
        QVERIFY(lock.setPermissions({}));
    }
    lock.close();

    Start second(folder.path(), false);
    QVERIFY(second.isRefused());
    QVERIFY(QFileInfo(folder.lockPath()).isFile());
}

void TestSingleInstance::lockOfAKilledProcessIsTakenOver()
{
    LockFolder folder;
    QVERIFY(folder.isValid());
    Start killed(folder.path(), true);
    QVERIFY(killed.isFirst());
    killed.stop();
    QVERIFY(QFileInfo::exists(folder.lockPath()));  // left behind

    Start next(folder.path(), true);
    QVERIFY(next.isFirst());
    QVERIFY(Start(folder.path(), false).isRefused());
}

void TestSingleInstance::leftoverLockDoesNotBlock_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("mode");
    QTest::addColumn<Owner>("owner");

    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    QTest::newRow("empty") << QByteArray() << 0600 << Owner::CheckingUser;
    QTest::newRow("garbage") << QByteArray("\x00\xff\xfe\n\nnot a lock\n", 16) << 0600
                             << Owner::CheckingUser;
    QTest::newRow("a dead process of this host")
        << QByteArray::number(deadPid()) + "\nvellox\n" + host + '\n' << 0600
        << Owner::CheckingUser;
    // Process 1 runs here, so only the host name tells it apart.
    QTest::newRow("a process of another host")
        << QByteArray("1\nvellox\nanother-host.invalid\n") << 0600 << Owner::CheckingUser;
    QTest::newRow("read-only") << QByteArray("1\n") << 0400 << Owner::CheckingUser;
    QTest::newRow("unreadable") << QByteArray("1\n") << 0000 << Owner::CheckingUser;
    QTest::newRow("another user's, unreadable") << QByteArray("1\n") << 0000 << Owner::Root;
    QTest::newRow("a symbolic link to nothing") << QByteArray() << 0 << Owner::Link;
}

void TestSingleInstance::leftoverLockDoesNotBlock()
{
    QFETCH(QByteArray, content);
    QFETCH(int, mode);
    QFETCH(Owner, owner);
    if (owner == Owner::Root && !asRoot())
        QSKIP("a file of another user can only be made as root");

    LockFolder folder;
    QVERIFY(folder.isValid());
    QVERIFY(leaveLockFile(folder.lockPath(), content, mode, owner));

    Start first(folder.path(), true);
    QVERIFY(first.isFirst());
    // The lock taken over is the one the next start meets.
    QVERIFY(Start(folder.path(), false).isRefused());
    QVERIFY(QFileInfo(folder.lockPath()).isFile());
}

void TestSingleInstance::simultaneousStartsGiveOneInstance_data()
{
    QTest::addColumn<bool>("leftover");
    QTest::addColumn<Owner>("owner");
    QTest::newRow("no lock file") << false << Owner::CheckingUser;
    QTest::newRow("an unreadable file left") << true << Owner::CheckingUser;
    QTest::newRow("another user's unreadable file left") << true << Owner::Root;
    QTest::newRow("a symbolic link left") << true << Owner::Link;
}

void TestSingleInstance::simultaneousStartsGiveOneInstance()
{
    QFETCH(bool, leftover);
    QFETCH(Owner, owner);
    if (owner == Owner::Root && !asRoot())
        QSKIP("a file of another user can only be made as root");

    constexpr int kRounds = 20;
    constexpr int kStarts = 6;
    for (int round = 0; round < kRounds; ++round) {
        LockFolder folder;
        QVERIFY(folder.isValid());
        if (leftover)
            QVERIFY(leaveLockFile(folder.lockPath(), QByteArray(), 0, owner));

        int go[2];
        QVERIFY(::pipe(go) == 0);
        std::vector<std::unique_ptr<Start>> starts;
        for (int i = 0; i < kStarts; ++i)
            starts.push_back(std::make_unique<Start>(folder.path(), true, go[0]));
        for (auto& start : starts)
            QVERIFY(start->isReady());
        // One write wakes all of them at once.
        const QByteArray bytes(kStarts, 'g');
        const bool woken = ::write(go[1], bytes.constData(), kStarts) == kStarts;
        ::close(go[0]);
        ::close(go[1]);
        QVERIFY(woken);

        int firsts = 0;
        for (auto& start : starts) {
            QVERIFY(start->answer() != 0);
            firsts += start->isFirst();
        }
        QCOMPARE(firsts, 1);
        QVERIFY(Start(folder.path(), false).isRefused());
    }
}

void TestSingleInstance::lockIsNotPassedToAStartedProgram()
{
    QTemporaryDir dir;
    QProcess started;
    {
        SingleInstance first(kProgram, dir.path());
        QVERIFY(first.isFirst());
        started.start(u"sleep"_s, {u"30"_s});
        QVERIFY(started.waitForStarted(10000));
    }
    // The program started from it still runs; the lock has gone all the same.
    QVERIFY(SingleInstance(kProgram, dir.path()).isFirst());
    started.kill();
    started.waitForFinished(10000);
}

void TestSingleInstance::noLockFolderDoesNotKeepTheProgramFromStarting()
{
    QTemporaryDir dir;
    SingleInstance instance(kProgram, dir.filePath(u"missing/folder"_s));
    QVERIFY(instance.isFirst());
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance_posix.moc"
