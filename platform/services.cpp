#include "platform/services.h"

namespace vellox::platform {
namespace {

Services& current()
{
    static Services s{&realFileSystem(), &realMessageBox(), &realPointer(), &realDrives()};
    return s;
}

} // namespace

FileSystem& files() { return *current().files; }
MessageBox& messageBox() { return *current().messageBox; }
Pointer& pointer() { return *current().pointer; }
Drives& drives() { return *current().drives; }

ServicesOverride::ServicesOverride(const Services& replacement) : saved_(current())
{
    Services& s = current();
    if (replacement.files)
        s.files = replacement.files;
    if (replacement.messageBox)
        s.messageBox = replacement.messageBox;
    if (replacement.pointer)
        s.pointer = replacement.pointer;
    if (replacement.drives)
        s.drives = replacement.drives;
}

ServicesOverride::~ServicesOverride() { current() = saved_; }

} // namespace vellox::platform
