// Device discovery, open and close (slots 0, 10, 11). An index 0..7 stands for the n-th
// distinct interface path this process has seen; the index keeps its path for good.
#include <algorithm>
#include <cstring>

#include "guid_text.h"
#include "orvex2_settings.h"
#include "usb_trace.h"
#include "winusb_internal.h"
#include "winusb_slots.h"

namespace winusb {

namespace {

// The position in this table is the device index. An empty path marks an index not yet given out,
// and a set file handle marks an open one. Closing clears the handles and the block but leaves the
// path, which keeps the numbering stable.
DeviceRecord records[kDeviceCount];

constexpr size_t kProductSize = 33;  // 32 characters

// Buffer size including the final zero: 12 characters for product id 7, 8 for the others. The
// caller's serial buffer must be at least this large.
size_t SerialSizeFor(uint16_t productId) { return productId == 7 ? 13 : 9; }

// Filter (the caller's wishes) and identity (what the device says): ids and two texts.
struct DeviceInfo {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    char product[kProductSize] = {};
    char serial[13] = {};
};

// outSize must be at least 1, or outSize - 1 wraps around. A 40-character text for a 33-byte
// buffer is stored as 32 characters and a zero. An empty view may carry a null pointer, hence the
// test before memcpy.
void CopyCut(char* out, size_t outSize, std::string_view text) {
    size_t n = std::min(text.size(), outSize - 1);
    if (n > 0) std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// A text of the caller's buffer, never read beyond the buffer's size.
std::string_view CallerText(const char* text, size_t bufferSize) {
    return std::string_view(text, strnlen(text, bufferSize - 1));
}

// Copies text without its separators; a text of separators only is refused (-201).
int CopyTrimmed(char* out, size_t outSize, std::string_view text) {
    std::string_view trimmed = TrimSeparators(text);
    // An empty text passes, so a device without a serial number is accepted.
    if (trimmed.empty() && !text.empty()) return USB_ERR_ARGUMENT;
    CopyCut(out, outSize, trimmed);
    return USB_OK;
}

// Texts that are empty or hold only separators end up empty here, which CompareDeviceInfo takes as
// "any device".
DeviceInfo MakeDeviceFilter(uint16_t vendorId, uint16_t productId, const char* product, const char* serial) {
    DeviceInfo filter;
    filter.vendorId = vendorId;
    filter.productId = productId;
    CopyCut(filter.product, sizeof filter.product, TrimSeparators(CallerText(product, kProductSize)));
    CopyCut(filter.serial, sizeof filter.serial, TrimSeparators(CallerText(serial, SerialSizeFor(productId))));
    return filter;
}

int ReadStringDescriptorText(WINUSB_INTERFACE_HANDLE handle, uint8_t index, char* out, size_t outSize) {
    char text[kStringTextSize];
    int r = ReadStringDescriptor(handle, index, text);
    return r != USB_OK ? r : CopyTrimmed(out, outSize, text);
}

int ReadProductAndSerial(WINUSB_INTERFACE_HANDLE handle, const uint8_t* block, DeviceInfo& identity) {
    // Bytes 15 and 16 of a USB device descriptor are the string indexes of product and serial
    // number.
    int r = ReadStringDescriptorText(handle, block[15], identity.product, sizeof identity.product);
    if (r != USB_OK) return r;
    return ReadStringDescriptorText(handle, block[16], identity.serial, SerialSizeFor(identity.productId));
}

int CompareDeviceInfo(const DeviceInfo& filter, const DeviceInfo& identity) {
    // The ids are compared first, so a different model gives -214 and only a different unit of the
    // right model gives -206.
    if (filter.vendorId != identity.vendorId || filter.productId != identity.productId) return USB_ERR_UNKNOWN_DEVICE;
    if (filter.serial[0] != '\0' && std::strncmp(filter.serial, identity.serial, 12) != 0) return USB_ERR_OTHER_DEVICE;
    if (filter.product[0] != '\0' && std::strncmp(filter.product, identity.product, 32) != 0)
        return USB_ERR_OTHER_DEVICE;
    return USB_OK;
}

// Runs after CompareDeviceInfo, so productId equals the device's own id and both give the same
// serial size.
int CopyProductAndSerial(const DeviceInfo& identity, uint16_t productId, char* product, char* serial) {
    int r = CopyTrimmed(product, kProductSize, identity.product);
    return r != USB_OK ? r : CopyTrimmed(serial, SerialSizeFor(productId), identity.serial);
}

// The interface path of one enumerated interface, or false when it cannot be read.
bool ReadInterfacePath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data, char (&path)[kPathSize]) {
    constexpr DWORD kPathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
    DWORD required = 0;
    // This call only asks for the size and is meant to fail; success without a buffer counts as
    // unreadable too.
    if (SetupDiGetDeviceInterfaceDetailA(set, data, nullptr, 0, &required, nullptr) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return false;
    // There must be room for at least one path byte, and 64 KiB caps the allocation.
    if (required <= kPathOffset || required > 0x10000) return false;
    // The needed size can be below the padded record: 6 bytes are raised to 8, so cbSize never
    // claims more than the block holds.
    DWORD size = std::max<DWORD>(required, sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A));
    auto* detail = static_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size));
    if (detail == nullptr) return false;
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    bool ok = SetupDiGetDeviceInterfaceDetailA(set, data, detail, size, nullptr, nullptr);
    if (ok) {
        size_t length = strnlen(detail->DevicePath, size - kPathOffset);
        // A longer path would be served cut, that is wrong: such an interface is skipped.
        ok = length > 0 && length < kPathSize;
        if (ok) CopyCut(path, kPathSize, std::string_view(detail->DevicePath, length));
    }
    HeapFree(GetProcessHeap(), 0, detail);
    return ok;
}

