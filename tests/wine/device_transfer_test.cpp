// Transfers through the bridge against a simulated device: vendor control transfers with the
// exact traffic the device saw, their failures, the control pipe's time-out, and the bulk pipes.
#include "device_bed.h"

namespace {

using sim::Transfer;
using wine_test::DeviceBed;

class BridgeTransfer : public DeviceBed {
protected:
    void SetUp() override {
        DeviceBed::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        device_ = &addDevice("OX2-00000001");
        ASSERT_EQ(openSerial(0), "OX2-00000001");
        device_->log().clear();
    }
    // Reads the firmware version word (2 bytes of controller memory).
    int readVersion(uint8_t (&data)[2]) {
        return usb_.UsbVendorCommand(0, 1, sim::kFirmwareMemory, sim::fw::kVersion, 0, 2, data);
    }
    sim::Device *device_ = nullptr;
};

TEST_F(BridgeTransfer, VendorRequestsReachTheDeviceAsSent) {
    const uint16_t version = device_->description().firmwareVersion;
    uint8_t data[2] = {};
    ASSERT_EQ(readVersion(data), 0);
    EXPECT_EQ(data[0], version >> 8);
    EXPECT_EQ(data[1], version & 0xFF);
    ASSERT_EQ(usb_.UsbVendorCommand(0, 0, sim::kSoftLock, 0x80, 0, 0, nullptr), 0);
    EXPECT_EQ(device_->softLock(), 0x80);
    uint8_t lock = 0xFF;
    // Only the lowest bit of the direction counts.
    ASSERT_EQ(usb_.UsbVendorCommand(0, 3, sim::kLockStatus, 0, 0, 1, &lock), 0);
    EXPECT_EQ(lock, 1);

    const std::vector<Transfer> expected = {
        Transfer::vendorIn(sim::kFirmwareMemory, sim::fw::kVersion,
                           {static_cast<uint8_t>(version >> 8), static_cast<uint8_t>(version)}),
        Transfer::vendorOut(sim::kSoftLock, 0x80),
        Transfer::vendorIn(sim::kLockStatus, 0, {1}),
    };
    EXPECT_EQ(device_->log().vendor(), expected) << "expected:\n"
                                                 << sim::describe(expected) << "actual:\n"
                                                 << sim::describe(device_->log().vendor());
}

TEST_F(BridgeTransfer, DataLengthWithoutBufferIsRefusedUnsent) {
    EXPECT_EQ(usb_.UsbVendorCommand(0, 1, sim::kFirmwareMemory, sim::fw::kVersion, 0, 2, nullptr), -201);
    EXPECT_EQ(device_->log().size(), 0u);
}

// A stall, a reply shorter than asked for and a reply that never comes are all failures of the
// vendor command; the device stays usable after each.
TEST_F(BridgeTransfer, StallShortReplyAndTimeOutFailTheVendorCommand) {
    ASSERT_EQ(usb_.UsbSetPipeTimeout(0, 0, 50), 0);  // keeps the time-out case short
    const sim::RequestMatch memory = sim::RequestMatch::request(sim::kFirmwareMemory);
    struct Case {
        const char *name;
        std::function<void()> inject;
    } cases[] = {
        {"stall", [&] { device_->faults().stallNth(1, memory); }},
        {"short reply", [&] { device_->faults().shortReplyNth(1, 1, memory); }},
        {"no reply", [&] { device_->faults().timeoutNth(1, memory); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.inject();
        uint8_t data[2] = {};
        EXPECT_EQ(readVersion(data), -211);
        EXPECT_EQ(readVersion(data), 0) << "the next request goes through";
    }
}

// Pipe id 0 is the default control pipe: the firmware restart sets 20000 ms there before its
// request and 5000 ms after it. The bulk pipes keep their own time-outs.
TEST_F(BridgeTransfer, PipeIdZeroSetsTheControlTimeOut) {
    ASSERT_EQ(usb_.UsbSetPipeTimeout(0, 0, 20000), 0);
    EXPECT_EQ(linkshim::control_timeout(0), 20000u);
    EXPECT_EQ(linkshim::pipe_timeout(0, 0), linkshim::kDefaultTimeoutMs);
    EXPECT_EQ(linkshim::control_timeout(1), linkshim::kDefaultTimeoutMs) << "other indices keep theirs";
    ASSERT_EQ(usb_.UsbSetPipeTimeout(0, 0, 5000), 0);
    EXPECT_EQ(linkshim::control_timeout(0), 5000u);

    // Other ids are endpoint addresses; the simulated device has 0x01 (pipe 0) and 0x81 (pipe 1).
    ASSERT_EQ(usb_.UsbSetPipeTimeout(0, 0x81, 300), 0);
    EXPECT_EQ(linkshim::pipe_timeout(0, 1), 300u);
    EXPECT_EQ(usb_.UsbSetPipeTimeout(0, 0x02, 300), -212);
    ASSERT_EQ(usb_.UsbSetPipeTimeout(0, 0x01, 400), 0);
    EXPECT_EQ(linkshim::pipe_timeout(0, 0), 400u) << "id 0x01 is pipe 0";

    // The values stay with the index across closing and reopening.
    ASSERT_EQ(usb_.UsbCloseDevice(0), 0);
    ASSERT_EQ(openSerial(0), "OX2-00000001");
    EXPECT_EQ(linkshim::pipe_timeout(0, 1), 300u);
}

TEST_F(BridgeTransfer, ControlTimeOutGovernsTheVendorCommand) {
    // The device does not answer; with 30 ms on the control pipe the command fails at once
    // instead of after 5000 ms.
    ASSERT_EQ(usb_.UsbSetPipeTimeout(0, 0, 30), 0);
    device_->faults().timeoutNth(1, sim::RequestMatch::request(sim::kRestart));
    uint8_t answer[2];
    EXPECT_EQ(usb_.UsbVendorCommand(0, 1, sim::kRestart, 0, 0, 2, answer), -211);
}

// Pipe 0 is the OUT endpoint 0x01, pipe 1 the IN endpoint 0x81 (which never sends anything).
TEST_F(BridgeTransfer, BulkPipesGoOnlyTheirOwnDirection) {
    unsigned char buffer[16] = "bulk data";
    ASSERT_EQ(usb_.UsbSetPipeTimeout(0, 0x81, 30), 0);
    struct Case {
        const char *name;
        std::function<int()> run;
        int expected;
    } cases[] = {
        {"write on the OUT pipe", [&] { return usb_.UsbBulkWrite(0, 0, 9, buffer); }, 9},
        {"read on the OUT pipe", [&] { return usb_.UsbBulkRead(0, 0, 16, buffer); }, -212},
        {"write on the IN pipe", [&] { return usb_.UsbBulkWrite(0, 1, 9, buffer); }, -212},
        {"read that times out", [&] { return usb_.UsbBulkRead(0, 1, 16, buffer); }, -210},
        {"pipe index equal to the count", [&] { return usb_.UsbBulkRead(0, 2, 16, buffer); }, -212},
        {"pipe index 8", [&] { return usb_.UsbBulkWrite(0, 8, 9, buffer); }, -212},
        {"no buffer", [&] { return usb_.UsbBulkWrite(0, 0, 9, nullptr); }, -201},
        {"abort pipe 1", [&] { return usb_.UsbAbortPipe(0, 1); }, 0},
        {"reset pipe 0", [&] { return usb_.UsbResetPipe(0, 0); }, 0},
        {"abort pipe 2", [&] { return usb_.UsbAbortPipe(0, 2); }, -212},
    };
    for (const Case &c : cases) EXPECT_EQ(c.run(), c.expected) << c.name;
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer)), "bulk data") << "refused reads write nothing";
    EXPECT_EQ(device_->log().size(), 0u) << "bulk traffic is no control transfer";
}

