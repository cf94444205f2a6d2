/*
 * Checks the POSIX drive service in two ways: the mount table parser on literal tables, and the
 * real Drives object on the machine's own file system. The parser gets text and a user name, so
 * its results do not depend on what is mounted. The other tests mostly build folders in a
 * QTemporaryDir and, where the process's current folder matters, enter them through CurrentFolder,
 * which goes back at the end of the scope. Folders that cannot be opened are expected to end in a
 * PlatformError, not in an empty result.
 */
#include "platform/drives.h"
#include "platform/error.h"
#include "platform/services.h"

#include <QtTest>

#include <cerrno>
#include <unistd.h>

using namespace vellox::platform;

namespace {

// Moves the process into `folder` for the length of a test.
class CurrentFolder {
public:
    // The old folder is saved in the initializer list, before the body changes it.
    explicit CurrentFolder(const QString& folder) : saved_(QDir::currentPath())
    {
        QVERIFY(QDir::setCurrent(folder));
    }
    // The tests declare this object after their QTemporaryDir, so it is destroyed first and the
    // process has left the temp tree before that tree is removed.
    ~CurrentFolder() { QDir::setCurrent(saved_); }

private:
    QString saved_;
};

// mkpath creates missing parents too, so "a/b" alone makes both levels.
void makeFolders(const QString& base, const QStringList& folders)
{
    for (const QString& f : folders)
        QVERIFY2(QDir(base).mkpath(f), qPrintable(f));
}

} // namespace

// QtTest finds the private slots by itself and runs them in order; a slot with a partner ending in
// _data runs once for each row that the partner adds.
class TestDrivesPosix : public QObject {
    Q_OBJECT

private slots:
    void mountTable_data();
    void mountTable();
    void listsTheRootFirstAndOnlyFolders();
    void currentFolderOfTheDrives();
    void removedCurrentFolderFallsBackToTheRoot();
    void subFoldersInListOrder();
    void subFoldersFailWithThePlatformDescription_data();
    void subFoldersFailWithThePlatformDescription();
    void pathsAndNames_data();
    void pathsAndNames();
};

