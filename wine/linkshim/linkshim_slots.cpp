// The 17 USB slots over libusb-1.0 for device indices 0..7. Each index keeps its libusb handle,
// the active configuration read at open and its time-outs; every result is a USB layer code.
// The library's calls never overlap (one client thread), so the table needs no lock.
#include "linkshim_slots.h"

#include <libusb.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace linkshim {
namespace {

constexpr int kInterface = 0;
constexpr int kMaxStringIndex = 16;
constexpr int kStringBuffer = 40;     // libusb's ASCII text: at most 39 characters and a terminator
constexpr size_t kProductChars = 32;
constexpr uint16_t kFamilyProductId = 7;  // the family's serials have 12 characters, others 8
constexpr uint8_t kVendorIn = 0xC0;       // vendor request to the device, device to host
constexpr uint8_t kVendorOut = 0x40;      // vendor request to the device, host to device
constexpr uint16_t kLanguageId = 0x0409;  // the language of the device's texts (US English)

// A transfer to a device that is gone gives the layer's no-device code (-204), so that a
// caller waiting for the device can stop at once instead of taking it for a silent one.

struct DeviceSlot {
    libusb_device_handle *handle = nullptr;     // null: the index is closed
    libusb_config_descriptor *config = nullptr; // active configuration, kept while open
    int32_t key = -1;                           // bus << 16 | address of the assigned device; -1: none
    uint32_t controlTimeout = kDefaultTimeoutMs;
    uint32_t pipeTimeouts[kPipeCount];

    DeviceSlot() { resetTimeouts(); }
    void resetTimeouts() {
        controlTimeout = kDefaultTimeoutMs;
        std::fill(std::begin(pipeTimeouts), std::end(pipeTimeouts), kDefaultTimeoutMs);
    }
};

DeviceSlot g_slots[kDeviceCount];
bool g_libusbReady = false;  // the default context is initialised once and kept

bool validIndex(int dev) { return dev >= 0 && dev < kDeviceCount; }

// Device checks shared by the slots: -201 for an index outside 0..7, -208 for a closed one.
int openSlot(int dev, DeviceSlot *&slot) {
    if (!validIndex(dev)) return USB_ERR_ARGUMENT;
    if (!g_slots[dev].handle) return USB_ERR_NOT_OPEN;
    slot = &g_slots[dev];
    return USB_OK;
}

// Interface 0, alternate setting 0, of a configuration; null when it has no such setting.
const libusb_interface_descriptor *pipeSetting(const libusb_config_descriptor *config) {
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface &itf = config->interface[i];
        for (int a = 0; a < itf.num_altsetting; ++a) {
            const libusb_interface_descriptor &setting = itf.altsetting[a];
            if (setting.bInterfaceNumber == kInterface && setting.bAlternateSetting == 0) return &setting;
        }
    }
    return nullptr;
}

// The pipes of an open index: the setting's endpoints in descriptor order, at most 8.
int pipeCount(const DeviceSlot &slot) {
    const libusb_interface_descriptor *setting = pipeSetting(slot.config);
    return setting ? std::min<int>(setting->bNumEndpoints, kPipeCount) : 0;
}

// Device checks, then the pipe index must name one of the pipes (-212).
int findPipe(int dev, unsigned pipe, DeviceSlot *&slot, const libusb_endpoint_descriptor *&endpoint) {
    const int r = openSlot(dev, slot);
    if (r != USB_OK) return r;
    if (pipe >= static_cast<unsigned>(pipeCount(*slot))) return USB_ERR_NO_PIPE;
    endpoint = &pipeSetting(slot->config)->endpoint[pipe];
    return USB_OK;
}

