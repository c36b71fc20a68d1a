// Discovery, open and close of simulated devices through the record's WinUSB slots.
#include <cstring>

#include "usb_fixture.h"

namespace usbtest {
namespace {

using OpenClose = UsbTest;

TEST_F(OpenClose, OpensAnyDeviceOfTheFamilyAndReturnsItsTexts) {
    Plug(Described("Orvex II", "OX2-00000042"));
    ASSERT_EQ(Open(0), 0);
    EXPECT_STREQ(product, "Orvex II");
    EXPECT_STREQ(serial, "OX2-00000042");
    EXPECT_EQ(Usb.UsbIsOpenDevice(0), 0);
    EXPECT_EQ(Usb.UsbCloseDevice(0), 0);
    EXPECT_EQ(Usb.UsbIsOpenDevice(0), USB_ERR_NOT_OPEN);
    EXPECT_EQ(Usb.UsbCloseDevice(0), USB_ERR_NOT_OPEN);
    EXPECT_EQ(standin::OpenHandleCount(), 0);
    // Reopening takes the same device again.
    ASSERT_EQ(Open(0), 0);
    EXPECT_STREQ(serial, "OX2-00000042");
}

// Index 1 is opened first, so the result cannot come from the order of the openings. Each Open
// writes its texts over the fixture's buffers, so the serial has to be checked before the next
// one.
TEST_F(OpenClose, TwoDevicesTakeTheIndexesInListingOrder) {
    Plug(Described("Orvex II", "FIRST"));
    Plug(Described("Orvex II", "SECOND"));
    ASSERT_EQ(Open(1), 0);
    EXPECT_STREQ(serial, "SECOND");
    ASSERT_EQ(Open(0), 0);
    EXPECT_STREQ(serial, "FIRST");
    EXPECT_EQ(Usb.UsbCloseDevice(0), 0);
    EXPECT_EQ(Usb.UsbCloseDevice(1), 0);
}

TEST_F(OpenClose, AnOpenIndexIsComparedNotReopened) {
    Plug(Described("Orvex II", "OX2-1"));
    ASSERT_EQ(Open(0), 0);
    // Counted after the first opening and compared later, so the test does not depend on how many
    // handles one open device holds.
    const int handles = standin::OpenHandleCount();
    // Matching: -202 with the texts, still open.
    EXPECT_EQ(Open(0, "", "OX2-1"), USB_ERR_STILL_OPEN);
    EXPECT_STREQ(product, "Orvex II");
    EXPECT_STREQ(serial, "OX2-1");
    EXPECT_EQ(standin::OpenHandleCount(), handles);
    // Not matching: -206, and the device stays open all the same.
    EXPECT_EQ(Open(0, "", "OTHER"), USB_ERR_OTHER_DEVICE);
    EXPECT_EQ(Usb.UsbIsOpenDevice(0), 0);
}

// Unlike an index that was already open, this one was closed before the call. The serial is known
// only once the device has been reached, so the refusal must also give back what the opening took;
// the handle count of 0 shows that.
TEST_F(OpenClose, AFailedOpeningOfAClosedIndexClosesItAgain) {
    Plug(Described("Orvex II", "OX2-1"));
    EXPECT_EQ(Open(0, "", "OTHER"), USB_ERR_OTHER_DEVICE);
    EXPECT_EQ(Usb.UsbIsOpenDevice(0), USB_ERR_NOT_OPEN);
    EXPECT_EQ(standin::OpenHandleCount(), 0);
}

// Filters lose separators (blank, tab, line feed, carriage return, vertical tab, form feed,
// underscore) at both ends; an empty filter means any; the comparison is exact otherwise.
struct FilterCase {
    const char* deviceProduct;
    const char* deviceSerial;
    const char* productFilter;
    const char* serialFilter;
    // Any nonzero value also makes the test expect that index 0 is left closed.
    int result;
    const char* productOut;  // null: not checked
    const char* serialOut;
};

// GoogleTest finds this overload through the parameter's namespace, so it must stay beside
// FilterCase. It puts the four input texts into a failure message instead of a dump of the
// struct's bytes.
void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << "device '" << c.deviceProduct << "'/'" << c.deviceSerial << "', filter '" << c.productFilter << "'/'"
        << c.serialFilter << "'";
}

// UsbTest already brings the GoogleTest base class, so only the parameter interface is added;
// TestWithParam would bring in a second ::testing::Test.
class Filters : public UsbTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(Filters, Match) {
    const FilterCase& c = GetParam();
    Plug(Described(c.deviceProduct, c.deviceSerial));
    EXPECT_EQ(Open(0, c.productFilter, c.serialFilter), c.result);
    // EXPECT_STREQ fails when just one side is null, so cases without an expected text have to
    // skip the comparison.
    if (c.productOut) {
        EXPECT_STREQ(product, c.productOut);
    }
    if (c.serialOut) {
        EXPECT_STREQ(serial, c.serialOut);
    }
    // This holds for USB_ERR_ARGUMENT too, which here comes from the device's own text and not
    // from a bad argument of the caller.
    if (c.result != 0) {
        EXPECT_EQ(Usb.UsbIsOpenDevice(0), USB_ERR_NOT_OPEN);
    }
}

// Traced example: "  Orvex II_ " loses two blanks in front and an underscore and a blank behind,
// which leaves "Orvex II"; the blank inside stays. "Orvex" and "orvex ii" fail because neither a
// prefix nor another case is enough. "Orvex II laser driver, large fra" is exactly 32 characters
// long, and the variant ending in "frX" differs only in the 32nd, so the comparison must reach the
// last character kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, Filters,
    ::testing::Values(
        FilterCase{"Orvex II", "OX2-1", "Orvex II", "OX2-1", 0, "Orvex II", "OX2-1"},
        FilterCase{"Orvex II", "OX2-1", "  Orvex II_ ", "", 0, "Orvex II", "OX2-1"},
        FilterCase{"Orvex II", "OX2-1", "\t\r\n\v\f_Orvex II", "_OX2-1\t", 0, "Orvex II", "OX2-1"},
        FilterCase{"Orvex II", "OX2-1", "Orvex", "", USB_ERR_OTHER_DEVICE, nullptr, nullptr},
        FilterCase{"Orvex II", "OX2-1", "orvex ii", "", USB_ERR_OTHER_DEVICE, nullptr, nullptr},
        // Separators only: an empty product filter; the serial filter still applies.
        FilterCase{"Orvex II", "OX2-1", " _ \t", "OX2-2", USB_ERR_OTHER_DEVICE, nullptr, nullptr},
        FilterCase{"Orvex II", "OX2-1", " _ \t", "OX2-1", 0, "Orvex II", "OX2-1"},
        // The device's own texts lose their separators too.
        FilterCase{"__Orvex II  ", " OX2-1_", "Orvex II", "OX2-1", 0, "Orvex II", "OX2-1"},
        // Product texts are cut to 32 characters, serials of product id 7 to 12.
        FilterCase{"Orvex II laser driver, large frame, 2024", "OX2-00000001",
                   "Orvex II laser driver, large fra", "OX2-00000001", 0, "Orvex II laser driver, large fra",
                   "OX2-00000001"},
        FilterCase{"Orvex II laser driver, large frame, 2024", "OX2-00000001",
                   "Orvex II laser driver, large frX", "", USB_ERR_OTHER_DEVICE, nullptr, nullptr},
        // A device text of separators only is refused.
        FilterCase{"Orvex II", "__", "", "", USB_ERR_ARGUMENT, nullptr, nullptr}));

