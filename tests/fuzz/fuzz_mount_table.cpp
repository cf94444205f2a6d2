// The mount-table reader on any bytes as the table and any user name: the
// drives that mountTableDrives() offers are "/" first and then exactly the
// mount points that the rules below take, each an absolute, clean path that
// a line of the table names (escapes decoded), each once, in the order of
// folderNameLess; driveOf() finds each drive as its own.
//
// The table is read as the kernel writes /proc/self/mounts: lines end at a
// newline, fields are separated by spaces (or tabs), and the kernel writes a
// space, tab, newline or backslash of a name as a three-digit octal escape
// \ooo (at most \377).  Any other byte, a carriage return or a vertical tab
// among them, is part of the name.
//
// Input: one byte n, n % 32 bytes of user name (UTF-8), then the table.

#include "platform/drives.h"
#include "platform/mount_table_linux.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace vellox::platform;

namespace {

int tableFd = -1;
QString tablePath;

QByteArray decodeEscapes(const QByteArray& field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto octal = [&](qsizetype k, char high) {
            return k < field.size() && field[k] >= '0' && field[k] <= high;
        };
        if (field[i] == '\\' && octal(i + 1, '3') && octal(i + 2, '7') && octal(i + 3, '7')) {
            out.append(char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8
                            + (field[i + 3] - '0')));
            i += 3;
        } else {
            out.append(field[i]);
        }
    }
    return out;
}

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF):
// the names that decode to a path and encode back to the same bytes.
bool isStrictUtf8(const QByteArray& bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned c = s[i];
        int more = 0;
        unsigned low = 0x80, high = 0xBF;
        if (c < 0x80) { ++i; continue; }
        else if (c >= 0xC2 && c <= 0xDF) more = 1;
        else if (c == 0xE0) { more = 2; low = 0xA0; }
        else if (c == 0xED) { more = 2; high = 0x9F; }
        else if (c >= 0xE1 && c <= 0xEF) more = 2;
        else if (c == 0xF0) { more = 3; low = 0x90; }
        else if (c >= 0xF1 && c <= 0xF3) more = 3;
        else if (c == 0xF4) { more = 3; high = 0x8F; }
        else return false;
        if (i + more >= n)
            return false;
        if (s[i + 1] < low || s[i + 1] > high)
            return false;
        for (int k = 2; k <= more; ++k)
            if (s[i + k] < 0x80 || s[i + k] > 0xBF)
                return false;
        i += more + 1;
    }
    return true;
}

// An absolute path without empty, "." or ".." steps and without a slash at
// the end but the root's own.
bool isCleanAbsolute(const QString& path)
{
    if (path == u"/"_s)
        return true;
    if (!path.startsWith(u'/') || path.endsWith(u'/'))
        return false;
    const QStringList steps = path.mid(1).split(u'/');
    return std::none_of(steps.begin(), steps.end(), [](const QString& step) {
        return step.isEmpty() || step == u"."_s || step == u".."_s;
    });
}

bool under(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + u'/');
}

const QSet<QByteArray> pseudoTypes{
    "autofs", "binfmt_misc", "bpf", "cgroup", "cgroup2", "configfs", "debugfs",
    "devpts", "devtmpfs", "efivarfs", "fuse.gvfsd-fuse", "fuse.portal", "fusectl",
    "hugetlbfs", "mqueue", "nsfs", "proc", "pstore", "ramfs", "rpc_pipefs",
    "securityfs", "selinuxfs", "sysfs", "tmpfs", "tracefs"};
const QSet<QByteArray> networkTypes{"nfs", "nfs4", "cifs", "smb3", "smbfs", "afs",
                                    "ceph", "glusterfs", "fuse.sshfs", "fuse.rclone"};
const QStringList systemFolders{u"/proc"_s, u"/sys"_s, u"/dev"_s, u"/run"_s,
                                u"/boot"_s, u"/efi"_s, u"/snap"_s, u"/var/snap"_s,
                                u"/var/lib"_s, u"/etc"_s};

// Whether a line's mount is offered, by the rules of the drive list.
bool offered(const QByteArray& source, const QString& point, const QByteArray& type,
             const QString& user)
{
    // The user's removable media: anything but a pseudo file system.
    if (!user.isEmpty()
        && (point.startsWith(u"/media/"_s + user + u'/')
            || point.startsWith(u"/run/media/"_s + user + u'/')))
        return !pseudoTypes.contains(type);
    // The system's own places, and another user's media.
    for (const QString& folder : systemFolders)
        if (under(point, folder))
            return false;
    if (point.startsWith(u"/media/"_s) && point.indexOf(u'/', 7) >= 7)
        return false;
    // A device, a network share, or a store without a device.
    if (source.startsWith("/dev/"))
        if (type != "squashfs" && !pseudoTypes.contains(type))
            return true;
    if (networkTypes.contains(type))
        return true;
    if (type == "zfs" && !source.contains('@'))
        return true;
    return type == "fuse" && source.startsWith("sshfs#");
}