void closeSlot(DeviceSlot &slot) {
    if (!slot.handle) return;
    libusb_free_config_descriptor(slot.config);
    libusb_release_interface(slot.handle, kInterface);  // fails harmlessly after an unplug
    libusb_close(slot.handle);
    slot.handle = nullptr;
    slot.config = nullptr;
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view space = " \t\n\v\f\r";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// What the caller asks for: the first max characters of its buffer, trimmed. Empty: any device.
std::string requested(const char *buffer, size_t max) {
    return std::string(trim(std::string_view(buffer, strnlen(buffer, max))));
}

// The 8-bit text of string index (1..255) in the device's texts' language, terminated, at most
// kStringBuffer - 1 characters: its length, or a libusb code. One control transfer: the
// language is the one the texts are defined in, so the language table is not read first (as
// libusb's ASCII reader does before every string). A character beyond 8 bits reads as '?'.
int readStringText(libusb_device_handle *handle, uint8_t index, unsigned char (&text)[kStringBuffer]) {
    text[0] = '\0';
    if (index == 0) return LIBUSB_ERROR_INVALID_PARAM;  // the language table is no text
    unsigned char descriptor[255];
    const int got = libusb_get_string_descriptor(handle, index, kLanguageId, descriptor, sizeof descriptor);
    if (got < 0) return got;
    if (got < 2 || descriptor[1] != LIBUSB_DT_STRING || descriptor[0] > got) return LIBUSB_ERROR_IO;
    int chars = 0;
    for (int at = 2; at + 1 < descriptor[0] && chars < kStringBuffer - 1; at += 2)
        text[chars++] = descriptor[at + 1] ? '?' : descriptor[at];
    text[chars] = '\0';
    return chars;
}

// The device's text of a string index, trimmed and cut to max characters. A device without
// that string (index 0) has an empty text.
int deviceText(libusb_device_handle *handle, uint8_t index, size_t max, std::string &text) {
    text.clear();
    if (index == 0) return USB_OK;
    unsigned char buffer[kStringBuffer];
    const int n = readStringText(handle, index, buffer);
    if (n < 0) return USB_ERR_DESCRIPTOR;
    text = trim(std::string_view(reinterpret_cast<const char *>(buffer), static_cast<size_t>(n)));
    text.resize(std::min(text.size(), max));
    return USB_OK;
}

// Reads the device's product and serial texts and compares them with the caller's request;
// on a match writes them, terminated, into the caller's buffers. The device's texts are cut
// as the request is, so a device is found again by the texts it returned.
int matchDevice(libusb_device_handle *handle, uint16_t productId, char *product, char *serial) {
    libusb_device_descriptor descriptor;
    if (libusb_get_device_descriptor(libusb_get_device(handle), &descriptor) != 0) return USB_ERR_DESCRIPTOR;
    const size_t serialChars = productId == kFamilyProductId ? 12 : 8;
    const std::string wantProduct = requested(product, kProductChars);
    const std::string wantSerial = requested(serial, serialChars);

    std::string haveProduct, haveSerial;
    if (deviceText(handle, descriptor.iProduct, kProductChars, haveProduct) != USB_OK) return USB_ERR_DESCRIPTOR;
    if (!wantProduct.empty() && wantProduct != haveProduct) return USB_ERR_OTHER_DEVICE;
    if (deviceText(handle, descriptor.iSerialNumber, serialChars, haveSerial) != USB_OK) return USB_ERR_DESCRIPTOR;
    if (!wantSerial.empty() && wantSerial != haveSerial) return USB_ERR_OTHER_DEVICE;

    std::memcpy(product, haveProduct.c_str(), haveProduct.size() + 1);
    std::memcpy(serial, haveSerial.c_str(), haveSerial.size() + 1);
    return USB_OK;
}

// A scan: every listed device of the ids that no index holds yet goes to the lowest index
// without a device, in list order. Returns the device that index dev received, or null.
libusb_device *assignDevices(libusb_device **list, ssize_t count, uint16_t vendorId, uint16_t productId, int dev) {
    libusb_device *assigned = nullptr;
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor;
        if (libusb_get_device_descriptor(list[i], &descriptor) != 0 || descriptor.idVendor != vendorId ||
            descriptor.idProduct != productId)
            continue;
        const int32_t key = libusb_get_bus_number(list[i]) << 16 | libusb_get_device_address(list[i]);
        const auto holds = [key](const DeviceSlot &slot) { return slot.key == key; };
        if (std::any_of(std::begin(g_slots), std::end(g_slots), holds)) continue;
        const auto free = std::find_if(std::begin(g_slots), std::end(g_slots),
                                       [](const DeviceSlot &slot) { return slot.key == -1; });
        if (free == std::end(g_slots)) continue;
        free->key = key;
        if (free - std::begin(g_slots) == dev) assigned = list[i];
    }
    return assigned;
}

