// The one-time hand-over of the record to the bridge. The bridge is loaded from the library's
// own directory by full path only: a file planted anywhere on the search path must never
// receive the USB slots.
#include <cstdio>
#include <string>

#include "orvex2_settings.h"
#include "usb_layer.h"
#include "usb_trace.h"
#include "win_api.h"

namespace {

#if defined(_WIN32)
constexpr const char* kBridgeFile = ORVEX2_BRIDGE_FILE;
#else
constexpr const char* kBridgeFile = ORVEX2_BRIDGE_FILE_NATIVE;
#endif

bool handOverPending = true;
UINT savedErrorMode = 0;

// The failure texts are built and written to the trace channel only.
template <class... Args>
void Report(const char* format, Args... args) {
    char text[257] = {};
    std::snprintf(text, sizeof text, format, args...);
    TraceText(text);
}

}  // namespace

std::string LibraryDirectory() {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&Usb), &module))
        return {};
    char path[4096] = {};
    DWORD length = GetModuleFileNameA(module, path, sizeof path);
    if (length == 0 || length >= sizeof path) return {};  // none, or cut
    std::string directory(path, length);
    size_t end = directory.find_last_of("/\\");
    if (end == std::string::npos) return {};
    return directory.substr(0, end + 1);
}

int HandOverToBridge(UsbPointers* record, const std::string& directory) {
    savedErrorMode = GetErrorMode();
    SetErrorMode(0xFFFF);  // no system dialog while the bridge is probed
    HMODULE bridge = nullptr;
    if (!directory.empty()) {
        // Full path; the bridge's own dependencies are looked for beside it.
        std::string path = directory + kBridgeFile;
        bridge = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    if (bridge == nullptr) {
        Report("Could not load linkshim library. GetLastError returned: %d. Fallback to windows.\n",
               static_cast<int>(GetLastError()));
        SetErrorMode(savedErrorMode);
        return -1;
    }
    // The loader hands out a generic function address; the entry's own type is the record's.
    auto entry = reinterpret_cast<UsbBridgeEntryFn>(
        reinterpret_cast<void*>(GetProcAddress(bridge, ORVEX2_BRIDGE_ENTRY)));
    if (entry == nullptr) {
        Report("GetProcAddress failed in InitializeUsbPointers with GetLastError: %d.\nFallback to windows.\n ",
               static_cast<int>(GetLastError()));
        FreeLibrary(bridge);
        SetErrorMode(savedErrorMode);
        return 0;
    }
    int result = entry(record);
    if (result < 0) {
        Report("linkshim initialization error. \nlinkshim.dll reported error code %1d.\nFallback to windows.\n", result);
        FreeLibrary(bridge);
        SetErrorMode(savedErrorMode);
        return -2;
    }
    // The bridge now serves every slot and stays loaded for the life of the process.
    if (TraceWritten()) TraceBridgeSlots(record);
    SetErrorMode(savedErrorMode);
    return 0;
}

int InitializeUsbPointers(UsbPointers* record) {
    if (!handOverPending) {
        SetErrorMode(savedErrorMode);
        return 0;
    }
    handOverPending = false;
    return HandOverToBridge(record, LibraryDirectory());
}

void SkipBridgeHandOver() { handOverPending = false; }
