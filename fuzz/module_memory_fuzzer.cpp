// libFuzzer target: module memory as a device or a module-data file would deliver it, fed to
// the parsers that read it (tagged-block walk, power-up and calibration lists, the store's
// image bookkeeping). The input is laid into an 8 KB memory at the main block's directory, the
// default block's directory and the calibration head, so one input drives all of them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/command_lists.h"
#include "core/memory_port.h"
#include "core/module_image.h"
#include "core/tagged_blocks.h"

namespace {

void Place(std::vector<uint8_t>& mem, uint32_t at, const uint8_t* data, size_t size) {
    std::memcpy(mem.data() + at, data, std::min<size_t>(size, mem.size() - at));
}

void WalkAll(std::span<const uint8_t> mem, uint16_t block) {
    BufferMemoryPort port(mem);
    std::array<uint8_t, 32> a{}, b{};
    std::array<uint8_t, 160> names{};
    tagged::Query q[] = {{"ADCControl", a.data(), uint16_t(a.size())},
                         {"ADCScale", b.data(), uint16_t(b.size())},
                         {"ADC_Input", names.data(), uint16_t(names.size())}};
    const tagged::WalkResult r = tagged::Walk(port, block, q);
    if (r.visited > 255) __builtin_trap();  // bounded by the directory's block count
    for (const auto& query : q)
        if (query.found && query.payloadSize > image::kBlockSize) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> mem(kModuleMemorySize, 0);
    Place(mem, 0x0010, data, size);
    Place(mem, 0x1A10, data, size);
    Place(mem, 0x1834, data, size);

    WalkAll(mem, image::kMainBlock);
    WalkAll(mem, image::kDefaultBlock);

    BufferMemoryPort port(mem);
    std::vector<cmdlist::PowerUpEntry> list;
    if (cmdlist::ReadPowerUpList(port, image::kMainBlock, list) == 0) {
        image::WorkingImage img;
        std::copy_n(mem.begin(), img.work.size(), img.work.begin());
        img.shadow = img.work;
        std::vector<cmdlist::PowerUpEntry> permanent = list;
        for (auto& e : list) e.data[0] ^= 0x5A;
        unsigned outside = 0;
        image::ApplyCommands(img, list, permanent, &outside);
        image::SealBlock(img.work.data());
        for (const image::Run& run : image::ChangedRuns(img))
            if (run.length == 0 || run.length > 62 || run.offset + run.length > image::kBlockSize) __builtin_trap();
    }
    std::vector<cmdlist::PowerUpEntry> defaults;
    cmdlist::ReadPowerUpList(port, image::kDefaultBlock, defaults);
    std::vector<cmdlist::CalibrationEntry> calibration;
    cmdlist::ReadCalibrationList(port, calibration);
    return 0;
}
