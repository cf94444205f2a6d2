#include "platform/drives.h"
#include "platform/mount_table_linux.h"
#include "platform/error.h"
#include "platform/services.h"
#include "tests/support/files.h"

#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vellox::platform;
using vellox::testing::writeFile;

namespace {

// Moves the process into `folder` for the length of a test.
class CurrentFolder {
public:
    explicit CurrentFolder(const QString& folder) : saved_(QDir::currentPath())
    {
        QVERIFY(QDir::setCurrent(folder));
    }
    ~CurrentFolder() { QDir::setCurrent(saved_); }

private:
    QString saved_;
};

void makeFolders(const QString& base, const QStringList& folders)
{
    for (const QString& f : folders)
        QVERIFY2(QDir(base).mkpath(f), qPrintable(f));
}

// A mount table line for a disk partition mounted on `point`.
QByteArray diskLine(const QString& point)
{
    return "/dev/sdz1 " + QFile::encodeName(point) + " ext4 rw 0 0\n";
}

QString processUser()
{
    const passwd* pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

// Whether the kernel tells the root of a mount from a plain folder.
bool kernelMarksMountRoots()
{
    struct statx st {};
    return ::statx(AT_FDCWD, "/", 0, STATX_TYPE, &st) == 0
           && (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0;
}

} // namespace

class TestDrivesPosix : public QObject {
    Q_OBJECT

private slots:
    void mountTable_data();
    void mountTable();
    void mountTableIsReadOncePerList();
    void onlyThePickedDriveIsOpened_data();
    void onlyThePickedDriveIsOpened();
    void listsTheRootFirstAndTheMountTable();
    void currentFolderOfTheDrives();
    void removedCurrentFolderFallsBackToTheRoot();
    void subFoldersInListOrder();
    void subFoldersFailWithThePlatformDescription_data();
    void subFoldersFailWithThePlatformDescription();
};

void TestDrivesPosix::mountTable_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("points");

    QTest::newRow("container: only the root")
        << QByteArray("proc /proc proc rw,relatime 0 0\n"
                      "sysfs /sys sysfs rw,relatime 0 0\n"
                      "devtmpfs /dev devtmpfs rw 0 0\n"
                      "tmpfs /dev/shm tmpfs rw 0 0\n"
                      "overlay / overlay rw,lowerdir=/a 0 0\n"
                      "tmpfs /mnt/tools tmpfs ro 0 0\n"
                      "cgroup2 /sys/fs/cgroup/unified cgroup2 rw 0 0\n")
        << u"root"_qs << QStringList{u"/"_qs};

    QTest::newRow("empty table still has the root") << QByteArray() << u"ann"_qs
                                                    << QStringList{u"/"_qs};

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
                      "/dev/vda /etc/hosts ext4 rw 0 0\n"
                      "/dev/vda /etc/app/config ext4 rw 0 0\n"
                      "/dev/sdf1 /srv/gone ext4 rw 0 0\n")
        << u"ann"_qs
        << QStringList{u"/"_qs,
                       u"/data"_qs,
                       u"/home"_qs,
                       u"/home/ann/remote"_qs,
                       u"/media/ann/CDROM"_qs,
                       u"/media/ann/disc image"_qs,
                       u"/media/ann/USB STICK"_qs,
                       u"/media/usb0"_qs,
                       u"/mnt/nas"_qs,
                       u"/mnt/nfs"_qs,
                       u"/run/media/ann/Card"_qs,
                       u"/srv/gone"_qs};  // whether it is there is left to the caller