TEST_F(BridgeTransfer, MaxPacketSizeOfEachPipe) {
    uint16_t size = 0;
    ASSERT_EQ(usb_.UsbGetMaxPktSize(0, 0, &size), 0);
    EXPECT_EQ(size, 64);
    size = 0;
    ASSERT_EQ(usb_.UsbGetMaxPktSize(0, 1, &size), 0);
    EXPECT_EQ(size, 64);
    EXPECT_EQ(usb_.UsbGetMaxPktSize(0, 2, &size), -212);
}

}  // namespace

namespace {

class BridgeNoEndpoints : public DeviceBed {};

// A configuration whose interface has no endpoints: the device opens, every pipe is refused,
// and the control pipe, which every device has, still takes its time-out and its requests.
TEST_F(BridgeNoEndpoints, OnlyTheControlPipeIsThere) {
    sim::Device &device = addDevice("OX2-00000001", "Orvex II", [](sim::Device &d) { d.setEndpoints(false); });

    ASSERT_EQ(openSerial(0), "OX2-00000001");
    unsigned char buffer[8] = {};
    uint16_t size = 0;
    for (uint8_t pipe : {0, 1, 7}) {
        SCOPED_TRACE(static_cast<int>(pipe));
        EXPECT_EQ(usb_.UsbBulkRead(0, pipe, 8, buffer), -212);
        EXPECT_EQ(usb_.UsbBulkWrite(0, pipe, 8, buffer), -212);
        EXPECT_EQ(usb_.UsbGetMaxPktSize(0, pipe, &size), -212);
        EXPECT_EQ(usb_.UsbAbortPipe(0, pipe), -212);
        EXPECT_EQ(usb_.UsbResetPipe(0, pipe), -212);
    }
    EXPECT_EQ(usb_.UsbSetPipeTimeout(0, 0x81, 300), -212);
    EXPECT_EQ(usb_.UsbSetPipeTimeout(0, 0, 20000), 0);
    uint8_t version[2] = {};
    EXPECT_EQ(usb_.UsbVendorCommand(0, 1, sim::kFirmwareMemory, sim::fw::kVersion, 0, 2, version), 0);
    EXPECT_EQ(version[0], device.description().firmwareVersion >> 8);
}

}  // namespace
