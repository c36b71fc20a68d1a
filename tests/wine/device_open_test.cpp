// Opening by index through the bridge against simulated devices: which index gets which
// device, what stays open, what the caller's buffers receive.
#include <set>

#include "device_bed.h"

namespace {

using wine_test::DeviceBed;
using wine_test::Identity;

class BridgeOpen : public DeviceBed {};

TEST_F(BridgeOpen, IndicesTakeTwoDevicesInListOrderAndAThirdIndexFindsNone) {
    addDevice("OX2-00000001");
    addDevice("OX2-00000002");
    const std::vector<std::string> order = serialsInListOrder();
    ASSERT_EQ(order.size(), 2u);

    EXPECT_EQ(openSerial(0), order[0]);
    EXPECT_EQ(openSerial(1), order[1]);
    Identity identity;
    EXPECT_EQ(open(2, identity), -204);
    EXPECT_EQ(usb_.UsbIsOpenDevice(2), -208);
}

TEST_F(BridgeOpen, HigherIndexFirstStillFollowsListOrder) {
    addDevice("OX2-00000001");
    addDevice("OX2-00000002");
    const std::vector<std::string> order = serialsInListOrder();
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(openSerial(1), order[1]);
    EXPECT_EQ(openSerial(0), order[0]);
}

TEST_F(BridgeOpen, CloseAndReopenWithThreeDevices) {
    addDevice("OX2-00000001");
    addDevice("OX2-00000002");
    addDevice("OX2-00000003");
    const std::vector<std::string> order = serialsInListOrder();
    ASSERT_EQ(order.size(), 3u);

    EXPECT_EQ(openSerial(0), order[0]);
    EXPECT_EQ(openSerial(1), order[1]);
    // With index 1 open, a scan gives its device to no one else.
    ASSERT_EQ(usb_.UsbCloseDevice(0), 0);
    EXPECT_EQ(usb_.UsbIsOpenDevice(0), -208);
    EXPECT_EQ(openSerial(2), order[2]);
    EXPECT_EQ(openSerial(0), order[0]);
    // Closing every index and reopening in another order starts the assignment afresh.
    for (int dev = 0; dev < 3; ++dev) ASSERT_EQ(usb_.UsbCloseDevice(dev), 0);
    EXPECT_EQ(openSerial(2), order[2]);
    EXPECT_EQ(openSerial(1), order[1]);
    EXPECT_EQ(openSerial(0), order[0]);
    EXPECT_EQ(std::set<std::string>(order.begin(), order.end()).size(), 3u);
}

TEST_F(BridgeOpen, OpenIndexAnswersStillOpenWithItsTextsAndStaysUsable) {
    addDevice("OX2-00000007", "Orvex II");
    Identity first;
    ASSERT_EQ(open(0, first), 0);
    Identity again("", "");
    EXPECT_EQ(open(0, again), -202);
    EXPECT_STREQ(again.product, "Orvex II");
    EXPECT_STREQ(again.serial, "OX2-00000007");
    // A request that does not fit the open device: -206, and the device stays open.
    Identity other("", "OX2-99999999");
    EXPECT_EQ(open(0, other), -206);
    EXPECT_EQ(usb_.UsbIsOpenDevice(0), 0);
    uint8_t version[2] = {};
    EXPECT_EQ(usb_.UsbVendorCommand(0, 1, sim::kFirmwareMemory, sim::fw::kVersion, 0, 2, version), 0);
}

// The texts a caller asks for are trimmed of white space and cut (product 32, serial 12
// characters for the family's product id); the device's texts are trimmed and cut the same way
// before they are compared and returned, so a device is found again by the texts it returned.
// Underscores are text, not padding. (The simulator keeps serials to 12 characters, so the
// long text is a product.)
TEST_F(BridgeOpen, RequestsAndDeviceTextsCompareTrimmedAndCut) {
    const std::string longProduct = "Orvex II Large Frame Laser Driver Unit";  // 38 characters
    struct Case {
        const char *name;
        std::string deviceProduct, deviceSerial;
        const char *wantProduct, *wantSerial;
        int expected;
        const char *gotProduct, *gotSerial;
    } cases[] = {
        {"empty request takes any", "Orvex II", "OX2-00000001", "", "", 0, "Orvex II", "OX2-00000001"},
        {"padded request", "Orvex II", "OX2-0001", "  Orvex II\t", " OX2-0001 \n", 0, "Orvex II", "OX2-0001"},
        // Only the first 12 characters of the serial buffer are the request.
        {"request cut to 12", "Orvex II", "OX2-0001", "", " OX2-0001   X", 0, "Orvex II", "OX2-0001"},
        {"padded device texts", "  Orvex II  ", "\tOX2-0001 ", "Orvex II", "OX2-0001", 0, "Orvex II", "OX2-0001"},
        {"product request cut to 32", "Orvex II", "OX2-0001", "Orvex II                        X", "", 0, "Orvex II",
         "OX2-0001"},
        {"underscores are kept", "_Orvex_II_", "_OX2_0001_", "", "", 0, "_Orvex_II_", "_OX2_0001_"},
        {"underscores are not padding", "_Orvex_II_", "OX2-00000001", "Orvex_II", "", -206, "Orvex_II", ""},
        {"other serial", "Orvex II", "OX2-00000001", "", "OX2-00000002", -206, "", "OX2-00000002"},
        {"other product", "Orvex II", "OX2-00000001", "Orvex I", "", -206, "Orvex I", ""},
        {"long product cut to 32", longProduct, "OX2-00000001", "", "", 0, "Orvex II Large Frame Laser Drive",
         "OX2-00000001"},
        {"long product found by its cut text", longProduct, "OX2-00000001", "Orvex II Large Frame Laser Drive", "",
         0, "Orvex II Large Frame Laser Drive", "OX2-00000001"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        devices_.clear();
        SetUp();
        addDevice(c.deviceSerial, c.deviceProduct);
        Identity identity(c.wantProduct, c.wantSerial);
        EXPECT_EQ(open(0, identity), c.expected);
        EXPECT_STREQ(identity.product, c.gotProduct);
        EXPECT_STREQ(identity.serial, c.gotSerial);
        EXPECT_EQ(usb_.UsbIsOpenDevice(0), c.expected == 0 ? 0 : -208);
    }
}

// Opening costs the device two control transfers, the product and the serial text, each read
// in the texts' language without the language table first; a later text read costs one.
TEST_F(BridgeOpen, OpenTakesTwoControlTransfersAndATextReadOne) {
    sim::Device &device = addDevice("OX2-00000001", "Orvex II");
    device.log().clear();
    Identity identity;
    ASSERT_EQ(open(0, identity), 0);
    EXPECT_STREQ(identity.product, "Orvex II");
    EXPECT_STREQ(identity.serial, "OX2-00000001");
    const std::vector<sim::Transfer> opened = device.log().all();
    ASSERT_EQ(opened.size(), 2u) << sim::describe(opened);
    for (const sim::Transfer &t : opened) {
        EXPECT_EQ(t.bRequest, 0x06) << sim::describe(t);  // GET_DESCRIPTOR
        EXPECT_EQ(t.wValue >> 8, 3) << sim::describe(t);  // a string
        EXPECT_EQ(t.wIndex, 0x0409) << sim::describe(t);
    }
    EXPECT_NE(opened[0].wValue, opened[1].wValue);

    device.log().clear();
    char text[40] = {};
    ASSERT_EQ(usb_.UsbGetStringDescr(0, static_cast<uint8_t>(opened[1].wValue), text), 0);
    EXPECT_STREQ(text, "OX2-00000001");
    EXPECT_EQ(device.log().size(), 1u) << sim::describe(device.log().all());
    // The language table is no text, as before: refused without a transfer.
    EXPECT_EQ(usb_.UsbGetStringDescr(0, 0, text), -205);
    EXPECT_EQ(device.log().size(), 1u);
}

TEST_F(BridgeOpen, BusyDeviceIsRefusedAfterItsTextsAreReturned) {
    sim::Device &device = addDevice("OX2-00000001");
    device.setBusy(true);
    Identity identity;
    EXPECT_EQ(open(0, identity), -207);
    EXPECT_STREQ(identity.serial, "OX2-00000001");
    EXPECT_EQ(usb_.UsbIsOpenDevice(0), -208);
    device.setBusy(false);
    EXPECT_EQ(openSerial(0), "OX2-00000001");
}

TEST_F(BridgeOpen, UnpluggedDeviceFailsWithLayerCodesAndCannotBeReopened) {
    addDevice("OX2-00000001");
    ASSERT_EQ(openSerial(0), "OX2-00000001");
    bed_->unplug(0);
    uint8_t data[2] = {};
    char text[40];
    // A transfer to a gone device has the no-device code, not that of a failed transfer.
    EXPECT_EQ(usb_.UsbVendorCommand(0, 1, sim::kFirmwareMemory, sim::fw::kVersion, 0, 2, data), -204);
    EXPECT_EQ(usb_.UsbGetStringDescr(0, 2, text), -205);
    EXPECT_EQ(usb_.UsbCloseDevice(0), 0);
    Identity identity;
    EXPECT_EQ(open(0, identity), -204);
}

TEST_F(BridgeOpen, StringDescriptorsAsAsciiOfAtMost39Characters) {
    const std::string fifty(50, 'P');
    addDevice("OX2-00000001", fifty);
    ASSERT_EQ(openSerial(0), "OX2-00000001");
    char text[64];
    std::memset(text, '#', sizeof text);
    ASSERT_EQ(usb_.UsbGetStringDescr(0, 2, text), 0);
    EXPECT_EQ(std::string(text), std::string(39, 'P'));
    ASSERT_EQ(usb_.UsbGetStringDescr(0, 4, text), 0);
    EXPECT_STREQ(text, "OX2-00000001");
    ASSERT_EQ(usb_.UsbGetStringDescr(0, 1, text), 0);
    EXPECT_STREQ(text, "Velmora");
    EXPECT_EQ(usb_.UsbGetStringDescr(0, 16, text), -205);  // the device has no such string
    EXPECT_EQ(usb_.UsbGetStringDescr(0, 17, text), -201);
}

TEST_F(BridgeOpen, DeviceIdentityOfTheOpenDevice) {
    addDevice("OX2-00000001");
    ASSERT_EQ(openSerial(0), "OX2-00000001");
    const uint16_t release = devices_[0]->description().firmwareVersion;
    uint16_t version[2] = {};
    ASSERT_EQ(usb_.UsbGetDevVersion(0, version), 0);
    EXPECT_EQ(version[0], release >> 8);
    EXPECT_EQ(version[1], release & 0xFF);
    uint16_t productId = 0;
    ASSERT_EQ(usb_.UsbGetProductId(0, &productId), 0);
    EXPECT_EQ(productId, wine_test::kProduct);
    // Null outputs are refused as on the WinUSB path.
    EXPECT_EQ(usb_.UsbGetDevVersion(0, nullptr), -201);
    EXPECT_EQ(usb_.UsbGetProductId(0, nullptr), -201);
    EXPECT_EQ(usb_.UsbGetMaxPktSize(0, 0, nullptr), -201);
}

}  // namespace