    QTest::newRow("ZFS datasets")
        << QByteArray("rpool/ROOT/debian / zfs rw,xattr,noacl 0 0\n"
                      "rpool/home /home zfs rw 0 0\n"
                      "rpool/home/ann /home/ann zfs rw 0 0\n"
                      "tank/photos\\040old /srv/photos\\040old zfs rw 0 0\n"
                      "rpool/home/ann@daily /home/ann/.zfs/snapshot/daily zfs ro 0 0\n"
                      "rpool/docker /var/lib/docker zfs rw 0 0\n"
                      "bpool/BOOT/debian /boot zfs rw 0 0\n"
                      "stick/data /media/ann/stick zfs rw 0 0\n"
                      "tmpfs /run/user/1000 tmpfs rw 0 0\n")
        << u"ann"_qs
        << QStringList{u"/"_qs, u"/home"_qs, u"/home/ann"_qs, u"/media/ann/stick"_qs,
                       u"/srv/photos old"_qs};

    QTest::newRow("sshfs mounted as fuse")
        << QByteArray("/dev/sda2 / ext4 rw 0 0\n"
                      "sshfs#ann@host:/srv /mnt/host fuse rw,nosuid,nodev 0 0\n"
                      "sshfs#host: /home/ann/remote\\040home fuse rw 0 0\n"
                      "ann@box:/ /mnt/box fuse.sshfs rw 0 0\n"
                      "lxcfs /opt/lxcfs fuse rw 0 0\n"
                      "sshfs#host: /run/user/1000/ssh fuse rw 0 0\n")
        << u"ann"_qs
        << QStringList{u"/"_qs, u"/home/ann/remote home"_qs, u"/mnt/box"_qs, u"/mnt/host"_qs};

    QTest::newRow("someone else's media and no user")
        << QByteArray("/dev/sda2 / ext4 rw 0 0\n"
                      "/dev/sdb1 /media/ann/USB vfat rw 0 0\n"
                      "/dev/sdc1 /run/media/ann/Card exfat rw 0 0\n")
        << QString() << QStringList{u"/"_qs};

    QTest::newRow("escaped characters and a short line")
        << QByteArray("/dev/sdb1 /media/ann/a\\134b\\011c vfat rw 0 0\n"
                      "garbage\n"
                      "/dev/sdb2 /media/ann/\\04 vfat rw 0 0\n")
        << u"ann"_qs
        << QStringList{u"/"_qs, u"/media/ann/\\04"_qs, u"/media/ann/a\\b\tc"_qs};

    // The kernel escapes only a space, tab, newline or backslash of a name:
    // any other byte, a carriage return among them, is part of the name.
    QTest::newRow("a carriage return in a folder name")
        << QByteArray("/dev/sda2 / ext4 rw 0 0\n"
                      "/dev/sdb1 /media/ann/a\rb vfat rw 0 0\n"
                      "/dev/sdc1 /mnt/x\v\fy ext4 rw 0 0\n")
        << u"ann"_qs << QStringList{u"/"_qs, u"/media/ann/a\rb"_qs, u"/mnt/x\v\fy"_qs};
    QTest::newRow("a NUL is no part of a path")
        << (QByteArray("/dev/sdb1 /media/ann/a\\000b vfat rw 0 0\n/dev/sdb2 /mnt/c") + '\0'
            + QByteArray("d ext4 rw 0 0\n"))
        << u"ann"_qs << QStringList{u"/"_qs};
    QTest::newRow("a mount point above the root")
        << QByteArray("/dev/sdb1 /../d ext4 rw 0 0\n"
                      "/dev/sdb2 /../etc/hosts ext4 rw 0 0\n"
                      "/dev/sdb3 /x/../y/. ext4 rw 0 0\n")
        << QString() << QStringList{u"/"_qs, u"/y"_qs};
    QTest::newRow("an escape is the octal value of one byte")
        << QByteArray("/dev/sdb1 /mnt/x\\501 ext4 rw 0 0\n"
                      "/dev/sdb2 /mnt/y\\101 ext4 rw 0 0\n")
        << QString() << QStringList{u"/"_qs, u"/mnt/x\\501"_qs, u"/mnt/yA"_qs};
}

void TestDrivesPosix::mountTable()
{
    QFETCH(QByteArray, table);
    QFETCH(QString, user);
    QFETCH(QStringList, points);
    QCOMPARE(mountPointsFromTable(table, user), points);
}

