// ORVEX2_USB_: open and close by index, the open check, string descriptors, the probe and the
// installed driver's information.
#include <cstring>

#include "device_open.h"
#include "error_codes.h"
#include "export_frame.h"
#include "orvex2_lib.h"
#include "orvex2_settings.h"
#include "startup.h"
#include "text_tidy.h"
#include "usb/usb_layer.h"

namespace {

// What an opening that did not succeed means to the caller, and whether the index counts as
// open afterwards (callers go on with -9004, -9005, -9025 and -9026, and close the index).
struct OpenOutcome {
    int16_t opened;
    int16_t result;
    bool entrySet;
};
constexpr OpenOutcome kOpenOutcomes[] = {
    {err::kUsbWrongDriver, err::kLibWrongDriver, false},
    {err::kUsbBusy, err::kLibBusy, true},
    {err::kUsbInappropriateDevice, err::kLibInappropriateDevice, true},
    {err::kUsbStillOpen, err::kLibAlreadyOpen, true},
    {err::kUsbDeviceChanged, err::kLibDeviceChanged, true},
};

// The slot writes at most 40 bytes; the buffer is larger so that a longer answer is cut, not
// run past.
constexpr int kDescriptorBufferSize = 256;
constexpr int kDescriptorChars = ORVEX2_DESCRIPTOR_TEXT_SIZE - 1;

// One string descriptor, tidied at both ends; the slot's result mapped.
int ReadDescriptor(int dev, uint8_t index, char* text) {
    char buffer[kDescriptorBufferSize] = {};
    const int r = GetUsbStringDescr(dev, index, buffer);
    if (r != 0) return MapUsbError(r);
    buffer[kDescriptorBufferSize - 1] = '\0';
    CopyTidied(text, buffer, kDescriptorChars, true);
    return 0;
}

// A driver text of the record, which need not be terminated within its field.
void CopyDriverText(char* target, const char* field, std::size_t fieldSize) {
    if (target) CopyBounded(target, field, fieldSize - 1);
}

}  // namespace

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_USB_OpenDevice(int dev, char* product, char* serial) {
    EnsureLibInit();
    if (OpenCount >= kDeviceCount) return err::kLibTooManyHandles;
    const int16_t r = OpenUsbDevice(dev, 0, ORVEX2_PRODUCT_ID, product, serial);
    if (r == err::kOk) return 0;
    for (const OpenOutcome& o : kOpenOutcomes)
        if (o.opened == r) {
            SetDeviceEntry(dev, o.entrySet);
            return o.result;
        }
    // Any other failure leaves nothing open behind it.
    if (IsDeviceOpen(dev)) {
        Usb.UsbCloseDevice(dev);
        SetDeviceEntry(dev, false);
    }
    return err::kLibOpenError;
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_USB_CloseDevice(int dev) {
    EnsureLibInit();
    if (!IsDeviceOpen(dev)) return err::kLibUnknownHandle;
    SetDeviceEntry(dev, false);
    CloseUsbDevice(dev);
    return 0;
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_USB_IsOpenDevice(int dev, uint8_t* isOpen) {
    EnsureLibInit();
    const int r = Usb.UsbIsOpenDevice(dev);
    if (isOpen) *isOpen = r == 0 ? 1 : 0;
    return (r == 0 || r == USB_ERR_NOT_OPEN) ? 0 : MapUsbError(r);
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_USB_GetStrDescriptor(int dev, char* text) {
    return DeviceExport(dev, [&]() -> int16_t {
        if (!text) return err::kLibIllegalParameter;
        text[0] = '\0';
        for (uint8_t index = 1; index <= 4; ++index) {
            char one[ORVEX2_DESCRIPTOR_TEXT_SIZE];
            const int r = ReadDescriptor(dev, index, one);
            if (r != 0) return static_cast<int16_t>(r);
            if (one[0] == '\0') continue;
            if (text[0] != '\0') std::strcat(text, ", ");
            std::strcat(text, one);
        }
        return 0;
    });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_USB_GetStrDescrByIdx(int dev, uint8_t index, char* text) {
    return DeviceExport(dev, [&]() -> int16_t {
        if (!text) return err::kLibIllegalParameter;
        text[0] = '\0';
        return static_cast<int16_t>(ReadDescriptor(dev, index, text));
    });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_USB_OpenGetSerNumAndClose(int dev, char* product, char* serial) {
    EnsureLibInit();
    if (OpenCount >= kDeviceCount) return err::kLibTooManyHandles;
    int16_t closed = 0;
    const int r = ProbeIndex(dev, ORVEX2_PRODUCT_ID, product, serial, &closed);
    return r == 0 ? closed : r;
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_USB_GetDriverInfo(int dev, char* version, char* date, char* service) {
    return DeviceExport(dev, [&]() -> int16_t {
        for (char* text : {version, date, service})
            if (text) text[0] = '\0';
        UsbDriverInfo info{};
        const int r = Usb.UsbGetDriverInfo(ORVEX2_VENDOR_ID, ORVEX2_PRODUCT_ID, &info);
        if (r != 0) return static_cast<int16_t>(r);
        CopyDriverText(version, info.version, sizeof info.version);
        CopyDriverText(date, info.date, sizeof info.date);
        CopyDriverText(service, info.service, sizeof info.service);
        return 0;
    });
}
