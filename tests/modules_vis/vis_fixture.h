// A device with the controller in slot 0, a three-wavelength laser (SLV) in slot 100, a
// visible-UV laser (KYR) in slot 200 and a visible-IR laser (DOV) in slot 300, opened with
// its map on the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include <sim/modules/kyr_dov_model.h>
#include <sim/modules/slv_model.h>

#include "../core2/sim_fixture.h"
#include "core/module_map.h"
#include "core/working_mode.h"

namespace vistest {

using core2test::SameTraffic;
using sim::Transfer;

inline constexpr int kSlvSlot = 100;
inline constexpr int kKyrSlot = 200;
inline constexpr int kDovSlot = 300;

class VisFixture : public core2test::SimFixture {
protected:
    static sim::DeviceDescription Description() {
        sim::DeviceDescription d = sim::DeviceDescription::demo();
        d.modules.resize(1);  // the controller
        for (auto [slot, type] : {std::pair{kSlvSlot, "SLV"}, {kKyrSlot, "KYR"}, {kDovSlot, "DOV"}}) {
            sim::ModuleDescription m;
            m.slot = slot;
            m.type = type;
            m.serial = std::string(type) + "-24000101";
            d.modules.push_back(m);
        }
        return d;
    }

    sim::Device& Start(sim::slv::Setup slv = sim::slv::setupOf(), sim::kyr_dov::Setup kyr = sim::kyr_dov::setupOf(),
                       sim::kyr_dov::Setup dov = sim::kyr_dov::setupOf()) {
        sim::slv::registerFamily(std::move(slv));
        sim::kyr_dov::registerFamily("KYR", std::move(kyr));
        sim::kyr_dov::registerFamily("DOV", std::move(dov));
        device_ = &OpenWithMap(Description());
        // The firmware's power-up replay of the commands does not count.
        Registers().settings.clear();
        for (int slot : {kKyrSlot, kDovSlot}) {
            Find<sim::kyr_dov::TriggerController>(slot, sim::kyr_dov::kTriggerController).writes.clear();
            Find<sim::kyr_dov::PumpController>(slot, sim::kyr_dov::kPump).writes.clear();
        }
        return *device_;
    }

    template <class T>
    T& Find(int slot, uint8_t address8) {
        T* t = device_->find<T>(slot, address8);
        EXPECT_NE(t, nullptr);
        return *t;
    }
    sim::slv::RegisterFile& Registers() { return Find<sim::slv::RegisterFile>(kSlvSlot, sim::slv::kRegisterFile); }

    static int MapIdx(int slot) {
        int16_t m = -1;
        EXPECT_EQ(SlotToMapIdx(0, slot, 1, &m), 0);
        return m;
    }
    static map::Module& Module(int slot) { return *map::ModuleAt(0, MapIdx(slot)); }
    static std::vector<cmdlist::PowerUpEntry> Cache(int slot) { return Module(slot).cmds.current; }
    static int EntryFor(int slot, uint8_t device, uint8_t first) {
        const auto& list = Module(slot).cmds.current;
        for (size_t k = 0; k < list.size(); ++k)
            if (list[k].device == device && list[k].data[0] == first) return int(k);
        return -1;
    }
    static std::vector<uint8_t> CachedData(int slot, int k) {
        const auto& e = Module(slot).cmds.current[size_t(k)];
        return {e.data, e.data + e.dataLength};
    }
    // The module memory at the data of cached entry k.
    std::vector<uint8_t> StoredData(int slot, int k) {
        const auto& e = Module(slot).cmds.current[size_t(k)];
        auto mem = device_->memory(slot)->bytes();
        return {mem.begin() + e.dataOffset(), mem.begin() + e.dataOffset() + e.dataLength};
    }
    std::vector<uint8_t> Memory(int slot) {
        auto mem = device_->memory(slot)->bytes();
        return {mem.begin(), mem.end()};
    }

    // The I2C transfers to one 8-bit address since the last call; the log is cleared.
    std::vector<Transfer> TakeTrafficTo(uint8_t address8) {
        std::vector<Transfer> out;
        for (const auto& t : device_->log().all())
            if (t.bRequest == sim::kI2c && (unsigned(t.wValue) << 1) == address8) out.push_back(t);
        device_->log().clear();
        return out;
    }
    void ClearTraffic() { device_->log().clear(); }

    sim::Device* device_ = nullptr;
};

}  // namespace vistest
