// Driver information: the device found by HARDWAREID, its service, the installed driver node.
#include "usb_fixture.h"

namespace usbtest {
namespace {

using DriverInfo = UsbTest;

// Checks the driver texts and return codes that the Usb record reports for simulated devices. A
// test describes a device in a standin::DeviceSetup, with driver entries built by Node, plugs it
// in and then asks for it by vendor and product id. The cases vary the installed driver node, the
// hardware id, the service name and the failures switched on through standin::Failures(). Plugged
// devices stay attached until they are removed, so a test that tries one setup after another calls
// RemoveAllDevices in between.
standin::DriverNode Node(uint16_t major, uint16_t minor, uint16_t build, uint16_t revision, bool installed,
                         uint16_t year = 2021, uint16_t month = 3, uint16_t day = 5) {
    standin::DriverNode n;
    n.version[0] = major;
    n.version[1] = minor;
    n.version[2] = build;
    n.version[3] = revision;
    n.installed = installed;
    n.year = year;
    n.month = month;
    n.day = day;
    return n;
}

TEST_F(DriverInfo, NoAttachedDeviceLeavesUnknownTexts) {
    UsbDriverInfo info;
    EXPECT_EQ(Usb.UsbGetDriverInfo(kVendor, kProduct, &info), USB_ERR_OPEN);
    EXPECT_STREQ(info.date, "unknown");
    EXPECT_STREQ(info.version, "unknown");
    EXPECT_STREQ(info.service, "unknown");
    // A device that was plugged in and pulled again must give the same answer as one that was
    // never attached.
    SimUnit& d = Plug();
    d.device.unplug();
    EXPECT_EQ(Usb.UsbGetDriverInfo(kVendor, kProduct, &info), USB_ERR_OPEN);
    EXPECT_STREQ(info.version, "unknown");
    // No device is attached here either, yet the null pointer gets its own code and not
    // USB_ERR_OPEN.
    EXPECT_EQ(Usb.UsbGetDriverInfo(kVendor, kProduct, nullptr), USB_ERR_ARGUMENT);
}

TEST_F(DriverInfo, TextsOfTheInstalledDriver) {
    standin::DeviceSetup setup;
    setup.drivers = {Node(1, 2, 3, 4, true, 2021, 3, 5)};
    setup.service = "WinUSB";
    Plug(sim::DeviceDescription::demo(), setup);
    UsbDriverInfo info;
    ASSERT_EQ(Usb.UsbGetDriverInfo(kVendor, kProduct, &info), 0);
    EXPECT_STREQ(info.version, "1.2.3.4");
    // The date is written day first with leading zeros, so year 2021, month 3, day 5 becomes
    // 05.03.2021.
    EXPECT_STREQ(info.date, "05.03.2021");
    EXPECT_STREQ(info.service, "WinUSB");
    // The driver version pair of an open device: major and minor.
    ASSERT_EQ(Open(0), 0);
    uint16_t version[2] = {};
    ASSERT_EQ(Usb.UsbGetDriverVersion(0, version), 0);
    EXPECT_EQ(version[0], 1);
    EXPECT_EQ(version[1], 2);
}

TEST_F(DriverInfo, LargestVersionNumbersFit) {
    standin::DeviceSetup setup;
    // Each version part is a uint16_t, so this is the longest text possible: four times five
    // digits and three dots, 23 characters plus the terminator.
    setup.drivers = {Node(65535, 65535, 65535, 65535, true, 9999, 12, 31)};
    Plug(sim::DeviceDescription::demo(), setup);
    UsbDriverInfo info;
    ASSERT_EQ(Usb.UsbGetDriverInfo(kVendor, kProduct, &info), 0);
    EXPECT_STREQ(info.version, "65535.65535.65535.65535");
    EXPECT_STREQ(info.date, "31.12.9999");
}

TEST_F(DriverInfo, TheNodeFlaggedInstalledIsTaken) {
    standin::DeviceSetup setup;
    setup.drivers = {Node(1, 0, 0, 0, false), Node(3, 1, 0, 0, true), Node(4, 0, 0, 0, true)};
    // Other flag bits on a node that is not installed must not make it pass for the installed one.
    setup.drivers[0].otherFlags = 0x00000002 | 0x00002000;  // an old driver, signed INF
    Plug(sim::DeviceDescription::demo(), setup);
    UsbDriverInfo info;
    ASSERT_EQ(Usb.UsbGetDriverInfo(kVendor, kProduct, &info), 0);
    EXPECT_STREQ(info.version, "3.1.0.0");
}

TEST_F(DriverInfo, TheWalkGoesOnPastADeviceWithoutInstalledDriver) {
    standin::DeviceSetup none;
    none.drivers = {Node(1, 0, 0, 0, false)};
    // This name differs from the one expected below, so a service text left over from the skipped
    // first device would show up.
    none.service = "first";
    Plug(Described("Orvex II", "A"), none);
    standin::DeviceSetup second;
    second.drivers = {Node(2, 5, 0, 0, true)};
    Plug(Described("Orvex II", "B"), second);
    UsbDriverInfo info;
    ASSERT_EQ(Usb.UsbGetDriverInfo(kVendor, kProduct, &info), 0);
    EXPECT_STREQ(info.version, "2.5.0.0");
    EXPECT_STREQ(info.service, "WinUSB");
}

TEST_F(DriverInfo, NoInstalledNodeAnywhere) {
    standin::DeviceSetup setup;
    setup.drivers = {Node(1, 0, 0, 0, false), Node(2, 0, 0, 0, false)};
    Plug(sim::DeviceDescription::demo(), setup);
    UsbDriverInfo info;
    EXPECT_EQ(Usb.UsbGetDriverInfo(kVendor, kProduct, &info), USB_ERR_OPEN);
    EXPECT_STREQ(info.version, "unknown");
    standin::RemoveAllDevices();
    // An empty driver list must end the same way as a list in which no node is installed.
    setup.drivers.clear();
    Plug(sim::DeviceDescription::demo(), setup);
    EXPECT_EQ(Usb.UsbGetDriverInfo(kVendor, kProduct, &info), USB_ERR_OPEN);
}

// The hardware id must hold "VID" (any case), the vendor id as four upper-case hex digits after
// any non-hex characters, then "PID" and the product id the same way.
struct HardwareIdCase {
    const char* hardwareId;
    bool matches;
};

// googletest finds this by argument-dependent lookup and names a failing case by its hardware id
// instead of dumping the bytes of the struct.
void PrintTo(const HardwareIdCase& c, std::ostream* os) { *os << "'" << c.hardwareId << "'"; }

class HardwareIds : public UsbTest, public ::testing::WithParamInterface<HardwareIdCase> {};

TEST_P(HardwareIds, Match) {
    standin::DeviceSetup setup;
    setup.hardwareId = GetParam().hardwareId;
    Plug(sim::DeviceDescription::demo(), setup);
    UsbDriverInfo info;
    EXPECT_EQ(Usb.UsbGetDriverInfo(kVendor, kProduct, &info), GetParam().matches ? 0 : USB_ERR_OPEN);
}

// The pairs differ in one point each. Lower-case "vid" passes but lower-case digits (1da7) do not;
// separators may be missing or be " - "; a first VID with another number (0001) does not end the
// search for 1DA7; a PID that stands only before the VID does not count.
INSTANTIATE_TEST_SUITE_P(Cases, HardwareIds,
                         ::testing::Values(HardwareIdCase{"USB\\VID_1DA7&PID_0007&REV_0201", true},
                                           HardwareIdCase{"USB\\VID_1DA7&PID_0007", true},
                                           HardwareIdCase{"usb\\vid_1DA7&pid_0007", true},
                                           HardwareIdCase{"VID1DA7PID0007", true},
                                           HardwareIdCase{"USB\\VID_1DA7 - PID_0007", true},
                                           HardwareIdCase{"USB\\VID_0001&VID_1DA7&PID_0007", true},
                                           HardwareIdCase{"USB\\VID_1da7&PID_0007", false},
                                           HardwareIdCase{"USB\\VID_1DA8&PID_0007", false},
                                           HardwareIdCase{"USB\\VID_1DA7&PID_0008", false},
                                           HardwareIdCase{"USB\\PID_0007&VID_1DA7", false},
                                           HardwareIdCase{"USB\\VID_1DA7", false},
                                           HardwareIdCase{"USB\\ROOT_HUB30", false}));

TEST_F(DriverInfo, ADeviceWithoutHardwareIdIsSkipped) {
    standin::DeviceSetup setup;
    setup.hasHardwareId = false;
    Plug(sim::DeviceDescription::demo(), setup);
    UsbDriverInfo info;
    EXPECT_EQ(Usb.UsbGetDriverInfo(kVendor, kProduct, &info), USB_ERR_OPEN);
}

TEST_F(DriverInfo, HardwareIdsLongerThanTwoHundredCharactersAreSkipped) {
    standin::DeviceSetup setup;
    // The first 22 characters would match on their own. With 200 more the id has 222, so only its
    // length can be the reason for the refusal.
    setup.hardwareId = "USB\\VID_1DA7&PID_0007&" + std::string(200, 'X');
    Plug(sim::DeviceDescription::demo(), setup);
    UsbDriverInfo info;
    EXPECT_EQ(Usb.UsbGetDriverInfo(kVendor, kProduct, &info), USB_ERR_OPEN);
}

TEST_F(DriverInfo, ServiceNameVariants) {
    // The check member is the result expected from UsbCheckServiceName, and a null text means that
    // no service text is compared. The names are compared by their beginning without regard to
    // case: WINUSBX passes, while WINUS is one letter short and fails.
    struct Case {
        bool present;
        std::string service;
        const char* text;
        int check;
    } cases[] = {
        {true, "WinUSB", "WinUSB", 0},
        {true, "winusb", "winusb", 0},
        {true, "WINUSBX", "WINUSBX", 0},
        {true, "WINUS", "WINUS", USB_ERR_WRONG_DRIVER},
        {true, "usbccgp", "usbccgp", USB_ERR_WRONG_DRIVER},
        {true, std::string(300, 'W'), nullptr, USB_ERR_OPEN},  // cannot be read: the device is skipped
        {false, "", "WINUSB", 0},                               // no such property: taken as WinUSB
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service);
        standin::DeviceSetup setup;
        setup.hasService = c.present;
        setup.service = c.service;
        Plug(sim::DeviceDescription::demo(), setup);
        UsbDriverInfo info;
        // A foreign service is no error for this call: usbccgp returns 0 and its name, and only
        // UsbCheckServiceName turns it down. The unreadable name of 300 characters fails in both.
        EXPECT_EQ(Usb.UsbGetDriverInfo(kVendor, kProduct, &info), c.check == USB_ERR_OPEN ? USB_ERR_OPEN : 0);
        if (c.text) {
            EXPECT_STREQ(info.service, c.text);
        }
        EXPECT_EQ(Usb.UsbCheckServiceName(kVendor, kProduct), c.check);
        // Without this the device of the previous case would still be attached and could answer
        // the next lookup.
        standin::RemoveAllDevices();
    }
    EXPECT_EQ(Usb.UsbCheckServiceName(0, kProduct), USB_ERR_ARGUMENT);
    EXPECT_EQ(Usb.UsbCheckServiceName(kVendor, 0), USB_ERR_ARGUMENT);
}

TEST_F(DriverInfo, PlatformFailures) {
    Plug();
    UsbDriverInfo info;
    standin::Failures().classDevs = true;
    EXPECT_EQ(Usb.UsbGetDriverInfo(kVendor, kProduct, &info), USB_ERR_SERVICE);
    // Each failure is cleared before the next is set, so that every result belongs to one failure
    // alone.
    standin::Failures() = {};
    standin::Failures().destroyInfoList = true;
    // The list is released after the walk, so this failure changes the return code but leaves the
    // texts already found in place.
    EXPECT_EQ(Usb.UsbGetDriverInfo(kVendor, kProduct, &info), USB_ERR_NOT_OPEN);
    EXPECT_STREQ(info.version, "1.0.0.0");  // the texts were found before
    standin::Failures() = {};
    standin::Failures().buildDriverList = true;
    EXPECT_EQ(Usb.UsbGetDriverInfo(kVendor, kProduct, &info), USB_ERR_OPEN);
    // None of the three failure paths may leave a handle open.
    EXPECT_EQ(standin::OpenHandleCount(), 0);
}

TEST_F(DriverInfo, DriverVersionOfAClosedIndex) {
    // The values start at 1 so that the 0xFFFF below can only have been written by the failing
    // call.
    uint16_t version[2] = {1, 1};
    EXPECT_EQ(Usb.UsbGetDriverVersion(0, version), USB_ERR_NOT_OPEN);
    EXPECT_EQ(version[0], 0xFFFF);
    EXPECT_EQ(version[1], 0xFFFF);
    EXPECT_EQ(Usb.UsbGetDriverVersion(0, nullptr), USB_ERR_ARGUMENT);
}

TEST_F(DriverInfo, DriverVersionWhenTheInterfaceSetFails) {
    Plug();
    ASSERT_EQ(Open(0), 0);
    uint16_t version[2] = {};
    // Set after the open, so the index is valid and the failure hits the version query itself.
    standin::Failures().classDevs = true;
    EXPECT_EQ(Usb.UsbGetDriverVersion(0, version), USB_ERR_SERVICE);
    EXPECT_EQ(version[0], 0xFFFF);
}

}  // namespace
}  // namespace usbtest
