// Control transfers, pipes, string descriptors and the device's identity (slots 2 to 9, 12,
// 13, 16), and the device-change notification (slot 3).
#include <climits>
#include <cstring>

#include "usb_trace.h"
#include "winusb_internal.h"
#include "winusb_slots.h"

namespace winusb {

namespace {

// A failed pipe query in layer terms.
int PipeQueryError(DWORD error) {
    switch (error) {
    case ERROR_INVALID_HANDLE: return USB_ERR_NOT_OPEN;
    case ERROR_INVALID_PARAMETER: return USB_ERR_ARGUMENT;
    case ERROR_NO_MORE_ITEMS: return USB_ERR_NO_PIPE;  // the interface has no such pipe
    default: return USB_ERR_TRANSFER;
    }
}

// A failed transfer in layer terms: a device that is gone has the no-device code, so that a
// caller waiting for it can stop at once instead of taking it for a silent one.
int TransferError(DWORD error) {
    return error == ERROR_DEVICE_NOT_CONNECTED ? USB_ERR_OPEN : USB_ERR_TRANSFER;
}

// The pipe of alternate setting 0 at index pipe (GetPipeEndpoint, QueryMaxPacketSize).
int QueryPipe(WINUSB_INTERFACE_HANDLE handle, uint8_t pipe, WINUSB_PIPE_INFORMATION* info) {
    if (handle == nullptr || info == nullptr) return USB_ERR_ARGUMENT;
    *info = {};
    info->PipeId = 0xFF;
    return WinUsb_QueryPipe(handle, 0, pipe, info) ? USB_OK : PipeQueryError(GetLastError());
}

// Index check plus the WinUSB handle that pipe calls need (-208 without one).
int CheckPipeIndex(int dev, DeviceRecord** record) {
    int r = CheckOpenIndex(dev, record);
    if (r == USB_OK && (*record)->winusb == nullptr) r = USB_ERR_NOT_OPEN;
    return r;
}

using PipeCall = BOOL(WINAPI*)(WINUSB_INTERFACE_HANDLE, UCHAR);

int RunPipeCall(int dev, uint8_t pipe, PipeCall call) {
    DeviceRecord* record = nullptr;
    int r = CheckPipeIndex(dev, &record);
    WINUSB_PIPE_INFORMATION info;
    if (r == USB_OK) r = QueryPipe(record->winusb, pipe, &info);
    if (r == USB_OK && !call(record->winusb, info.PipeId)) r = USB_ERR_TRANSFER;
    return r;
}

using BulkCall = BOOL(WINAPI*)(WINUSB_INTERFACE_HANDLE, UCHAR, PUCHAR, ULONG, PULONG, LPOVERLAPPED);

// Bytes moved, or a layer code. A count must fit the int result.
int RunBulk(int dev, uint8_t pipe, uint32_t length, void* buffer, BulkCall call) {
    DeviceRecord* record = nullptr;
    int r = CheckOpenIndex(dev, &record);
    if (r != USB_OK) return r;
    if (length == 0 || length > INT_MAX || buffer == nullptr) return USB_ERR_ARGUMENT;
    WINUSB_PIPE_INFORMATION info;
    r = QueryPipe(record->winusb, pipe, &info);
    if (r != USB_OK) return r;
    ULONG moved = 0;
    if (!call(record->winusb, info.PipeId, static_cast<PUCHAR>(buffer), length, &moved, nullptr))
        return TransferError(GetLastError());
    return static_cast<int>(moved > length ? length : moved);
}

}  // namespace

int ReadStringDescriptor(WINUSB_INTERFACE_HANDLE handle, uint8_t index, char* text) {
    if (index > kMaxStringIndex) return USB_ERR_ARGUMENT;
    if (!IsOpenHandle(handle)) return USB_ERR_NOT_OPEN;
    if (text == nullptr) return USB_ERR_ARGUMENT;
    std::memset(text, 0, kStringTextSize);
    uint8_t descriptor[516] = {};
    ULONG got = 0;
    if (!WinUsb_GetDescriptor(handle, USB_STRING_DESCRIPTOR_TYPE, index, kLanguageId, descriptor, sizeof descriptor,
                              &got))
        return USB_ERR_DESCRIPTOR;
    if (got == 0) return USB_OK;  // an empty descriptor is an empty text
    if (got < 2 || got > sizeof descriptor || descriptor[1] != USB_STRING_DESCRIPTOR_TYPE) return USB_ERR_DESCRIPTOR;
    // The descriptor's own length counts only as far as bytes arrived.
    size_t bytes = descriptor[0] < got ? descriptor[0] : got;
    size_t chars = bytes < 2 ? 0 : (bytes - 2) / 2;
    if (chars > kStringTextSize - 1) chars = kStringTextSize - 1;  // a longer string is cut
    for (size_t i = 0; i < chars; ++i) {
        unsigned c = descriptor[2 + 2 * i] | descriptor[3 + 2 * i] << 8;
        text[i] = static_cast<char>(c < 0x100 ? c : '?');
    }
    return USB_OK;
}

int ORVEX2_CALL UsbGetStringDescr(int dev, uint8_t index, char* text) {
    TraceScope trace(traced::kGetStringDescr);
    DeviceRecord* record = nullptr;
    int r = CheckOpenIndex(dev, &record);
    if (r == USB_OK) r = ReadStringDescriptor(record->winusb, index, text);
    if (r == USB_OK) trace.resultFormat("%d, 0x%p ->  '%s'");
    return r;
}

int ORVEX2_CALL UsbVendorCommand(int dev, uint8_t dirIn, uint8_t request, uint16_t value, uint16_t index,
                                 uint16_t length, void* data) {
    DeviceRecord* record = nullptr;
    int r = CheckOpenIndex(dev, &record);
    if (r != USB_OK) return r;
    if (record->winusb == nullptr) return USB_ERR_NOT_OPEN;
    if (dirIn > 1 || (data == nullptr) != (length == 0)) return USB_ERR_ARGUMENT;
    WINUSB_SETUP_PACKET setup{};
    setup.RequestType = static_cast<UCHAR>(0x40 | dirIn << 7);
    setup.Request = request;
    setup.Value = value;
    setup.Index = index;
    setup.Length = length;
    ULONG moved = 0;
    if (!WinUsb_ControlTransfer(record->winusb, setup, static_cast<PUCHAR>(data), length, &moved, nullptr))
        return TransferError(GetLastError());
    // A short answer is a failure: the caller must not take the rest of its buffer for data.
    if (moved != length) {
        if (dirIn && moved < length) std::memset(static_cast<uint8_t*>(data) + moved, 0, length - moved);
        return USB_ERR_TRANSFER;
    }
    return USB_OK;
}

int ORVEX2_CALL UsbBulkRead(int dev, uint8_t pipe, uint32_t length, void* buffer) {
    TraceScope trace(traced::kBulkRead);
    return RunBulk(dev, pipe, length, buffer, WinUsb_ReadPipe);
}

int ORVEX2_CALL UsbBulkWrite(int dev, uint8_t pipe, uint32_t length, const void* buffer) {
    TraceScope trace(traced::kBulkWrite);
    // WinUSB takes a non-const buffer for writing too; it does not write into it.
    return RunBulk(dev, pipe, length, const_cast<void*>(buffer), WinUsb_WritePipe);
}

int ORVEX2_CALL UsbAbortPipe(int dev, uint8_t pipe) {
    TraceScope trace(traced::kAbortPipe);
    return RunPipeCall(dev, pipe, WinUsb_AbortPipe);
}

int ORVEX2_CALL UsbResetPipe(int dev, uint8_t pipe) {
    TraceScope trace(traced::kResetPipe);
    return RunPipeCall(dev, pipe, WinUsb_ResetPipe);
}

int ORVEX2_CALL UsbGetMaxPktSize(int dev, uint8_t pipe, uint16_t* size) {
    TraceScope trace(traced::kGetMaxPktSize);
    DeviceRecord* record = nullptr;
    int r = CheckOpenIndex(dev, &record);
    if (r != USB_OK) return r;
    if (size == nullptr) return USB_ERR_ARGUMENT;
    WINUSB_PIPE_INFORMATION info;
    r = QueryPipe(record->winusb, pipe, &info);
    *size = r == USB_OK ? info.MaximumPacketSize : 0;
    return r;
}

int ORVEX2_CALL UsbSetPipeTimeout(int dev, uint8_t pipeId, uint32_t milliseconds) {
    TraceScope trace(traced::kSetPipeTimeout);
    DeviceRecord* record = nullptr;
    int r = CheckOpenIndex(dev, &record);
    if (r != USB_OK) return r;
    if (record->winusb == nullptr) return USB_ERR_ARGUMENT;
    // The pipe id as given: 0 is the default control pipe, whose time-out then governs every
    // later control transfer of the handle (the firmware restart needs a long one).
    ULONG value = milliseconds;
    if (!WinUsb_SetPipePolicy(record->winusb, pipeId, PIPE_TRANSFER_TIMEOUT, sizeof value, &value))
        return USB_ERR_TRANSFER;
    return USB_OK;
}

int ORVEX2_CALL UsbGetDevVersion(int dev, uint16_t version[2]) {
    TraceScope trace(traced::kGetDevVersion);
    DeviceRecord* record = nullptr;
    int r = CheckOpenIndex(dev, &record);
    if (r != USB_OK) return r;
    if (version == nullptr) return USB_ERR_ARGUMENT;
    if (record->block == nullptr) return USB_ERR_NO_DEVICE_INFO;
    version[0] = record->block[13];  // bcdDevice, high byte
    version[1] = record->block[12];
    return USB_OK;
}

int ORVEX2_CALL UsbGetProductId(int dev, uint16_t* productId) {
    TraceScope trace(traced::kGetProductId);
    DeviceRecord* record = nullptr;
    int r = CheckOpenIndex(dev, &record);
    if (r != USB_OK) return r;
    if (productId == nullptr) return USB_ERR_ARGUMENT;
    if (record->block == nullptr) return USB_ERR_NO_DEVICE_INFO;
    *productId = DescriptorWord(record->block, 10);
    trace.resultFormat("%d; 0x%p->%hd");
    return USB_OK;
}

int ORVEX2_CALL UsbRegisterForDeviceNotification(int dev, void* recipient, void** notifyHandle) {
    TraceScope trace(traced::kRegisterForDeviceNotification);
    DeviceRecord* record = nullptr;
    int r = CheckOpenIndex(dev, &record);
    if (r != USB_OK) return r;
    if (recipient == nullptr || notifyHandle == nullptr) return USB_ERR_ARGUMENT;
    *notifyHandle = nullptr;
    DEV_BROADCAST_HANDLE filter{};
    filter.dbch_size = sizeof filter;
    filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
    filter.dbch_handle = record->file;
    HDEVNOTIFY handle = RegisterDeviceNotificationA(static_cast<HANDLE>(recipient), &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (handle == nullptr) return USB_ERR_NOTIFICATION;
    // One registration per index, dropped when the index closes.
    if (record->notify != nullptr) UnregisterDeviceNotification(record->notify);
    record->notify = handle;
    *notifyHandle = handle;
    return USB_OK;
}

}  // namespace winusb
