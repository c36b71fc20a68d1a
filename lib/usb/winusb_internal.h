// Shared pieces of the WinUSB implementation: the device records and the helpers that more
// than one slot uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "win_api.h"

namespace winusb {

inline constexpr int kDeviceCount = 8;
inline constexpr size_t kPathSize = 257;         // at most 256 characters
inline constexpr size_t kStringTextSize = 40;    // slot 5's text: at most 39 characters
inline constexpr uint8_t kMaxStringIndex = 16;
inline constexpr USHORT kLanguageId = 0x0409;
inline constexpr size_t kDeviceDescriptorSize = 18;

struct DeviceRecord {
    HANDLE file = nullptr;                     // 0 or INVALID_HANDLE_VALUE: closed
    WINUSB_INTERFACE_HANDLE winusb = nullptr;  // 0 when none
    uint8_t* block = nullptr;                  // the 18-byte device descriptor (process heap)
    HDEVNOTIFY notify = nullptr;               // device-change registration, dropped at close
    char path[kPathSize] = {};                 // set once, then kept
};

// The record of index dev, or null for an index outside 0..7.
DeviceRecord* RecordOf(int dev);
bool IsOpenHandle(HANDLE handle);
// -201 for an index outside 0..7, -208 for a closed index, else 0 with *record set.
int CheckOpenIndex(int dev, DeviceRecord** record);

// The device-interface GUID of the driver package (build setting).
const GUID& InterfaceGuid();

// Reads string descriptor index (language 0x0409) as 8-bit text of at most 39 characters into
// text (40 bytes). -201 index above 16 or null text, -208 no handle, -205 read failed (the 40
// bytes are zeroed).
int ReadStringDescriptor(WINUSB_INTERFACE_HANDLE handle, uint8_t index, char* text);

// Blank, tab, line feed, carriage return, vertical tab, form feed and underscore.
std::string_view TrimSeparators(std::string_view text);

// Little-endian word of the device descriptor.
inline uint16_t DescriptorWord(const uint8_t* block, size_t at) {
    return static_cast<uint16_t>(block[at] | block[at + 1] << 8);
}

}  // namespace winusb
