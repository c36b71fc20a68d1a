// Control transfers, pipes, string descriptors and the device's identity.
#include <cstring>

#include "usb_fixture.h"

namespace usbtest {
namespace {

class Transfers : public UsbTest {
protected:
    void SetUp() override {
        sim::DeviceDescription d = Described("Orvex II", "OX2-00000042");
        d.firmwareVersion = 0x0201;
        device = &Plug(d);
        ASSERT_EQ(Open(0), 0);
        // Drops whatever opening put in the log, so that log[0] and the size checks refer to the
        // test's own requests.
        device->device.log().clear();
    }
    SimUnit* device = nullptr;
};

TEST_F(Transfers, VendorRequestInReadsTheAnswer) {
    uint8_t version[2] = {};
    ASSERT_EQ(Usb.UsbVendorCommand(0, 1, 0xA3, 0xD000, 0, 2, version), 0);
    EXPECT_EQ(version[0], 0x02);
    EXPECT_EQ(version[1], 0x01);
    auto log = device->device.log().all();
    ASSERT_EQ(log.size(), 1u) << sim::describe(log);
    // 0xC0 is 0x80 (device to host) plus 0x40 (vendor request) with the device as recipient; the
    // OUT test expects 0x40 because only the direction bit differs.
    EXPECT_EQ(log[0].bmRequestType, 0xC0);
    EXPECT_EQ(log[0].bRequest, 0xA3);
    EXPECT_EQ(log[0].wValue, 0xD000);
    EXPECT_EQ(log[0].wIndex, 0);
    EXPECT_EQ(log[0].wLength, 2);
}

TEST_F(Transfers, VendorRequestOutSendsTheData) {
    // A null buffer is accepted here because the length is 0 too; the two must agree, as the
    // argument cases below show.
    EXPECT_EQ(Usb.UsbVendorCommand(0, 0, 0xAE, 1, 0, 0, nullptr), 0);
    auto log = device->device.log().all();
    ASSERT_EQ(log.size(), 1u) << sim::describe(log);
    EXPECT_EQ(log[0].bmRequestType, 0x40);
    EXPECT_EQ(log[0].bRequest, 0xAE);
    EXPECT_EQ(log[0].wValue, 1);
}

struct VendorArgs {
    int dev;
    uint8_t dirIn;
    uint16_t length;
    bool data;
    int result;
};

// GoogleTest finds this by its name and argument type and uses it to show the parameter of a
// failing case. The int cast matters because a uint8_t would be streamed as a character.
void PrintTo(const VendorArgs& c, std::ostream* os) {
    *os << "dev " << c.dev << ", dirIn " << int(c.dirIn) << ", length " << c.length << (c.data ? ", data" : ", null");
}

class VendorArguments : public Transfers, public ::testing::WithParamInterface<VendorArgs> {};

TEST_P(VendorArguments, AreCheckedBeforeAnyTransfer) {
    const VendorArgs& c = GetParam();
    uint8_t buffer[4] = {};
    EXPECT_EQ(Usb.UsbVendorCommand(c.dev, c.dirIn, 0xA3, 0xD000, 0, c.length, c.data ? buffer : nullptr), c.result);
    // The log was emptied in SetUp, so a single entry here would mean the bad call had reached the
    // device.
    EXPECT_TRUE(device->device.log().all().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, VendorArguments,
                         ::testing::Values(VendorArgs{0, 1, 0, true, USB_ERR_ARGUMENT},   // data without length
                                           VendorArgs{0, 1, 2, false, USB_ERR_ARGUMENT},  // length without data
                                           VendorArgs{0, 2, 2, true, USB_ERR_ARGUMENT},   // no such direction
                                           VendorArgs{1, 1, 2, true, USB_ERR_NOT_OPEN},
                                           VendorArgs{-1, 1, 2, true, USB_ERR_ARGUMENT}));

TEST_F(Transfers, AShortInTransferIsAFailureAndLeavesNoStaleBytes) {
    device->device.faults().shortReplyNth(1, 1);
    // The 0xEE filler makes three outcomes distinguishable: a received byte, a cleared byte and
    // one left untouched.
    uint8_t version[2] = {0xEE, 0xEE};
    EXPECT_EQ(Usb.UsbVendorCommand(0, 1, 0xA3, 0xD000, 0, 2, version), USB_ERR_TRANSFER);
    EXPECT_EQ(version[0], 0x02);  // the byte that came
    EXPECT_EQ(version[1], 0x00);  // not the caller's old byte
}

TEST_F(Transfers, StallsAndTimeOutsAreFailures) {
    uint8_t version[2];
    device->device.faults().stallNth(1);
    EXPECT_EQ(Usb.UsbVendorCommand(0, 1, 0xA3, 0xD000, 0, 2, version), USB_ERR_TRANSFER);
    // The count starts anew when a fault is set, and each fault strikes once: the stall hits the
    // first request, the time-out the second, and the third succeeds.
    device->device.faults().timeoutNth(1);
    EXPECT_EQ(Usb.UsbVendorCommand(0, 1, 0xA3, 0xD000, 0, 2, version), USB_ERR_TRANSFER);
    EXPECT_EQ(Usb.UsbVendorCommand(0, 1, 0xA3, 0xD000, 0, 2, version), 0);
}

TEST_F(Transfers, PipeIdZeroSetsTheTimeOutOfLaterControlTransfers) {
    uint8_t version[2];
    device->model.controlTimeouts.clear();
    ASSERT_EQ(Usb.UsbVendorCommand(0, 1, 0xA3, 0xD000, 0, 2, version), 0);
    EXPECT_EQ(Usb.UsbSetPipeTimeout(0, 0, 15000), 0);
    ASSERT_EQ(Usb.UsbVendorCommand(0, 1, 0xA3, 0xD000, 0, 2, version), 0);
    ASSERT_EQ(Usb.UsbVendorCommand(0, 1, 0xA3, 0xD000, 0, 2, version), 0);
    EXPECT_EQ(Usb.UsbSetPipeTimeout(0, 0, 5000), 0);
    ASSERT_EQ(Usb.UsbVendorCommand(0, 1, 0xA3, 0xD000, 0, 2, version), 0);
    // One entry per control transfer: the first ran with the default 5000, the next two after the
    // change to 15000, the last after the change back.
    EXPECT_EQ(device->model.controlTimeouts, (std::vector<uint32_t>{5000, 15000, 15000, 5000}));
    // The policy belongs to the handle: a new opening starts from the default again.
    ASSERT_EQ(Usb.UsbSetPipeTimeout(0, 0, 15000), 0);
    ASSERT_EQ(Usb.UsbCloseDevice(0), 0);
    ASSERT_EQ(Open(0), 0);
    // Cleared after the opening, so that only the time-out of the following request is compared.
    device->model.controlTimeouts.clear();
    ASSERT_EQ(Usb.UsbVendorCommand(0, 1, 0xA3, 0xD000, 0, 2, version), 0);
    EXPECT_EQ(device->model.controlTimeouts, (std::vector<uint32_t>{5000}));
}

TEST_F(Transfers, PipeTimeOutOfOtherPipes) {
    // Pipes are named by endpoint address here (0x81 is IN, 0x01 is OUT), whereas the packet size,
    // abort, reset and bulk calls take a pipe index.
    EXPECT_EQ(Usb.UsbSetPipeTimeout(0, 0x81, 100), 0);
    EXPECT_EQ(Usb.UsbSetPipeTimeout(0, 0x01, 100), 0);
    EXPECT_EQ(Usb.UsbSetPipeTimeout(0, 0x05, 100), USB_ERR_TRANSFER);  // no such endpoint
    EXPECT_EQ(Usb.UsbSetPipeTimeout(1, 0, 100), USB_ERR_NOT_OPEN);
    standin::Failures().pipePolicy = true;
    // The same index and pipe id succeed in the test above, so the error can come only from the
    // injected failure.
    EXPECT_EQ(Usb.UsbSetPipeTimeout(0, 0, 100), USB_ERR_TRANSFER);
}

TEST_F(Transfers, PipesAreFoundByIndex) {
    uint16_t size = 0xFFFF;
    EXPECT_EQ(Usb.UsbGetMaxPktSize(0, 0, &size), 0);
    EXPECT_EQ(size, 64);
    // Refilled so that the 0 expected below proves the failing lookup wrote to the output.
    size = 0xFFFF;
    EXPECT_EQ(Usb.UsbGetMaxPktSize(0, 2, &size), USB_ERR_NO_PIPE);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(Usb.UsbGetMaxPktSize(0, 0, nullptr), USB_ERR_ARGUMENT);
    EXPECT_EQ(Usb.UsbAbortPipe(0, 0), 0);
    EXPECT_EQ(Usb.UsbResetPipe(0, 1), 0);
    EXPECT_EQ(Usb.UsbAbortPipe(0, 7), USB_ERR_NO_PIPE);
    EXPECT_EQ(Usb.UsbResetPipe(0, 2), USB_ERR_NO_PIPE);
    EXPECT_EQ(Usb.UsbResetPipe(3, 0), USB_ERR_NOT_OPEN);
}

TEST_F(Transfers, BulkTransfersCountBytes) {
    uint8_t data[5] = {1, 2, 3, 4, 5};
    // Success returns the byte count rather than 0, so a caller cannot test these two calls for 0
    // as it does the others.
    EXPECT_EQ(Usb.UsbBulkWrite(0, 0, sizeof data, data), 5);       // pipe index 0: OUT 0x01
    EXPECT_EQ(Usb.UsbBulkRead(0, 1, sizeof data, data), USB_ERR_TRANSFER);  // IN 0x81 has nothing
    EXPECT_EQ(Usb.UsbBulkRead(0, 0, sizeof data, data), USB_ERR_TRANSFER);  // not an IN pipe
    EXPECT_EQ(Usb.UsbBulkWrite(0, 2, sizeof data, data), USB_ERR_NO_PIPE);
    EXPECT_EQ(Usb.UsbBulkWrite(0, 0, 0, data), USB_ERR_ARGUMENT);
    EXPECT_EQ(Usb.UsbBulkRead(0, 1, sizeof data, nullptr), USB_ERR_ARGUMENT);
}

TEST_F(Transfers, StringDescriptorsByIndex) {
    char text[40];
    ASSERT_EQ(Usb.UsbGetStringDescr(0, 2, text), 0);
    EXPECT_STREQ(text, "Orvex II");
    ASSERT_EQ(Usb.UsbGetStringDescr(0, 4, text), 0);
    EXPECT_STREQ(text, "OX2-00000042");
    EXPECT_EQ(Usb.UsbGetStringDescr(0, 17, text), USB_ERR_ARGUMENT);
    EXPECT_EQ(Usb.UsbGetStringDescr(0, 2, nullptr), USB_ERR_ARGUMENT);
    EXPECT_EQ(Usb.UsbGetStringDescr(1, 2, text), USB_ERR_NOT_OPEN);
    // Index 16 is read (this device has none there): the text is cleared.
    std::memset(text, 'x', sizeof text);
    device->device.log().clear();
    EXPECT_EQ(Usb.UsbGetStringDescr(0, 16, text), USB_ERR_DESCRIPTOR);
    // Compares all 40 bytes, since a string comparison would stop at the first terminator and miss
    // leftover filler.
    EXPECT_EQ(std::string(text, sizeof text), std::string(sizeof text, '\0'));
    auto log = device->device.log().all();
    ASSERT_EQ(log.size(), 1u) << sim::describe(log);
    // The high byte 3 is the string descriptor type and the low byte 0x10 is index 16; wIndex
    // carries the language, 0x0409 for US English.
    EXPECT_EQ(log[0].wValue, 0x0310);
    EXPECT_EQ(log[0].wIndex, 0x0409);
}

TEST_F(Transfers, LongStringsAreCutAtThirtyNineCharacters) {
    const std::string fifty = "Orvex II laser driver with a long product name 50.";
    ASSERT_EQ(fifty.size(), 50u);
    Plug(Described(fifty, "LONG"));
    // Index 0 still holds the first device, so index 1 gets the one just plugged in.
    ASSERT_EQ(Open(1), 0);
    // The fixture's product buffer has 33 bytes, which leaves 32 characters and the terminator;
    // the 40-byte text below holds 39 in the same way.
    EXPECT_EQ(std::string(product), fifty.substr(0, 32));
    char text[40];
    ASSERT_EQ(Usb.UsbGetStringDescr(1, 2, text), 0);
    EXPECT_EQ(std::string(text), fifty.substr(0, 39));
}

TEST_F(Transfers, IdentityOfTheOpenDevice) {
    uint16_t version[2] = {};
    ASSERT_EQ(Usb.UsbGetDevVersion(0, version), 0);
    // Each 16-bit element receives one byte of the release number, high byte first: 0x0201 gives 2
    // and 1.
    EXPECT_EQ(version[0], 0x02);
    EXPECT_EQ(version[1], 0x01);
    uint16_t productId = 0;
    ASSERT_EQ(Usb.UsbGetProductId(0, &productId), 0);
    EXPECT_EQ(productId, kProduct);
    EXPECT_EQ(Usb.UsbGetProductId(0, nullptr), USB_ERR_ARGUMENT);
    EXPECT_EQ(Usb.UsbGetDevVersion(0, nullptr), USB_ERR_ARGUMENT);
    EXPECT_EQ(Usb.UsbGetProductId(2, &productId), USB_ERR_NOT_OPEN);
}

TEST_F(Transfers, DeviceNotificationIsRegisteredForTheHandle) {
    int window = 0;
    void* handle = nullptr;
    EXPECT_EQ(Usb.UsbRegisterForDeviceNotification(0, nullptr, &handle), USB_ERR_ARGUMENT);
    EXPECT_EQ(Usb.UsbRegisterForDeviceNotification(0, &window, nullptr), USB_ERR_ARGUMENT);
    // Taken as a baseline because the open device may hold handles of its own.
    const int before = standin::OpenHandleCount();
    ASSERT_EQ(Usb.UsbRegisterForDeviceNotification(0, &window, &handle), 0);
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(standin::OpenHandleCount(), before + 1);
    standin::Failures().notification = true;
    EXPECT_EQ(Usb.UsbRegisterForDeviceNotification(0, &window, &handle), USB_ERR_NOTIFICATION);
    // The variable still held the first registration's handle, so null shows that a failed call
    // clears the output.
    EXPECT_EQ(handle, nullptr);
    // Closing the index drops the registration.
    ASSERT_EQ(Usb.UsbCloseDevice(0), 0);
    // Zero rather than the earlier baseline: closing releases the device's own handles along with
    // the registration, and the failed attempt left none behind.
    EXPECT_EQ(standin::OpenHandleCount(), 0);
}

}  // namespace
}  // namespace usbtest