// Gives a new path the first free index. With A and B known as 0 and 1, a new C gets 2 even if A
// is unplugged, and A finds index 0 again when it returns.
void RecordPath(const char* path) {
    for (const DeviceRecord& r : records)
        if (std::strcmp(r.path, path) == 0) return;
    for (DeviceRecord& r : records)
        if (r.path[0] == '\0') {
            CopyCut(r.path, kPathSize, path);
            return;
        }
    // All eight indexes are taken: a ninth device is never served.
}

int OpenDevicePath(DeviceRecord& record) {
    record.file = CreateFileA(record.path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (!IsOpenHandle(record.file)) {
        // Stored as null so that the record has one form of "closed". No system call may come
        // between CreateFileA and GetLastError, or the error code could be lost.
        record.file = nullptr;
        return GetLastError() == ERROR_ACCESS_DENIED ? USB_ERR_BUSY : USB_ERR_OPEN;
    }
    if (!WinUsb_Initialize(record.file, &record.winusb)) {
        record.winusb = nullptr;
        // The file stays open in the record here; UsbOpenDevice releases it through
        // UsbCloseDevice.
        return USB_ERR_INIT;
    }
    return USB_OK;
}

// Records the paths of the present interfaces and opens the path of index dev.
int GetDevicePaths_Implementation(int dev) {
    TraceScope trace("GetDevicePaths_Implementation", "%s");
    HDEVINFO set = SetupDiGetClassDevsA(&InterfaceGuid(), nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return USB_ERR_OPEN;
    bool none = false;
    for (DWORD member = 0; member < kDeviceCount; ++member) {
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        if (!SetupDiEnumDeviceInterfaces(set, nullptr, &InterfaceGuid(), member, &data)) {
            if (GetLastError() != ERROR_NO_MORE_ITEMS) continue;
            // Set only when the enumeration ends at member 0, meaning nothing is plugged in. The
            // call then fails without trying a path remembered from earlier.
            none = member == 0;
            break;
        }
        char path[kPathSize];
        if (ReadInterfacePath(set, &data, path)) RecordPath(path);
    }
    SetupDiDestroyDeviceInfoList(set);
    // dev is already known to be 0..7, because UsbOpenDevice comes here only after
    // USB_ERR_NOT_OPEN. An empty path means that fewer devices than dev + 1 have been seen so far.
    if (none || records[dev].path[0] == '\0') return USB_ERR_OPEN;
    return OpenDevicePath(records[dev]);
}

int ReadDeviceDescriptor(DeviceRecord& record) {
    // A block that was there before is refilled and kept on failure; only one allocated by this
    // call is freed again.
    const bool allocate = record.block == nullptr;
    if (allocate) {
        record.block = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kDeviceDescriptorSize));
        if (record.block == nullptr) return USB_ERR_MEMORY;
    }
    ULONG got = 0;
    // Three things must hold: the call succeeds, the full length arrives, and byte 1 names the
    // device descriptor type.
    if (!WinUsb_GetDescriptor(record.winusb, USB_DEVICE_DESCRIPTOR_TYPE, 0, kLanguageId, record.block,
                              kDeviceDescriptorSize, &got) ||
        got != kDeviceDescriptorSize || record.block[1] != USB_DEVICE_DESCRIPTOR_TYPE) {
        if (allocate) {
            HeapFree(GetProcessHeap(), 0, record.block);
            record.block = nullptr;
        }
        return USB_ERR_DESCRIPTOR;
    }
    return USB_OK;
}

}  // namespace

DeviceRecord* RecordOf(int dev) { return dev >= 0 && dev < kDeviceCount ? &records[dev] : nullptr; }

