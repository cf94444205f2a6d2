#include "platform/drives.h"
#include "platform/error.h"
#include "platform/error_win.h"
#include "platform/services.h"

#include "under_wine_win.h"

#include <QtTest>

#include <windows.h>

using namespace Qt::StringLiterals;

using namespace vellox::platform;

// Windows drives: the drive letters with their labels, the current folder
// that the system keeps for each drive, and the folders in backslash paths.
namespace {

const wchar_t* wide(const QString& s) { return reinterpret_cast<const wchar_t*>(s.utf16()); }

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// Sets the folder that the system keeps for a drive that is not the
// current one (the "=C:" variable) for the test's lifetime.
class KeptFolder {
public:
    KeptFolder(QChar letter, const QString& folder) : name_(u'=' + letter + u':')
    {
        SetEnvironmentVariableW(wide(name_), wide(folder));
    }
    ~KeptFolder() { SetEnvironmentVariableW(wide(name_), nullptr); }

private:
    QString name_;
};

// A drive letter that names no drive now.
QString unusedDrive()
{
    const DWORD used = GetLogicalDrives();
    for (int i = 25; i >= 3; --i)
        if (!(used & (1u << i)))
            return QString(QChar(u'A' + i)) + u":\\"_s;
    return QString();
}

} // namespace

class TestDrivesWin : public QObject {
    Q_OBJECT

private slots:
    void listsTheDriveLetters();
    void keepsACurrentFolderForEachDrive();
    void driveThatCannotBeOpenedReportsAnError();
    void subFoldersInListOrder();
    void subFoldersOfWhatIsNoFolder();
};

void TestDrivesWin::listsTheDriveLetters()
{
    const QList<Drive> list = driveTree().list();
    QVERIFY(!list.isEmpty());

    QStringList roots;
    const QRegularExpression labelForm(u"^[a-z]:( \\[.+\\])?$"_s);
    for (const Drive& d : list) {
        roots.append(d.root);
        QVERIFY2(QRegularExpression(u"^[A-Z]:\\\\$"_s).match(d.root).hasMatch(),
                 qPrintable(d.root));
        // "c:", or "c: [Windows]" for a drive with a volume label.
        QVERIFY2(labelForm.match(d.label).hasMatch(), qPrintable(d.label));
        QCOMPARE(d.label.left(2), d.root.left(2).toLower());
        QVERIFY(!d.label.endsWith(u' '));
    }
    QStringList sorted = roots;
    sorted.sort();
    QCOMPARE(roots, sorted);
    QVERIFY(roots.contains(driveTree().fallbackFolder()));
    if (underWine()) {
        // Wine's drives: C: for its own Windows folder, Z: for the Linux
        // root.
        QVERIFY(roots.contains(u"C:\\"_s));
        QVERIFY(roots.contains(u"Z:\\"_s));
    }
}

void TestDrivesWin::keepsACurrentFolderForEachDrive()
{
    DriveTree& d = driveTree();
    const QString here = d.currentFolder();
    QCOMPARE(here, native(QDir::currentPath()));
    const QString hereDrive = d.driveOf(here);
    QCOMPARE(d.currentFolderOf(hereDrive), here);

    // Another drive keeps the folder last set for it, or its root.  The
    // test needs a second drive: under Wine, C: beside Z:.
    QString other;
    for (const Drive& drive : d.list())
        if (drive.root != hereDrive && GetDriveTypeW(wide(drive.root)) == DRIVE_FIXED)
            other = drive.root;
    if (other.isEmpty())
        QSKIP("a single fixed drive");

    QTemporaryDir scratch(native(other) + u"vellox-drives-XXXXXX"_s);
    QVERIFY2(scratch.isValid(), qPrintable(scratch.errorString()));
    const QString kept = native(scratch.path());
    {
        const KeptFolder keep(other[0], kept);
        QCOMPARE(d.currentFolderOf(other), kept);
        QCOMPARE(d.fullPath(other.left(2)), kept);  // "C:" alone
    }
    {
        const KeptFolder keep(other[0], kept + u"\\gone"_s);
        QCOMPARE(d.currentFolderOf(other), other);  // a removed folder leaves the root
    }
    QCOMPARE(d.currentFolderOf(other), other);
    QCOMPARE(d.currentFolder(), here);  // the process's own folder stayed
}

void TestDrivesWin::driveThatCannotBeOpenedReportsAnError()
{
    const QString missing = unusedDrive();
    if (missing.isEmpty())
        QSKIP("every drive letter is in use");
    const UINT modeBefore = GetThreadErrorMode();
    try {
        driveTree().currentFolderOf(missing);
        QFAIL("a drive letter without a drive opened");
    } catch (const PlatformError& e) {
        QVERIFY(!e.description().isEmpty());
    }
    // The quiet error mode holds for the call only.
    QCOMPARE(GetThreadErrorMode(), modeBefore);
}

void TestDrivesWin::subFoldersInListOrder()
{
    QTemporaryDir dir;
    const QString top = native(dir.path());
    for (const QString& name : {u"b"_s, u"B2"_s, u"a"_s, u"漢字"_s, u"hidden"_s,
                                u"with space"_s})
        QVERIFY(QDir(dir.path()).mkdir(name));
    QVERIFY(SetFileAttributesW(wide(top + u"\\hidden"_s), FILE_ATTRIBUTE_HIDDEN));
    QFile file(dir.filePath(u"file.txt"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    const QStringList got = driveTree().subFolders(top + u"\\"_s);
    QCOMPARE(got, (QStringList{top + u"\\a"_s, top + u"\\b"_s, top + u"\\B2"_s,
                               top + u"\\with space"_s, top + u"\\漢字"_s}));

    QVERIFY(driveTree().subFolders(top + u"\\a"_s).isEmpty());

    // A drive's root: entries without a doubled separator.
    const QString root = driveTree().fallbackFolder();
    for (const QString& sub : driveTree().subFolders(root)) {
        QVERIFY2(sub.startsWith(root) && !sub.mid(root.size()).contains(u'\\'), qPrintable(sub));
    }
}

void TestDrivesWin::subFoldersOfWhatIsNoFolder()
{
    QTemporaryDir dir;
    const QString top = native(dir.path());
    QFile file(dir.filePath(u"file.txt"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    struct Case {
        QString path;
        DWORD error;
    };
    for (const Case& c : {Case{top + u"\\gone"_s, ERROR_FILE_NOT_FOUND},
                          Case{top + u"\\file.txt"_s, ERROR_DIRECTORY}}) {
        try {
            driveTree().subFolders(c.path);
            QFAIL(qPrintable(c.path + u" opened as a folder"_s));
        } catch (const PlatformError& e) {
            QCOMPARE(e.description(), describeWinError(c.error));
        }
    }
}

QTEST_GUILESS_MAIN(TestDrivesWin)
#include "tst_drives_win.moc"
