/*
 * Tests the Linux drives service at two levels. The parser mountPointsFromTable gets mount table
 * text and a user name, and its filtered, sorted list is compared with fixed rows. The DriveTree
 * is then tested both over a table file written into a temporary folder, where drives can be made
 * up without mounting anything, and as realDriveTree over the machine's own mounts and folders.
 * Some results depend on the process's current folder, so those tests move it with a CurrentFolder
 * guard. Failures are expected as PlatformError and compared by their description.
 */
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

using namespace Qt::StringLiterals;

using namespace vellox::platform;
using vellox::testing::writeFile;

namespace {

// Moves the process into `folder` for the length of a test.
class CurrentFolder {
public:
    // The old folder is read in the initializer, before the move; after it the old place could no
    // longer be asked for.
    explicit CurrentFolder(const QString& folder) : saved_(QDir::currentPath())
    {
        QVERIFY(QDir::setCurrent(folder));
    }
    // Declare the guard after the QTemporaryDir it enters: locals are destroyed in reverse order,
    // so the process has left the folder when it is deleted.
    ~CurrentFolder() { QDir::setCurrent(saved_); }

private:
    QString saved_;
};

// mkpath makes the missing parents too, so "a/x" is enough to get both "a" and "a/x".
void makeFolders(const QString& base, const QStringList& folders)
{
    for (const QString& f : folders)
        QVERIFY2(QDir(base).mkpath(f), qPrintable(f));
}

// A mount table line for a disk partition mounted on `point`.
QByteArray diskLine(const QString& point)
{
    // The path is written without octal escapes, so it must hold no space, tab, newline or
    // backslash: a space would end the mount point field early.
    return "/dev/sdz1 " + QFile::encodeName(point) + " ext4 rw 0 0\n";
}

// Goes by the effective user and gives an empty name if that user has no passwd entry. With an
// empty name the parser keeps nobody's folders under /media or /run/media.
QString processUser()
{
    const passwd* pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

// Whether the kernel tells the root of a mount from a plain folder.
bool kernelMarksMountRoots()
{
    // The mask tells which attributes are reported at all, whatever their value for "/". If statx
    // fails, the answer is false and the caller expects the weaker behaviour.
    struct statx st {};
    return ::statx(AT_FDCWD, "/", 0, STATX_TYPE, &st) == 0
           && (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0;
}

} // namespace

// The slots up to onlyThePickedDriveIsOpened work on made-up tables, the later ones on the real
// drive tree.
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
    // The order counts: the root comes first and the rest is sorted without regard to case,
    // whatever the order in the table.
    QTest::addColumn<QStringList>("points");

    // The root is a drive even on an overlay, while tmpfs is none, not even at an ordinary place
    // such as /mnt/tools.
    QTest::newRow("container: only the root")
        << QByteArray("proc /proc proc rw,relatime 0 0\n"
                      "sysfs /sys sysfs rw,relatime 0 0\n"
                      "devtmpfs /dev devtmpfs rw 0 0\n"
                      "tmpfs /dev/shm tmpfs rw 0 0\n"
                      "overlay / overlay rw,lowerdir=/a 0 0\n"
                      "tmpfs /mnt/tools tmpfs ro 0 0\n"
                      "cgroup2 /sys/fs/cgroup/unified cgroup2 rw 0 0\n")
        << u"root"_s << QStringList{u"/"_s};

    // The root is not taken from the table but is there in any case, so the list is never empty.
    QTest::newRow("empty table still has the root") << QByteArray() << u"ann"_s
                                                    << QStringList{u"/"_s};

    // The source, the type and the place decide together. A squashfs image is a drive at
    // "/media/ann/disc image" but not at /opt/image. /media/usb0 counts, /media/bob/Other does
    // not, as it lies in another user's folder. System places such as /boot/efi and
    // /var/lib/docker are left out, and so are the mounts on files in /etc. /data stands twice in
    // the table and comes out once.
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
        << u"ann"_s
        << QStringList{u"/"_s,
                       u"/data"_s,
                       u"/home"_s,
                       u"/home/ann/remote"_s,
                       u"/media/ann/CDROM"_s,
                       u"/media/ann/disc image"_s,
                       u"/media/ann/USB STICK"_s,
                       u"/media/usb0"_s,
                       u"/mnt/nas"_s,
                       u"/mnt/nfs"_s,
                       u"/run/media/ann/Card"_s,
                       u"/srv/gone"_s};  // whether it is there is left to the caller

    // A ZFS source is a dataset name and no /dev path, so the type has to identify it. The
    // snapshot with "@" in its source is dropped, as are the datasets at /boot and
    // /var/lib/docker.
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
        << u"ann"_s
        << QStringList{u"/"_s, u"/home"_s, u"/home/ann"_s, u"/media/ann/stick"_s,
                       u"/srv/photos old"_s};

    // With the plain type "fuse" the source must tell: "sshfs#host:" is a remote folder and
    // counts, "lxcfs" does not. The place still matters, so the mount below /run/user is left out.
    QTest::newRow("sshfs mounted as fuse")
        << QByteArray("/dev/sda2 / ext4 rw 0 0\n"
                      "sshfs#ann@host:/srv /mnt/host fuse rw,nosuid,nodev 0 0\n"
                      "sshfs#host: /home/ann/remote\\040home fuse rw 0 0\n"
                      "ann@box:/ /mnt/box fuse.sshfs rw 0 0\n"
                      "lxcfs /opt/lxcfs fuse rw 0 0\n"
                      "sshfs#host: /run/user/1000/ssh fuse rw 0 0\n")
        << u"ann"_s
        << QStringList{u"/"_s, u"/home/ann/remote home"_s, u"/mnt/box"_s, u"/mnt/host"_s};

    // Without a user name, no folder under /media/ann can be the user's own.
    QTest::newRow("someone else's media and no user")
        << QByteArray("/dev/sda2 / ext4 rw 0 0\n"
                      "/dev/sdb1 /media/ann/USB vfat rw 0 0\n"
                      "/dev/sdc1 /run/media/ann/Card exfat rw 0 0\n")
        << QString() << QStringList{u"/"_s};

    // \134 is a backslash and \011 a tab. "\04" has two digits where an escape needs three, so it
    // stays as it is written. The line "garbage" has no mount point field and is skipped without
    // ending the parse.
    QTest::newRow("escaped characters and a short line")
        << QByteArray("/dev/sdb1 /media/ann/a\\134b\\011c vfat rw 0 0\n"
                      "garbage\n"
                      "/dev/sdb2 /media/ann/\\04 vfat rw 0 0\n")
        << u"ann"_s
        << QStringList{u"/"_s, u"/media/ann/\\04"_s, u"/media/ann/a\\b\tc"_s};

    // The kernel escapes only a space, tab, newline or backslash of a name:
    // any other byte, a carriage return among them, is part of the name.
    QTest::newRow("a carriage return in a folder name")
        << QByteArray("/dev/sda2 / ext4 rw 0 0\n"
                      "/dev/sdb1 /media/ann/a\rb vfat rw 0 0\n"
                      "/dev/sdc1 /mnt/x\v\fy ext4 rw 0 0\n")
        << u"ann"_s << QStringList{u"/"_s, u"/media/ann/a\rb"_s, u"/mnt/x\v\fy"_s};
    // Both forms drop the whole line: the escape \000 and a raw NUL byte. The raw one is appended
    // as a character, because a QByteArray made from a literal would end there.
    QTest::newRow("a NUL is no part of a path")
        << (QByteArray("/dev/sdb1 /media/ann/a\\000b vfat rw 0 0\n/dev/sdb2 /mnt/c") + '\0'
            + QByteArray("d ext4 rw 0 0\n"))
        << u"ann"_s << QStringList{u"/"_s};
    // A path that climbs above the root is dropped, not shortened to "/d". Dot steps that stay
    // inside are resolved: "/x/../y/." becomes "/y".
    QTest::newRow("a mount point above the root")
        << QByteArray("/dev/sdb1 /../d ext4 rw 0 0\n"
                      "/dev/sdb2 /../etc/hosts ext4 rw 0 0\n"
                      "/dev/sdb3 /x/../y/. ext4 rw 0 0\n")
        << QString() << QStringList{u"/"_s, u"/y"_s};
    // Linux reads a leading "//" as "/"; Qt 6.8's cleanPath keeps it.
    QTest::newRow("a mount point with a leading double slash")
        << QByteArray("/dev/sdb1 //.//d ext4 rw 0 0\n"
                      "/dev/sdb2 ///mnt//e/ ext4 rw 0 0\n")
        << QString() << QStringList{u"/"_s, u"/d"_s, u"/mnt/e"_s};
    // \501 is 5*64 + 1 = 321, more than a byte can hold, so the text stays. \101 is 65, the letter
    // A.
    QTest::newRow("an escape is the octal value of one byte")
        << QByteArray("/dev/sdb1 /mnt/x\\501 ext4 rw 0 0\n"
                      "/dev/sdb2 /mnt/y\\101 ext4 rw 0 0\n")
        << QString() << QStringList{u"/"_s, u"/mnt/x\\501"_s, u"/mnt/yA"_s};
}

// The parser takes the text and the user as arguments, so no row depends on the machine's mounts.
void TestDrivesPosix::mountTable()
{
    QFETCH(QByteArray, table);
    QFETCH(QString, user);
    QFETCH(QStringList, points);
    QCOMPARE(mountPointsFromTable(table, user), points);
}

// The list is a snapshot: list() reads the table, and driveOf and currentFolderOf then answer from
// what it read. A drive the user sees in a list thus keeps its meaning until the next list.
void TestDrivesPosix::mountTableIsReadOncePerList()
{
    QTemporaryDir tmp;
    makeFolders(tmp.path(), {u"a/x"_s, u"b"_s});
    const QString a = tmp.filePath(u"a"_s), b = tmp.filePath(u"b"_s);
    const QString missing = tmp.filePath(u"missing"_s);
    const QString table = tmp.filePath(u"mounts"_s);
    // "b" exists as a folder but is not in the table, "missing" is in the table but does not
    // exist. This separates what the table says from what is on disk.
    writeFile(table, "/dev/sda1 / ext4 rw 0 0\n" + diskLine(a) + diskLine(missing));

    // Without a list the drives are read when first needed.
    QCOMPARE(mountTableDrives(table, u"ann"_s)->driveOf(a + u"/x"_s), a);

    const std::unique_ptr<DriveTree> d = mountTableDrives(table, u"ann"_s);
    QList<Drive> expected{{u"/"_s, u"/"_s}, {a, a}, {missing, missing}};
    // A mount point is not looked at: one that is gone is still a drive.
    QCOMPARE(d->list(), expected);
    QCOMPARE(d->driveOf(a + u"/x/y"_s), a);
    // The match goes by the path text, so it works below a folder that does not exist.
    QCOMPARE(d->driveOf(missing + u"/deep/er"_s), missing);
    QCOMPARE(d->driveOf(b), u"/"_s);
    // "ab" begins with the same letters as the drive "a" but is not inside it: a mount point has
    // to match whole folder names.
    QCOMPARE(d->driveOf(tmp.path() + u"/ab"_s), u"/"_s);

    // The table changes: the drives stay those of the last list until the
    // next one.
    writeFile(table, "/dev/sda1 / ext4 rw 0 0\n" + diskLine(b));
    QCOMPARE(d->driveOf(b), u"/"_s);
    QCOMPARE(d->driveOf(a + u"/x"_s), a);
    // QFAIL leaves the function by returning, so the handler below sees just what the call throws.
    try {
        d->currentFolderOf(b);
        QFAIL("a drive that the last list did not have was opened");
    } catch (const PlatformError& e) {
        // "b" is in the file by now, yet opening it fails with "no medium", since the last list is
        // what counts.
        QCOMPARE(e.description(), describeErrno(ENOMEDIUM));
    }
    expected = {{u"/"_s, u"/"_s}, {b, b}};
    QCOMPARE(d->list(), expected);
    QCOMPARE(d->driveOf(b), b);
    // With "a" gone from the table, its folders fall to the next drive above them, here the root.
    QCOMPARE(d->driveOf(a + u"/x"_s), u"/"_s);

    // A table that cannot be read still gives the root.
    const std::unique_ptr<DriveTree> none = mountTableDrives(tmp.filePath(u"nothing"_s), QString());
    const QList<Drive> rootOnly{{u"/"_s, u"/"_s}};
    QCOMPARE(none->list(), rootOnly);
    QCOMPARE(none->driveOf(a), u"/"_s);
}

void TestDrivesPosix::onlyThePickedDriveIsOpened_data()
{
    QTest::addColumn<QString>("drive");  // relative to the temp folder
    QTest::addColumn<int>("error");      // 0: it opens

    // Each is in the table as a disk partition; none is mounted.
    QTest::newRow("gone") << "missing" << ENOENT;
    QTest::newRow("a file") << "file" << ENOTDIR;
    // The folder is there, but nothing is mounted on it. If the kernel marks mount roots, that
    // shows and opening fails with ENOMEDIUM; if not, the folder cannot be told from a mounted
    // drive and opens.
    QTest::newRow("a folder without its mount") << "plain" << (kernelMarksMountRoots() ? ENOMEDIUM : 0);
    // This folder exists too, so the error comes from its absence in the list.
    QTest::newRow("not in the table") << "unlisted" << ENOMEDIUM;
}

void TestDrivesPosix::onlyThePickedDriveIsOpened()
{
    QFETCH(QString, drive);
    QFETCH(int, error);
    QTemporaryDir tmp;
    makeFolders(tmp.path(), {u"plain/sub"_s, u"unlisted"_s});
    writeFile(tmp.filePath(u"file"_s), "x");
    QByteArray text = "/dev/sda1 / ext4 rw 0 0\n";
    for (const char* point : {"missing", "file", "plain"})
        text += diskLine(tmp.filePath(QString::fromLatin1(point)));
    writeFile(tmp.filePath(u"mounts"_s), text);

    const std::unique_ptr<DriveTree> d = mountTableDrives(tmp.filePath(u"mounts"_s), QString());
    // The root and the three points of the table: listing does not leave out the missing folder or
    // the file, which show up when they are opened.
    QCOMPARE(d->list().size(), 4);
    const QString root = tmp.filePath(drive);
    if (error == 0) {
        // The process's current folder is not on this drive, so the drive opens at its own root.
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
    CurrentFolder cd(tmp.filePath(u"plain/sub"_s));
    // A relative path is resolved against the process's folder first, giving "plain/sub", and the
    // deepest mount point above that is "plain".
    QCOMPARE(d->driveOf(u"."_s), tmp.filePath(u"plain"_s));
    QCOMPARE(d->currentFolderOf(u"/"_s), u"/"_s);
}

void TestDrivesPosix::listsTheRootFirstAndTheMountTable()
{
    // The real mounts differ from machine to machine, so the checks below are rules that hold for
    // any table, not fixed names.
    DriveTree& d = realDriveTree();
    const QList<Drive> list = d.list();
    QVERIFY(!list.isEmpty());
    QCOMPARE(list.first().root, u"/"_s);

    // The drives of the machine's mount table, as they are in it.
    QFile mounts(u"/proc/self/mounts"_s);
    QVERIFY(mounts.open(QIODevice::ReadOnly));
    QStringList roots;
    for (const Drive& drive : list)
        roots.append(drive.root);
    // The same parser runs on the test's own read of the table. This shows that the service adds,
    // drops and reorders nothing; the filter itself is tested by the mountTable rows.
    QCOMPARE(roots, mountPointsFromTable(mounts.readAll(), processUser()));

    QSet<QString> seen;
    for (const Drive& drive : list) {
        QVERIFY2(!seen.contains(drive.root), qPrintable(drive.root));
        QVERIFY(!drive.label.isEmpty());
        seen.insert(drive.root);
        // A mount point belongs to its own drive and not to the one it is mounted in, so the
        // longest match must win.
        QCOMPARE(d.driveOf(drive.root), drive.root);
    }
    QCOMPARE(d.driveOf(u"/"_s), u"/"_s);
    QCOMPARE(d.separator(), u"/"_s);
    QCOMPARE(d.fallbackFolder(), u"/"_s);
}

void TestDrivesPosix::currentFolderOfTheDrives()
{
    QTemporaryDir tmp;
    makeFolders(tmp.path(), {u"a/b"_s});
    const QString here = tmp.filePath(u"a/b"_s);
    CurrentFolder cd(here);

    DriveTree& d = realDriveTree();
    QCOMPARE(d.currentFolder(), here);
    // Which drive this is depends on where temporary folders lie: it is the root unless a mount
    // point above them counts as a drive.
    const QString drive = d.driveOf(here);
    QVERIFY(here.startsWith(drive));
    QCOMPARE(d.driveOf(u"."_s), drive);

    // The drive of the process's current folder keeps that folder, the
    // others their root.
    QCOMPARE(d.currentFolderOf(drive), here);
    // If the temporary folder is on the root drive, "/" is the drive that keeps the current
    // folder, and this check would not hold.
    if (drive != u"/"_s)
        QCOMPARE(d.currentFolderOf(u"/"_s), u"/"_s);

    // A folder that is no mount point is no drive that can be opened.
    for (const QString& notADrive : {tmp.path(), tmp.filePath(u"missing"_s)}) {
        try {
            d.currentFolderOf(notADrive);
            QFAIL(qPrintable(notADrive + u" opened as a drive"_s));
        } catch (const PlatformError& e) {
            // Just the presence of a description is checked here; onlyThePickedDriveIsOpened
            // compares the exact errors.
            QVERIFY(!e.description().isEmpty());
        }
    }
}

void TestDrivesPosix::removedCurrentFolderFallsBackToTheRoot()
{
    QTemporaryDir tmp;
    makeFolders(tmp.path(), {u"gone"_s});
    // The process has to enter the folder before it is removed. Linux lets a process stay in a
    // deleted folder, and asking for its path then fails.
    CurrentFolder cd(tmp.filePath(u"gone"_s));
    QVERIFY(QDir(tmp.path()).rmdir(u"gone"_s));

    DriveTree& d = realDriveTree();
    QCOMPARE(d.currentFolder(), u"/"_s);
    // The drive's kept folder is gone as well, so this must give the root instead of throwing.
    QCOMPARE(d.currentFolderOf(u"/"_s), u"/"_s);
}

void TestDrivesPosix::subFoldersInListOrder()
{
    QTemporaryDir tmp;
    const QString base = tmp.path();
    // The names cover the ordering: "Alpha" and "alpha" are equal without case and need a fixed
    // order, and "ALPHA2" must not come before them. The file system has to tell upper from lower
    // case.
    makeFolders(base, {u"beta/inner"_s, u"Alpha"_s, u"alpha"_s, u"ALPHA2"_s, u".hidden"_s,
                       u"日本語"_s, u"with space"_s, u"Zeta"_s});
    QFile file(tmp.filePath(u"file.txt"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // A link counts by its target: the one to a folder is listed under its own name, while the
    // link to a file and the one to nothing are not.
    QVERIFY(QFile::link(tmp.filePath(u"beta"_s), tmp.filePath(u"link to beta"_s)));
    QVERIFY(QFile::link(tmp.filePath(u"file.txt"_s), tmp.filePath(u"link to file"_s)));
    QVERIFY(QFile::link(tmp.filePath(u"nowhere"_s), tmp.filePath(u"broken link"_s)));

    // The order ignores case, so "beta" comes before "Zeta", and the Japanese name follows the
    // Latin ones. ".hidden" is left out.
    QStringList expected;
    for (const char* name : {"Alpha", "alpha", "ALPHA2", "beta", "link to beta", "with space",
                             "Zeta", "日本語"})
        expected.append(base + u'/' + QString::fromUtf8(name));
    QCOMPARE(realDriveTree().subFolders(base), expected);
    // The slash at the end of the argument must not appear twice in the results.
    QCOMPARE(realDriveTree().subFolders(base + u"/beta/"_s),
             QStringList{base + u"/beta/inner"_s});
    // An empty folder gives an empty list; an exception is kept for folders that cannot be read.
    QCOMPARE(realDriveTree().subFolders(base + u"/Zeta"_s), QStringList());

    // The root's sub-folders carry one slash.
    for (const QString& path : realDriveTree().subFolders(u"/"_s)) {
        QVERIFY2(path.startsWith(u'/') && !path.startsWith(u"//"_s), qPrintable(path));
        // isDir follows links, so top-level links to folders, such as /bin on many systems, pass
        // as well.
        QVERIFY(QFileInfo(path).isDir());
    }
}

void TestDrivesPosix::subFoldersFailWithThePlatformDescription_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("error");
    // The two errors must stay distinct, so that the message can tell a missing folder from a path
    // that names a file.
    QTest::newRow("missing folder") << u"missing"_s << ENOENT;
    QTest::newRow("a file") << u"file.txt"_s << ENOTDIR;
}

void TestDrivesPosix::subFoldersFailWithThePlatformDescription()
{
    QFETCH(QString, name);
    QFETCH(int, error);
    QTemporaryDir tmp;
    QFile file(tmp.filePath(u"file.txt"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    try {
        realDriveTree().subFolders(tmp.filePath(name));
        QFAIL("opened");
    } catch (const PlatformError& e) {
        // The text is built from the errno value and not written out, so the test does not depend
        // on the system's wording or language.
        QCOMPARE(e.description(), describeErrno(error));
    }
}

// Makes a QCoreApplication without a GUI, so the tests run with no display.
QTEST_GUILESS_MAIN(TestDrivesPosix)
#include "tst_drives_posix.moc"