// Opens the device assigned to a slot: texts checked and returned, interface 0 claimed, the
// active configuration kept. On failure the slot stays closed.
int openAssigned(DeviceSlot &slot, libusb_device *device, uint16_t productId, char *product, char *serial) {
    libusb_device_handle *handle = nullptr;
    if (libusb_open(device, &handle) != 0) return USB_ERR_OPEN;
    int r = matchDevice(handle, productId, product, serial);
    if (r == USB_OK && libusb_claim_interface(handle, kInterface) != 0) r = USB_ERR_BUSY;
    libusb_config_descriptor *config = nullptr;
    if (r == USB_OK && libusb_get_active_config_descriptor(device, &config) != 0) {
        libusb_release_interface(handle, kInterface);
        r = USB_ERR_DESCRIPTOR;
    }
    if (r != USB_OK) {
        libusb_close(handle);
        return r;
    }
    slot.handle = handle;
    slot.config = config;
    return USB_OK;
}

int ORVEX2_CALL UsbOpenDevice(int dev, uint8_t /*mode*/, const char * /*accessName*/, uint16_t vendorId,
                              uint16_t productId, char *product, char *serial) {
    if (!validIndex(dev) || !product || !serial) return USB_ERR_ARGUMENT;
    DeviceSlot &slot = g_slots[dev];
    if (slot.handle) {
        // An open index is only checked against the request; it stays open whatever the outcome.
        const int r = matchDevice(slot.handle, productId, product, serial);
        return r != USB_OK ? r : USB_ERR_STILL_OPEN;
    }
    for (DeviceSlot &other : g_slots)
        if (!other.handle) other.key = -1;
    if (!g_libusbReady) {
        if (libusb_init(nullptr) != 0) return USB_ERR_INIT;
        for (DeviceSlot &other : g_slots) other.resetTimeouts();
        g_libusbReady = true;
    }
    libusb_device **list = nullptr;
    const ssize_t count = libusb_get_device_list(nullptr, &list);
    if (count < 0) return USB_ERR_INIT;
    libusb_device *device = assignDevices(list, count, vendorId, productId, dev);
    const int r = device ? openAssigned(slot, device, productId, product, serial) : USB_ERR_OPEN;
    libusb_free_device_list(list, 1);  // an open handle holds its own reference to the device
    return r;
}

int ORVEX2_CALL UsbCloseDevice(int dev) {
    if (!validIndex(dev)) return USB_ERR_ARGUMENT;
    closeSlot(g_slots[dev]);
    return USB_OK;
}

int ORVEX2_CALL UsbIsOpenDevice(int dev) {
    if (!validIndex(dev)) return USB_ERR_ARGUMENT;
    return g_slots[dev].handle ? USB_OK : USB_ERR_NOT_OPEN;
}

int ORVEX2_CALL UsbGetDriverVersion(int /*dev*/, uint16_t version[2]) {
    if (!version) return USB_ERR_ARGUMENT;
    version[0] = 1;  // the library accepts a driver of major version 1 only
    version[1] = 0;
    return USB_OK;
}

// Device checks, a non-null output, then the open device's descriptor.
int openDescriptor(int dev, const void *output, libusb_device_descriptor &descriptor) {
    DeviceSlot *slot;
    const int r = openSlot(dev, slot);
    if (r != USB_OK) return r;
    if (!output) return USB_ERR_ARGUMENT;
    return libusb_get_device_descriptor(libusb_get_device(slot->handle), &descriptor) == 0 ? USB_OK
                                                                                          : USB_ERR_DESCRIPTOR;
}