// The slot is called directly to pass product id 8 and a serial buffer of 9 bytes, 8 characters
// and the terminator. "OX2-00000042" has 12 characters and comes back as "OX2-0000".
TEST_F(OpenClose, SerialsOfOtherProductIdsKeepEightCharacters) {
    standin::DeviceSetup setup;
    setup.hardwareId = "USB\\VID_1DA7&PID_0008";
    Plug(Described("Orvex II", "OX2-00000042"), setup, 0x0008);
    // Both buffers go in as filters and come back with the device's texts, so they must start as
    // empty strings to accept any device.
    char text[33] = "";
    char shortSerial[9] = "";
    ASSERT_EQ(Usb.UsbOpenDevice(0, 0, "vmusb", kVendor, 0x0008, text, shortSerial), 0);
    EXPECT_STREQ(shortSerial, "OX2-0000");
    EXPECT_STREQ(text, "Orvex II");
}

// A device takes its index by its place in the listing, whatever its product id. The device with
// id 8 is therefore index 0 and is refused there, while the matching device is reached as index 1.
TEST_F(OpenClose, ADeviceWithOtherIdsIsUnknown) {
    // The service check finds the family's device; index 0 holds a device of product id 8.
    standin::DeviceSetup other;
    other.hardwareId = "USB\\VID_1DA7&PID_0008";
    Plug(Described("Orvex II", "A"), other, 0x0008);
    Plug(Described("Orvex II", "B"));
    EXPECT_EQ(Open(0), USB_ERR_UNKNOWN_DEVICE);
    EXPECT_EQ(Usb.UsbIsOpenDevice(0), USB_ERR_NOT_OPEN);
    EXPECT_EQ(Open(1), 0);
}

