// The built bridge, loaded as the library's start-up loads it: by path, with dlopen.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "usb_pointers.h"

namespace wine_test {

class BridgeLibrary {
public:
    BridgeLibrary() : handle_(dlopen(LINKSHIM_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL)) {}
    ~BridgeLibrary() {
        if (handle_) dlclose(handle_);
    }
    BridgeLibrary(const BridgeLibrary &) = delete;
    BridgeLibrary &operator=(const BridgeLibrary &) = delete;

    bool loaded() const { return handle_ != nullptr; }
    void *symbol(const char *name) const { return handle_ ? dlsym(handle_, name) : nullptr; }
    template <typename Fn> Fn function(const char *name) const { return reinterpret_cast<Fn>(symbol(name)); }

    UsbBridgeEntryFn entry() const { return function<UsbBridgeEntryFn>("linkshimentry"); }

private:
    void *handle_;
};

// A record as the library builds it: its own size, the right version, Wine 0, its own slots
// (here stand-ins that must be overwritten).
inline UsbPointers libraryRecord() {
    UsbPointers record;
    std::memset(&record, 0x5A, sizeof record);
    record.Size = sizeof record;
    record.Version = USB_POINTERS_VERSION;
    record.Wine = 0;
    return record;
}

}  // namespace wine_test