// Each row holds a table laid out like /proc/mounts (device, mount point, type, options, two
// numbers), the user whose media count, and the mount points expected from them.
void TestDrivesPosix::mountTable_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("points");

    // Of seven mounts only the overlay on / is left. The tmpfs on /mnt/tools shows that a place
    // under /mnt does not make a drive of a memory file system.
    QTest::newRow("container: only the root")
        << QByteArray("proc /proc proc rw,relatime 0 0\n"
                      "sysfs /sys sysfs rw,relatime 0 0\n"
                      "devtmpfs /dev devtmpfs rw 0 0\n"
                      "tmpfs /dev/shm tmpfs rw 0 0\n"
                      "overlay / overlay rw,lowerdir=/a 0 0\n"
                      "tmpfs /mnt/tools tmpfs ro 0 0\n"
                      "cgroup2 /sys/fs/cgroup/unified cgroup2 rw 0 0\n")
        << u"root"_qs << QStringList{u"/"_qs};

    // No line names the root here, so the parser has to add it by itself.
    QTest::newRow("empty table still has the root") << QByteArray() << u"ann"_qs
                                                    << QStringList{u"/"_qs};

    // The expected order has / first and ignores case: CDROM, disc image, USB STICK. /data is
    // mounted twice but listed once, and \040 becomes a space. A squashfs image counts under
    // /media/ann but not under /snap or /opt. /boot/efi, /tmp, the gvfs mount and bob's medium are
    // left out, while /media/usb0 stays, as it lies in no user's folder.
    QTest::newRow("desktop")
        << QByteArray("/dev/nvme0n1p2 / ext4 rw 0 0\n"
                      "/dev/nvme0n1p1 /boot/efi vfat rw 0 0\n"
                      "/dev/nvme0n1p3 /home ext4 rw 0 0\n"
                      "tmpfs /tmp tmpfs rw 0 0\n"
                      "/dev/loop3 /snap/core22/1380 squashfs ro 0 0\n"
                      "/dev/loop4 /opt/image squashfs ro 0 0\n"
                      "/dev/sdb1 /media/ann/USB\\040STICK vfat rw 0 0\n"
                      "/dev/sr0 /media/ann/CDROM iso9660 ro 0 0\n"
                      "/dev/loop5 /media/ann/disc\\040image squashfs ro 0 0\n"
                      "/dev/sdc1 /run/media/ann/Card exfat rw 0 0\n"
                      "/dev/sdd1 /media/bob/Other vfat rw 0 0\n"
                      "/dev/sde1 /media/usb0 vfat rw 0 0\n"
                      "server:/export /mnt/nfs nfs4 rw 0 0\n"
                      "//nas/share /mnt/nas cifs rw 0 0\n"
                      "ann@host: /home/ann/remote fuse.sshfs rw 0 0\n"
                      "gvfsd-fuse /run/user/1000/gvfs fuse.gvfsd-fuse rw 0 0\n"
                      "/dev/sda1 /data xfs rw 0 0\n"
                      "/dev/sda1 /data xfs rw 0 0\n"
                      "/dev/nvme0n1p2 /var/lib/docker/btrfs btrfs rw 0 0\n"
                      "proc /proc proc rw 0 0\n"
                      "/dev/vda /etc/hosts ext4 rw 0 0\n")
        << u"ann"_qs
        << QStringList{u"/"_qs,
                       u"/data"_qs,
                       u"/etc/hosts"_qs,  // not a folder: left to the caller
                       u"/home"_qs,
                       u"/home/ann/remote"_qs,
                       u"/media/ann/CDROM"_qs,
                       u"/media/ann/disc image"_qs,
                       u"/media/ann/USB STICK"_qs,
                       u"/media/usb0"_qs,
                       u"/mnt/nas"_qs,
                       u"/mnt/nfs"_qs,
                       u"/run/media/ann/Card"_qs};

    // Without a user name no per-user folder matches, so the media under /media/ann and
    // /run/media/ann are both dropped.
    QTest::newRow("someone else's media and no user")
        << QByteArray("/dev/sda2 / ext4 rw 0 0\n"
                      "/dev/sdb1 /media/ann/USB vfat rw 0 0\n"
                      "/dev/sdc1 /run/media/ann/Card exfat rw 0 0\n")
        << QString() << QStringList{u"/"_qs};

    // Octal \134 is a backslash and \011 a tab, so the first name becomes a, backslash, b, tab, c.
    // \04 lacks its third digit and stays as written. The line with one field is skipped.
    QTest::newRow("escaped characters and a short line")
        << QByteArray("/dev/sdb1 /media/ann/a\\134b\\011c vfat rw 0 0\n"
                      "garbage\n"
                      "/dev/sdb2 /media/ann/\\04 vfat rw 0 0\n")
        << u"ann"_qs
        << QStringList{u"/"_qs, u"/media/ann/\\04"_qs, u"/media/ann/a\\b\tc"_qs};
}

void TestDrivesPosix::mountTable()
{
    QFETCH(QByteArray, table);
    QFETCH(QString, user);
    QFETCH(QStringList, points);
    QCOMPARE(mountPointsFromTable(table, user), points);
}

// Runs on the machine's real mounts, so it checks properties of the list and not a fixed content.
void TestDrivesPosix::listsTheRootFirstAndOnlyFolders()
{
    Drives& d = realDrives();
    const QList<Drive> list = d.list();
    QVERIFY(!list.isEmpty());
    QCOMPARE(list.first().root, u"/"_qs);

    QSet<QString> seen;
    for (const Drive& drive : list) {
        QVERIFY2(QFileInfo(drive.root).isDir(), qPrintable(drive.root));
        QVERIFY2(!seen.contains(drive.root), qPrintable(drive.root));
        QVERIFY(!drive.label.isEmpty());
        seen.insert(drive.root);
        // A listed root has to be its own drive; answering / for a mount below it would fail here.
        QCOMPARE(d.driveOf(drive.root), drive.root);
    }
    QCOMPARE(d.driveOf(u"/"_qs), u"/"_qs);
    QCOMPARE(d.separator(), u"/"_qs);
    QCOMPARE(d.fallbackFolder(), u"/"_qs);
}

