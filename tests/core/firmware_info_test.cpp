// Firmware version texts, build numbers of old and new firmware, the last-error record and
// the phase names, against the simulator.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "core/error_codes.h"
#include "core/firmware_info.h"
#include "core_fixture.h"

namespace {

using coretest::CoreDeviceTest;
// Simulated units get a chosen version, build, descriptor or error record, and the exports' texts
// and values are compared with them, for the version also the transfers used. A unit must be
// plugged and index 0 opened before a call, and faults are armed only after the opening so that
// their count starts with the call under test. Output variables start with marker values, which
// shows whether a failed call wrote to them. Phase names and the parsing of build digits need no
// device.
class FirmwareInfoTest : public CoreDeviceTest {};
using sim::Transfer;

struct VersionCase {
    const char* what;
    uint16_t version;
    uint16_t build;
    // An empty text is not the same as unset: it stands for a device without the descriptor.
    std::optional<std::string> descriptor;  // string descriptor 3; unset: the firmware's own
    std::optional<uint16_t> buildWord;      // what 0xD014 holds, when it is to differ
    const char* text;
    // Whether a second read, at 0xD014, has to follow the version read.
    bool readsBuildWord;
};

// Version 1.04 takes its build from the descriptor and 1.06 from the build word; 1.05 uses the
// word only with build 419, where 4660 in the word wins over 0419 in the descriptor. Descriptor
// digits count from the sixth character, so "V1.03x2a5b" gives 25. They wrap at 65536: 99999 -
// 65536 = 34463. The widest text, "255.255.65535", has 13 characters plus the terminator.
const VersionCase kVersionCases[] = {
    {"1.04: the build from the descriptor", 0x0104, 388, "V1.04 Build 0388", {}, "1.04.388", false},
    {"1.05 build 419: the build word", 0x0105, 419, "V1.05 Build 0419", uint16_t{4660}, "1.05.4660", true},
    {"1.05 with another build: the descriptor", 0x0105, 388, "V1.05 Build 0388", {}, "1.05.388", false},
    {"1.06: the build word", 0x0106, 7, {}, {}, "1.06.7", true},
    {"2.01 build 7", 0x0201, 7, {}, {}, "2.01.7", true},
    {"a short descriptor gives build 0", 0x0104, 0, "V1.04", {}, "1.04.0", false},
    {"digits after the fifth character only", 0x0103, 0, "V1.03x2a5b", {}, "1.03.25", false},
    {"descriptor digits wrap in 16 bits", 0x0104, 0, "V1.04 Build 99999", {}, "1.04.34463", false},
    {"a build above 32767 prints unsigned", 0x0201, 65535, {}, {}, "2.01.65535", true},
    {"the widest text fits 14 bytes", 0xFFFF, 65535, {}, {}, "255.255.65535", true},
};

TEST_F(FirmwareInfoTest, FirmwareVersionTexts) {
    for (const VersionCase& c : kVersionCases) {
        SCOPED_TRACE(c.what);
        sim::DeviceDescription d = coretest::Demo();
        d.firmwareVersion = c.version;
        d.firmwareBuild = c.build;
        d.firmwareText = c.descriptor;
        coretest::SimUnit& u = Plug(d);
        ASSERT_EQ(Open(0), 0);
        if (c.buildWord) {
            // Controller words are stored high byte first: 4660 is 0x1234, so 0x12 goes before
            // 0x34.
            const uint8_t word[2] = {static_cast<uint8_t>(*c.buildWord >> 8), static_cast<uint8_t>(*c.buildWord)};
            u.device.pokeControllerMemory(0xD014, word);
        }
        // Takes away the transfers recorded so far, so that the comparison below sees only those
        // of the version call.
        Traffic(u);
        char text[kFwVersionTextSize + 8];
        std::memset(text, '#', sizeof text);
        EXPECT_EQ(ORVEX2_FWR_GetVersion(0, text), 0);
        EXPECT_STREQ(text, c.text);
        std::vector<Transfer> expected = {Transfer::vendorIn(0xA3, 0xD000, {uint8_t(c.version >> 8), uint8_t(c.version)})};
        // The expected transfer must carry the poked word where there is one, not the build the
        // unit was described with.
        const uint16_t build = c.buildWord ? *c.buildWord : c.build;
        if (c.readsBuildWord) expected.push_back(Transfer::vendorIn(0xA3, 0xD014, {uint8_t(build >> 8), uint8_t(build)}));
        EXPECT_TRUE(coretest::SameTraffic(expected, Traffic(u)));
        // Clears the unit so that the next row's device is index 0 again.
        TearDown();
    }
}

TEST_F(FirmwareInfoTest, FirmwareVersionFailureLeavesTheTextAlone) {
    coretest::SimUnit& u = Plug();
    ASSERT_EQ(Open(0), 0);
    // Armed after the opening, so the first matching request is the version read itself.
    u.device.faults().stallNth(1, sim::RequestMatch::request(0xA3));
    char text[kFwVersionTextSize] = "untouched";
    EXPECT_EQ(ORVEX2_FWR_GetVersion(0, text), err::kUsbIoctl);
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(ORVEX2_FWR_GetVersion(1, text), err::kLibUnknownHandle);
}

// Version 1.04 depends on the descriptor for its build. The version has no use without it, so
// neither output is written, and both keep their 1.
TEST_F(FirmwareInfoTest, OldFirmwareWithoutDescriptorFails) {
    sim::DeviceDescription d = coretest::Demo();
    d.firmwareVersion = 0x0104;
    d.firmwareText = "";
    Plug(d);
    ASSERT_EQ(Open(0), 0);
    uint16_t version = 1, build = 1;
    EXPECT_EQ(GetFwVersion(0, &version, &build), -3205);
    EXPECT_EQ(version, 1);
    EXPECT_EQ(build, 1);
}

TEST_F(FirmwareInfoTest, LastErrorRecord) {
    coretest::SimUnit& u = Plug();
    ASSERT_EQ(Open(0), 0);
    // The record is given as phase, location, code, while the export hands out code, phase,
    // location. The path bytes come back as slot number 220.
    u.device.setLastError({40, -2, -1003, "backplane CRC", sim::Path{0x21, 0x12, 0x00}});
    int code = 0, phase = 0, location = 0, slot = 0;
    char condition[kFwErrorConditionSize];
    ASSERT_EQ(ORVEX2_FWR_GetLastError(0, &code, &phase, &location, &slot, condition), 0);
    EXPECT_EQ(code, -1003);
    EXPECT_EQ(phase, 40);
    EXPECT_EQ(location, -2);
    EXPECT_EQ(slot, 220);
    EXPECT_STREQ(condition, "backplane CRC");
}

TEST_F(FirmwareInfoTest, LastErrorConditionFillingItsFieldIsCut) {
    coretest::SimUnit& u = Plug();
    ASSERT_EQ(Open(0), 0);
    // Fills the whole field and leaves no room for a terminator, so the reader has to add one
    // itself.
    const std::vector<uint8_t> full(kFwErrorConditionSize, 'C');
    u.device.pokeControllerMemory(0xD100 + kFwErrorConditionOffset, full);
    // The slot starts at 7, so the 0 expected below must have been written by the call.
    int code = 0, phase = 0, location = 0, slot = 7;
    char condition[kFwErrorConditionSize + 8];
    std::memset(condition, '#', sizeof condition);
    ASSERT_EQ(ORVEX2_FWR_GetLastError(0, &code, &phase, &location, &slot, condition), 0);
    EXPECT_EQ(std::string(condition), std::string(kFwErrorConditionSize - 1, 'C'));
    // The byte right behind the field must keep its filler: the cut text and its terminator stay
    // within the field.
    EXPECT_EQ(condition[kFwErrorConditionSize], '#');
    EXPECT_EQ(slot, 0);  // the path bytes hold no multiplexer
}

TEST_F(FirmwareInfoTest, LastErrorFailureStoresNothing) {
    coretest::SimUnit& u = Plug();
    ASSERT_EQ(Open(0), 0);
    u.device.faults().stallNth(2, sim::RequestMatch::request(0xA3));  // the record itself
    // Four different markers, so a value stored in the wrong place would show as well. Results may
    // be handed out only after the whole record has been read.
    int code = 11, phase = 12, location = 13, slot = 14;
    char condition[kFwErrorConditionSize] = "kept";
    EXPECT_EQ(ORVEX2_FWR_GetLastError(0, &code, &phase, &location, &slot, condition), err::kUsbIoctl);
    EXPECT_EQ(code, 11);
    EXPECT_EQ(phase, 12);
    EXPECT_EQ(location, 13);
    EXPECT_EQ(slot, 14);
    EXPECT_STREQ(condition, "kept");
}

struct PhaseCase {
    int phase;
    int result;
    const char* text;
};

// Only the multiples of ten from 0 to 80 have names. The last row tries a value between two
// phases, one below and one above the range; the text is written even though the result is an
// error.
const PhaseCase kPhases[] = {
    {0, 0, "preliminaries"},        {10, 0, "initialise mapping"},     {20, 0, "mapping devices"},
    {30, 0, "checking frame"},      {40, 0, "checking modules"},       {50, 0, "checking config"},
    {60, 0, "module's calibration"}, {70, 0, "module's initialisation"}, {80, 0, "free running"},
    {35, -1006, "unknown phase!"},  {-10, -1006, "unknown phase!"},    {90, -1006, "unknown phase!"},
};

TEST(PhaseNames, TableOfPhases) {
    for (const PhaseCase& c : kPhases) {
        char text[kPhaseNameSize];
        EXPECT_EQ(ORVEX2_FWR_DecodeErrPhaseName(c.phase, text), c.result) << "phase " << c.phase;
        EXPECT_STREQ(text, c.text) << "phase " << c.phase;
    }
}

// The first five characters hold the version, as in "V1.04", and are skipped so that its digits do
// not enter the build: "12345" gives 0 and "123456" gives 6. The leading zero of 0388 does not
// make it octal, and a null pointer counts as an empty text.
TEST(BuildFromDescriptorText, Cases) {
    EXPECT_EQ(BuildFromDescriptorText("V1.04 Build 0388"), 388);
    EXPECT_EQ(BuildFromDescriptorText("12345"), 0);
    EXPECT_EQ(BuildFromDescriptorText("123456"), 6);
    EXPECT_EQ(BuildFromDescriptorText(""), 0);
    EXPECT_EQ(BuildFromDescriptorText(nullptr), 0);
}

}  // namespace