void TestDrivesPosix::mountTableIsReadOncePerList()
{
    QTemporaryDir tmp;
    makeFolders(tmp.path(), {u"a/x"_qs, u"b"_qs});
    const QString a = tmp.filePath(u"a"_qs), b = tmp.filePath(u"b"_qs);
    const QString missing = tmp.filePath(u"missing"_qs);
    const QString table = tmp.filePath(u"mounts"_qs);
    writeFile(table, "/dev/sda1 / ext4 rw 0 0\n" + diskLine(a) + diskLine(missing));

    // Without a list the drives are read when first needed.
    QCOMPARE(mountTableDrives(table, u"ann"_qs)->driveOf(a + u"/x"_qs), a);

    const std::unique_ptr<DriveTree> d = mountTableDrives(table, u"ann"_qs);
    QList<Drive> expected{{u"/"_qs, u"/"_qs}, {a, a}, {missing, missing}};
    // A mount point is not looked at: one that is gone is still a drive.
    QCOMPARE(d->list(), expected);
    QCOMPARE(d->driveOf(a + u"/x/y"_qs), a);
    QCOMPARE(d->driveOf(missing + u"/deep/er"_qs), missing);
    QCOMPARE(d->driveOf(b), u"/"_qs);
    QCOMPARE(d->driveOf(tmp.path() + u"/ab"_qs), u"/"_qs);

    // The table changes: the drives stay those of the last list until the
    // next one.
    writeFile(table, "/dev/sda1 / ext4 rw 0 0\n" + diskLine(b));
    QCOMPARE(d->driveOf(b), u"/"_qs);
    QCOMPARE(d->driveOf(a + u"/x"_qs), a);
    try {
        d->currentFolderOf(b);
        QFAIL("a drive that the last list did not have was opened");
    } catch (const PlatformError& e) {
        QCOMPARE(e.description(), describeErrno(ENOMEDIUM));
    }
    expected = {{u"/"_qs, u"/"_qs}, {b, b}};
    QCOMPARE(d->list(), expected);
    QCOMPARE(d->driveOf(b), b);
    QCOMPARE(d->driveOf(a + u"/x"_qs), u"/"_qs);

    // A table that cannot be read still gives the root.
    const std::unique_ptr<DriveTree> none = mountTableDrives(tmp.filePath(u"nothing"_qs), QString());
    const QList<Drive> rootOnly{{u"/"_qs, u"/"_qs}};
    QCOMPARE(none->list(), rootOnly);
    QCOMPARE(none->driveOf(a), u"/"_qs);
}

void TestDrivesPosix::onlyThePickedDriveIsOpened_data()
{
    QTest::addColumn<QString>("drive");  // relative to the temp folder
    QTest::addColumn<int>("error");      // 0: it opens

    // Each is in the table as a disk partition; none is mounted.
    QTest::newRow("gone") << "missing" << ENOENT;
    QTest::newRow("a file") << "file" << ENOTDIR;
    QTest::newRow("a folder without its mount") << "plain" << (kernelMarksMountRoots() ? ENOMEDIUM : 0);
    QTest::newRow("not in the table") << "unlisted" << ENOMEDIUM;
}

void TestDrivesPosix::onlyThePickedDriveIsOpened()
{
    QFETCH(QString, drive);
    QFETCH(int, error);
    QTemporaryDir tmp;
    makeFolders(tmp.path(), {u"plain/sub"_qs, u"unlisted"_qs});
    writeFile(tmp.filePath(u"file"_qs), "x");
    QByteArray text = "/dev/sda1 / ext4 rw 0 0\n";
    for (const char* point : {"missing", "file", "plain"})
        text += diskLine(tmp.filePath(QString::fromLatin1(point)));
    writeFile(tmp.filePath(u"mounts"_qs), text);

    const std::unique_ptr<DriveTree> d = mountTableDrives(tmp.filePath(u"mounts"_qs), QString());
    QCOMPARE(d->list().size(), 4);
    const QString root = tmp.filePath(drive);
    if (error == 0) {
        QCOMPARE(d->currentFolderOf(root), root);
    } else {
        try {
            d->currentFolderOf(root);
            QFAIL("opened");
        } catch (const PlatformError& e) {
            QCOMPARE(e.description(), describeErrno(error));
        }
    }
    // The root opens all the same, at its root: the process's folder lies on
    // the drive "plain" as far as the table says.
    CurrentFolder cd(tmp.filePath(u"plain/sub"_qs));
    QCOMPARE(d->driveOf(u"."_qs), tmp.filePath(u"plain"_qs));
    QCOMPARE(d->currentFolderOf(u"/"_qs), u"/"_qs);
}