void TestDrivesPosix::currentFolderOfTheDrives()
{
    QTemporaryDir tmp;
    makeFolders(tmp.path(), {u"a/b"_qs});
    const QString here = tmp.filePath(u"a/b"_qs);
    CurrentFolder cd(here);

    Drives& d = realDrives();
    QCOMPARE(d.currentFolder(), here);
    // The temp folder may lie on a mount of its own, so its drive is asked for and not taken to be
    // /.
    const QString drive = d.driveOf(here);
    QVERIFY(here.startsWith(drive));
    QCOMPARE(d.driveOf(u"."_qs), drive);

    // The drive of the process's current folder keeps that folder, the
    // others their root.
    QCOMPARE(d.currentFolderOf(drive), here);
    // If the temp folder lies on / itself, / keeps `here`, and this check would contradict the one
    // above.
    if (drive != u"/"_qs)
        QCOMPARE(d.currentFolderOf(u"/"_qs), u"/"_qs);

    // A folder that is no mount point is no drive that can be opened.
    for (const QString& notADrive : {tmp.path(), tmp.filePath(u"missing"_qs)}) {
        // The first path exists but is not mounted, the second does not exist; both have to throw.
        try {
            d.currentFolderOf(notADrive);
            QFAIL(qPrintable(notADrive + u" opened as a drive"_qs));
        } catch (const PlatformError& e) {
            QVERIFY(!e.description().isEmpty());
        }
    }
}

void TestDrivesPosix::removedCurrentFolderFallsBackToTheRoot()
{
    QTemporaryDir tmp;
    makeFolders(tmp.path(), {u"gone"_qs});
    CurrentFolder cd(tmp.filePath(u"gone"_qs));
    // An empty folder can be removed while the process stands in it. From here on the process has
    // a current folder without a path, which the service has to answer with the root.
    QVERIFY(QDir(tmp.path()).rmdir(u"gone"_qs));

    Drives& d = realDrives();
    QCOMPARE(d.currentFolder(), u"/"_qs);
    QCOMPARE(d.currentFolderOf(u"/"_qs), u"/"_qs);
}

// Alpha and alpha are two folders here, so the temp folder has to lie on a case-sensitive file
// system.
void TestDrivesPosix::subFoldersInListOrder()
{
    QTemporaryDir tmp;
    const QString base = tmp.path();
    makeFolders(base, {u"beta/inner"_qs, u"Alpha"_qs, u"alpha"_qs, u"ALPHA2"_qs, u".hidden"_qs,
                       u"日本語"_qs, u"with space"_qs, u"Zeta"_qs});
    QFile file(tmp.filePath(u"file.txt"_qs));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(QFile::link(tmp.filePath(u"beta"_qs), tmp.filePath(u"link to beta"_qs)));
    QVERIFY(QFile::link(tmp.filePath(u"file.txt"_qs), tmp.filePath(u"link to file"_qs)));
    // A symbolic link can be made without its target, which gives an entry that is neither a
    // folder nor a file.
    QVERIFY(QFile::link(tmp.filePath(u"nowhere"_qs), tmp.filePath(u"broken link"_qs)));

    // Names sort without regard to case, with Alpha before alpha where nothing else differs. The
    // link to a folder is listed under its own path; .hidden, the file and the other two links are
    // not.
    QStringList expected;
    for (const char* name : {"Alpha", "alpha", "ALPHA2", "beta", "link to beta", "with space",
                             "Zeta", "日本語"})
        expected.append(base + u'/' + QString::fromUtf8(name));
    QCOMPARE(realDrives().subFolders(base), expected);
    // The trailing slash of the argument must not come back as a double slash in the result.
    QCOMPARE(realDrives().subFolders(base + u"/beta/"_qs),
             QStringList{base + u"/beta/inner"_qs});
    // A readable folder without sub-folders gives an empty list, unlike a missing one, which
    // throws.
    QCOMPARE(realDrives().subFolders(base + u"/Zeta"_qs), QStringList());

    // The root's sub-folders carry one slash.
    for (const QString& path : realDrives().subFolders(u"/"_qs)) {
        // Putting a slash between "/" and a name without a special case would give "//usr".
        QVERIFY2(path.startsWith(u'/') && !path.startsWith(u"//"_qs), qPrintable(path));
        QVERIFY(QFileInfo(path).isDir());
    }
}

