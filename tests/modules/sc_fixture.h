// The demo device with the supercontinuum modules added: the pump (AGX) in slot 300, the
// wavelength selector (BPX) in slot 400, the seed (TRX) in slot 600, with handles on the
// simulator's models and on the library's cache.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <sim/crc16.h>
#include <sim/modules/agx_model.h>
#include <sim/modules/bpx_model.h>

#include "core/device_state.h"
#include "core/module_map.h"
#include "scratch_dir.h"
#include "standin_fixture.h"

namespace sctest {

constexpr int kPumpSlot = 300;
constexpr int kSelectorSlot = 400;
constexpr int kSeedSlot = 600;

using testsupport::ModuleAt;

class ScFixture : public testsupport::SimFixture {
protected:
    // A firmware image of size bytes (byte i = i * step + first) in the test's scratch folder.
    std::string FirmwareFile(size_t size, uint8_t step, uint8_t first) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * step + first);
        return scratch_.write("firmware_" + std::to_string(files_++) + ".bin", bytes);
    }
    sim::Memory& MemoryOf(int slot) { return *Dev().memory(slot); }

    // The cached power-up entry for device whose data begin with first (any when first < 0).
    const cmdlist::PowerUpEntry* Entry(int slot, uint8_t device, int first = -1) {
        for (const auto& e : Module(slot).cmds.current)
            if (e.device == device && (first < 0 || (e.dataLength > 0 && e.data[0] == first))) return &e;
        return nullptr;
    }
    std::vector<uint8_t> Cached(int slot, uint8_t device, int first = -1) {
        const auto* e = Entry(slot, device, first);
        if (!e) return {};
        return {e->data, e->data + e->dataLength};
    }
    // The entry's data bytes as the module memory holds them (main block, or +0x600 back-up).
    std::vector<uint8_t> Stored(int slot, uint8_t device, int first = -1, uint16_t block = 0) {
        const auto* e = Entry(slot, device, first);
        if (!e) return {};
        auto bytes = MemoryOf(slot).bytes().subspan(e->dataOffset() + block, e->dataLength);
        return {bytes.begin(), bytes.end()};
    }
    bool MainBlockIntact(int slot) { return sim::crc16(0xFFFF, MemoryOf(slot).bytes().subspan(0, 0x5DE)) == 0; }
    std::vector<sim::Transfer> Traffic() { return testsupport::WithoutMuxTraffic(Dev().log().vendor()); }

private:
    testsupport::ScratchDir scratch_;
    int files_ = 0;
};

}  // namespace sctest
