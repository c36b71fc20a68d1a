// The pulse-waveform module PFX as the module behaves: four quad DACs, per curve one for the
// time base, amplitude and ramp slew (0x1C curve 1, 0x1E curve 2) and one for the dynamics
// and the three delays (0x18 curve 1, 0x1A curve 2), and what its memory carries: per curve
// the user values (entries without device), the eight DAC entries and the external
// attenuation, and the calibration blocks "UI_Consts" and the 33 tables.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sim/image_builder.h>
#include <sim/module_family.h>
#include <sim/modules/quad_dac.h>

namespace sim::pfx {

// The module's DACs are the multi-laser driver's part.
using Dac = QuadDac;

// Where each DAC entry of curve c (1 or 2) goes: name with c in place of '#', device, channel.
struct DacChannel {
    const char* name;   // "W#TStw"
    uint8_t device[2];  // curve 1, curve 2
    int channel;
};
const std::array<DacChannel, 8>& dacChannels();
// The entry name of curve c ("W#PAmp" -> "W1PAmp").
std::string curveName(const char* pattern, int curve);

struct Point {
    uint16_t user;
    uint16_t code;
};

struct Curve {
    // Per time-base range.
    std::vector<uint16_t> rangeNs, startValue, slewRate;
    std::vector<Point> amplitude, dynamics, rampSlew;
    // Per range: DAC codes at the delay points.
    std::array<std::vector<int16_t>, 3> pulseDelay, rampDelay, stopDelay;
    // The power-up user values and DAC codes (channel order of dacChannels()).
    uint8_t range = 0;
    std::array<uint16_t, 5> userValues = {500, 500, 0, 0, 1000};  // PA, RR, PS, RS, WS
    std::array<uint16_t, 8> codes = {};
};

struct Content {
    // "UI_Consts" rows 0..6; rows 7..12 are the sizes of the tables below.
    std::array<uint16_t, 7> ui = {12, 0, 1000, 10, 1000, 20000, 0};
    bool withUiConsts = true;
    std::array<std::vector<int16_t>, 3> delayPoints;  // "TaPmlDly0".."TaPmlDly2"
    std::array<Curve, 2> curves;
    std::set<std::string> omitTags;                  // tables left out of the memory
    std::optional<uint8_t> extAtt = 0;               // the "ExtAtt" entry, tenths of dB
    bool withCommands = true;                        // false: an empty power-up list
};
// Three ranges, linear two- and three-point tables (values the tests can work out by hand):
// amplitude (0, 0x100)..(1000, 0xF00), dynamics (0, 0)..(500, 0x400)..(1000, 0xC00), ramp slew
// (0, 0x200)..(1000, 0xE00); delay points 0, 500, 1000 with pulse delay codes 100, 300, 900,
// ramp delay 200, 400, 600, stop delay 0, 1000, 2000 (curve 2: each code + 8).
Content demoContent();

// The 33 table tags in the module's order.
const std::array<std::string, 33>& tableTags();

void writeImage(ImageBuilder& builder, const Content& content);
ModuleFamily family(const Content& content = demoContent());

}  // namespace sim::pfx