void TestDrivesPosix::subFoldersFailWithThePlatformDescription_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("error");
    // "missing" is never created, while file.txt is made by the test before the call.
    QTest::newRow("missing folder") << u"missing"_qs << ENOENT;
    QTest::newRow("a file") << u"file.txt"_qs << ENOTDIR;
}

void TestDrivesPosix::subFoldersFailWithThePlatformDescription()
{
    QFETCH(QString, name);
    QFETCH(int, error);
    QTemporaryDir tmp;
    QFile file(tmp.filePath(u"file.txt"_qs));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    try {
        realDrives().subFolders(tmp.filePath(name));
        QFAIL("opened");
    } catch (const PlatformError& e) {
        // Comparing with describeErrno ties the text to the error code, so the check does not
        // depend on the system's wording.
        QCOMPARE(e.description(), describeErrno(error));
    }
}

// `full` is the cleaned path, `chain` the folders from / down to it, and `name` its last part.
void TestDrivesPosix::pathsAndNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("full");
    QTest::addColumn<QStringList>("chain");
    QTest::addColumn<QString>("name");

    QTest::newRow("root") << u"/"_qs << u"/"_qs << QStringList{u"/"_qs} << u"/"_qs;
    QTest::newRow("folder") << u"/usr/share"_qs << u"/usr/share"_qs
                            << QStringList{u"/"_qs, u"/usr"_qs, u"/usr/share"_qs} << u"share"_qs;
    QTest::newRow("trailing slash and doubled slashes")
        << u"//usr//share/"_qs << u"/usr/share"_qs
        << QStringList{u"/"_qs, u"/usr"_qs, u"/usr/share"_qs} << u"share"_qs;
    QTest::newRow("dot steps") << u"/usr/./lib/../share"_qs << u"/usr/share"_qs
                               << QStringList{u"/"_qs, u"/usr"_qs, u"/usr/share"_qs}
                               << u"share"_qs;
    // Going up from / stays at /, so both .. steps vanish and /usr is left.
    QTest::newRow("above the root") << u"/../../usr"_qs << u"/usr"_qs
                                    << QStringList{u"/"_qs, u"/usr"_qs} << u"usr"_qs;
    // The root has no last part, so its name is "/" and not an empty string.
    QTest::newRow("up to the root") << u"/usr/.."_qs << u"/"_qs << QStringList{u"/"_qs}
                                    << u"/"_qs;
    QTest::newRow("Japanese name and space") << u"/データ/a b"_qs << u"/データ/a b"_qs
                                             << QStringList{u"/"_qs, u"/データ"_qs,
                                                            u"/データ/a b"_qs}
                                             << u"a b"_qs;
}

void TestDrivesPosix::pathsAndNames()
{
    QFETCH(QString, path);
    QFETCH(QString, full);
    QFETCH(QStringList, chain);
    QFETCH(QString, name);
    Drives& d = realDrives();
    // All three calls get the raw path, so each has to clean it for itself.
    QCOMPARE(d.fullPath(path), full);
    QCOMPARE(d.pathChain(path), chain);
    QCOMPARE(d.folderName(path), name);

    // Relative paths go from the process's current folder.
    QTemporaryDir tmp;
    CurrentFolder cd(tmp.path());
    // Neither sub nor x exists, so working out the path must not need the folders on disk.
    QCOMPARE(d.fullPath(u"sub/x/.."_qs), tmp.path() + u"/sub"_qs);
    // An empty path stands for the current folder itself.
    QCOMPARE(d.fullPath(QString()), tmp.path());
}

// Nothing here opens a window, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(TestDrivesPosix)
#include "tst_drives_posix.moc"
