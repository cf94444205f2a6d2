#include "platform/single_instance.h"
#include "platform/single_instance_p.h"

#include "holder_win.h"

#include <QtTest>

#include <windows.h>

using namespace Qt::StringLiterals;

using vellox::platform::SingleInstance;
using vellox::platform::lockName;

// One instance of each program for each user and session, by a named mutex.
// Every test names a folder of its own, which marks the mutex, so that no
// test meets a program that runs beside it.
class TestSingleInstanceWin : public QObject {
    Q_OBJECT

private slots:
    void mutexNamedAfterProgramAndUser_data();
    void mutexNamedAfterProgramAndUser();
    void secondInstanceIsRefusedUntilTheFirstEnds();
    void instanceOfAnotherProcessHoldsUntilItDies();
};

void TestSingleInstanceWin::mutexNamedAfterProgramAndUser_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("fill-character edition") << u"vellox"_s << u"Local\\Vellox-S-1-"_s;
    QTest::newRow("zero-fill edition") << u"vellox-zero"_s << u"Local\\Vellox-zero-S-1-"_s;
}

void TestSingleInstanceWin::mutexNamedAfterProgramAndUser()
{
    QFETCH(QString, program);
    QFETCH(QString, prefix);
    QTemporaryDir dir;
    const SingleInstance instance(program, dir.path());
    QVERIFY(instance.isFirst());
    // Local\Vellox-S-1-5-21-…-1000-<mark of the test's folder>
    const QString name = lockName(program, dir.path());
    QVERIFY2(QRegularExpression(u"^"_s + QRegularExpression::escape(prefix)
                                + u"[0-9]+(-[0-9]+)+-[0-9a-f]{16}$"_s)
                 .match(name)
                 .hasMatch(),
             qPrintable(name));
    // The instance holds the mutex of that name.
    const HANDLE mutex =
        OpenMutexW(SYNCHRONIZE, FALSE, reinterpret_cast<const wchar_t*>(name.utf16()));
    QVERIFY2(mutex, qPrintable(name));
    CloseHandle(mutex);
}

void TestSingleInstanceWin::secondInstanceIsRefusedUntilTheFirstEnds()
{
    QTemporaryDir dir;
    auto first = std::make_unique<SingleInstance>(u"vellox"_s, dir.path());
    QVERIFY(first->isFirst());
    const SingleInstance refused(u"vellox"_s, dir.path());
    QVERIFY(!refused.isFirst());

    // Each program has its own.
    const SingleInstance zero(u"vellox-zero"_s, dir.path());
    QVERIFY(zero.isFirst());
    QVERIFY(!SingleInstance(u"vellox-zero"_s, dir.path()).isFirst());

    // The refused instance, still alive, holds nothing: once the first has
    // ended, the next start is the first again.
    first.reset();
    QVERIFY(SingleInstance(u"vellox"_s, dir.path()).isFirst());

    // main() lets the lock go once the window has closed, before the
    // toolkit ends: a new start is the first while the object lives on.
    SingleInstance held(u"vellox"_s, dir.path());
    QVERIFY(held.isFirst());
    held.release();
    const SingleInstance next(u"vellox"_s, dir.path());
    QVERIFY(next.isFirst());
    held.release();
    QVERIFY(!SingleInstance(u"vellox"_s, dir.path()).isFirst());
}

void TestSingleInstanceWin::instanceOfAnotherProcessHoldsUntilItDies()
{
    QTemporaryDir dir;
    Holder holder({u"instance"_s, u"vellox"_s, dir.path()});
    QVERIFY2(holder.holds(), qPrintable(holder.failure()));
    QVERIFY(!SingleInstance(u"vellox"_s, dir.path()).isFirst());
    QVERIFY(SingleInstance(u"vellox-zero"_s, dir.path()).isFirst());

    // Killed, as a crash would end it: the system drops the mutex with the
    // process.
    holder.end();
    QVERIFY(SingleInstance(u"vellox"_s, dir.path()).isFirst());
}

QTEST_GUILESS_MAIN(TestSingleInstanceWin)
#include "tst_single_instance_win.moc"
