// The slots' argument and state checks that need no device: every index outside 0..7, every
// closed index and every missing output gets its layer code, and nothing is sent.
#include <cstring>
#include <functional>
#include <string>

#include "bridge_library.h"

namespace {

using wine_test::BridgeLibrary;

// SetUp hands a record to the library's entry function, and the tests then call the slots through
// that record. No test expects an open to succeed, so indices 0 to 7 count as closed throughout.
// What the entry writes to stderr is captured and dropped; that capture ends within SetUp because
// gtest allows only one stderr capturer at a time and a test may start its own.
class BridgeSlots : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bridge_.loaded()) << dlerror();
        usb_ = wine_test::libraryRecord();
        testing::internal::CaptureStderr();
        ASSERT_EQ(bridge_.entry()(&usb_), 0);
        testing::internal::GetCapturedStderr();
    }
    BridgeLibrary bridge_;
    UsbPointers usb_;
};

// -201 answers a bad index or argument, -208 a valid index that is not open. String index 17 gives
// -201 although device 0 is closed, so arguments are checked before the open state; string index
// 16 passes that check and gives -208. Closing a closed index is no error and gives 0.
TEST_F(BridgeSlots, RefuseBadIndicesClosedIndicesAndMissingOutputs) {
    char text[64] = "";
    char product[33] = "";
    char serial[13] = "";
    // Starting from 7 instead of 0 lets the checks at the end notice a slot that clears its output
    // before it refuses.
    uint16_t pair[2] = {7, 7};
    uint16_t word = 7;
    unsigned char data[8] = {};
    struct Case {
        const char *call;
        // Building the table calls no slot: each lambda runs in the loop below, after both
        // captures have begun.
        std::function<int()> run;
        int expected;
    } cases[] = {
        {"open index -1", [&] { return usb_.UsbOpenDevice(-1, 0, "vmusb", 0x1DA7, 7, product, serial); }, -201},
        {"open index 8", [&] { return usb_.UsbOpenDevice(8, 0, "vmusb", 0x1DA7, 7, product, serial); }, -201},
        {"open without product", [&] { return usb_.UsbOpenDevice(0, 0, "vmusb", 0x1DA7, 7, nullptr, serial); }, -201},
        {"open without serial", [&] { return usb_.UsbOpenDevice(0, 0, "vmusb", 0x1DA7, 7, product, nullptr); }, -201},
        {"is-open index 8", [&] { return usb_.UsbIsOpenDevice(8); }, -201},
        {"is-open index -1", [&] { return usb_.UsbIsOpenDevice(-1); }, -201},
        {"is-open closed", [&] { return usb_.UsbIsOpenDevice(0); }, -208},
        {"close index 8", [&] { return usb_.UsbCloseDevice(8); }, -201},
        {"close closed", [&] { return usb_.UsbCloseDevice(3); }, 0},
        {"string index 17", [&] { return usb_.UsbGetStringDescr(0, 17, text); }, -201},
        {"string without text", [&] { return usb_.UsbGetStringDescr(0, 2, nullptr); }, -201},
        {"string index 8", [&] { return usb_.UsbGetStringDescr(8, 2, text); }, -201},
        {"string closed", [&] { return usb_.UsbGetStringDescr(0, 16, text); }, -208},
        {"vendor closed", [&] { return usb_.UsbVendorCommand(0, 1, 0xA3, 0, 0, 8, data); }, -208},
        {"vendor index 8", [&] { return usb_.UsbVendorCommand(8, 1, 0xA3, 0, 0, 8, data); }, -201},
        {"bulk read closed", [&] { return usb_.UsbBulkRead(0, 0, 8, data); }, -208},
        {"bulk write closed", [&] { return usb_.UsbBulkWrite(0, 0, 8, data); }, -208},
        {"abort closed", [&] { return usb_.UsbAbortPipe(0, 0); }, -208},
        {"reset closed", [&] { return usb_.UsbResetPipe(7, 0); }, -208},
        {"reset index 8", [&] { return usb_.UsbResetPipe(8, 0); }, -201},
        {"time-out closed", [&] { return usb_.UsbSetPipeTimeout(0, 0, 20000); }, -208},
        {"max packet closed", [&] { return usb_.UsbGetMaxPktSize(0, 0, &word); }, -208},
        {"device version closed", [&] { return usb_.UsbGetDevVersion(0, pair); }, -208},
        {"product id closed", [&] { return usb_.UsbGetProductId(0, &word); }, -208},
        {"driver version without output", [&] { return usb_.UsbGetDriverVersion(0, nullptr); }, -201},
        {"driver info without record", [&] { return usb_.UsbGetDriverInfo(0x1DA7, 7, nullptr); }, -201},
        {"service name", [&] { return usb_.UsbCheckServiceName(0, 0); }, 0},
        {"notification", [&] { return usb_.UsbRegisterForDeviceNotification(0, nullptr, nullptr); }, 0},
    };
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // gtest reports a failed expectation on stdout, which is captured at this point, so the report
    // surfaces through the stdout check that follows, which then fails too.
    for (const Case &c : cases) EXPECT_EQ(c.run(), c.expected) << c.call;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "slots report through their results only";
    EXPECT_EQ(pair[0], 7);  // refused calls leave their outputs alone
    EXPECT_EQ(word, 7);
    EXPECT_STREQ(product, "");
}

TEST_F(BridgeSlots, DriverVersionIsOneZeroForEveryIndex) {
    // Indices 8 and -1, which other slots refuse with -201, get the version here as well.
    for (int dev : {0, 7, 8, -1}) {
        // 0xFFFF differs from both expected words, so a word the slot left unwritten would show.
        uint16_t version[2] = {0xFFFF, 0xFFFF};
        EXPECT_EQ(usb_.UsbGetDriverVersion(dev, version), 0) << dev;
        EXPECT_EQ(version[0], 1);
        EXPECT_EQ(version[1], 0);
    }
}

TEST_F(BridgeSlots, DriverInfoHoldsTheBridgeOwnTexts) {
    UsbDriverInfo info;
    // The filler makes every byte non-zero beforehand, so a missing terminator or an untouched
    // tail cannot pass for a written one.
    std::memset(&info, 'j', sizeof info);
    ASSERT_EQ(usb_.UsbGetDriverInfo(0, 0, &info), 0);
    EXPECT_STREQ(info.date, "00.00.0000");
    EXPECT_STREQ(info.version, "01.00.0261");
    EXPECT_STREQ(info.service, "libusb");
    // "libusb" takes bytes 0 to 5 and its terminator byte 6; from byte 7 on the field must be zero
    // to its end. The explicit length keeps those zeros in the string.
    const std::string rest(info.service + 7, sizeof info.service - 7);
    EXPECT_EQ(rest, std::string(sizeof info.service - 7, '\0'));
}

}  // namespace
