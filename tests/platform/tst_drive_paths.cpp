// The path rules of the drives service in each platform's notation: the full
// path, the chain of folders from the drive down, the name a folder is shown
// by and the separator; on Windows also the drive of a path, and on Linux the
// current folder as the start of a relative path.  One table for both
// platforms, each with rows of its own notation.

#include "platform/drives.h"
#include "platform/services.h"

#include <QtTest>

using namespace vellox::platform;

class TestDrivePaths : public QObject {
    Q_OBJECT

private slots:
    void pathsAndNames_data();
    void pathsAndNames();
};

// Each row gives a path as typed, its full form, the folders from the root down to it and the name
// shown. A root has no last part, so its name is the root itself.
void TestDrivePaths::pathsAndNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("full");
    QTest::addColumn<QStringList>("chain");
    QTest::addColumn<QString>("name");

#ifdef Q_OS_WIN
    QTest::newRow("root") << u"C:\\"_qs << u"C:\\"_qs << QStringList{u"C:\\"_qs} << u"C:\\"_qs;
    QTest::newRow("folder with a separator at the end")
        << u"C:\\Data\\Sub\\"_qs << u"C:\\Data\\Sub"_qs
        << QStringList{u"C:\\"_qs, u"C:\\Data"_qs, u"C:\\Data\\Sub"_qs} << u"Sub"_qs;
    // The drive letter becomes upper case while folder names keep theirs, and "x/.." cancels out:
    // c:/data/./x/../日本 gives C:\data\日本.
    QTest::newRow("lower-case letter, slashes, dot steps")
        << u"c:/data/./x/../日本"_qs << u"C:\\data\\日本"_qs
        << QStringList{u"C:\\"_qs, u"C:\\data"_qs, u"C:\\data\\日本"_qs} << u"日本"_qs;
    QTest::newRow("above the root") << u"C:\\..\\.."_qs << u"C:\\"_qs
                                    << QStringList{u"C:\\"_qs} << u"C:\\"_qs;
    // Server and share together are the root, so the chain starts at the share and has no link for
    // the server alone.
    QTest::newRow("network share") << u"\\\\server\\share\\dir"_qs
                                   << u"\\\\server\\share\\dir"_qs
                                   << QStringList{u"\\\\server\\share\\"_qs,
                                                  u"\\\\server\\share\\dir"_qs}
                                   << u"dir"_qs;
    // A root ends with a separator even where the path given has none.
    QTest::newRow("share's root") << u"\\\\server\\share"_qs << u"\\\\server\\share\\"_qs
                                  << QStringList{u"\\\\server\\share\\"_qs}
                                  << u"\\\\server\\share\\"_qs;
#else
    QTest::newRow("root") << u"/"_qs << u"/"_qs << QStringList{u"/"_qs} << u"/"_qs;
    QTest::newRow("folder") << u"/usr/share"_qs << u"/usr/share"_qs
                            << QStringList{u"/"_qs, u"/usr"_qs, u"/usr/share"_qs} << u"share"_qs;
    // Doubled slashes count as one at the start of the path too.
    QTest::newRow("trailing slash and doubled slashes")
        << u"//usr//share/"_qs << u"/usr/share"_qs
        << QStringList{u"/"_qs, u"/usr"_qs, u"/usr/share"_qs} << u"share"_qs;
    QTest::newRow("dot steps") << u"/usr/./lib/../share"_qs << u"/usr/share"_qs
                               << QStringList{u"/"_qs, u"/usr"_qs, u"/usr/share"_qs}
                               << u"share"_qs;
    // A ".." at the root stays at the root: both steps are dropped and usr is left.
    QTest::newRow("above the root") << u"/../../usr"_qs << u"/usr"_qs
                                    << QStringList{u"/"_qs, u"/usr"_qs} << u"usr"_qs;
    QTest::newRow("up to the root") << u"/usr/.."_qs << u"/"_qs << QStringList{u"/"_qs}
                                    << u"/"_qs;
    QTest::newRow("Japanese name and space") << u"/データ/a b"_qs << u"/データ/a b"_qs
                                             << QStringList{u"/"_qs, u"/データ"_qs,
                                                            u"/データ/a b"_qs}
                                             << u"a b"_qs;
#endif
}

void TestDrivePaths::pathsAndNames()
{
    QFETCH(QString, path);
    QFETCH(QString, full);
    QFETCH(QStringList, chain);
    QFETCH(QString, name);

    DriveTree& d = realDriveTree();
    QCOMPARE(d.fullPath(path), full);
    // The chain and the name are asked with the raw path, not the full one, so these methods have
    // to tidy it themselves.
    QCOMPARE(d.pathChain(path), chain);
    QCOMPARE(d.folderName(path), name);
#ifdef Q_OS_WIN
    // The drive of a path is the first link of its chain.
    QCOMPARE(d.driveOf(path), chain.first());
    QCOMPARE(d.separator(), u"\\"_qs);
#else
    QCOMPARE(d.separator(), u"/"_qs);

    // Relative paths go from the process's current folder.
    QTemporaryDir tmp;
    const QString saved = QDir::currentPath();
    QVERIFY(QDir::setCurrent(tmp.path()));
    // Also runs when a comparison below fails and returns. It is declared after tmp and so runs
    // before it: the process has left the folder by the time that is removed.
    auto restore = qScopeGuard([&] { QDir::setCurrent(saved); });
    // Neither sub nor x exists, so the result has to come from the text of the path and not from
    // the disk.
    QCOMPARE(d.fullPath(u"sub/x/.."_qs), tmp.path() + u"/sub"_qs);
    // An empty path means the current folder itself.
    QCOMPARE(d.fullPath(QString()), tmp.path());
#endif
}

QTEST_GUILESS_MAIN(TestDrivePaths)
#include "tst_drive_paths.moc"