bool IsOpenHandle(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// Sets *record only on success. The range is tested before the handle, so a bad index gives -201
// and a closed one -208.
int CheckOpenIndex(int dev, DeviceRecord** record) {
    DeviceRecord* r = RecordOf(dev);
    if (r == nullptr) return USB_ERR_ARGUMENT;
    if (!IsOpenHandle(r->file)) return USB_ERR_NOT_OPEN;
    *record = r;
    return USB_OK;
}

const GUID& InterfaceGuid() {
    // Parsed once, on first use; later calls return the same object.
    static const GUID guid = [] {
        GUID g{};
        ParseGuidText(ORVEX2_INTERFACE_GUID_TEXT, &g);
        return g;
    }();
    return guid;
}

// Cuts at both ends only: "_ AB 12_" becomes "AB 12", with the inner blank kept.
std::string_view TrimSeparators(std::string_view text) {
    constexpr std::string_view kSeparators = " \t\n\r\v\f_";
    size_t first = text.find_first_not_of(kSeparators);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSeparators) - first + 1);
}

// product and serial work both ways: they carry the wanted texts in and the device's texts out, so
// they must be writable buffers of 33 and 13 or 9 bytes. An index that is already open is checked
// again and its texts are filled in, but the result is then -202 instead of 0.
int ORVEX2_CALL UsbOpenDevice(int dev, uint8_t, const char*, uint16_t vendorId, uint16_t productId, char* product,
                              char* serial) {
    TraceScope trace(traced::kOpenDevice);
    if (vendorId == 0 || productId == 0 || product == nullptr || serial == nullptr) return USB_ERR_ARGUMENT;
    int r = UsbCheckServiceName(vendorId, productId);
    if (r != USB_OK) return r;

    r = UsbIsOpenDevice(dev);
    const bool wasOpen = r == USB_OK;
    if (r == USB_ERR_NOT_OPEN) {
        r = GetDevicePaths_Implementation(dev);
        if (r == USB_OK) r = ReadDeviceDescriptor(records[dev]);
        if (r != USB_OK) {
            // Fits every failed stage: it releases what has been opened so far, and returns at
            // once if the file never opened.
            UsbCloseDevice(dev);
            return r;
        }
    } else if (r != USB_OK) {
        return r;
    }

    const DeviceRecord& record = records[dev];
    DeviceInfo filter = MakeDeviceFilter(vendorId, productId, product, serial);
    DeviceInfo identity;
    // Offsets 8 and 10 of the device descriptor hold the vendor and product id.
    identity.vendorId = DescriptorWord(record.block, 8);
    identity.productId = DescriptorWord(record.block, 10);
    r = ReadProductAndSerial(record.winusb, record.block, identity);
    if (r == USB_OK) r = CompareDeviceInfo(filter, identity);
    if (r == USB_OK) r = CopyProductAndSerial(identity, productId, product, serial);
    if (r != USB_OK) {
        // Only an index opened by this call is closed again; a mismatch must not take the device
        // from whoever opened it earlier.
        if (!wasOpen) UsbCloseDevice(dev);
        return r;
    }
    return wasOpen ? USB_ERR_STILL_OPEN : USB_OK;
}

int ORVEX2_CALL UsbCloseDevice(int dev) {
    TraceScope trace(traced::kCloseDevice);
    DeviceRecord* record = nullptr;
    int r = CheckOpenIndex(dev, &record);
    if (r != USB_OK) return r;
    // Released in reverse order of dependence: the notification and the WinUSB handle both rest on
    // the file, so they go first.
    if (record->notify != nullptr) UnregisterDeviceNotification(record->notify);
    record->notify = nullptr;
    if (record->winusb != nullptr) WinUsb_Free(record->winusb);
    record->winusb = nullptr;
    CloseHandle(record->file);  // a failure changes nothing: the index is closed all the same
    record->file = nullptr;
    if (record->block != nullptr) HeapFree(GetProcessHeap(), 0, record->block);
    record->block = nullptr;
    return USB_OK;
}

// Writes no trace lines of its own, unlike open and close.
int ORVEX2_CALL UsbIsOpenDevice(int dev) {
    DeviceRecord* record = nullptr;
    return CheckOpenIndex(dev, &record);
}

void ForgetDevices() {
    for (int dev = 0; dev < kDeviceCount; ++dev) {
        if (IsOpenHandle(records[dev].file)) UsbCloseDevice(dev);
        // Clears the path as well, which UsbCloseDevice leaves, so numbering starts again at 0.
        // Closing has to come first, as this assignment would lose the open handles.
        records[dev] = DeviceRecord{};
    }
}

}  // namespace winusb
