#include "folder_chooser/frm_file_ref.h"
namespace vellox {
FrmFileRef::FrmFileRef(QWidget* owner) : QDialog(owner) {}
FrmFileRef::~FrmFileRef() = default;
}
