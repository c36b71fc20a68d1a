// The pump family against the simulator's pump: reads with exact traffic, the guard word before
// every command without answer, pump state and output stage through the cache, the QUENRA
// identity, failed writes, the partner selector in automatic mode, and firmware updates on the
// virtual clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <sim/faults.h>
#include <sim/modules/agx_model.h>
#include <sim/modules/bpx_model.h>

#include "orvex2_lib.h"
#include "sc_fixture.h"

namespace sctest {
namespace {

using sim::Transfer;
// Address byte of the controller's own I2C traffic. Both the simulator part lookup and the
// expected transfers take it in this form.
constexpr uint8_t k48 = 0x48;
// Sent as a separate two-byte write directly before a command that has no answer. Reads such as
// the version go without it.
const std::vector<uint8_t> kGuard = {0xA5, 0x5A};

// Each test opens a simulated device through OpenWith, calls the library, then checks the result
// on several sides: return code, logged transfers, the simulator's own pump state and, where it
// matters, cache and stored memory.
class AgxTest : public ScFixture {
protected:
    // Both families are registered even when no selector is plugged in; withSelector decides only
    // whether the module appears in the device map. Contents must be given here, because the
    // family is built from them before the device is opened.
    void OpenWith(const sim::agx::Content& pump = {}, bool withSelector = false, const sim::bpx::Content& selector = {}) {
        sim::registerModuleFamily("AGX", sim::agx::family(pump));
        sim::registerModuleFamily("BPX", sim::bpx::family(selector));
        auto d = sim::DeviceDescription::demo();
        d.modules.push_back(ModuleAt(kPumpSlot, "AGX", "AGX-21000301"));
        if (withSelector) d.modules.push_back(ModuleAt(kSelectorSlot, "BPX", "BPX-21000401"));
        OpenWithMap(d);
    }
    // Gives the simulator's side of the pump, so a test can set a state the library has not asked
    // for yet, or see what really arrived.
    sim::agx::Controller& Pump() { return Part<sim::agx::Controller>(kPumpSlot, k48); }
    sim::bpx::Controller& Selector() { return Part<sim::bpx::Controller>(kSelectorSlot, k48); }
    // A pump whose description does not name the QUENRA. The output stage tests need it, since the
    // default content is refused with -7017.
    static sim::agx::Content Other() {
        sim::agx::Content c;
        c.description = "Velmora SCX-2";
        return c;
    }
    std::string File(size_t size) { return FirmwareFile(size, 7, 3); }
    // Binary mode and the stream buffer iterator keep each byte as it is, including whitespace and
    // line ends, so the result can be compared with the received firmware image.
    std::vector<uint8_t> Bytes(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST_F(AgxTest, VersionIsOneCommandAndOneRead) {
    OpenWith();
    uint32_t version = 0;
    ASSERT_EQ(ORVEX2_AGX_GetFWVersion(0, kPumpSlot, &version), 0);
    EXPECT_EQ(version, 0x01020304u);
    // The answer bytes 1, 2, 3, 4 arrive highest first and form 0x01020304. No guard word may
    // appear, as this command is answered.
    EXPECT_TRUE(testsupport::SameTraffic({Transfer::i2cWrite(k48, {0x02}), Transfer::i2cRead(k48, {1, 2, 3, 4})}, Traffic()));
}

TEST_F(AgxTest, ReadsDecodeTheirAnswers) {
    OpenWith();
    char text[ORVEX2_AGX_DESCRIPTION_TEXT_SIZE];
    ASSERT_EQ(ORVEX2_AGX_GetDeviceDescription(0, kPumpSlot, text), 0);
    EXPECT_STREQ(text, "Velmora QUENRA");
    uint32_t t[4] = {};
    ASSERT_EQ(ORVEX2_AGX_GetOperationTimers(0, kPumpSlot, &t[0], &t[1], &t[2], &t[3]), 0);
    EXPECT_EQ((std::vector<uint32_t>(t, t + 4)), (std::vector<uint32_t>{17, 360000, 350000, 1200}));
    T_AGX_SensorData s{};
    ASSERT_EQ(ORVEX2_AGX_GetSensorData(0, kPumpSlot, &s), 0);
    // The negative expectations here and for AdjTemp show that these fields are decoded as signed
    // values.
    EXPECT_EQ(s.SensTemp[2], -12);
    EXPECT_EQ(s.SensTotCur, 1200);
    EXPECT_EQ(s.SensOpt2, 301);
    T_AGX_TemperatureAdjust a{};
    ASSERT_EQ(ORVEX2_AGX_GetTemperatureAdjust(0, kPumpSlot, &a), 0);
    EXPECT_EQ(a.AdjTemp[5], -6);
    // Starts at a value the pump does not report, so an output left unwritten would fail the check
    // below.
    uint8_t failed = 9;
    ASSERT_EQ(ORVEX2_AGX_GetFiberAmplifierFail(0, kPumpSlot, &failed), 0);
    EXPECT_EQ(failed, 1);
}

TEST_F(AgxTest, StatusGivesTheModuleErrorOnlyWhilePending) {
    OpenWith();
    // Bit 0x10 is clear, so the error word set next must not be reported. With 0x12 the bit is set
    // and -11 becomes -7000 - 11 = -7011.
    Pump().state = 0x02;
    Pump().errorWord = 0xFFF5;  // -11
    uint16_t state = 0;
    // Starts nonzero so that the expected 0 proves the call wrote it.
    int16_t error = 5;
    ASSERT_EQ(ORVEX2_AGX_GetStatusError(0, kPumpSlot, &state, &error), 0);
    EXPECT_EQ(state, 0x02);
    EXPECT_EQ(error, 0);
    Pump().state = 0x12;
    ASSERT_EQ(ORVEX2_AGX_GetStatusError(0, kPumpSlot, &state, &error), 0);
    EXPECT_EQ(error, -7011);
}

TEST_F(AgxTest, AFailedReadWritesNoOutput) {
    OpenWith();
    // The first transfer is the command write, the second the read. Stalling the second shows that
    // the output is untouched even though the command itself went through.
    Dev().faults().stallNth(2, sim::RequestMatch::i2c(k48));  // the answer
    uint32_t version = 77;
    EXPECT_NE(ORVEX2_AGX_GetFWVersion(0, kPumpSlot, &version), 0);
    EXPECT_EQ(version, 77u);
}

TEST_F(AgxTest, PumpStateGoesBehindTheGuardIntoCacheAndMemory) {
    OpenWith();
    char text[ORVEX2_AGX_DESCRIPTION_TEXT_SIZE];
    ASSERT_EQ(ORVEX2_AGX_GetDeviceDescription(0, kPumpSlot, text), 0);
    uint8_t s = 9, m = 9;
    ASSERT_EQ(ORVEX2_AGX_GetPumpPowerState(0, kPumpSlot, &s, &m), 0);  // makes the record
    EXPECT_EQ(s, 0);
    EXPECT_EQ(m, 0);
    // Tests that leave the working mode alone find the value stored in memory. Mode 2 is set here
    // because the log must hold exactly the guard and the command.
    ASSERT_EQ(ORVEX2_FWR_SetWorkingMode(0, 2), 0);
    Dev().log().clear();
    ASSERT_EQ(ORVEX2_AGX_SetPumpPowerState(0, kPumpSlot, 1, 0), 0);
    EXPECT_TRUE(testsupport::SameTraffic({Transfer::i2cWrite(k48, kGuard), Transfer::i2cWrite(k48, {0x13, 1, 0})}, Traffic()));
    EXPECT_EQ(Pump().pumpState, 1);
    // A cache entry begins with the command byte, followed by state and mode, just as the command
    // was sent.
    EXPECT_EQ(Cached(kPumpSlot, k48, 0x13), (std::vector<uint8_t>{0x13, 1, 0}));
    // Sent again although unchanged.
    Dev().log().clear();
    ASSERT_EQ(ORVEX2_AGX_SetPumpPowerState(0, kPumpSlot, 1, 0), 0);
    EXPECT_EQ(Traffic().size(), 2u);
    ASSERT_EQ(ORVEX2_AGX_GetPumpPowerState(0, kPumpSlot, &s, &m), 0);
    EXPECT_EQ(s, 1);
}

// The working mode is left as opened. The same bytes must be found twice, once at the default
// place and once under 0x600, and the write must not damage the module's main block.
TEST_F(AgxTest, InStayPermanentModeThePumpStateIsStored) {
    OpenWith();
    ASSERT_EQ(ORVEX2_AGX_SetPumpPowerState(0, kPumpSlot, 1, 1), 0);
    EXPECT_EQ(Stored(kPumpSlot, k48, 0x13), (std::vector<uint8_t>{0x13, 1, 1}));
    EXPECT_EQ(Stored(kPumpSlot, k48, 0x13, 0x600), (std::vector<uint8_t>{0x13, 1, 1}));
    EXPECT_TRUE(MainBlockIntact(kPumpSlot));
}

// No device is opened, and index 5 is used on purpose. Bad mode, bad state and a too large stage
// value give -7001 first; only the legal call gets as far as the device check and its -9006.
TEST_F(AgxTest, IllegalInputIsRefusedBeforeTheDeviceIsChecked) {
    EXPECT_EQ(ORVEX2_AGX_SetPumpPowerState(5, kPumpSlot, 0, 2), -7001);
    EXPECT_EQ(ORVEX2_AGX_SetPumpPowerState(5, kPumpSlot, 2, 0), -7001);
    EXPECT_EQ(ORVEX2_AGX_SetOutputStageControl(5, kPumpSlot, 1001), -7001);
    EXPECT_EQ(ORVEX2_AGX_SetPumpPowerState(5, kPumpSlot, 1, 1), -9006);
}

TEST_F(AgxTest, TheQuenraPumpHasNoOutputStage) {
    OpenWith();
    uint16_t value = 7;
    EXPECT_EQ(ORVEX2_AGX_GetOutputStageControl(0, kPumpSlot, &value), -7017);
    EXPECT_EQ(ORVEX2_AGX_SetOutputStageControl(0, kPumpSlot, 100), -7017);
    // A refusal leaves the caller's variable alone, and the pump keeps its 500.
    EXPECT_EQ(value, 7);
    EXPECT_EQ(Pump().outputStage, 500);
}

TEST_F(AgxTest, OtherPumpsSetTheOutputStage) {
    OpenWith(Other());
    uint16_t value = 0;
    ASSERT_EQ(ORVEX2_AGX_GetOutputStageControl(0, kPumpSlot, &value), 0);
    EXPECT_EQ(value, 500);
    ASSERT_EQ(ORVEX2_FWR_SetWorkingMode(0, 2), 0);
    Dev().log().clear();
    ASSERT_EQ(ORVEX2_AGX_SetOutputStageControl(0, kPumpSlot, 800), 0);
    // 800 is 0x0320 and goes out high byte first, as 0x03, 0x20.
    EXPECT_TRUE(testsupport::SameTraffic({Transfer::i2cWrite(k48, kGuard), Transfer::i2cWrite(k48, {0x16, 0x03, 0x20})}, Traffic()));
    EXPECT_EQ(Pump().outputStage, 800);
    ASSERT_EQ(ORVEX2_AGX_GetOutputStageControl(0, kPumpSlot, &value), 0);
    EXPECT_EQ(value, 800);
}

TEST_F(AgxTest, AFailedDescriptionReadIsTriedAgain) {
    OpenWith(Other());
    // The fault hits the first transfer to the pump, which belongs to the description read. It is
    // used up by that one call, so the second call can succeed.
    Dev().faults().stallNth(1, sim::RequestMatch::i2c(k48));
    uint16_t value = 0;
    EXPECT_NE(ORVEX2_AGX_GetOutputStageControl(0, kPumpSlot, &value), 0);
    // Not taken for a pump without identity: the next call reads the description again.
    ASSERT_EQ(ORVEX2_AGX_GetOutputStageControl(0, kPumpSlot, &value), 0);
    EXPECT_EQ(value, 500);
}

TEST_F(AgxTest, AFailedCommandLeavesCacheModuleAndMemory) {
    OpenWith();
    uint8_t s, m;
    // Loads the record first, so the cache holds state 0 and mode 0 to compare with after the
    // failures.
    ASSERT_EQ(ORVEX2_AGX_GetPumpPowerState(0, kPumpSlot, &s, &m), 0);
    const auto memory = Memory(kPumpSlot);
    // Mode and state are both asked to change, so a cache or memory update made before the command
    // succeeded would show up below.
    Dev().faults().stallNth(2, sim::RequestMatch::i2c(k48));  // the command behind the guard
    EXPECT_NE(ORVEX2_AGX_SetPumpPowerState(0, kPumpSlot, 1, 1), 0);
    EXPECT_EQ(Cached(kPumpSlot, k48, 0x13), (std::vector<uint8_t>{0x13, 0, 0}));
    EXPECT_EQ(Pump().pumpState, 0);
    EXPECT_EQ(Memory(kPumpSlot), memory);
    // Taken after the first failure, so the comparison below covers just the second one: a command
    // sent despite its failed guard would raise the count.
    const size_t unguarded = Pump().unguarded;
    // A failed guard write sends no command.
    Dev().faults().stallNth(1, sim::RequestMatch::i2c(k48));
    EXPECT_NE(ORVEX2_AGX_SetPumpPowerState(0, kPumpSlot, 1, 1), 0);
    EXPECT_EQ(Pump().unguarded, unguarded);
    EXPECT_EQ(Cached(kPumpSlot, k48, 0x13), (std::vector<uint8_t>{0x13, 0, 0}));
}

TEST_F(AgxTest, AmplifierResetIsHeldAndReleased) {
    OpenWith();
    ASSERT_EQ(ORVEX2_AGX_ResetFiberAmplifierFail(0, kPumpSlot, 5), 0);
    // Three guarded commands: 0x06 with 0 holds the amplifier, 0x0E resets, 0x06 with 1 releases
    // it. The caller's 5 is sent as 1.
    EXPECT_TRUE(testsupport::SameTraffic({Transfer::i2cWrite(k48, kGuard), Transfer::i2cWrite(k48, {0x06, 0}),
                                        Transfer::i2cWrite(k48, kGuard), Transfer::i2cWrite(k48, {0x0E, 1}),
                                        Transfer::i2cWrite(k48, kGuard), Transfer::i2cWrite(k48, {0x06, 1})},
                                       Traffic()));
    EXPECT_EQ(Pump().fibreFail, 0);
    EXPECT_EQ(Pump().amplifierHolds, (std::vector<uint8_t>{0, 1}));
}

TEST_F(AgxTest, AFailedResetStillReleasesTheAmplifier) {
    OpenWith();
    // Transfers one to three are guard, hold and the second guard, so the fourth is the reset
    // itself. The release must still follow, or the amplifier would stay held, and the call still
    // reports the failure.
    Dev().faults().stallNth(4, sim::RequestMatch::i2c(k48));  // the reset command
    EXPECT_NE(ORVEX2_AGX_ResetFiberAmplifierFail(0, kPumpSlot, 1), 0);
    EXPECT_EQ(Pump().amplifierHolds, (std::vector<uint8_t>{0, 1}));
}

TEST_F(AgxTest, WriteProtectionIsGuarded) {
    OpenWith();
    ASSERT_EQ(ORVEX2_AGX_SetFRAMWriteProtect(0, kPumpSlot, 9), 0);
    // The caller's 9 is sent as 1, so nonzero input is normalised before it reaches the module.
    EXPECT_TRUE(testsupport::SameTraffic({Transfer::i2cWrite(k48, kGuard), Transfer::i2cWrite(k48, {0x12, 1})}, Traffic()));
    EXPECT_TRUE(Pump().writeProtected);
}

TEST_F(AgxTest, AutomaticModeFollowsTheSelectorsWavelength) {
    sim::bpx::Content selector;
    selector.wavelength = 0;
    OpenWith({}, true, selector);
    // Wavelength 0: eco, whatever the caller asked.
    ASSERT_EQ(ORVEX2_AGX_SetPumpPowerState(0, kPumpSlot, 0, 1), 0);
    EXPECT_EQ(Pump().pumpState, 1);
    EXPECT_EQ(Pump().pumpMode, 1);
    // Manual mode takes the caller's state.
    ASSERT_EQ(ORVEX2_AGX_SetPumpPowerState(0, kPumpSlot, 0, 0), 0);
    EXPECT_EQ(Pump().pumpState, 0);
}

TEST_F(AgxTest, AutomaticModeBoostsBelowTheToggleWavelength) {
    sim::bpx::Content selector;  // toggle 600000 pm, direction 0
    // 500000 lies below the toggle and gives boost, state 0; 700000 gives eco, state 1. The caller
    // asks for 1 both times, so the first pass shows the request being overridden.
    for (uint32_t w : {500000u, 700000u}) {
        selector.wavelength = w;
        OpenWith({}, true, selector);
        ASSERT_EQ(ORVEX2_AGX_SetPumpPowerState(0, kPumpSlot, 1, 1), 0);
        EXPECT_EQ(Pump().pumpState, w < 600000 ? 0 : 1) << w;
        // The next pass opens a device with other selector contents, so the current one is closed
        // first.
        Restart();
    }
}

TEST_F(AgxTest, FirmwareOfFiftyNineBytesIsTwoFrames) {
    OpenWith();
    const std::string file = File(59);
    const uint64_t before = clock_.nowMs();
    ASSERT_EQ(ORVEX2_AGX_UpdateFirmware(0, kPumpSlot, file.c_str()), 0);
    const auto& frames = Pump().firmwareReceiver.frames();
    // The head frame counts too: 59 bytes make one head and two data frames. Byte 5 of a data
    // frame holds its payload length, here 58 and then 1.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1][5], 58);
    EXPECT_EQ(frames[2][5], 1);
    EXPECT_EQ(Pump().firmwareReceiver.image(), Bytes(file));
    // The lower bound is 1030 ms on the virtual clock, 15 ms of it for each data frame.
    EXPECT_GE(clock_.nowMs() - before, 1000u + 2 * 15);
}

TEST_F(AgxTest, FirmwareFilesThatCannotBeUsed) {
    OpenWith();
    EXPECT_EQ(ORVEX2_AGX_UpdateFirmware(0, kPumpSlot, "sc_no_such_file.bin"), -7021);
    EXPECT_EQ(ORVEX2_AGX_UpdateFirmware(0, kPumpSlot, File(0).c_str()), -7021);
    // One byte more than 0x40000 is already too large. A missing, empty or oversized file and a
    // null name share one code, and no frame is sent for them.
    EXPECT_EQ(ORVEX2_AGX_UpdateFirmware(0, kPumpSlot, File(0x40001).c_str()), -7021);
    EXPECT_EQ(ORVEX2_AGX_UpdateFirmware(0, kPumpSlot, nullptr), -7021);
    EXPECT_TRUE(Pump().firmwareReceiver.frames().empty());
}

TEST_F(AgxTest, AFrameNotAcceptedInTimeEndsTheUpdate) {
    OpenWith();
    Pump().firmwareReceiver.stuckBusy = true;
    const uint64_t before = clock_.nowMs();
    EXPECT_EQ(ORVEX2_AGX_UpdateFirmware(0, kPumpSlot, File(200).c_str()), -7013);
    // The head frame's wait does not stop the update; the first data frame's does.
    EXPECT_EQ(Pump().firmwareReceiver.frames().size(), 2u);
    // The 1000 ms are followed by two full waits of 3000 ms, one for the head and one for the
    // first data frame. The 200 bytes would have needed four data frames.
    EXPECT_GE(clock_.nowMs() - before, 1000u + 3000 + 3000);
}

TEST_F(AgxTest, AModuleErrorDuringTheUpdateIsItsCode) {
    OpenWith();
    // Frames count from 0 with the head, so this is the second data frame. Three frames arrive in
    // all, and the rest of the 300 bytes is not sent.
    Pump().firmwareReceiver.errorAtFrame = 2;
    Pump().firmwareReceiver.errorWord = 0xFFF2;  // -14: CRC check failed
    EXPECT_EQ(ORVEX2_AGX_UpdateFirmware(0, kPumpSlot, File(300).c_str()), -7014);
    EXPECT_EQ(Pump().firmwareReceiver.frames().size(), 3u);
}

TEST_F(AgxTest, OtherModulesAreRefused) {
    OpenWith();
    uint32_t version = 0;
    EXPECT_EQ(ORVEX2_AGX_GetFWVersion(0, 100, &version), -9017);
}

}  // namespace
}  // namespace sctest