int ORVEX2_CALL UsbGetDevVersion(int dev, uint16_t version[2]) {
    libusb_device_descriptor descriptor;
    const int r = openDescriptor(dev, version, descriptor);
    if (r != USB_OK) return r;
    version[0] = descriptor.bcdDevice >> 8;
    version[1] = descriptor.bcdDevice & 0xFF;
    return USB_OK;
}

int ORVEX2_CALL UsbGetProductId(int dev, uint16_t *productId) {
    libusb_device_descriptor descriptor;
    const int r = openDescriptor(dev, productId, descriptor);
    if (r != USB_OK) return r;
    *productId = descriptor.idProduct;
    return USB_OK;
}

int ORVEX2_CALL UsbRegisterForDeviceNotification(int /*dev*/, void * /*recipient*/, void ** /*notifyHandle*/) {
    return USB_OK;  // libusb sends no window messages; nothing to register
}

int ORVEX2_CALL UsbGetMaxPktSize(int dev, uint8_t pipe, uint16_t *size) {
    DeviceSlot *slot;
    const libusb_endpoint_descriptor *endpoint;
    const int r = findPipe(dev, pipe, slot, endpoint);
    if (r != USB_OK) return r;
    if (!size) return USB_ERR_ARGUMENT;
    *size = endpoint->wMaxPacketSize;
    return USB_OK;
}

int ORVEX2_CALL UsbGetStringDescr(int dev, uint8_t index, char *text) {
    if (!validIndex(dev) || index > kMaxStringIndex || !text) return USB_ERR_ARGUMENT;
    if (!g_slots[dev].handle) return USB_ERR_NOT_OPEN;
    unsigned char buffer[kStringBuffer];
    const int n = readStringText(g_slots[dev].handle, index, buffer);
    if (n < 0) return USB_ERR_DESCRIPTOR;
    std::memcpy(text, buffer, static_cast<size_t>(n) + 1);
    return USB_OK;
}

int ORVEX2_CALL UsbVendorCommand(int dev, uint8_t dirIn, uint8_t request, uint16_t value, uint16_t index,
                                 uint16_t length, void *data) {
    DeviceSlot *slot;
    const int r = openSlot(dev, slot);
    if (r != USB_OK) return r;
    if (length > 0 && !data) return USB_ERR_ARGUMENT;
    const uint8_t requestType = (dirIn & 1) ? kVendorIn : kVendorOut;
    const int moved = libusb_control_transfer(slot->handle, requestType, request, value, index,
                                              static_cast<unsigned char *>(data), length, slot->controlTimeout);
    if (moved == LIBUSB_ERROR_NO_DEVICE) return USB_ERR_OPEN;
    // The library takes 0 as "every byte moved", so a short reply is a failure too.
    return moved == length ? USB_OK : USB_ERR_VENDOR_COMMAND;
}

