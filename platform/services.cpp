/*
 * Keeps one process-wide set of service pointers, which the accessors read afresh at each call, so
 * an override affects later calls but not references already obtained.
 */
#include "platform/services.h"

namespace vellox::platform {
namespace {

Services& current()
{
    static Services s{&realFileSystem(), &realMessageBox(), &realPointer(), &realDriveTree()};
    return s;
}

} // namespace

FileSystem& files() { return *current().files; }
MessageBox& messageBox() { return *current().messageBox; }
Pointer& pointer() { return *current().pointer; }
DriveTree& driveTree() { return *current().driveTree; }

// The set is saved before any pointer changes.
ServicesOverride::ServicesOverride(const Services& replacement) : saved_(current())
{
    Services& s = current();
    if (replacement.files)
        s.files = replacement.files;
    if (replacement.messageBox)
        s.messageBox = replacement.messageBox;
    if (replacement.pointer)
        s.pointer = replacement.pointer;
    if (replacement.driveTree)
        s.driveTree = replacement.driveTree;
}

// Restores the whole saved set, so nested overrides must end in reverse order.
ServicesOverride::~ServicesOverride() { current() = saved_; }

} // namespace vellox::platform
