#pragma once

#include <QDialog>
#include <QString>

namespace vellox {

// The folder chooser: a drive list and a directory list.  Build one for each
// showing and exec() it; when it has closed, strFilePass holds the folder that
// was confirmed last, ending in the directory separator, or is empty.
class FrmFileRef : public QDialog {
    Q_OBJECT

public:
    explicit FrmFileRef(QWidget* owner = nullptr);
    ~FrmFileRef() override;

    // Lives as long as the program; written only by the confirm button.
    static inline QString strFilePass;
};

} // namespace vellox
