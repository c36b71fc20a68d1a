// The built-in full device behind the shared library, the bridge it loads and the real libusb:
// open, read the map, call every module's family reading by its slot, free the map, close.
// Every family is in the frame exactly once, and each reading gives what the simulator's model
// holds. One test per program: the library and its bridge keep their state for the process.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <sim/device.h>
#include <sim/modules/agx_model.h>
#include <sim/modules/bpx_model.h>
#include <sim/modules/hdx_model.h>
#include <sim/modules/kyr_dov_model.h>
#include <sim/modules/oscillator.h>
#include <sim/modules/slv_model.h>
#include <sim/umockdev_bed.h>

#include "orvex2_lib.h"

namespace {

// The device number handed to the library; every call must use the one that was opened.
constexpr int kDev = 0;

// The family's main reading of the module in a slot; checks what it read and returns the code.
struct FamilyReading {
    // The name appears only in failure messages. The reading is chosen by the type code that keys
    // the map.
    const char* family;
    // Returns the library's code, which the test expects to be 0. The values read are checked
    // inside the function, because only it knows their meaning.
    std::function<int(int slot)> read;
};

int ReadController(int slot) {
    uint8_t power = 0, laser = 0;
    const int r = ORVEX2_KGD_GetPowerAndLaserLEDS(kDev, slot, &power, &laser);
    EXPECT_EQ(power, 1);
    return r;
}

int ReadHeadDriver(int slot) {
    // The variables start at values the checks below reject, -1 and 0xFF, so an output the library
    // leaves unwritten cannot pass. The other readings use the same method where they check a
    // range.
    int mode = -1, head = -1;
    uint8_t pulsed = 0xFF, percent = 0xFF;
    const int r = ORVEX2_HDX_GetParameters(kDev, slot, &mode, &pulsed, &head, &percent);
    EXPECT_EQ(head, sim::hdx::kHeadLaser);
    EXPECT_LE(percent, 100);
    return r;
}

int ReadMultiLaserDriver(int slot) {
    int head = -1;
    uint8_t pulsed = 0xFF, percent = 0xFF;
    const int r = ORVEX2_NHX_GetParameters(kDev, slot, &pulsed, &head, &percent);
    EXPECT_LE(percent, 100);
    return r;
}

int ReadOscillator(int slot) {
    int mode = -1;
    const int r = ORVEX2_CKG_GetFreqTrigMode(kDev, slot, &mode);
    // Five modes, 0 to 4, are accepted; the starting value of -1 fails the lower bound.
    EXPECT_GE(mode, 0);
    EXPECT_LE(mode, 4);
    return r;
}

int ReadDelayOscillator(int slot) {
    int mode = -1;
    uint8_t synchronise = 0xFF;
    const int r = ORVEX2_CKGX_GetFreqTrigMode(kDev, slot, &mode, &synchronise);
    EXPECT_GE(mode, 0);
    EXPECT_LE(mode, 4);
    uint32_t version = 0;
    // Only one code can be returned, so the second call's code is checked on the spot.
    EXPECT_EQ(ORVEX2_CKGX_GetFWVersion(kDev, slot, &version), 0);
    EXPECT_EQ(version, sim::OscillatorController(true).firmwareVersion);
    return r;
}

int ReadTemperatureAndBias(int slot) {
    int temperature = -1, bias = -1;
    const int r = ORVEX2_TBX_GetTemperature(kDev, slot, &temperature);
    // Temperature and bias are read for their return codes; the values themselves are not
    // compared.
    EXPECT_EQ(ORVEX2_TBX_GetBiasVoltage(kDev, slot, &bias), 0);
    return r;
}

int ReadPulseWaveform(int slot) {
    int r = 0;
    // Both curves are read, and the loop stops at the first failure. Otherwise a success on curve
    // 2 would overwrite the error from curve 1.
    for (int curve : {1, 2}) {
        uint8_t range = 0xFF;
        uint16_t amplitude = 0, ramp = 0, pulseStart = 0, rampStart = 0, stop = 0;
        r = ORVEX2_PFX_GetCurveParams(kDev, slot, curve, &range, &amplitude, &ramp, &pulseStart, &rampStart, &stop);
        if (r != 0) break;
    }
    return r;
}

int ReadPump(int slot) {
    // A freshly built content holds the model's starting values. The comparison works because
    // nothing in this test changes the module before it is read.
    const sim::agx::Content model;
    uint8_t state = 0xFF, mode = 0xFF;
    const int r = ORVEX2_AGX_GetPumpPowerState(kDev, slot, &state, &mode);
    EXPECT_EQ(state, model.pumpState);
    EXPECT_EQ(mode, model.pumpMode);
    return r;
}

int ReadSelector(int slot) {
    const sim::bpx::Content model;
    uint32_t wavelength = 0, bandwidth = 0;
    const int r = ORVEX2_BPX_GetParameters(kDev, slot, &wavelength, &bandwidth);
    EXPECT_EQ(wavelength, model.wavelength);
    EXPECT_EQ(bandwidth, model.bandwidth);
    return r;
}

int ReadSeed(int slot) {
    int index = -1, level = 0;
    const int r = ORVEX2_TRX_GetTriggerData(kDev, slot, &index, &level);
    EXPECT_EQ(index, 0);  // the first source, the module's power-up port value
    return r;
}

// Two families share these library calls and differ in the content expected, so the caller passes
// the model to compare with.
int ReadVisibleLaser(int slot, const sim::kyr_dov::Content& model) {
    int source = -1, divider = -1, level = 0;
    const int r = ORVEX2_KYR_DOV_GetTriggerData(kDev, slot, &source, &divider, &level);
    char type[ORVEX2_KYR_DOV_DEVICE_TYPE_TEXT_SIZE] = "";
    uint8_t cw = 0, fan = 0;
    EXPECT_EQ(ORVEX2_KYR_DOV_GetDeviceType(kDev, slot, type, &cw, &fan), 0);
    EXPECT_EQ(std::string(type), model.deviceType[0]);
    return r;
}

int ReadThreeWavelengthLaser(int slot) {
    T_SLV_Constants constants{};
    const int r = ORVEX2_SLV_GetConstants(kDev, slot, &constants);
    // EXPECT_EQ takes its arguments by reference, and a packed field cannot be bound to one.
    const int initialised = constants.bInitialized, count = constants.SelvinWLCount;  // packed: copy out
    EXPECT_EQ(initialised, 1);
    EXPECT_EQ(count, sim::slv::Content{}.ui.wavelengthCount);
    return r;
}

// By module-type code.
const std::map<int, FamilyReading>& Readings() {
    // Built on the first call and kept for the program's life, so the iterators and references the
    // test takes from it stay valid.
    static const std::map<int, FamilyReading> readings = {
        {0x40, {"KGD", ReadController}},
        {0x70, {"HDX", ReadHeadDriver}},
        {0x60, {"NHX", ReadMultiLaserDriver}},
        {0x50, {"CKG", ReadOscillator}},
        {0x51, {"CKGX", ReadDelayOscillator}},
        {0x61, {"TBX", ReadTemperatureAndBias}},
        {0x43, {"PFX", ReadPulseWaveform}},
        {0x45, {"AGX", ReadPump}},
        {0x44, {"BPX", ReadSelector}},
        {0x71, {"TRX", ReadSeed}},
        {0x73, {"KYR", [](int slot) { return ReadVisibleLaser(slot, sim::kyr_dov::Content{}); }}},
        {0x72, {"DOV", [](int slot) { return ReadVisibleLaser(slot, sim::kyr_dov::dovContent()); }}},
        {0x74, {"SLV", ReadThreeWavelengthLaser}},
    };
    return readings;
}

// Walks the library's module map, picks each module's reading by its type code and runs it on that
// slot. The loop rejects unknown and repeated types, and the pass over the table afterwards finds
// missing ones; together they prove each family is there exactly once.
TEST(FullDevice, EveryFamilysReadingThroughTheSharedLibrary) {
    const auto description = sim::DeviceDescription::full();
    sim::Device device(description);
    sim::UmockdevBed bed;
    if (!sim::UmockdevBed::inMockEnvironment())
        GTEST_SKIP() << "needs the umockdev preload (LD_PRELOAD=libumockdev-preload.so.0); ctest sets it";
    bed.add(device);

    char product[ORVEX2_PRODUCT_TEXT_SIZE] = "";
    char serial[ORVEX2_SERIAL_TEXT_SIZE] = "";
    // The device must be on the bed before this call, which finds it through libusb and fills in
    // both texts.
    ASSERT_EQ(ORVEX2_USB_OpenDevice(kDev, product, serial), 0);
    EXPECT_EQ(std::string(serial), description.serial);
    int count = 0;
    // The entries are then read by index from 0 to count - 1, until the map is freed at the end.
    ASSERT_EQ(ORVEX2_FWR_GetModuleMap(kDev, 0, &count), 0);
    // The map holds more than the modules with a family: 13 modules, the backplane and the laser
    // head make 15 entries.
    ASSERT_EQ(count, static_cast<int>(device.moduleMap().size()));

    std::map<int, int> seen;  // type code -> slot
    for (int k = 0; k < count; ++k) {
        int slot = -1;
        uint8_t primary = 0, backplane = 0, uptime = 0;
        ASSERT_EQ(ORVEX2_FWR_GetModuleInfoByMapIdx(kDev, k, &slot, &primary, &backplane, &uptime), 0);
        if (backplane || !primary) continue;  // the frame and the laser head
        int type = 0;
        ASSERT_EQ(ORVEX2_COM_GetModuleType(kDev, slot, 1, &type), 0) << "slot " << slot;
        const auto reading = Readings().find(type);
        // Has to stop the test, since the iterator is dereferenced from here on.
        ASSERT_NE(reading, Readings().end()) << "no family for type 0x" << std::hex << type << " in slot " << std::dec << slot;
        // emplace leaves an existing entry alone and returns false in second, which marks a type
        // met in an earlier slot.
        EXPECT_TRUE(seen.emplace(type, slot).second) << reading->second.family << " twice";
        // The reading functions do not name their family, so this adds the family and slot to any
        // failure reported inside them.
        SCOPED_TRACE(std::string(reading->second.family) + " in slot " + std::to_string(slot));
        EXPECT_EQ(reading->second.read(slot), 0);
    }
    for (const auto& [type, reading] : Readings()) EXPECT_TRUE(seen.count(type)) << "no " << reading.family << " in the frame";

    // The map is freed while the device is still open. An assertion that fails above leaves the
    // test before these two calls.
    EXPECT_EQ(ORVEX2_FWR_FreeModuleMap(kDev), 0);
    EXPECT_EQ(ORVEX2_USB_CloseDevice(kDev), 0);
}

}  // namespace
