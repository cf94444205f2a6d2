#pragma once

#include <QComboBox>
#include <QString>

namespace vellox {

// A drop-down list of the drives of the machine (platform::driveTree()).  It
// starts on the drive of the process's current folder.  changed() is raised
// whenever the selected drive changes, whether the user picked it or the
// program set it, at once and nested inside the call that changed it.
class DriveList : public QComboBox {
    Q_OBJECT

public:
    explicit DriveList(QWidget* parent = nullptr);

    // The root of the selected drive.
    QString drive() const;

    // Selects the drive on which `path` lies.  Selecting the drive that is
    // already selected changes nothing and raises nothing.
    void setDrive(const QString& path);

signals:
    void changed();
};

} // namespace vellox
