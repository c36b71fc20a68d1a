// The controller family against the simulator's controller: calibration from its default
// block, supply check, indicators, locks, temperature; one calibration per device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include <sim/controller_devices.h>

#include "core/device_state.h"
#include "modules/kgd/kgd_worker.h"
#include "standin_fixture.h"

namespace kgdtest {
namespace {

class KgdTest : public testsupport::SimFixture {};

TEST_F(KgdTest, IndicatorsFromTheSupplyCheck) {
    sim::Device& d = OpenWithMap();
    uint8_t power = 9, laser = 9;
    ASSERT_EQ(ORVEX2_KGD_GetPowerAndLaserLEDS(0, 0, &power, &laser), 0);
    EXPECT_EQ(power, 1);
    EXPECT_EQ(laser, 1);
    auto* adc = d.find<sim::SupplyAdc>(0, 0x50);
    ASSERT_NE(adc, nullptr);
    adc->setRaw(5, 0xA000);  // line 5 too high: power on, laser off
    ASSERT_EQ(ORVEX2_KGD_GetPowerAndLaserLEDS(0, 0, &power, &laser), 0);
    EXPECT_EQ(power, 1);
    EXPECT_EQ(laser, 0);
    adc->setRaw(5, 0x9600);
    adc->setRaw(1, 0x1000);  // line 1 too low: both off
    ASSERT_EQ(ORVEX2_KGD_GetPowerAndLaserLEDS(0, 0, &power, &laser), 0);
    EXPECT_EQ(power, 0);
    EXPECT_EQ(laser, 0);
    EXPECT_EQ(ORVEX2_KGD_GetPowerAndLaserLEDS(0, 100, &power, &laser), -9010);
}

TEST_F(KgdTest, LaserSupplyOffPassesOnAModularFrameOnly) {
    sim::Device& d = OpenWithMap();
    d.find<sim::SupplyAdc>(0, 0x50)->setRaw(5, 0x0F00);
    uint8_t power = 9, laser = 9;
    ASSERT_EQ(ORVEX2_KGD_GetPowerAndLaserLEDS(0, 0, &power, &laser), 0);
    EXPECT_EQ(laser, 1);
    int16_t m = -1;
    ASSERT_EQ(SlotToMapIdx(0, 0, 1, &m), 0);
    std::strcpy(ProductText[0], "Quenra");
    EXPECT_EQ(kgd::KGD_MeasureAllInputs(0, m), 0);
    EXPECT_EQ(kgd::KGD_CheckVoltages(0, kgd::RecordOf(0, m)), -4015);
}

// Lowers the highest acceptable reading of line `input` in the controller's default block.
void LowerLimit(sim::Device& d, int input, uint16_t maxRaw) {
    auto mem = d.memory(0)->bytes();
    const std::string tag = "ADCMaxRead";
    auto at = std::search(mem.begin() + 0x1A00, mem.end(), tag.begin(), tag.end());
    ASSERT_NE(at, mem.end());
    const size_t payload = size_t(at - mem.begin()) - 4 + 16;
    mem[payload + 2 * input] = uint8_t(maxRaw);
    mem[payload + 2 * input + 1] = uint8_t(maxRaw >> 8);
}

TEST_F(KgdTest, CalibrationIsKeptPerDevice) {
    // The second device's controller allows line 2 less than its reading.
    auto second = sim::DeviceDescription::demo();
    second.serial = "OX2-0002";
    AddDevice();
    sim::Device& b = AddDevice(second);
    LowerLimit(b, 2, 0x9000);
    Open(0);
    Open(1);
    int count = 0;
    ASSERT_EQ(ORVEX2_FWR_GetModuleMap(0, 0, &count), 0);
    ASSERT_EQ(ORVEX2_FWR_GetModuleMap(1, 0, &count), 0);
    uint8_t power = 9, laser = 9;
    ASSERT_EQ(ORVEX2_KGD_GetPowerAndLaserLEDS(1, 0, &power, &laser), 0);
    EXPECT_EQ(power, 0);
    // Reading device 1's map does not change how device 0 is checked.
    ASSERT_EQ(ORVEX2_KGD_GetPowerAndLaserLEDS(0, 0, &power, &laser), 0);
    EXPECT_EQ(power, 1);
    EXPECT_EQ(laser, 1);
}

TEST_F(KgdTest, LoadVoltageCalibrationFillsTheRecordAndReportsFailures) {
    sim::Device& d = OpenWithMap();
    T_KGD_VoltageRanges record;
    std::memset(&record, 0x5A, sizeof record);
    ASSERT_EQ(kgd::KGD_LoadVoltageCalibration(0, 0, &record), 0);
    EXPECT_EQ(record.wADCControl[0], 0x80);
    EXPECT_EQ(record.bIsBipolar[6], 1);
    EXPECT_STREQ(record.cADCInpNam[0], "+5V logic");
    EXPECT_FLOAT_EQ(record.fADCScale[1], 0.0015f);
    // A range read that fails is reported, and the record stays as it was.
    std::memset(&record, 0x5A, sizeof record);
    d.faults().stallNth(3, sim::RequestMatch::i2c(0xAD));
    EXPECT_NE(kgd::KGD_LoadVoltageCalibration(0, 0, &record), 0);
    EXPECT_EQ(record.wADCControl[0], 0x5A5A);
    d.faults().clear();
    EXPECT_EQ(kgd::KGD_LoadVoltageCalibration(0, 100, &record), -9010);
}

// Both calibration parts come from one walk of the default block: map reading and the support
// request's copy each read the block's directory once, and every table arrives whole.
TEST_F(KgdTest, CalibrationIsOneWalkOfTheDefaultBlock) {
    sim::Device& d = AddDevice();
    Open(0);
    const auto directoryReads = [&] {
        size_t n = 0;
        for (const sim::Transfer& t : d.log().vendor())
            n += !t.in() && t.bRequest == sim::kI2c && t.wValue == 0xAC >> 1 && t.data == std::vector<uint8_t>{0x1A, 0x10};
        return n;
    };
    d.log().clear();
    int count = 0;
    ASSERT_EQ(ORVEX2_FWR_GetModuleMap(0, 0, &count), 0);
    EXPECT_EQ(directoryReads(), 1u);
    int16_t m = -1;
    ASSERT_EQ(SlotToMapIdx(0, 0, 1, &m), 0);
    const T_KGD_VoltageRanges& held = kgd::RecordOf(0, m).cal;
    EXPECT_EQ(held.wADCControl[0], 0x80);
    EXPECT_FLOAT_EQ(held.fADCScale[1], 0.0015f);
    EXPECT_STREQ(held.cADCInpNam[0], "+5V logic");

    d.log().clear();
    T_KGD_VoltageRanges record{};
    ASSERT_EQ(kgd::KGD_LoadVoltageCalibration(0, 0, &record), 0);
    EXPECT_EQ(directoryReads(), 1u);
    EXPECT_EQ(record.wMaxVoltage[2], held.wMaxVoltage[2]);
    EXPECT_FLOAT_EQ(record.fADCScale[1], held.fADCScale[1]);
    EXPECT_STREQ(record.cADCInpNam[0], held.cADCInpNam[0]);
}

// A failed read while the ranges are read leaves the support request's record untouched, even
// the last ranges table's payload; a failure in the scaling hands out the record with the
// ranges read.
TEST_F(KgdTest, FailedCalibrationReadsLeaveNoHalfTables) {
    sim::Device& d = OpenWithMap();
    // Transfers to the controller's memory in order: seek and directory, then seek, head and
    // payload of each table (ADCControl, ADCMinRead, ADCMaxRead, ADCScale, ...).
    const struct {
        unsigned failingRead;
        bool recordWritten;
    } cases[] = {{2, false}, {5, false}, {11, false}, {14, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failingRead);
        T_KGD_VoltageRanges record;
        std::memset(&record, 0x5A, sizeof record);
        d.faults().stallNth(c.failingRead, sim::RequestMatch::i2c(0xAD));
        EXPECT_NE(kgd::KGD_LoadVoltageCalibration(0, 0, &record), 0);
        d.faults().clear();
        EXPECT_EQ(record.wMaxVoltage[0] != 0x5A5A, c.recordWritten);
        if (c.recordWritten) {
            EXPECT_EQ(record.wADCControl[0], 0x80);
        }
    }
}

TEST_F(KgdTest, OverlongInputNamesAreCutToTheirTable) {
    sim::Device& d = AddDevice();
    auto mem = d.memory(0)->bytes();
    const std::string tag = "ADC_Input";
    auto at = std::search(mem.begin() + 0x1A00, mem.end(), tag.begin(), tag.end());
    ASSERT_NE(at, mem.end());
    const size_t payload = size_t(at - mem.begin()) - 4 + 16;
    mem[payload] = 200;  // the first name claims more than the whole payload
    Open(0);
    int count = 0;
    ASSERT_EQ(ORVEX2_FWR_GetModuleMap(0, 0, &count), 0);
    T_KGD_VoltageRanges record{};
    ASSERT_EQ(kgd::KGD_LoadVoltageCalibration(0, 0, &record), 0);
    EXPECT_EQ(std::strlen(record.cADCInpNam[0]), 19u);
    EXPECT_EQ(std::string(record.cADCInpNam[0], 9), "+5V logic");
    EXPECT_EQ(std::string(record.cADCInpNam[1]), std::string(19, ' '));  // never reached
}

TEST_F(KgdTest, SoftLockKeepsTheLowBits) {
    auto desc = sim::DeviceDescription::demo();
    desc.softLock = 0x05;
    sim::Device& d = OpenWithMap(desc);
    ASSERT_EQ(ORVEX2_KGD_SetLaserSoftLock(0, 0, 1), 0);
    EXPECT_EQ(d.softLock(), 0x85);
    uint8_t soft = 9;
    ASSERT_EQ(ORVEX2_KGD_GetLaserSoftLock(0, 0, &soft), 0);
    EXPECT_EQ(soft, 1);
    ASSERT_EQ(ORVEX2_KGD_SetLaserSoftLock(0, 0, 0), 0);
    EXPECT_EQ(d.softLock(), 0x05);
}

TEST_F(KgdTest, LockedKeyChecksTheLaserSupplyOnOldFirmwareOnly) {
    auto desc = sim::DeviceDescription::demo();
    desc.keyLocked = true;
    desc.firmwareVersion = 0x0106;
    sim::Device& d = OpenWithMap(desc);
    auto* adc = d.find<sim::SupplyAdc>(0, 0x50);
    adc->setLaserSupply(true);  // a supply that stays on although the key is locked
    uint8_t locked = 0;
    adc->setRaw(5, 0x1180);  // not above the threshold
    EXPECT_EQ(ORVEX2_KGD_GetLaserLocked(0, 0, &locked), 0);
    EXPECT_NE(locked, 0);
    adc->setRaw(5, 0x1190);
    EXPECT_EQ(ORVEX2_KGD_GetLaserLocked(0, 0, &locked), -4030);
    std::strcpy(ProductText[0], "Selvin");
    d.log().clear();
    EXPECT_EQ(ORVEX2_KGD_GetLaserLocked(0, 0, &locked), 0);
    EXPECT_EQ(d.log().vendor().size(), 1u);  // the status byte only
}

TEST_F(KgdTest, NewFirmwareChecksTheSupplyItself) {
    auto desc = sim::DeviceDescription::demo();
    desc.keyLocked = true;
    sim::Device& d = OpenWithMap(desc);
    auto* adc = d.find<sim::SupplyAdc>(0, 0x50);
    adc->setLaserSupply(true);
    adc->setRaw(5, 0x9600);
    uint8_t locked = 0;
    EXPECT_EQ(ORVEX2_KGD_GetLaserLocked(0, 0, &locked), 0);
    for (const auto& t : d.log().vendor()) EXPECT_NE(t.wValue, 0x50 >> 1) << sim::describe(t);
}

TEST_F(KgdTest, ReadingRoundsToTheConversionStep) {
    sim::Device& d = OpenWithMap();
    auto* adc = d.find<sim::SupplyAdc>(0, 0x50);
    adc->setRaw(0, 0x1238);
    const uint16_t control[8] = {0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE4, 0xF0};
    uint16_t raw = 0;
    int16_t m = -1;
    SlotToMapIdx(0, 0, 1, &m);
    EXPECT_EQ(kgd::KGD_GetVoltage(0, 0, control, &raw), 0);
    EXPECT_EQ(raw, 0x1240);  // 0x1238: low nibble 8 rounds up
    const uint16_t nothing[8] = {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11};
    EXPECT_EQ(kgd::KGD_GetVoltage(0, 0, nothing, &raw), -4003);
    EXPECT_EQ(raw, 0);
}

TEST_F(KgdTest, TemperatureBelowZeroStaysNegative) {
    sim::Device& d = OpenWithMap();
    auto* sensor = d.find<sim::TemperatureSensor>(0, 0x90);
    ASSERT_NE(sensor, nullptr);
    float t = 0;
    EXPECT_EQ(kgd::KGD_GetTemperature(0, &t), 0);
    EXPECT_FLOAT_EQ(t, 25.0f);
    sensor->setCelsius(-5.5);
    EXPECT_EQ(kgd::KGD_GetTemperature(0, &t), 0);
    EXPECT_FLOAT_EQ(t, -5.5f);
}

TEST(KgdScale, BipolarInputsAreSigned) {
    T_KGD_VoltageRanges cal{};
    cal.fADCScale[0] = cal.fADCScale[1] = 0.5f;
    cal.fADCOffset[1] = 1.0f;
    cal.bIsBipolar[1] = 1;
    EXPECT_FLOAT_EQ(kgd::KGD_ScaleAdcValue(cal, 0, 0xFFF0), 4095 * 0.5f);
    EXPECT_FLOAT_EQ(kgd::KGD_ScaleAdcValue(cal, 1, 0xFFF0), -1 * 0.5f + 1.0f);
}

}  // namespace
}  // namespace kgdtest
