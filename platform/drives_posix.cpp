#include "platform/drives.h"

// Placeholder until the drive service lands.
namespace vellox::platform {
namespace {
class PosixDrives final : public Drives {
public:
    QStringList drives() override { return {QStringLiteral("/")}; }
    QString driveOf(const QString&) override { return QStringLiteral("/"); }
    QString currentFolderOf(const QString& d) override { return d; }
    QStringList subFolders(const QString&) override { return {}; }
    QString currentFolder() override { return QStringLiteral("/"); }
    QString separator() const override { return QStringLiteral("/"); }
};
} // namespace
Drives& realDrives()
{
    static PosixDrives d;
    return d;
}
} // namespace vellox::platform
