// The call trace: exact lines, indentation by depth, written only when ORVEX2_TRACE names a file.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "usb_fixture.h"
#include "usb/usb_trace.h"

namespace usbtest {
namespace {

class Trace : public UsbTest {
protected:
    void SetUp() override {
        // The test's name is part of the file name, so tests do not read each other's lines; a
        // file left by an earlier run is removed before tracing starts.
        path_ = std::string("trace_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
        std::remove(path_.c_str());
        setenv("ORVEX2_TRACE", path_.c_str(), 1);
    }
    // Tracing is switched off before the file is removed and the base class cleans up, so calls
    // made during that cleanup cannot create the file again.
    void TearDown() override {
        unsetenv("ORVEX2_TRACE");
        std::remove(path_.c_str());
        UsbTest::TearDown();
    }
    // A file that does not exist gives an empty list, because the stream fails to open and the
    // loop never runs.
    std::vector<std::string> Written() {
        std::vector<std::string> lines;
        std::ifstream in(path_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::string path_;
};

using Lines = std::vector<std::string>;

// The trace writes the format texts as they are, without filling in values, so the expected lines
// contain a literal %d. The blanks after "leaving" are part of the line.
TEST_F(Trace, ACallAtDepthZeroIsNotIndented) {
    ASSERT_EQ(TraceDepth(), 0);
    EXPECT_EQ(Usb.UsbCloseDevice(3), USB_ERR_NOT_OPEN);
    EXPECT_EQ(Written(), (Lines{">>> entering UsbCloseDevice(%d)", "<<< leaving  UsbCloseDevice; returns %d"}));
    EXPECT_EQ(TraceDepth(), 0);
}

// A leave without a matching enter is still written, but the depth stays at 0, so later lines keep
// the right indentation.
TEST_F(Trace, TheDepthNeverGoesBelowZero) {
    TraceLeave("UsbAbortPipe", "%d");
    EXPECT_EQ(TraceDepth(), 0);
    EXPECT_EQ(Written(), (Lines{"<<< leaving  UsbAbortPipe; returns %d"}));
}

// Every operation writes its leaving line on the failing path too, which brings the depth back to
// 0. GetDevicePaths_Implementation does not appear: the opening stops at the service check, before
// any paths are read.
TEST_F(Trace, NestedOperationsAreIndentedTwoBlanksPerLevel) {
    EXPECT_EQ(Open(0), USB_ERR_OPEN);  // no device: the service check fails
    EXPECT_EQ(Written(), (Lines{
                           ">>> entering UsbOpenDevice(%d, %u, %s, 0x%4.4X, 0x%4.4X, '%s', '%s')",
                           "  >>> entering UsbCheckServiceName(0x%4.4hX, 0x%4.4hX)",
                           "    >>> entering UsbGetDriverInfo(0x%4.4hX, 0x%4.4hX, 0x%p)",
                           "      >>> entering GetDriverInfoDataOfCurrentlyInstalledDriver_Implementation(0x%p, "
                           "0x%4.4hX, 0x%4.4hX, 0x%p, 0x%p)",
                           "      <<< leaving  GetDriverInfoDataOfCurrentlyInstalledDriver_Implementation; returns %d",
                           "      >>> entering DestroyDeviceInformationSet(0x%p)",
                           "      <<< leaving  DestroyDeviceInformationSet; returns %d",
                           "    <<< leaving  UsbGetDriverInfo; returns %d",
                           "  <<< leaving  UsbCheckServiceName; returns %d",
                           "<<< leaving  UsbOpenDevice; returns %d",
                       }));
    EXPECT_EQ(TraceDepth(), 0);
}

// With a device present the driver search goes deeper, and the paths are read only after the
// service check has returned. The DNF_INSTALLEDDRIVER line is written inside IsInstalledDriver, at
// depth 7, and so has 14 blanks.
TEST_F(Trace, OpeningADeviceAndUsingIt) {
    Plug();
    ASSERT_EQ(Open(0), 0);
    EXPECT_EQ(Written(), (Lines{
                           ">>> entering UsbOpenDevice(%d, %u, %s, 0x%4.4X, 0x%4.4X, '%s', '%s')",
                           "  >>> entering UsbCheckServiceName(0x%4.4hX, 0x%4.4hX)",
                           "    >>> entering UsbGetDriverInfo(0x%4.4hX, 0x%4.4hX, 0x%p)",
                           "      >>> entering GetDriverInfoDataOfCurrentlyInstalledDriver_Implementation(0x%p, "
                           "0x%4.4hX, 0x%4.4hX, 0x%p, 0x%p)",
                           "        >>> entering GetInstalledDriverFromDeviceDriverList_Implementation(0x%p, 0x%p, 0x%p)",
                           "          >>> entering FilterDriverInfoListForInstalledDriver_Implementation(0x%p, 0x%p, "
                           "0x%p)",
                           "            >>> entering IsInstalledDriver(0x%p, 0x%p, 0x%p)",
                           "              DNF_INSTALLEDDRIVER: the driver installed for the device",
                           "            <<< leaving  IsInstalledDriver; returns %d",
                           "          <<< leaving  FilterDriverInfoListForInstalledDriver_Implementation; returns %d",
                           "        <<< leaving  GetInstalledDriverFromDeviceDriverList_Implementation; returns %d",
                           "      <<< leaving  GetDriverInfoDataOfCurrentlyInstalledDriver_Implementation; returns %d",
                           "      >>> entering DestroyDeviceInformationSet(0x%p)",
                           "      <<< leaving  DestroyDeviceInformationSet; returns %d",
                           "    <<< leaving  UsbGetDriverInfo; returns %d",
                           "  <<< leaving  UsbCheckServiceName; returns %d",
                           "  >>> entering GetDevicePaths_Implementation(%s)",
                           "  <<< leaving  GetDevicePaths_Implementation; returns %d",
                           "<<< leaving  UsbOpenDevice; returns %d",
                       }));
    // Drops the lines of the opening so that the next comparison sees only later calls. This works
    // because the trace creates the file again when it next writes.
    std::remove(path_.c_str());

    // The vendor command and the open check build no lines; others their own result texts.
    uint8_t version[2];
    EXPECT_EQ(Usb.UsbVendorCommand(0, 1, 0xA3, 0xD000, 0, 2, version), 0);
    EXPECT_EQ(Usb.UsbIsOpenDevice(0), 0);
    char text[40];
    EXPECT_EQ(Usb.UsbGetStringDescr(0, 2, text), 0);
    // A refused call gets the short leaving line, without the pointer and text that a successful
    // one adds.
    EXPECT_EQ(Usb.UsbGetStringDescr(0, 17, text), USB_ERR_ARGUMENT);
    uint16_t productId;
    EXPECT_EQ(Usb.UsbGetProductId(0, &productId), 0);
    EXPECT_EQ(Written(), (Lines{
                           ">>> entering UsbGetStringDescr(%d, %hhu, 0x%p)",
                           "<<< leaving  UsbGetStringDescr; returns %d, 0x%p ->  '%s'",
                           ">>> entering UsbGetStringDescr(%d, %hhu, 0x%p)",
                           "<<< leaving  UsbGetStringDescr; returns %d",
                           ">>> entering UsbGetProductId(%d, 0x%p->%hd)",
                           "<<< leaving  UsbGetProductId; returns %d; 0x%p->%hd",
                       }));
}

// The refused opening closes the device through the UsbCloseDevice operation while UsbOpenDevice
// is still running, hence the indentation by one level. Only the end of the trace is compared.
TEST_F(Trace, AFailedOpeningClosesOneLevelDeeper) {
    Plug(Described("Orvex II", "OX2-1"));
    EXPECT_EQ(Open(0, "", "OTHER"), USB_ERR_OTHER_DEVICE);
    Lines lines = Written();
    // Must stop the test when lines are missing: size() is unsigned, so subtracting 3 from a
    // smaller count would wrap round to a huge index.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[lines.size() - 3], "  >>> entering UsbCloseDevice(%d)");
    EXPECT_EQ(lines[lines.size() - 2], "  <<< leaving  UsbCloseDevice; returns %d");
    EXPECT_EQ(lines.back(), "<<< leaving  UsbOpenDevice; returns %d");
}

TEST_F(Trace, TheDriverVersionNamesAFailedInformationSet) {
    Plug();
    ASSERT_EQ(Open(0), 0);
    std::remove(path_.c_str());
    // Set only after the opening, whose service check needs a device information set itself and
    // would fail with it.
    standin::Failures().classDevs = true;
    uint16_t version[2];
    EXPECT_EQ(Usb.UsbGetDriverVersion(0, version), USB_ERR_SERVICE);
    UsbDriverInfo info;
    EXPECT_EQ(Usb.UsbGetDriverInfo(kVendor, kProduct, &info), USB_ERR_SERVICE);
    // Neither call gets as far as a nested operation, so only their own lines appear. The two
    // endings differ: UsbGetDriverInfo has an extra "->" before the reason.
    EXPECT_EQ(Written(), (Lines{
                           ">>> entering UsbGetDriverVersion(%d, %p)",
                           "<<< leaving  UsbGetDriverVersion; returns %d; GetDeviceInformationSet failed",
                           ">>> entering UsbGetDriverInfo(0x%4.4hX, 0x%4.4hX, 0x%p)",
                           "<<< leaving  UsbGetDriverInfo; returns %d; -> GetDeviceInformationSet failed",
                       }));
}

TEST_F(Trace, NothingIsWrittenWithoutTheVariable) {
    // SetUp has already set the variable, so removing it here also shows that the trace follows
    // the variable's present state.
    unsetenv("ORVEX2_TRACE");
    EXPECT_EQ(Usb.UsbCloseDevice(3), USB_ERR_NOT_OPEN);
    // The file must not exist at all; an empty one would still open and fail the test.
    EXPECT_FALSE(std::ifstream(path_).good());
}

}  // namespace
}  // namespace usbtest
