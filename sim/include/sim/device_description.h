// What a simulated device is made of: frame, firmware, USB identity, and the modules per slot.
// Read from JSON (nlohmann-json); DeviceDescription::demo() is the built-in demo device,
// DeviceDescription::full() a device with one module of every family.
//
//   {
//     "frame": "large",                               // or "small"
//     "firmware": { "version": "2.01", "build": 112 },  // "text": string descriptor 3
//     "usb": { "manufacturer": "Velmora", "product": "Orvex II", "serial": "OX2-0001" },
//     "backplane": { "serial": "BPL-25000001" },
//     "modules": [
//       { "slot": 0,   "type": "KGD", "serial": "KGD-21000042", "uptime": { "total": 5000 } },
//       { "slot": 100, "type": "HDX", "serial": "HDX-21000317",
//         "head": { "type": "HQA", "serial": "HQA-21000555" } }
//     ],
//     "restart_window_ms": 1500, "key_locked": false, "soft_lock": 0,
//     "last_error": { "phase": 80, "location": 0, "code": 0, "condition": "", "path": "00,00,00" }
//   }
//
// Per module also: "path" instead of "slot", "power_up_mode", "constraints" (number or
// "0x.." text; the default follows the module's role), "write_protected", "boot_memory"
// (a 64 KB memory at 0xA2 beside it), "image_file" (an 8192-byte module-data file used as its
// memory instead of the built image), "intensity_peak" ({ "vertical": 40, "horizontal": -60,
// "width": 100, "top": 20, "floor": 0.1, "shape": "gaussian" or "paraboloid" }: where a selector
// couples best, and how well).
// Unknown keys are errors, so typing mistakes show.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <sim/i2c.h>
#include <sim/image_builder.h>

namespace sim {

class DescriptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A smooth intensity over the beam position, for modules that measure one (the wavelength
// selector): the coupled-out power falls off around the best position as a 2-D Gaussian, or as
// its paraboloid top(1 - r²/2w²) that ends at the floor (a surface a quadratic fit finds exactly).
struct IntensityPeak {
    int vertical = 0, horizontal = 0;  // positioner steps of the maximum
    double width = 100;                // standard deviation in steps
    bool paraboloid = false;
    double top = 20;                   // power at the maximum (a.u.)
    double floor = 0.1;                // power far away (a.u.; 0.1 is the detector's zero)
    bool operator==(const IntensityPeak&) const = default;
};

// Anything that carries a module memory: a module, a laser head, a backplane.
struct Plugin {
    std::string type;                       // abbreviation, 1..4 characters ("HDX", "BKPL")
    std::string serial;                     // at most 12 characters
    uint8_t powerUpMode = 0;
    bool writeProtected = false;
    bool bootMemory = false;
    std::optional<UptimeCounters> uptime;   // set: the module keeps uptime counters
    std::optional<uint8_t> constraints;     // map constraints byte; default by role
    std::string imageFile;
    std::optional<IntensityPeak> intensityPeak;  // set: replaces the model's own
    bool operator==(const Plugin&) const = default;
};

struct ModuleDescription : Plugin {
    int slot = -1;                 // the slot; -1 when `path` places the module
    std::optional<Path> path;
    std::optional<Plugin> head;    // a laser head (daughter) behind the module
    bool operator==(const ModuleDescription&) const = default;
};

// The firmware's record of the last error it met while starting the frame.
struct LastErrorRecord {
    int16_t phase = 80;            // "free running"
    int16_t location = 0;
    int16_t code = 0;
    std::string condition;         // at most 54 characters
    Path path{};
    bool operator==(const LastErrorRecord&) const = default;
};

struct DeviceDescription {
    char frame = 'L';                         // 'S' small frame, 'L' large frame
    uint16_t firmwareVersion = 0x0201;        // major in the high byte (0x0105 is 1.05)
    uint16_t firmwareBuild = 112;
    std::optional<std::string> firmwareText;  // string descriptor 3, "V2.01 Build 0112" style by
                                              // default; "" for a device without one
    std::string manufacturer = "Velmora";
    std::string product = "Orvex II";
    std::string serial = "OX2-0001";
    Plugin backplane;                         // type defaults to BKPL / BKPS by frame
    std::vector<ModuleDescription> modules;
    LastErrorRecord lastError;
    bool keyLocked = false;
    uint8_t softLock = 0;
    std::chrono::milliseconds restartWindow{1500};

    // Built-in demo: a large frame with the controller in slot 0, laser-head drivers (HDX) with
    // laser heads in slots 100 and 200, slots 300 and 600 empty.
    static DeviceDescription demo();
    // Built-in "full" device: a large frame with one module of every family: KGD in slot 0, HDX
    // with its laser head in 100, NHX 200, CKG 300, CKGX 400, TBX 500, PFX 600, the pump AGX
    // in 700 beside its wavelength selector BPX in 800, TRX 910, KYR 920, DOV 930, SLV 940.
    static DeviceDescription full();
    // The built-in description of this name ("demo", "full"); none for other names.
    static std::optional<DeviceDescription> builtIn(std::string_view name);
    // Throw DescriptionError with a message naming the offending key.
    static DeviceDescription fromJson(std::string_view text);
    static DeviceDescription fromFile(const std::string& path);
    std::string toJson() const;

    // Firmware newer than 1.05 build 419 keeps the working-mode word and the build word.
    bool firmwareKeepsMode() const;
    // The text of string descriptor 3, empty when the device has none.
    std::string firmwareDescriptorText() const;
    // The module's path: its own, or where the frame puts its slot.
    Path pathOf(const ModuleDescription& module) const;
    // Checks everything fromJson checks (for descriptions built in code); throws DescriptionError.
    void validate() const;

    bool operator==(const DeviceDescription&) const = default;
};

}  // namespace sim
