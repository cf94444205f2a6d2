#pragma once

// The platform layer: everything the program asks of the toolkit, the file
// system and the code page goes through one of these services.  The real
// implementations are in place from the start; tests swap single services
// with ServicesOverride, and a Windows build links its own implementations.

namespace vellox::platform {

class CodePage;
class FileSystem;
class MessageBox;
class Pointer;
class Drives;

struct Services {
    CodePage* codePage = nullptr;
    FileSystem* files = nullptr;
    MessageBox* messageBox = nullptr;
    Pointer* pointer = nullptr;
    Drives* drives = nullptr;
};

// The services in use now; never null.
const Services& services();

CodePage& codePage();
FileSystem& files();
MessageBox& messageBox();
Pointer& pointer();
Drives& drives();

// The real implementations of this build.
CodePage& realCodePage();
FileSystem& realFileSystem();
MessageBox& realMessageBox();
Pointer& realPointer();
Drives& realDrives();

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