// One bulk transfer on a pipe whose direction fits the slot: libusb goes by the endpoint
// address alone, so a read on an OUT pipe would send the caller's buffer to the device.
int bulkTransfer(int dev, uint8_t pipe, uint32_t length, unsigned char *buffer, bool in) {
    DeviceSlot *slot;
    const libusb_endpoint_descriptor *endpoint;
    const int r = findPipe(dev, pipe, slot, endpoint);
    if (r != USB_OK) return r;
    if (!buffer || length > INT_MAX) return USB_ERR_ARGUMENT;
    if (((endpoint->bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN) != in) return USB_ERR_NO_PIPE;
    int moved = 0;
    const int result = libusb_bulk_transfer(slot->handle, endpoint->bEndpointAddress, buffer,
                                            static_cast<int>(length), &moved, slot->pipeTimeouts[pipe]);
    if (result == LIBUSB_ERROR_NO_DEVICE) return USB_ERR_OPEN;
    if (result != 0) return USB_ERR_TRANSFER;
    return moved;
}

int ORVEX2_CALL UsbBulkRead(int dev, uint8_t pipe, uint32_t length, void *buffer) {
    return bulkTransfer(dev, pipe, length, static_cast<unsigned char *>(buffer), true);
}

int ORVEX2_CALL UsbBulkWrite(int dev, uint8_t pipe, uint32_t length, const void *buffer) {
    // libusb only reads an OUT buffer.
    return bulkTransfer(dev, pipe, length, static_cast<unsigned char *>(const_cast<void *>(buffer)), false);
}

// libusb's synchronous transfers end by themselves, so there is nothing to abort or reset.
int ORVEX2_CALL UsbAbortPipe(int dev, uint8_t pipe) {
    DeviceSlot *slot;
    const libusb_endpoint_descriptor *endpoint;
    return findPipe(dev, pipe, slot, endpoint);
}

int ORVEX2_CALL UsbResetPipe(int dev, uint8_t pipe) { return UsbAbortPipe(dev, pipe); }

int ORVEX2_CALL UsbSetPipeTimeout(int dev, uint8_t pipeId, uint32_t milliseconds) {
    DeviceSlot *slot;
    const int r = openSlot(dev, slot);
    if (r != USB_OK) return r;
    // Pipe id 0 is the default control pipe: the firmware restart lengthens the time-out of
    // its request there. Any other id is the endpoint address of one of the pipes.
    if (pipeId == 0) {
        slot->controlTimeout = milliseconds;
        return USB_OK;
    }
    const libusb_interface_descriptor *setting = pipeSetting(slot->config);
    for (int pipe = 0; pipe < pipeCount(*slot); ++pipe) {
        if (setting->endpoint[pipe].bEndpointAddress == pipeId) {
            slot->pipeTimeouts[pipe] = milliseconds;
            return USB_OK;
        }
    }
    return USB_ERR_NO_PIPE;
}

int ORVEX2_CALL UsbGetDriverInfo(uint16_t /*vendorId*/, uint16_t /*productId*/, UsbDriverInfo *info) {
    if (!info) return USB_ERR_ARGUMENT;
    std::memset(info, 0, sizeof *info);
    std::snprintf(info->date, sizeof info->date, "%02d.%02d.%04d", 0, 0, 0);
    std::snprintf(info->version, sizeof info->version, "%02d.%02d.%04d", 1, 0, 261);
    std::strcpy(info->service, "libusb");
    return USB_OK;
}

int ORVEX2_CALL UsbCheckServiceName(uint16_t /*vendorId*/, uint16_t /*productId*/) { return USB_OK; }

}  // namespace

void write_slots(UsbPointers &record) {
    record.UsbOpenDevice = UsbOpenDevice;
    record.UsbGetDriverVersion = UsbGetDriverVersion;
    record.UsbGetDevVersion = UsbGetDevVersion;
    record.UsbRegisterForDeviceNotification = UsbRegisterForDeviceNotification;
    record.UsbGetMaxPktSize = UsbGetMaxPktSize;
    record.UsbGetStringDescr = UsbGetStringDescr;
    record.UsbVendorCommand = UsbVendorCommand;
    record.UsbBulkRead = UsbBulkRead;
    record.UsbBulkWrite = UsbBulkWrite;
    record.UsbAbortPipe = UsbAbortPipe;
    record.UsbCloseDevice = UsbCloseDevice;
    record.UsbIsOpenDevice = UsbIsOpenDevice;
    record.UsbResetPipe = UsbResetPipe;
    record.UsbGetProductId = UsbGetProductId;
    record.UsbGetDriverInfo = UsbGetDriverInfo;
    record.UsbCheckServiceName = UsbCheckServiceName;
    record.UsbSetPipeTimeout = UsbSetPipeTimeout;
}

uint32_t control_timeout(int dev) { return validIndex(dev) ? g_slots[dev].controlTimeout : 0; }

uint32_t pipe_timeout(int dev, int pipe) {
    return validIndex(dev) && pipe >= 0 && pipe < kPipeCount ? g_slots[dev].pipeTimeouts[pipe] : 0;
}

void reset() {
    for (DeviceSlot &slot : g_slots) {
        closeSlot(slot);
        slot.key = -1;
        slot.resetTimeouts();
    }
    if (g_libusbReady) libusb_exit(nullptr);
    g_libusbReady = false;
}

}  // namespace linkshim
