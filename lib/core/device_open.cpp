#include "device_open.h"

#include <cstring>

#include "device_state.h"
#include "error_codes.h"
#include "orvex2_settings.h"
#include "export_frame.h"
#include "startup.h"
#include "text_tidy.h"
#include "usb/usb_layer.h"

namespace {

constexpr char kAccessName[] = "vmusb";
constexpr uint16_t kRequiredDriverMajor = 1;

bool ValidIndex(int dev) { return dev >= 0 && dev < kDeviceCount; }

struct Texts {
    char product[kProductTextSize] = {};
    char serial[kSerialTextSize] = {};
};

// The device's texts as they are compared: cut to size, remark and trailing blanks dropped.
Texts TidiedTexts(const char* product, const char* serial, int serialSize) {
    Texts t;
    CopyTidied(t.product, product, kProductTextSize - 1, false);
    CopyTidied(t.serial, serial, serialSize - 1, false);
    return t;
}

void CopyText(char* target, const char* text) {
    if (target) std::memcpy(target, text, std::strlen(text) + 1);
}

// Hands the device's texts back to the caller (only the ones it gave).
void ReturnTexts(const Texts& actual, char* product, char* serial) {
    if (actual.serial[0]) CopyText(serial, actual.serial);
    if (actual.product[0]) CopyText(product, actual.product);
}

// An empty filter takes any device.
int16_t CompareTexts(const Texts& requested, const Texts& actual) {
    if (requested.product[0] && std::strcmp(requested.product, actual.product) != 0) return err::kUsbDeviceChanged;
    if (requested.serial[0] && std::strcmp(requested.serial, actual.serial) != 0) return err::kUsbDeviceChanged;
    return err::kOk;
}

int16_t CheckDriverVersion(int dev) {
    uint16_t version[2] = {0xFFFF, 0xFFFF};
    if (Usb.UsbGetDriverVersion(dev, version) != 0) return err::kUsbOpenDevice;
    return version[0] == kRequiredDriverMajor ? err::kOk : err::kUsbWrongDriver;
}

// Closes what an opening left open and frees the index.
void DropIndex(int dev) {
    if (!ValidIndex(dev)) return;
    Usb.UsbCloseDevice(dev);
    SetDeviceEntry(dev, false);
    ProductText[dev][0] = '\0';
}

// Codes of a probe whose first opening found a device it cannot hand out as it is: the index is
// opened again without filters for the device's texts, then closed.
struct ProbeCode {
    int16_t opened;
    int16_t result;
};
constexpr ProbeCode kProbeCodes[] = {
    {err::kUsbUnknownDevice, err::kLibUnknownProbe},
    {err::kUsbBusy, err::kLibBusy},
    {err::kUsbInappropriateDevice, err::kLibInappropriateDevice},
    {err::kUsbStillOpen, err::kLibAlreadyOpen},
};

// Product and serial of an index the caller holds open, from its session: on an open index
// slot 0 only compares and copies the texts.
int AnswerFromSession(int dev, uint16_t productId, char* product, char* serial) {
    const int serialSize = SerialTextSize(productId);
    const Texts requested = TidiedTexts(product, serial, serialSize);
    char gotProduct[kProductTextSize] = {};
    char gotSerial[kSerialTextSize] = {};
    const int r = Usb.UsbOpenDevice(dev, 0, kAccessName, ORVEX2_VENDOR_ID, productId, gotProduct, gotSerial);
    if (r != 0 && r != USB_ERR_STILL_OPEN) return err::kLibOpenError;
    const Texts actual = TidiedTexts(gotProduct, gotSerial, serialSize);
    ReturnTexts(actual, product, serial);
    return CompareTexts(requested, actual) == err::kOk ? err::kOk : err::kLibOpenError;
}

}  // namespace

int SerialTextSize(uint16_t productId) { return productId == ORVEX2_PRODUCT_ID ? kSerialTextSize : 9; }