// Each call spoils one argument and keeps the others valid, with a device plugged in, so
// USB_ERR_ARGUMENT can only come from the spoiled one: vendor id 0, product id 0, then each
// missing text buffer.
TEST_F(OpenClose, ArgumentsAreCheckedFirst) {
    Plug();
    char text[33] = "";
    EXPECT_EQ(Usb.UsbOpenDevice(0, 0, "vmusb", 0, kProduct, text, serial), USB_ERR_ARGUMENT);
    EXPECT_EQ(Usb.UsbOpenDevice(0, 0, "vmusb", kVendor, 0, text, serial), USB_ERR_ARGUMENT);
    EXPECT_EQ(Usb.UsbOpenDevice(0, 0, "vmusb", kVendor, kProduct, nullptr, serial), USB_ERR_ARGUMENT);
    EXPECT_EQ(Usb.UsbOpenDevice(0, 0, "vmusb", kVendor, kProduct, text, nullptr), USB_ERR_ARGUMENT);
}

// Every index outside 0..7 is refused by every slot that takes one, negative ones included.
TEST_F(OpenClose, IndexesOutsideZeroToSevenAreRefusedEverywhere) {
    // The device is plugged in but never opened. A slot that looked at the open state first would
    // answer USB_ERR_NOT_OPEN, so USB_ERR_ARGUMENT shows that the range is checked before it.
    Plug();
    // 8 is the first index past the end, and -8 would turn into 0 if the index were masked or
    // reduced modulo 8. The smallest int is written as a subtraction because 2147483648 does not
    // fit an int.
    for (int dev : {-1, -8, -2147483647 - 1, 8, 9, 1000}) {
        SCOPED_TRACE(dev);
        uint16_t words[2];
        uint16_t word = 0;
        char text[40];
        uint8_t data[2] = {};
        void* handle = nullptr;
        int recipient = 0;
        EXPECT_EQ(Open(dev), USB_ERR_ARGUMENT);
        EXPECT_EQ(Usb.UsbCloseDevice(dev), USB_ERR_ARGUMENT);
        EXPECT_EQ(Usb.UsbIsOpenDevice(dev), USB_ERR_ARGUMENT);
        EXPECT_EQ(Usb.UsbGetDriverVersion(dev, words), USB_ERR_ARGUMENT);
        EXPECT_EQ(Usb.UsbGetDevVersion(dev, words), USB_ERR_ARGUMENT);
        EXPECT_EQ(Usb.UsbRegisterForDeviceNotification(dev, &recipient, &handle), USB_ERR_ARGUMENT);
        EXPECT_EQ(Usb.UsbGetMaxPktSize(dev, 0, &word), USB_ERR_ARGUMENT);
        EXPECT_EQ(Usb.UsbGetStringDescr(dev, 2, text), USB_ERR_ARGUMENT);
        EXPECT_EQ(Usb.UsbVendorCommand(dev, 1, 0xA3, 0xD000, 0, 2, data), USB_ERR_ARGUMENT);
        EXPECT_EQ(Usb.UsbBulkRead(dev, 1, 2, data), USB_ERR_ARGUMENT);
        EXPECT_EQ(Usb.UsbBulkWrite(dev, 0, 2, data), USB_ERR_ARGUMENT);
        EXPECT_EQ(Usb.UsbAbortPipe(dev, 0), USB_ERR_ARGUMENT);
        EXPECT_EQ(Usb.UsbResetPipe(dev, 0), USB_ERR_ARGUMENT);
        EXPECT_EQ(Usb.UsbGetProductId(dev, &word), USB_ERR_ARGUMENT);
        EXPECT_EQ(Usb.UsbSetPipeTimeout(dev, 0, 1000), USB_ERR_ARGUMENT);
    }
    EXPECT_EQ(standin::OpenHandleCount(), 0);
}

