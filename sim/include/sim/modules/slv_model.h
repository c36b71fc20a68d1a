// The three-wavelength laser SLV as the module behaves. Its microcontroller at 0x26 is a
// register file: a write of the register number alone points at a register, a read returns
// that register's bytes (low byte first), a write of the number and exactly the register's
// width of bytes sets it. After every setting write the firmware is busy for a while: bit 2
// of the first byte of FW_STATUS (0x05) stays clear for `busyReads` status reads.
//
// The memory carries "UI_Consts" (seventeen 16-bit numbers) and seven lists as tagged blocks,
// and one power-up command per register setting.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <sim/i2c.h>
#include <sim/image_builder.h>
#include <sim/module_family.h>

namespace sim::slv {

constexpr uint8_t kRegisterFile = 0x26;
constexpr uint8_t kFwStatus = 0x05;
constexpr uint8_t kReadyBit = 0x04;

// Width of a register of the module's register file; 0 for none.
uint8_t registerWidth(uint8_t reg);

class RegisterFile final : public I2cDevice {
public:
    RegisterFile();
    bool write(std::span<const uint8_t> data) override;
    bool read(std::span<uint8_t> out) override;

    uint32_t value(uint8_t reg) const;          // low byte first, up to 4 bytes
    void set(uint8_t reg, uint32_t value);      // as if the firmware had set it
    void setBytes(uint8_t reg, std::vector<uint8_t> bytes);

    // Status reads that report busy after each setting write; -1: never ready.
    int busyReads = 0;
    // Registers that acknowledge writes and keep their value.
    std::set<uint8_t> stuck;
    // Setting writes as received (register byte first).
    std::vector<std::vector<uint8_t>> settings;
    size_t statusReads = 0;

private:
    std::map<uint8_t, std::vector<uint8_t>> registers_;
    uint8_t pointer_ = 0;
    int busyLeft_ = 0;
};

// "UI_Consts" of a module, in the order of the block.
struct UiConsts {
    int16_t wavelengthCount = 3;
    uint16_t maxFrequencyCode = 0x40C8;  // 200 MHz
    uint16_t minFrequencyCode = 0x003C;  // 60 Hz
    int16_t maxOnTimeMs = 1300;
    int16_t minOnTimeNs = 5;
    int16_t maxOffFactor = 99;
    int16_t minOffFactor = 1;
    int16_t maxLevel = 1000;
    int16_t minLevel = -1000;
    int16_t levelResolution = 50;
    int16_t counts[7] = {3, 4, 4, 5, 5, 5, 5};
};

TaggedBlock uiConstsBlock(const UiConsts& ui);

struct Content {
    UiConsts ui;
    std::vector<int> wavelengths{405, 488, 640};
    std::vector<std::string> modes{"off", "narrow", "broad", "CW"};
    std::vector<int> modeCommands{0x1100, 0x1101, 0x1102, 0x1103};
    std::vector<std::string> sources{"internal", "ext. NIM", "ext. TTL", "ext. falling", "ext. rising"};
    std::vector<int> sourceCommands{0x1200, 0x1201, 0x1202, 0x1203, 0x1204};
    std::vector<int> frequencyFlags{1, 0, 0, 0, 0};
    std::vector<int> levelFlags{0, 1, 1, 1, 1};
    // Power-up values of the registers (and of the commands that set them).
    std::map<uint8_t, uint32_t> registers{
        {0x02, 0x01},       {0x11, 0x01},       {0x12, 0x00}, {0x13, 0x4050}, {0x14, 0x0000},
        {0x15, 0x21000064}, {0x16, 0x01},       {0x21, 500},  {0x22, 600},    {0x23, 700}};
    std::vector<uint8_t> id{'S', 'L', 'V', '3', 'W', 'L'};
    std::vector<uint8_t> firmware{0, 3, 5, 0};
    std::string label = "SLV 614";  // first text of the supplementary information
};

// The seven lists and "UI_Consts" as blocks (tests change them before building).
std::vector<TaggedBlock> blocks(const Content& content);
// One command for each register setting: "OpMode" for 0x11, "WlSel", "TrSrc", "Freq",
// "TrLvl", "GOnT", "GOff", "Int1".."Int3".
std::vector<CommandEntry> commands(const Content& content);

// What the device builds the module from; tests change it and register family(setup).
struct Setup {
    Content content;
    std::vector<TaggedBlock> blocks;
    std::vector<CommandEntry> commands;
};
Setup setupOf(Content content = {});

// The family of type "SLV" with this setup.
ModuleFamily family(Setup setup = setupOf());

}  // namespace sim::slv
