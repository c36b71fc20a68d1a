// Device open and close through the exports against the simulator: the result mapping, the
// device table and the open count, nothing left open after a failed opening, the probe of an
// index held open, string descriptors and the driver's texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/error_codes.h"
#include "orvex2_settings.h"
#include "core/vendor_requests.h"
#include "core_fixture.h"

namespace {

using coretest::CoreDeviceTest;

// Simulated units are plugged in and opened, probed and closed through the exports, and the
// outcome is read from separate places: the return code, the library's own entry for the index,
// OpenCount and the USB layer itself. These can disagree, since a busy device leaves an entry
// although the layer holds nothing. Case tables drive the broad tests, and their loops call
// TearDown() so that the next row starts again at index 0. Failures the simulator is not asked for
// come from stubs like this one, put into the Usb record by SlotSwap.
int ORVEX2_CALL failingDriverVersion(int, uint16_t version[2]) {
    version[0] = version[1] = 0xFFFF;
    return USB_ERR_SERVICE;
}

// Reports the error without opening anything or touching the text buffers, so what the library
// does next rests on the code alone.
int ORVEX2_CALL alreadyOpen(int, uint8_t, const char*, uint16_t, uint16_t, char*, char*) { return USB_ERR_STILL_OPEN; }

// Swaps one slot of the record for the life of the object.
template <class Fn>
class SlotSwap {
public:
    // The old function is saved before the body overwrites the slot.
    SlotSwap(Fn& slot, Fn replacement) : slot_(slot), saved_(slot) { slot_ = replacement; }
    // Runs when the test body ends, also after a failed ASSERT, so TearDown and later tests find
    // the original function again.
    ~SlotSwap() { slot_ = saved_; }

private:
    // A reference, so the destructor writes to the record itself; the slot must outlive this
    // object.
    Fn& slot_;
    Fn saved_;
};

// Asks the USB layer directly, where 0 means open, and so bypasses the library's own table.
bool layerHoldsOpen(int dev) { return Usb.UsbIsOpenDevice(dev) == 0; }

class DeviceOpenTest : public CoreDeviceTest {
protected:
    // The two fixture buffers work both ways: they carry the filters in and hold the device's
    // texts after a successful opening. That is why they are filled again before each call.
    int OpenWith(int dev, const char* productFilter, const char* serialFilter) {
        std::snprintf(product, sizeof product, "%s", productFilter);
        std::snprintf(serial, sizeof serial, "%s", serialFilter);
        return ORVEX2_USB_OpenDevice(dev, product, serial);
    }
    // Same buffer handling as OpenWith, but through the export that closes again what it opened.
    int ProbeWith(int dev, const char* productFilter, const char* serialFilter) {
        std::snprintf(product, sizeof product, "%s", productFilter);
        std::snprintf(serial, sizeof serial, "%s", serialFilter);
        return ORVEX2_USB_OpenGetSerNumAndClose(dev, product, serial);
    }
};

// How an opening ends, by what the device or the filters make of it.
struct OpenCase {
    const char* what;
    // An empty filter accepts any text.
    const char* productFilter;
    const char* serialFilter;
    bool busy = false;
    std::string service = "WinUSB";
    // Becomes the first part of the driver version; the table expects 1 to be accepted and 2 to be
    // refused.
    uint16_t driverMajor = 1;
    // Unset keeps the unit's normal product id.
    std::optional<uint16_t> productId;
    int result;
    bool entrySet;    // the index counts as open afterwards
    bool layerOpen;   // the USB layer holds the device open afterwards
};

// A failed result does not mean that the entry is clear: busy, a foreign serial and a changed
// product all leave it set, so the caller still has to close the index. No row has the layer open
// without an entry. Text after a blank in the serial filter is ignored, while a leading blank in
// the product filter counts as a difference.
const OpenCase kOpenCases[] = {
    {"any device of the family", "", "", false, "WinUSB", 1, {}, 0, true, true},
    {"matching filters", "Orvex II", "OX2-0001", false, "WinUSB", 1, {}, 0, true, true},
    {"serial followed by blanks", "", "OX2-0001    ", false, "WinUSB", 1, {}, 0, true, true},
    {"serial followed by a remark", "", "OX2-0001 // spare", false, "WinUSB", 1, {}, 0, true, true},
    {"busy: opened elsewhere", "", "", true, "WinUSB", 1, {}, err::kLibBusy, true, false},
    {"serial of another device", "", "OX2-0999", false, "WinUSB", 1, {}, err::kLibInappropriateDevice, true, false},
    {"product with a leading blank", " Orvex II", "", false, "WinUSB", 1, {}, err::kLibDeviceChanged, true, true},
    {"driver service is not WinUSB", "", "", false, "usbccgp", 1, {}, err::kLibWrongDriver, false, false},
    {"driver major version 2", "", "", false, "WinUSB", 2, {}, err::kLibWrongDriver, false, false},
    {"another product id", "", "", false, "WinUSB", 1, uint16_t{8}, err::kLibOpenError, false, false},
};

TEST_F(DeviceOpenTest, ResultMapping) {
    for (const OpenCase& c : kOpenCases) {
        SCOPED_TRACE(c.what);
        standin::DeviceSetup setup;
        setup.service = c.service;
        setup.drivers[0].version[0] = c.driverMajor;
        coretest::SimUnit& u = Plug(coretest::Demo(), setup);
        // Set after plugging and before opening, because the opening is what has to meet the busy
        // device.
        u.device.setBusy(c.busy);
        u.model.productId = c.productId;
        EXPECT_EQ(OpenWith(0, c.productFilter, c.serialFilter), c.result);
        EXPECT_EQ(IsDeviceOpen(0), c.entrySet);
        EXPECT_EQ(OpenCount, c.entrySet ? 1 : 0);
        EXPECT_EQ(layerHoldsOpen(0), c.layerOpen);
        if (c.result == 0) {
            EXPECT_STREQ(product, "Orvex II");
            EXPECT_STREQ(serial, "OX2-0001");
            // The library keeps its own copy of the product text per index, apart from the
            // caller's buffer.
            EXPECT_STREQ(ProductText[0], "Orvex II");
        }
        // Closing returns 0 whenever the entry is set, even in the busy row where the layer has
        // nothing to close.
        if (c.entrySet) {
            EXPECT_EQ(ORVEX2_USB_CloseDevice(0), 0);
        }
        EXPECT_FALSE(layerHoldsOpen(0));
        // The entry is gone by now, or was never set, so another close finds no handle.
        EXPECT_EQ(ORVEX2_USB_CloseDevice(0), err::kLibUnknownHandle);
        // Removes this row's unit, so that the next Plug lands on index 0 again. The framework
        // calls TearDown once more after the loop, so it has to bear being repeated.
        TearDown();
    }
}

// Only the version read is replaced and the opening itself is real, so whatever the layer opened
// must be released on the way out. The service error becomes the general open error, not the
// wrong-driver code.
TEST_F(DeviceOpenTest, FailedDriverVersionReadLeavesNothingOpen) {
    Plug();
    SlotSwap swap(Usb.UsbGetDriverVersion, &failingDriverVersion);
    EXPECT_EQ(Open(0), err::kLibOpenError);
    EXPECT_FALSE(IsDeviceOpen(0));
    EXPECT_FALSE(layerHoldsOpen(0));
    EXPECT_EQ(OpenCount, 0);
    EXPECT_STREQ(ProductText[0], "");
}

// The layer's "still open" answer is passed on as an error, yet the index gets its entry, so it
// can be closed later.
TEST_F(DeviceOpenTest, AlreadyOpenInTheLayerCountsAsOpen) {
    Plug();
    SlotSwap swap(Usb.UsbOpenDevice, &alreadyOpen);
    EXPECT_EQ(Open(0), err::kLibAlreadyOpen);
    EXPECT_TRUE(IsDeviceOpen(0));
}

// The table has eight places, so 7 is the last valid index; 8 and -1 are the nearest values
// outside it.
TEST_F(DeviceOpenTest, IndexOutsideTheTableIsAnOpenError) {
    Plug();
    EXPECT_EQ(Open(8), err::kLibOpenError);
    EXPECT_EQ(Open(-1), err::kLibOpenError);
    EXPECT_EQ(OpenCount, 0);
}

TEST_F(DeviceOpenTest, ReopeningAnIndexCountsItOnce) {
    for (int i = 0; i < kDeviceCount; ++i) Plug(coretest::Demo());
    EXPECT_EQ(Open(0), 0);
    EXPECT_EQ(Open(0), 0);  // the stale handle is dropped and the device opened again
    // Were the second opening counted too, the close below would leave 1, and the loop would meet
    // the limit of eight at index 7.
    EXPECT_EQ(OpenCount, 1);
    EXPECT_EQ(ORVEX2_USB_CloseDevice(0), 0);
    EXPECT_EQ(OpenCount, 0);
    for (int dev = 0; dev < kDeviceCount; ++dev) EXPECT_EQ(Open(dev), 0) << "index " << dev;
    EXPECT_EQ(OpenCount, 8);
}

// Index 3 is already open, so this would be a reopening, but the limit is checked first. The
// marker text and the live layer handle show that neither the buffers nor the old session were
// touched.
TEST_F(DeviceOpenTest, NinthOpeningIsRefusedBeforeAnythingIsTouched) {
    for (int i = 0; i < kDeviceCount; ++i) Plug(coretest::Demo());
    for (int dev = 0; dev < kDeviceCount; ++dev) ASSERT_EQ(Open(dev), 0);
    std::snprintf(product, sizeof product, "keep");
    EXPECT_EQ(ORVEX2_USB_OpenDevice(3, product, serial), err::kLibTooManyHandles);
    EXPECT_STREQ(product, "keep");
    EXPECT_TRUE(layerHoldsOpen(3));
}

// A valid index that is not open and indexes outside the table get the same code here, unlike
// opening, which answers an outside index with the open error.
TEST_F(DeviceOpenTest, CloseOfAnIndexNotOpen) {
    Plug();
    EXPECT_EQ(ORVEX2_USB_CloseDevice(0), err::kLibUnknownHandle);
    EXPECT_EQ(ORVEX2_USB_CloseDevice(9), err::kLibUnknownHandle);
    EXPECT_EQ(ORVEX2_USB_CloseDevice(-1), err::kLibUnknownHandle);
}

TEST_F(DeviceOpenTest, IsOpenAsksTheLayer) {
    Plug();
    // Neither 0 nor 1, so the check below proves that the call wrote a value.
    uint8_t isOpen = 7;
    EXPECT_EQ(ORVEX2_USB_IsOpenDevice(0, &isOpen), 0);
    EXPECT_EQ(isOpen, 0);
    ASSERT_EQ(Open(0), 0);
    EXPECT_EQ(ORVEX2_USB_IsOpenDevice(0, &isOpen), 0);
    EXPECT_EQ(isOpen, 1);
    EXPECT_EQ(ORVEX2_USB_IsOpenDevice(9, &isOpen), err::kUsbInvalidArgument);
    // The value was 1 before, so a refused index still has its answer set to 0.
    EXPECT_EQ(isOpen, 0);
}

struct ProbeCase {
    const char* what;
    const char* serialFilter;
    bool busy;
    std::optional<uint16_t> productId;
    int result;
    // Text left in the serial buffer. Rows expecting an empty text also start with an empty
    // filter, so they show that no device text was delivered.
    const char* serialAfter;
};

// A failed probe may still deliver the serial: a filter that does not match is overwritten with
// the device's own text, so the caller can see what is really plugged in.
const ProbeCase kProbeCases[] = {
    {"a device of the family", "", false, {}, 0, "OX2-0001"},
    {"serial of another device: the device's own texts", "OX2-0999", false, {}, err::kLibInappropriateDevice, "OX2-0001"},
    {"busy", "", true, {}, err::kLibBusy, ""},
    {"a device of another kind", "", false, uint16_t{8}, err::kLibUnknownProbe, ""},
    {"serial with a trailing underscore: the library's own comparison differs", "OX2-0001_", false, {},
     err::kLibOpenError, "OX2-0001"},
};

TEST_F(DeviceOpenTest, ProbeLeavesNothingOpen) {
    for (const ProbeCase& c : kProbeCases) {
        SCOPED_TRACE(c.what);
        coretest::SimUnit& u = Plug();
        u.device.setBusy(c.busy);
        u.model.productId = c.productId;
        EXPECT_EQ(ProbeWith(0, "", c.serialFilter), c.result);
        EXPECT_STREQ(serial, c.serialAfter);
        EXPECT_FALSE(IsDeviceOpen(0));
        EXPECT_FALSE(layerHoldsOpen(0));
        EXPECT_EQ(OpenCount, 0);
        TearDown();
    }
}

// The probe must not close a session it did not start. Flags alone could hide a dead handle, so
// the test also reads through the session afterwards.
TEST_F(DeviceOpenTest, ProbeOfAnIndexHeldOpenKeepsTheSession) {
    coretest::SimUnit& u = Plug();
    ASSERT_EQ(Open(0), 0);
    u.device.log().clear();
    EXPECT_EQ(ProbeWith(0, "", ""), 0);
    EXPECT_STREQ(product, "Orvex II");
    EXPECT_STREQ(serial, "OX2-0001");
    EXPECT_TRUE(IsDeviceOpen(0));
    EXPECT_TRUE(layerHoldsOpen(0));
    EXPECT_EQ(OpenCount, 1);
    uint8_t word[2] = {};
    EXPECT_EQ(VReqReadFwMem(0, 0xD000, word, 2), 0) << "the caller's session was closed";
    // The word arrives high byte first: bytes 0x01 and 0x04 make 0x0104.
    EXPECT_EQ(word[0] << 8 | word[1], u.device.description().firmwareVersion);
    char p[kProductTextSize] = {};
    char s[kSerialTextSize] = {};
    // The internal probe has to respect the open session just as the export does.
    EXPECT_EQ(ProbeDeviceState(0, ORVEX2_PRODUCT_ID, p, s), 0);
    EXPECT_STREQ(s, "OX2-0001");
    EXPECT_TRUE(layerHoldsOpen(0));
}

// Here the entry is set but no session exists, so the probe opens the device itself, closes it
// again and leaves the entry as it was.
TEST_F(DeviceOpenTest, ProbeOfAnIndexWhoseSessionEndedKeepsTheEntry) {
    coretest::SimUnit& u = Plug();
    u.device.setBusy(true);
    ASSERT_EQ(Open(0), err::kLibBusy);  // the entry is set, the layer holds nothing
    u.device.setBusy(false);
    EXPECT_EQ(ProbeWith(0, "", ""), 0);
    EXPECT_TRUE(IsDeviceOpen(0));
    EXPECT_FALSE(layerHoldsOpen(0));
    EXPECT_EQ(ORVEX2_USB_CloseDevice(0), 0);
}

// Even an index that is already open cannot be probed once all eight are in use; with one open,
// the same call succeeds.
TEST_F(DeviceOpenTest, ProbeWithEveryIndexOpen) {
    for (int i = 0; i < kDeviceCount; ++i) Plug(coretest::Demo());
    for (int dev = 0; dev < kDeviceCount; ++dev) ASSERT_EQ(Open(dev), 0);
    EXPECT_EQ(ProbeWith(2, "", ""), err::kLibTooManyHandles);
}

}  // namespace