// The device itself is present, so the answer is about its driver service and differs from the
// USB_ERR_OPEN given when no device is found.
TEST_F(OpenClose, WrongDriverServiceIsRefused) {
    standin::DeviceSetup setup;
    setup.service = "usbccgp";
    Plug(sim::DeviceDescription::demo(), setup);
    EXPECT_EQ(Open(0), USB_ERR_WRONG_DRIVER);
    EXPECT_EQ(standin::OpenHandleCount(), 0);
}

// The comparison ignores case and looks only at the beginning of the name, so "WINUSB2" passes as
// well.
TEST_F(OpenClose, ServiceNamesThatBeginWithWinUsbPass) {
    for (const char* service : {"WINUSB", "winusb", "WinUsb", "WINUSB2"}) {
        SCOPED_TRACE(service);
        standin::DeviceSetup setup;
        setup.service = service;
        Plug(sim::DeviceDescription::demo(), setup);
        EXPECT_EQ(Open(0), 0);
        // An index stays with its device path, so the known devices and the plugged ones are both
        // cleared; Open(0) in the next round must reach the device just plugged in.
        winusb::ForgetDevices();
        standin::RemoveAllDevices();
    }
}

// A device without an installed driver gets the same code as no device at all, not
// USB_ERR_WRONG_DRIVER.
TEST_F(OpenClose, NoInstalledDriverMeansNoDevice) {
    standin::DeviceSetup setup;
    setup.drivers[0].installed = false;
    Plug(sim::DeviceDescription::demo(), setup);
    EXPECT_EQ(Open(0), USB_ERR_OPEN);
}

// The second opening shows that the refusal left nothing behind that would block index 0 once the
// device is free again.
TEST_F(OpenClose, ABusyDeviceIsRefusedAndStaysClosed) {
    SimUnit& d = Plug();
    d.device.setBusy(true);
    EXPECT_EQ(Open(0), USB_ERR_BUSY);
    EXPECT_EQ(Usb.UsbIsOpenDevice(0), USB_ERR_NOT_OPEN);
    d.device.setBusy(false);
    EXPECT_EQ(Open(0), 0);
}

// The driver is installed here, but there is no interface to open the device through, so the
// answer is again USB_ERR_OPEN.
TEST_F(OpenClose, NoDeviceWithoutTheDriversInterface) {
    standin::DeviceSetup setup;
    setup.interfacePresent = false;
    Plug(sim::DeviceDescription::demo(), setup);
    EXPECT_EQ(Open(0), USB_ERR_OPEN);
}

TEST_F(OpenClose, AnUnpluggedDeviceKeepsItsIndex) {
    SimUnit& first = Plug(Described("Orvex II", "FIRST"));
    Plug(Described("Orvex II", "SECOND"));
    ASSERT_EQ(Open(0), 0);
    ASSERT_EQ(Open(1), 0);
    first.device.unplug();
    uint8_t version[2];
    // A transfer to the gone device has the no-device code, not that of a failed transfer.
    EXPECT_EQ(Usb.UsbVendorCommand(0, 1, 0xA3, 0xD000, 0, 2, version), USB_ERR_OPEN);
    EXPECT_EQ(Usb.UsbVendorCommand(1, 1, 0xA3, 0xD000, 0, 2, version), USB_OK);
    // Closing succeeds although the device is gone. Afterwards index 0 stays reserved for the
    // missing path, so the second device does not move down and is still found at index 1.
    EXPECT_EQ(Usb.UsbCloseDevice(0), 0);
    EXPECT_EQ(Usb.UsbCloseDevice(1), 0);
    EXPECT_EQ(Open(0), USB_ERR_OPEN);
    ASSERT_EQ(Open(1), 0);
    EXPECT_STREQ(serial, "SECOND");
    // Plugged in again under its old path, the device is index 0 again.
    first.device.replug();
    ASSERT_EQ(Open(0), 0);
    EXPECT_STREQ(serial, "FIRST");
}