void TestDrivesPosix::listsTheRootFirstAndTheMountTable()
{
    DriveTree& d = realDriveTree();
    const QList<Drive> list = d.list();
    QVERIFY(!list.isEmpty());
    QCOMPARE(list.first().root, u"/"_qs);

    // The drives of the machine's mount table, as they are in it.
    QFile mounts(u"/proc/self/mounts"_qs);
    QVERIFY(mounts.open(QIODevice::ReadOnly));
    QStringList roots;
    for (const Drive& drive : list)
        roots.append(drive.root);
    QCOMPARE(roots, mountPointsFromTable(mounts.readAll(), processUser()));

    QSet<QString> seen;
    for (const Drive& drive : list) {
        QVERIFY2(!seen.contains(drive.root), qPrintable(drive.root));
        QVERIFY(!drive.label.isEmpty());
        seen.insert(drive.root);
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

    DriveTree& d = realDriveTree();
    QCOMPARE(d.currentFolder(), here);
    const QString drive = d.driveOf(here);
    QVERIFY(here.startsWith(drive));
    QCOMPARE(d.driveOf(u"."_qs), drive);

    // The drive of the process's current folder keeps that folder, the
    // others their root.
    QCOMPARE(d.currentFolderOf(drive), here);
    if (drive != u"/"_qs)
        QCOMPARE(d.currentFolderOf(u"/"_qs), u"/"_qs);

    // A folder that is no mount point is no drive that can be opened.
    for (const QString& notADrive : {tmp.path(), tmp.filePath(u"missing"_qs)}) {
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
    QVERIFY(QDir(tmp.path()).rmdir(u"gone"_qs));

    DriveTree& d = realDriveTree();
    QCOMPARE(d.currentFolder(), u"/"_qs);
    QCOMPARE(d.currentFolderOf(u"/"_qs), u"/"_qs);
}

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
    QVERIFY(QFile::link(tmp.filePath(u"nowhere"_qs), tmp.filePath(u"broken link"_qs)));

    QStringList expected;
    for (const char* name : {"Alpha", "alpha", "ALPHA2", "beta", "link to beta", "with space",
                             "Zeta", "日本語"})
        expected.append(base + u'/' + QString::fromUtf8(name));
    QCOMPARE(realDriveTree().subFolders(base), expected);
    QCOMPARE(realDriveTree().subFolders(base + u"/beta/"_qs),
             QStringList{base + u"/beta/inner"_qs});
    QCOMPARE(realDriveTree().subFolders(base + u"/Zeta"_qs), QStringList());

    // The root's sub-folders carry one slash.
    for (const QString& path : realDriveTree().subFolders(u"/"_qs)) {
        QVERIFY2(path.startsWith(u'/') && !path.startsWith(u"//"_qs), qPrintable(path));
        QVERIFY(QFileInfo(path).isDir());
    }
}

void TestDrivesPosix::subFoldersFailWithThePlatformDescription_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("error");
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
        realDriveTree().subFolders(tmp.filePath(name));
        QFAIL("opened");
    } catch (const PlatformError& e) {
        QCOMPARE(e.description(), describeErrno(error));
    }
}

QTEST_GUILESS_MAIN(TestDrivesPosix)
#include "tst_drives_posix.moc"