namespace {

using coretest::CoreDeviceTest;

class DescriptorTest : public CoreDeviceTest {};

// The demo device with a chosen version and build 388, which its third descriptor shows as "Build
// 0388".
sim::DeviceDescription firmware(uint16_t version) {
    sim::DeviceDescription d = coretest::Demo();
    d.firmwareVersion = version;
    d.firmwareBuild = 388;
    return d;
}

TEST_F(DescriptorTest, AllFourDescriptorsJoined) {
    Plug(firmware(0x0104));
    ASSERT_EQ(Open(0), 0);
    char text[ORVEX2_STR_DESCRIPTOR_TEXT_SIZE];
    EXPECT_EQ(ORVEX2_USB_GetStrDescriptor(0, text), 0);
    EXPECT_STREQ(text, "Velmora, Orvex II, V1.04 Build 0388, OX2-0001");
}

// The joining stops at descriptor 3: the two texts before it stay, without a trailing separator,
// and the serial from descriptor 4 is not added.
TEST_F(DescriptorTest, FailedReadEndsTheListWithItsCode) {
    sim::DeviceDescription d = firmware(0x0201);
    d.firmwareText = "";  // a device without descriptor 3
    Plug(d);
    ASSERT_EQ(Open(0), 0);
    char text[ORVEX2_STR_DESCRIPTOR_TEXT_SIZE];
    EXPECT_EQ(ORVEX2_USB_GetStrDescriptor(0, text), -3205);
    EXPECT_STREQ(text, "Velmora, Orvex II");
}

TEST_F(DescriptorTest, LongDescriptorsStillFitTheText) {
    sim::DeviceDescription d = firmware(0x0104);
    d.manufacturer = std::string(100, 'M');
    d.product = std::string(100, 'P');
    d.firmwareText = std::string(100, 'F');
    Plug(d);
    ASSERT_EQ(Open(0), 0);
    // Eight spare bytes filled with '#' make a text that runs past its size visible to the length
    // check.
    char text[ORVEX2_STR_DESCRIPTOR_TEXT_SIZE + 8];
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(ORVEX2_USB_GetStrDescriptor(0, text), 0);
    EXPECT_LT(std::strlen(text), static_cast<size_t>(ORVEX2_STR_DESCRIPTOR_TEXT_SIZE));
    // The manufacturer is cut from 100 to 39 characters, and with the two of the separator that
    // makes 41.
    EXPECT_EQ(std::string(text).substr(0, 41), std::string(39, 'M') + ", ");
}

TEST_F(DescriptorTest, OneDescriptorTidiedAtBothEnds) {
    sim::DeviceDescription d = coretest::Demo();
    d.manufacturer = "  Velmora  ";
    Plug(d);
    ASSERT_EQ(Open(0), 0);
    char text[ORVEX2_DESCRIPTOR_TEXT_SIZE];
    EXPECT_EQ(ORVEX2_USB_GetStrDescrByIdx(0, 1, text), 0);
    EXPECT_STREQ(text, "Velmora");
    EXPECT_EQ(ORVEX2_USB_GetStrDescrByIdx(0, 5, text), -3205);  // the device has four
    // A failed read empties the buffer, which still held "Velmora" from the call before.
    EXPECT_STREQ(text, "");
    EXPECT_EQ(ORVEX2_USB_GetStrDescrByIdx(1, 1, text), err::kLibUnknownHandle);
}

// Version parts are joined by dots without padding, while day and month are padded to two digits:
// 7 and 3 give "07.03".
TEST_F(DescriptorTest, DriverTexts) {
    standin::DeviceSetup setup;
    setup.drivers[0].version[0] = 1;
    setup.drivers[0].version[1] = 2;
    setup.drivers[0].version[2] = 3;
    setup.drivers[0].version[3] = 4;
    setup.drivers[0].day = 7;
    setup.drivers[0].month = 3;
    setup.drivers[0].year = 2023;
    Plug(coretest::Demo(), setup);
    ASSERT_EQ(Open(0), 0);
    char version[ORVEX2_DRIVER_VERSION_TEXT_SIZE];
    char date[ORVEX2_DRIVER_DATE_TEXT_SIZE];
    char service[ORVEX2_DRIVER_SERVICE_TEXT_SIZE];
    EXPECT_EQ(ORVEX2_USB_GetDriverInfo(0, version, date, service), 0);
    EXPECT_STREQ(version, "1.2.3.4");
    EXPECT_STREQ(date, "07.03.2023");
    EXPECT_STREQ(service, "WinUSB");
    EXPECT_EQ(ORVEX2_USB_GetDriverInfo(1, version, date, service), err::kLibUnknownHandle);
}

}  // namespace