std::string show(const QStringList& list)
{
    std::string out;
    for (const QString& s : list)
        out += "  [" + s.toStdString() + "]\n";
    return out;
}

[[noreturn]] void fail(const char* what, const QStringList& got, const QStringList& expected)
{
    std::fprintf(stderr, "%s\ngot:\n%sexpected:\n%s", what, show(got).c_str(),
                 show(expected).c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The table lives in memory; the reader opens it by its path.
    tableFd = memfd_create("mounts", 0);
    if (tableFd < 0)
        std::abort();
    tablePath = QStringLiteral("/proc/self/fd/%1").arg(tableFd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t nameLength = std::min<size_t>(data[0] % 32, size - 1);
    const QString user = QString::fromUtf8(reinterpret_cast<const char*>(data + 1),
                                           qsizetype(nameLength));
    const QByteArray table(reinterpret_cast<const char*>(data + 1 + nameLength),
                           qsizetype(size - 1 - nameLength));

    if (ftruncate(tableFd, 0) != 0
        || pwrite(tableFd, table.constData(), size_t(table.size()), 0) != table.size())
        std::abort();

    // What the table names and what the rules take of it.
    QStringList named, expected;
    for (const QByteArray& line : table.split('\n')) {
        QList<QByteArray> fields;
        for (const QByteArray& f : line.split(' '))
            for (const QByteArray& g : f.split('\t'))
                if (!g.isEmpty())
                    fields.append(g);
        if (fields.size() < 3)
            continue;
        const QByteArray pointBytes = decodeEscapes(fields[1]);
        // A name with a NUL in it is no path.
        if (!pointBytes.startsWith('/') || pointBytes.contains('\0') || !isStrictUtf8(pointBytes))
            continue;
        // Linux takes any run of slashes at the start for the root.
        QString point = QDir::cleanPath(QString::fromUtf8(pointBytes));
        point.replace(QRegularExpression(u"^/+"_s), u"/"_s);
        if (!isCleanAbsolute(point))
            continue;  // a ".." above the root: no path of the drives
        named.append(point);
        if (point != u"/"_s && !expected.contains(point)
            && offered(decodeEscapes(fields[0]), point, fields[2], user))
            expected.append(point);
    }
    std::sort(expected.begin(), expected.end(), folderNameLess);
    expected.prepend(u"/"_s);

    auto drives = mountTableDrives(tablePath, user);
    const QList<Drive> list = drives->list();
    QStringList got;
    for (const Drive& d : list) {
        got.append(d.root);
        if (d.label != d.root)
            fail("a drive's label is not its root", got, expected);
    }

    if (got.isEmpty() || got.front() != u"/"_s)
        fail("the list does not begin with the root", got, expected);
    for (qsizetype i = 0; i < got.size(); ++i) {
        const QString& d = got[i];
        if (!isCleanAbsolute(d) || d.contains(QChar(0)))
            fail("a drive is no absolute, clean path", got, expected);
        if (i > 0 && !named.contains(d))
            fail("a drive that the table does not name", got, expected);
        if (got.indexOf(d) != i)
            fail("a drive twice", got, expected);
        if (i > 1 && !folderNameLess(got[i - 1], d))
            fail("the drives are not in folderNameLess order", got, expected);
    }
    // The order is a strict one over the whole list, not only between
    // neighbours: the sort relies on it.
    for (qsizetype i = 1; i < got.size() && got.size() <= 64; ++i)
        for (qsizetype j = i + 1; j < got.size(); ++j)
            if (!folderNameLess(got[i], got[j]) || folderNameLess(got[j], got[i]))
                fail("folderNameLess is no strict order on the drives", got, expected);
    if (QSet<QString>(got.begin(), got.end()) != QSet<QString>(expected.begin(), expected.end()))
        fail("the drives differ from the rules", got, expected);
    if (got != expected)
        fail("the drives are in another order", got, expected);

    for (const QString& d : got)
        if (drives->driveOf(d) != d)
            fail("driveOf does not find a drive as its own", got, expected);
    return 0;
}
