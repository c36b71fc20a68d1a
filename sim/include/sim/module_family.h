// The plug-in point for module models. A family registers, by type abbreviation, what its
// modules carry: the family's part of the module memory and the I2C devices on the module's
// bus (DACs, register files, microcontrollers). The device asks the registry while it builds
// the frame from its description; a type without family gets a memory with header and empty
// blocks and no devices.
//
// Built in: the controller KGD (ADC 0x50, temperature sensor 0x90, device 0xB0, calibration
// blocks in its default block), backplanes BKPL/BKPS/BKXL/BKXS, laser heads HQA/HQB/HQ_, and
// every module model of sim/modules/ with its default content: HDX, NHX, CKG, CKGX, TBX, PFX,
// AGX, BPX, TRX, KYR, DOV, SLV. A test that needs other content registers the model's
// family(content) under the type and puts the default back when it is done.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sim/device_description.h>
#include <sim/i2c.h>
#include <sim/image_builder.h>

namespace sim {

using DeviceList = std::vector<std::pair<uint8_t, std::shared_ptr<I2cDevice>>>;

struct ModuleFamily {
    // Fills the family's part of the memory. Type, serial, power-up mode and uptime counters
    // are set already.
    std::function<void(const Plugin&, ImageBuilder&)> image;
    // The family's devices on the module's bus segment, by 8-bit address.
    std::function<DeviceList(const Plugin&)> devices;
    // A module with a connector for a laser head behind it: tells its devices whether a head
    // is plugged in (null for a family without one).
    std::function<void(const DeviceList&, bool headPlugged)> headConnector = nullptr;
};

// Registers (or replaces) the family of a type abbreviation. Thread-safe.
void registerModuleFamily(const std::string& type, ModuleFamily family);
// The whole registry as it is, and its return to such a state: test fixtures put back at
// teardown what a test registered, so that no test's content reaches the tests after it.
using ModuleFamilies = std::map<std::string, std::shared_ptr<const ModuleFamily>>;
ModuleFamilies savedModuleFamilies();
void restoreModuleFamilies(ModuleFamilies saved);
// The family of a type: by the whole abbreviation, else by its first three characters.
// Null when none. The returned family stays valid until it is replaced.
std::shared_ptr<const ModuleFamily> findModuleFamily(const std::string& type);

// The memory image the device gives a plugin: its image file when it names one, else the
// header from the description and the family's content.
std::vector<uint8_t> moduleImage(const Plugin& plugin, bool backplane);

// The controller's supply monitor as its memory describes it: per input the ADC control byte
// (bit 2: bipolar), the lowest and highest acceptable raw reading, volts per count and volts at
// count 0, the input's name, and the raw reading the ADC gives in the demo.
struct SupplyInput {
    uint8_t control;
    uint16_t minRaw, maxRaw;
    float scale, offset;
    const char* name;
    uint16_t raw;
};
const std::vector<SupplyInput>& controllerSupplyInputs();

}  // namespace sim
