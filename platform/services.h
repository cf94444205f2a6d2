#pragma once

// The seams of the platform layer that tests replace: the file system, the
// message box, the mouse pointer and the drives.  The real implementations are
// in place from the start; tests swap single services with ServicesOverride.
// What no test replaces (the code page, the input method, the single
// instance) is a plain function, and each platform links its own.

namespace vellox::platform {

class FileSystem;
class MessageBox;
class Pointer;
class DriveTree;

struct Services {
    FileSystem* files = nullptr;
    MessageBox* messageBox = nullptr;
    Pointer* pointer = nullptr;
    DriveTree* driveTree = nullptr;
};

// The services in use now.
FileSystem& files();
MessageBox& messageBox();
Pointer& pointer();
DriveTree& driveTree();

// The real implementations of this build.
FileSystem& realFileSystem();
MessageBox& realMessageBox();
Pointer& realPointer();
DriveTree& realDriveTree();

// Replaces the non-null services of `replacement` for its own lifetime.
class ServicesOverride {
public:
    explicit ServicesOverride(const Services& replacement);
    ~ServicesOverride();
    ServicesOverride(const ServicesOverride&) = delete;
    ServicesOverride& operator=(const ServicesOverride&) = delete;

private:
    Services saved_;
};

} // namespace vellox::platform
