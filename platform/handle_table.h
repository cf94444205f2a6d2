#pragma once

#include "platform/file_system.h"

#include <map>
#include <optional>

namespace vellox::platform {

// The program's file handles of a file service, each standing for the
// platform's own handle of one open file (a descriptor, a HANDLE).  Handles
// are small numbers from 1 on; a handle that is taken out is free again.
template <typename Native>
class HandleTable {
public:
    // The lowest handle that no open file uses.
    FileHandle freeHandle() const
    {
        FileHandle h = 1;
        while (open_.count(h))
            ++h;
        return h;
    }

    bool isOpen(FileHandle handle) const { return open_.count(handle) != 0; }

    void add(FileHandle handle, Native native) { open_[handle] = native; }

    // The platform's handle behind `handle`; nothing when it is not open.
    std::optional<Native> find(FileHandle handle) const
    {
        const auto it = open_.find(handle);
        if (it == open_.end())
            return std::nullopt;
        return it->second;
    }

    // Takes `handle` out: it is free from now on, whatever happens to the
    // platform's handle that is returned.
    std::optional<Native> take(FileHandle handle)
    {
        const auto it = open_.find(handle);
        if (it == open_.end())
            return std::nullopt;
        const Native native = it->second;
        open_.erase(it);
        return native;
    }

private:
    std::map<FileHandle, Native> open_;
};

} // namespace vellox::platform