TEST_F(OpenClose, ANewDeviceTakesTheNextFreeIndex) {
    Plug(Described("Orvex II", "FIRST"));
    ASSERT_EQ(Open(0), 0);
    // A failed opening does not use up the index: the device plugged in afterwards gets index 1,
    // even while index 0 is open.
    EXPECT_EQ(Open(1), USB_ERR_OPEN);
    Plug(Described("Orvex II", "LATER"));
    ASSERT_EQ(Open(1), 0);
    EXPECT_STREQ(serial, "LATER");
}

// Nine devices meet eight indexes, so "DEV-8" is left over. Each device is closed again, so the
// ninth is not refused merely because others are open. After the unplugging only eight devices
// remain, which would fit if the indexes were handed out anew; they are not.
TEST_F(OpenClose, ANinthDevicePathIsNeverServed) {
    std::vector<SimUnit*> plugged;
    for (int i = 0; i < 9; ++i) plugged.push_back(&Plug(Described("Orvex II", "DEV-" + std::to_string(i))));
    for (int dev = 0; dev < 8; ++dev) {
        ASSERT_EQ(Open(dev), 0) << dev;
        EXPECT_EQ(std::string(serial), "DEV-" + std::to_string(dev));
        EXPECT_EQ(Usb.UsbCloseDevice(dev), 0);
    }
    // With the first one gone, the ninth still has no index: index 0 keeps its path.
    plugged[0]->device.unplug();
    EXPECT_EQ(Open(0), USB_ERR_OPEN);
    for (int dev = 1; dev < 8; ++dev) {
        ASSERT_EQ(Open(dev), 0);
        EXPECT_NE(std::string(serial), "DEV-8");
    }
}

// The order of the steps matters. The same heap failure gives USB_ERR_OPEN while the path is still
// unrecorded and USB_ERR_MEMORY once it is known, because it then strikes a later allocation. The
// failures are reset between steps so that only one acts at a time, and the last opening shows
// that no failed attempt left the index unusable.
TEST_F(OpenClose, PlatformFailuresGiveTheirCodesAndLeakNothing) {
    Plug();
    standin::Failures().heapAlloc = true;
    EXPECT_EQ(Open(0), USB_ERR_OPEN);  // the interface path cannot be read
    EXPECT_EQ(standin::OpenHandleCount(), 0);
    standin::Failures() = {};
    standin::Failures().winUsbInitialize = true;
    EXPECT_EQ(Open(0), USB_ERR_INIT);  // the path is recorded from here on
    EXPECT_EQ(Usb.UsbIsOpenDevice(0), USB_ERR_NOT_OPEN);
    EXPECT_EQ(standin::OpenHandleCount(), 0);
    standin::Failures() = {};
    standin::Failures().heapAlloc = true;
    EXPECT_EQ(Open(0), USB_ERR_MEMORY);  // the device block cannot be had
    EXPECT_EQ(Usb.UsbIsOpenDevice(0), USB_ERR_NOT_OPEN);
    EXPECT_EQ(standin::OpenHandleCount(), 0);
    standin::Failures() = {};
    EXPECT_EQ(Open(0), 0);
}

// The driver opens the device normally and only the reading of descriptors fails, so this covers
// giving back handles late in the opening.
TEST_F(OpenClose, AStalledDescriptorReadFailsTheOpening) {
    SimUnit& d = Plug();
    d.device.faults().stallAll(sim::RequestMatch::request(0x06));  // every GET_DESCRIPTOR
    EXPECT_EQ(Open(0), USB_ERR_DESCRIPTOR);
    EXPECT_EQ(Usb.UsbIsOpenDevice(0), USB_ERR_NOT_OPEN);
    EXPECT_EQ(standin::OpenHandleCount(), 0);
}

}  // namespace
}  // namespace usbtest
