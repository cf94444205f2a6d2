// The path rules of the drives service in each platform's notation: the full
// path, the chain of folders from the drive down, the name a folder is shown
// by and the separator; on Windows also the drive of a path, and on Linux the
// current folder as the start of a relative path.  One table for both
// platforms, each with rows of its own notation.

#include "platform/drives.h"
#include "platform/services.h"

#include <QtTest>

using namespace Qt::StringLiterals;

using namespace vellox::platform;

class TestDrivePaths : public QObject {
    Q_OBJECT

private slots:
    void pathsAndNames_data();
    void pathsAndNames();
};

void TestDrivePaths::pathsAndNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("full");
    QTest::addColumn<QStringList>("chain");
    QTest::addColumn<QString>("name");

#ifdef Q_OS_WIN
    QTest::newRow("root") << u"C:\\"_s << u"C:\\"_s << QStringList{u"C:\\"_s} << u"C:\\"_s;
    QTest::newRow("folder with a separator at the end")
        << u"C:\\Data\\Sub\\"_s << u"C:\\Data\\Sub"_s
        << QStringList{u"C:\\"_s, u"C:\\Data"_s, u"C:\\Data\\Sub"_s} << u"Sub"_s;
    QTest::newRow("lower-case letter, slashes, dot steps")
        << u"c:/data/./x/../日本"_s << u"C:\\data\\日本"_s
        << QStringList{u"C:\\"_s, u"C:\\data"_s, u"C:\\data\\日本"_s} << u"日本"_s;
    QTest::newRow("above the root") << u"C:\\..\\.."_s << u"C:\\"_s
                                    << QStringList{u"C:\\"_s} << u"C:\\"_s;
    QTest::newRow("network share") << u"\\\\server\\share\\dir"_s
                                   << u"\\\\server\\share\\dir"_s
                                   << QStringList{u"\\\\server\\share\\"_s,
                                                  u"\\\\server\\share\\dir"_s}
                                   << u"dir"_s;
    QTest::newRow("share's root") << u"\\\\server\\share"_s << u"\\\\server\\share\\"_s
                                  << QStringList{u"\\\\server\\share\\"_s}
                                  << u"\\\\server\\share\\"_s;
#else
    QTest::newRow("root") << u"/"_s << u"/"_s << QStringList{u"/"_s} << u"/"_s;
    QTest::newRow("folder") << u"/usr/share"_s << u"/usr/share"_s
                            << QStringList{u"/"_s, u"/usr"_s, u"/usr/share"_s} << u"share"_s;
    QTest::newRow("trailing slash and doubled slashes")
        << u"//usr//share/"_s << u"/usr/share"_s
        << QStringList{u"/"_s, u"/usr"_s, u"/usr/share"_s} << u"share"_s;
    QTest::newRow("dot steps") << u"/usr/./lib/../share"_s << u"/usr/share"_s
                               << QStringList{u"/"_s, u"/usr"_s, u"/usr/share"_s}
                               << u"share"_s;
    QTest::newRow("above the root") << u"/../../usr"_s << u"/usr"_s
                                    << QStringList{u"/"_s, u"/usr"_s} << u"usr"_s;
    QTest::newRow("up to the root") << u"/usr/.."_s << u"/"_s << QStringList{u"/"_s}
                                    << u"/"_s;
    QTest::newRow("Japanese name and space") << u"/データ/a b"_s << u"/データ/a b"_s
                                             << QStringList{u"/"_s, u"/データ"_s,
                                                            u"/データ/a b"_s}
                                             << u"a b"_s;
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
    QCOMPARE(d.pathChain(path), chain);
    QCOMPARE(d.folderName(path), name);
#ifdef Q_OS_WIN
    QCOMPARE(d.driveOf(path), chain.first());
    QCOMPARE(d.separator(), u"\\"_s);
#else
    QCOMPARE(d.separator(), u"/"_s);

    // Relative paths go from the process's current folder.
    QTemporaryDir tmp;
    const QString saved = QDir::currentPath();
    QVERIFY(QDir::setCurrent(tmp.path()));
    auto restore = qScopeGuard([&] { QDir::setCurrent(saved); });
    QCOMPARE(d.fullPath(u"sub/x/.."_s), tmp.path() + u"/sub"_s);
    QCOMPARE(d.fullPath(QString()), tmp.path());
#endif
}

QTEST_GUILESS_MAIN(TestDrivePaths)
#include "tst_drive_paths.moc"