void SetDeviceEntry(int dev, bool open) {
    if (!ValidIndex(dev)) return;
    const bool wasOpen = DeviceTable[dev] == dev;
    // Whatever was known of the multiplexers belongs to the session that ends or went before.
    ForgetMuxControls(dev);
    DeviceTable[dev] = open ? dev : -1;
    if (open && !wasOpen) ++OpenCount;
    if (!open && wasOpen) --OpenCount;
}

int16_t OpenUsbDevice(int dev, uint8_t mode, uint16_t productId, char* product, char* serial) {
    const int serialSize = SerialTextSize(productId);
    if (!ValidIndex(dev)) return err::kUsbDeviceIndex;
    // The layer compares the filters as they stand: hand it the tidied ones, so a remark
    // after "//" does not count there either.
    const Texts requested = TidiedTexts(product, serial, serialSize);
    if (product) CopyText(product, requested.product);
    if (serial) CopyText(serial, requested.serial);
    EnsureLibInit();
    // A handle the layer still holds for the index is stale: drop it first.
    if (Usb.UsbIsOpenDevice(dev) == 0) Usb.UsbCloseDevice(dev);
    const int16_t opened = static_cast<int16_t>(
        Usb.UsbOpenDevice(dev, mode, kAccessName, ORVEX2_VENDOR_ID, productId, product, serial));
    if (opened < 0) {
        ProductText[dev][0] = '\0';
        return static_cast<int16_t>(MapUsbError(opened));
    }
    SetDeviceEntry(dev, true);
    CopyBounded(ProductText[dev], product, kProductTextSize - 1);
    const Texts actual = TidiedTexts(product, serial, serialSize);
    int16_t r = CompareTexts(requested, actual);
    if (r == err::kOk) {
        r = CheckDriverVersion(dev);
        if (r != err::kOk) DropIndex(dev);
    }
    ReturnTexts(actual, product, serial);
    return r;
}

int16_t CloseUsbDevice(int dev) {
    if (Usb.UsbCloseDevice(dev) != 0) return err::kUsbCloseDevice;
    SetDeviceEntry(dev, false);
    return err::kOk;
}

int ProbeIndex(int dev, uint16_t productId, char* product, char* serial, int16_t* closeResult) {
    const bool held = IsDeviceOpen(dev);
    if (held && Usb.UsbIsOpenDevice(dev) == 0) return AnswerFromSession(dev, productId, product, serial);
    const int16_t opened = OpenUsbDevice(dev, 0, productId, product, serial);
    int result = err::kLibOpenError;
    if (opened == err::kOk) {
        SetDeviceEntry(dev, false);
        const int16_t closed = CloseUsbDevice(dev);
        if (closeResult) *closeResult = closed;
        result = err::kOk;
    } else if (opened == err::kUsbWrongDriver) {
        result = err::kLibWrongDriver;
    } else {
        for (const ProbeCode& code : kProbeCodes) {
            if (code.opened != opened) continue;
            char localProduct[kProductTextSize] = {};
            char localSerial[kSerialTextSize] = {};
            OpenUsbDevice(dev, 1, productId, localProduct, localSerial);
            CopyText(product, localProduct);
            CopyText(serial, localSerial);
            SetDeviceEntry(dev, false);
            CloseUsbDevice(dev);
            result = code.result;
        }
        // Nothing of this probe stays open (-2006 leaves the index open).
        if (result == err::kLibOpenError && IsDeviceOpen(dev)) DropIndex(dev);
    }
    // The caller's entry of an index whose session had already ended stays as it was.
    if (held) SetDeviceEntry(dev, true);
    return result;
}

int ProbeDeviceState(int dev, uint16_t productId, char* product, char* serial) {
    return ProbeIndex(dev, productId, product, serial, nullptr);
}

int GetUsbStringDescr(int dev, uint8_t index, char* text) { return Usb.UsbGetStringDescr(dev, index, text); }
