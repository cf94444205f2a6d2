#include "platform/drives.h"
#include "platform/mount_table_linux.h"

#include "platform/error.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace vellox::platform {

namespace {

QString rootPath() { return QStringLiteral("/"); }

// The mount table writes space, tab, newline and backslash as \ooo, the
// octal value of a byte (\000 to \377).
QByteArray unescapeMountField(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = digits.size() == 3 && digits[0] <= '3'
                      && std::all_of(digits.begin(), digits.end(),
                                     [](char d) { return d >= '0' && d <= '7'; });
            if (ok) {
                out.append(char(digits.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

// The fields of a line of the mount table.  They are separated by spaces (or
// tabs, as getmntent reads them); every other byte belongs to the field: the
// kernel escapes only a space, tab, newline or backslash of a name, so a
// carriage return or a vertical tab in a folder name stands there as it is.
QList<QByteArray> mountFields(const QByteArray& line)
{
    QList<QByteArray> fields;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        if (i < line.size() && line[i] != ' ' && line[i] != '\t')
            continue;
        if (i > start)
            fields.append(line.mid(start, i - start));
        start = i + 1;
    }
    return fields;
}

bool isUnder(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

bool isUnderAny(const QString& path, std::initializer_list<const char*> folders)
{
    return std::any_of(folders.begin(), folders.end(),
                       [&](const char* f) { return isUnder(path, QString::fromLatin1(f)); });
}

// File systems of the kernel and the desktop's helpers, which hold no files
// of the user even where they are mounted among the removable media.
bool isPseudoType(const QByteArray& type)
{
    static const QSet<QByteArray> pseudo{
        "autofs", "binfmt_misc", "bpf", "cgroup", "cgroup2", "configfs", "debugfs",
        "devpts", "devtmpfs", "efivarfs", "fuse.gvfsd-fuse", "fuse.portal", "fusectl",
        "hugetlbfs", "mqueue", "nsfs", "proc", "pstore", "ramfs", "rpc_pipefs",
        "securityfs", "selinuxfs", "sysfs", "tmpfs", "tracefs"};
    return pseudo.contains(type);
}

bool isNetworkType(const QByteArray& type)
{
    static const QSet<QByteArray> network{"nfs", "nfs4", "cifs", "smb3", "smbfs", "afs",
                                          "ceph", "glusterfs", "fuse.sshfs", "fuse.rclone"};
    return network.contains(type);
}

// File systems that hold files but name no device as their source.
bool isDevicelessStore(const QByteArray& source, const QByteArray& type)
{
    // A ZFS dataset ("pool/dataset"); its snapshots ("pool/dataset@name")
    // are read-only copies, not places to save.
    if (type == "zfs")
        return !source.contains('@');
    // sshfs as older fstab lines mount it: type fuse, source "sshfs#host:path".
    return type == "fuse" && source.startsWith("sshfs#");
}

QString decodePath(const QByteArray& bytes) { return QFile::decodeName(bytes); }

// QDir::cleanPath of an absolute path, with a leading "//" made "/": Linux
// takes any run of slashes at the start for the root, while Qt 6.8's
// cleanPath keeps two of them (as a network path's start).
QString cleanAbsolutePath(const QString& path)
{
    QString clean = QDir::cleanPath(path);
    while (clean.startsWith(QLatin1String("//")))
        clean.remove(0, 1);
    return clean;
}

// A name that does not survive decoding and encoding again cannot be opened
// by its decoded path, so the lists leave it out.
bool roundTrips(const QByteArray& bytes) { return QFile::encodeName(decodePath(bytes)) == bytes; }

QString userName()
{
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return QString();
}

QString joinPath(const QString& folder, const QString& name)
{
    return joinFolderPath(folder, name, QLatin1Char('/'));
}

#ifdef ENOMEDIUM
constexpr int noMediumError = ENOMEDIUM;
#else
constexpr int noMediumError = ENODEV;
#endif

// Opens nothing but `folder` itself: the folder a drive stands for must be
// there, must still be the root of a mount (a drive unmounted after the list
// was read leaves the bare folder beneath it) and must be searchable.
void checkMountedFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct statx st {};
    if (::statx(AT_FDCWD, path.constData(), 0, STATX_TYPE, &st) != 0)
        throw PlatformError(describeErrno(errno));
    if (!S_ISDIR(st.stx_mode))
        throw PlatformError(describeErrno(ENOTDIR));
    if (folder != rootPath() && (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0
        && (st.stx_attributes & STATX_ATTR_MOUNT_ROOT) == 0)
        throw PlatformError(describeErrno(noMediumError));
    if (::access(path.constData(), X_OK) != 0)
        throw PlatformError(describeErrno(errno));
}

class PosixDrives final : public DriveTree {
public:
    PosixDrives(QString tablePath, QString user)
        : tablePath_(std::move(tablePath)), user_(std::move(user))
    {
    }

    QList<Drive> list() override
    {
        readTable();
        QList<Drive> drives;
        for (const QString& point : points_)
            drives.append({point, point});
        return drives;
    }

    QString driveOf(const QString& path) override
    {
        return driveAmong(mountPoints(), fullPath(path));
    }

    QString currentFolderOf(const QString& drive) override
    {
        const QString full = fullPath(drive);
        const QStringList& points = mountPoints();
        if (!points.contains(full))
            throw PlatformError(describeErrno(noMediumError));
        checkMountedFolder(full);
        const QString here = currentFolder();
        return driveAmong(points, here) == full ? here : full;
    }

    QString currentFolder() override
    {
        std::vector<char> buffer(PATH_MAX);
        while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
            if (errno != ERANGE)
                return fallbackFolder();  // the current folder has been removed
            buffer.resize(buffer.size() * 2);
        }
        return decodePath(QByteArray(buffer.data()));
    }

    QString fullPath(const QString& path) override
    {
        if (path.isEmpty())
            return currentFolder();
        QString full = path.startsWith(QLatin1Char('/')) ? path
                                                          : joinPath(currentFolder(), path);
        full = cleanAbsolutePath(full);
        // Above the root there is only the root.
        while (full.startsWith(QLatin1String("/..")) && (full.size() == 3 || full[3] == u'/'))
            full = full.size() == 3 ? rootPath() : full.mid(3);
        return full;
    }

    QStringList pathChain(const QString& folder) override
    {
        const QString full = fullPath(folder);
        QStringList chain{rootPath()};
        QString step;
        for (const QString& name : full.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            step += QLatin1Char('/') + name;
            chain.append(step);
        }
        return chain;
    }

    QString folderName(const QString& folder) override
    {
        const QString full = fullPath(folder);
        return full == rootPath() ? rootPath() : full.section(QLatin1Char('/'), -1);
    }

    QStringList subFolders(const QString& folder) override
    {
        const QString full = fullPath(folder);
        DIR* dir = ::opendir(QFile::encodeName(full).constData());
        if (!dir)
            throw PlatformError(describeErrno(errno));

        QStringList names;
        int failure = 0;
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (!entry) {
                failure = errno;
                break;
            }
            const QByteArray name(entry->d_name);
            // "." and "..", and the hidden folders of the programs.
            if (name.startsWith('.') || !roundTrips(name))
                continue;
            bool folderEntry = entry->d_type == DT_DIR;
            if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
                struct stat st {};
                folderEntry = ::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0
                              && S_ISDIR(st.st_mode);
            }
            if (folderEntry)
                names.append(decodePath(name));
        }
        ::closedir(dir);
        if (failure != 0)
            throw PlatformError(describeErrno(failure));

        return sortedFolderPaths(full, std::move(names), QLatin1Char('/'));
    }

    QString fallbackFolder() override { return rootPath(); }

    QString separator() const override { return QStringLiteral("/"); }

private:
    // The mount table is read by list(), once for each showing of the drive
    // list, and nothing of it is looked at on the disk: a mount point is
    // opened only when its drive is (checkMountedFolder), so a network share
    // that hangs holds up no other drive.
    void readTable()
    {
        QFile table(tablePath_);
        QByteArray text;
        if (table.open(QIODevice::ReadOnly))
            text = table.readAll();
        points_ = mountPointsFromTable(text, user_);
    }

    // The drives of the last list(); read now if there was none.
    const QStringList& mountPoints()
    {
        if (points_.isEmpty())
            readTable();
        return points_;
    }

    // The deepest of `points` that holds `full`.
    static QString driveAmong(const QStringList& points, const QString& full)
    {
        QString best = rootPath();
        for (const QString& point : points)
            if (point.size() > best.size() && isUnder(full, point))
                best = point;
        return best;
    }

    const QString tablePath_;
    const QString user_;
    QStringList points_;  // never empty once read: "/" is always in it
};

} // namespace

QStringList mountPointsFromTable(const QByteArray& table, const QString& user)
{
    const QStringList media =
        user.isEmpty() ? QStringList()
                       : QStringList{QStringLiteral("/media/") + user,
                                     QStringLiteral("/run/media/") + user};

    QStringList points;
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> fields = mountFields(line);
        if (fields.size() < 3)
            continue;
        const QByteArray source = unescapeMountField(fields[0]);
        const QByteArray pointBytes = unescapeMountField(fields[1]);
        const QByteArray& type = fields[2];
        // No path holds a NUL (the kernel never writes one, but \000 decodes
        // to it): the name would end there when the folder is opened.
        if (!pointBytes.startsWith('/') || pointBytes.contains('\0') || !roundTrips(pointBytes))
            continue;
        const QString point = cleanAbsolutePath(decodePath(pointBytes));
        // The kernel writes canonical paths; cleanPath keeps a ".." above the
        // root, which no folder path of the drives has ("/../d" is "/d").
        if (point == QLatin1String("/..") || point.startsWith(QLatin1String("/../")))
            continue;

        bool wanted = false;
        if (std::any_of(media.begin(), media.end(),
                        [&](const QString& m) { return point.startsWith(m + QLatin1Char('/')); })) {
            // What the desktop mounted for the user: sticks, cards, discs, images.
            wanted = !isPseudoType(type);
        } else if (isUnderAny(point, {"/proc", "/sys", "/dev", "/run", "/boot", "/efi", "/snap",
                                      "/var/snap", "/var/lib", "/etc"})) {
            // The system's own mounts: kernel interfaces, boot partitions,
            // package images, container layers and the single files that a
            // container gets mounted into /etc.
            wanted = false;
        } else if (point.startsWith(QLatin1String("/media/"))
                   && point.indexOf(QLatin1Char('/'), 7) > 0) {
            // Another user's media (/media/<user>/<name>); /media/<name>
            // mounts of the system are taken like any other.
            wanted = false;
        } else {
            wanted = (source.startsWith("/dev/") && type != "squashfs" && !isPseudoType(type))
                     || isNetworkType(type) || isDevicelessStore(source, type);
        }
        if (wanted && point != rootPath() && !points.contains(point))
            points.append(point);
    }
    std::sort(points.begin(), points.end(), folderNameLess);
    points.prepend(rootPath());
    return points;
}

std::unique_ptr<DriveTree> mountTableDrives(const QString& tablePath, const QString& user)
{
    return std::make_unique<PosixDrives>(tablePath, user);
}

DriveTree& realDriveTree()
{
    static PosixDrives d(QStringLiteral("/proc/self/mounts"), userName());
    return d;
}

} // namespace vellox::platform
