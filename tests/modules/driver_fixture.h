// The demo device (controller, laser-head drivers with heads in slots 100 and 200) behind the
// library, with handles on the simulator's module models.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include <sim/crc16.h>
#include <sim/modules/hdx_model.h>
#include <sim/modules/nhx_model.h>

#include "standin_fixture.h"

namespace hdxtest {

class DriverFixture : public testsupport::SimFixture {
protected:
    sim::Memory& MemoryOf(int slot) { return *Dev().memory(slot); }
    sim::Memory& HeadOf(int slot) { return *Dev().memory(slot, false); }

    // The cached power-up command for device (the first one).
    const cmdlist::PowerUpEntry& Command(int slot, uint8_t device) {
        for (const auto& e : Module(slot).cmds.current)
            if (e.device == device) return e;
        ADD_FAILURE() << "no command for device " << int(device);
        static cmdlist::PowerUpEntry none;
        return none;
    }
    // The command's data bytes as the module memory holds them (main block or back-up block).
    std::vector<uint8_t> Stored(int slot, uint8_t device, uint16_t block = 0) {
        const auto& e = Command(slot, device);
        auto bytes = MemoryOf(slot).bytes().subspan(e.dataOffset() + block, e.dataLength);
        return {bytes.begin(), bytes.end()};
    }
    std::vector<uint8_t> Cached(int slot, uint8_t device) {
        const auto& e = Command(slot, device);
        return {e.data, e.data + e.dataLength};
    }
    bool MainBlockIntact(int slot) { return sim::crc16(0xFFFF, MemoryOf(slot).bytes().subspan(0, 0x5DE)) == 0; }
};

inline std::vector<uint8_t> Word(uint16_t w) { return {uint8_t(w >> 8), uint8_t(w)}; }

}  // namespace hdxtest
