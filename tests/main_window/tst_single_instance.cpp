// One running instance of a program: the lock in a real temp folder, held by
// this process, by another live process and by a process killed with -9.

#include "platform/single_instance.h"

#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using vellox::platform::SingleInstance;

class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void secondInstanceIsRefusedUntilTheFirstEnds();
    void eachProgramHasItsOwnLock();
    void lockOfALiveProcessHolds();
    void lockOfAKilledProcessIsTakenOver();
    void lockHeldLongerThanHalfAMinuteStillHolds();
    void noLockFolderDoesNotKeepTheProgramFromStarting();

private:
    // Runs a child that takes the lock of `program` in `folder`, tells the
    // parent through a pipe and then waits to be killed.  Returns its pid.
    static pid_t childHoldingLock(const QString& program, const QString& folder);
};

pid_t TestSingleInstance::childHoldingLock(const QString& program, const QString& folder)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        SingleInstance instance(program, folder);
        const char answer = instance.isFirst() ? '1' : '0';
        (void)!write(fds[1], &answer, 1);
        for (;;)
            pause();
    }
    close(fds[1]);
    char answer = 0;
    const bool told = read(fds[0], &answer, 1) == 1 && answer == '1';
    close(fds[0]);
    if (!told) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

void TestSingleInstance::secondInstanceIsRefusedUntilTheFirstEnds()
{
    QTemporaryDir dir;
    {
        SingleInstance first(u"vellox"_qs, dir.path());
        QVERIFY(first.isFirst());
        QCOMPARE(first.lockPath(), dir.filePath(u"vellox.lock"_qs));
        QVERIFY(QFileInfo::exists(first.lockPath()));

        SingleInstance second(u"vellox"_qs, dir.path());
        QVERIFY(!second.isFirst());
        QVERIFY(QFileInfo::exists(first.lockPath()));  // the refused one leaves it alone
    }
    QVERIFY(!QFileInfo::exists(dir.filePath(u"vellox.lock"_qs)));
    SingleInstance next(u"vellox"_qs, dir.path());
    QVERIFY(next.isFirst());
}

void TestSingleInstance::eachProgramHasItsOwnLock()
{
    QTemporaryDir dir;
    SingleInstance fill(u"vellox"_qs, dir.path());
    SingleInstance zero(u"vellox-zero"_qs, dir.path());
    QVERIFY(fill.isFirst());
    QVERIFY(zero.isFirst());
    QVERIFY(!SingleInstance(u"vellox-zero"_qs, dir.path()).isFirst());
}

void TestSingleInstance::lockOfALiveProcessHolds()
{
    QTemporaryDir dir;
    const pid_t child = childHoldingLock(u"vellox"_qs, dir.path());
    QVERIFY(child > 0);
    const bool refused = !SingleInstance(u"vellox"_qs, dir.path()).isFirst();
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    QVERIFY(refused);
}

void TestSingleInstance::lockOfAKilledProcessIsTakenOver()
{
    QTemporaryDir dir;
    const pid_t child = childHoldingLock(u"vellox"_qs, dir.path());
    QVERIFY(child > 0);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    QVERIFY(QFileInfo::exists(dir.filePath(u"vellox.lock"_qs)));  // left behind

    SingleInstance next(u"vellox"_qs, dir.path());
    QVERIFY(next.isFirst());
    QVERIFY(!SingleInstance(u"vellox"_qs, dir.path()).isFirst());
}

void TestSingleInstance::lockHeldLongerThanHalfAMinuteStillHolds()
{
    // The age of the lock file says nothing: an instance that has run for an
    // hour still holds its lock.
    QTemporaryDir dir;
    const pid_t child = childHoldingLock(u"vellox"_qs, dir.path());
    QVERIFY(child > 0);
    QFile lock(dir.filePath(u"vellox.lock"_qs));
    const bool aged = lock.open(QIODevice::ReadWrite)
                      && lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                          QFileDevice::FileModificationTime);
    lock.close();
    const bool refused = !SingleInstance(u"vellox"_qs, dir.path()).isFirst();
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    QVERIFY(aged);
    QVERIFY(refused);
}

void TestSingleInstance::noLockFolderDoesNotKeepTheProgramFromStarting()
{
    QTemporaryDir dir;
    SingleInstance instance(u"vellox"_qs, dir.filePath(u"missing/folder"_qs));
    QVERIFY(instance.isFirst());
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
