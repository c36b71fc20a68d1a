// A device with the controller in slot 0, an oscillator (CKG) in slot 100 and an oscillator
// with delay (CKGX) in slot 200, opened with its map on the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <sim/modules/oscillator.h>

#include "../core2/sim_fixture.h"
#include "core/device_state.h"
#include "core/device_table.h"
#include "core/module_map.h"

namespace osctest {

using core2test::SameTraffic;
using core2test::WithoutMuxTraffic;
using sim::Transfer;

inline constexpr int kCkgSlot = 100;
inline constexpr int kCkgxSlot = 200;

class OscFixture : public core2test::SimFixture {
protected:
    static sim::DeviceDescription Description() {
        sim::DeviceDescription d = sim::DeviceDescription::demo();
        d.modules.resize(1);  // the controller
        sim::ModuleDescription ckg;
        ckg.slot = kCkgSlot;
        ckg.type = "CKG";
        ckg.serial = "CKG-24000101";
        sim::ModuleDescription ckgx;
        ckgx.slot = kCkgxSlot;
        ckgx.type = "CKGX";
        ckgx.serial = "CKX-24000202";
        d.modules.push_back(ckg);
        d.modules.push_back(ckgx);
        return d;
    }

    sim::Device& Start(sim::OscillatorSetup ckg = sim::defaultCkgSetup(),
                       sim::OscillatorSetup ckgx = sim::defaultCkgxSetup()) {
        sim::registerOscillatorFamilies(std::move(ckg), std::move(ckgx));
        device_ = &OpenWithMap(Description());
        return *device_;
    }

    sim::OscillatorController& Controller(int slot) {
        auto* c = device_->find<sim::OscillatorController>(slot, 0x10);
        EXPECT_NE(c, nullptr);
        return *c;
    }
    sim::LevelDac& Dac(int slot, uint8_t address) { return *device_->find<sim::LevelDac>(slot, address); }

    static int MapIdx(int slot) {
        int16_t m = -1;
        EXPECT_EQ(SlotToMapIdx(0, slot, 1, &m), 0);
        return m;
    }
    static map::Module& Module(int slot) { return *map::ModuleAt(0, MapIdx(slot)); }
    // The cached entries of a slot, copied (to compare before and after).
    static std::vector<cmdlist::PowerUpEntry> Cache(int slot) { return Module(slot).cmds.current; }

    // The I2C traffic of the log without multiplexer selections, and with it cleared.
    std::vector<Transfer> TakeTraffic() {
        auto t = WithoutMuxTraffic(device_->log().all());
        device_->log().clear();
        return t;
    }
    // Only the transfers to one 8-bit address.
    std::vector<Transfer> TakeTrafficTo(uint8_t address8) {
        std::vector<Transfer> out;
        for (const auto& t : TakeTraffic())
            if (t.bRequest == sim::kI2c && (unsigned(t.wValue) << 1) == address8) out.push_back(t);
        return out;
    }

    // The module memory bytes at the data of cached entry k.
    std::vector<uint8_t> StoredData(int slot, size_t k) {
        const auto& e = Module(slot).cmds.current[k];
        auto mem = device_->memory(slot)->bytes();
        return {mem.begin() + e.dataOffset(), mem.begin() + e.dataOffset() + e.dataLength};
    }
    static int EntryIndex(int slot, uint8_t device, uint8_t command, uint8_t second = 0xFF) {
        const auto& list = Module(slot).cmds.current;
        for (size_t k = 0; k < list.size(); ++k)
            if (list[k].device == device && list[k].data[0] == command && (second == 0xFF || list[k].data[1] == second))
                return int(k);
        return -1;
    }

    sim::Device* device_ = nullptr;
};

}  // namespace osctest
