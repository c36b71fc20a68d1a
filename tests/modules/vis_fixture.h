// A device with the controller in slot 0, a three-wavelength laser (SLV) in slot 100, a
// visible-UV laser (KYR) in slot 200 and a visible-IR laser (DOV) in slot 300, opened with
// its map on the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include <sim/modules/kyr_dov_model.h>
#include <sim/modules/slv_model.h>

#include "core/working_mode.h"
#include "standin_fixture.h"

namespace vistest {

using testsupport::SameTraffic;
using sim::Transfer;

inline constexpr int kSlvSlot = 100;
inline constexpr int kKyrSlot = 200;
inline constexpr int kDovSlot = 300;

class VisFixture : public testsupport::SimFixture {
protected:
    static sim::DeviceDescription Description() {
        return testsupport::ControllerWith({testsupport::ModuleAt(kSlvSlot, "SLV", "SLV-24000101"),
                                            testsupport::ModuleAt(kKyrSlot, "KYR", "KYR-24000101"),
                                            testsupport::ModuleAt(kDovSlot, "DOV", "DOV-24000101")});
    }

    sim::Device& Start(sim::slv::Setup slv = sim::slv::setupOf(), sim::kyr_dov::Setup kyr = sim::kyr_dov::setupOf(),
                       sim::kyr_dov::Setup dov = sim::kyr_dov::setupOf()) {
        sim::registerModuleFamily("SLV", sim::slv::family(std::move(slv)));
        sim::registerModuleFamily("KYR", sim::kyr_dov::family(std::move(kyr)));
        sim::registerModuleFamily("DOV", sim::kyr_dov::family(std::move(dov)));
        device_ = &OpenWithMap(Description());
        // The firmware's power-up replay of the commands does not count.
        Registers().settings.clear();
        for (int slot : {kKyrSlot, kDovSlot}) {
            Part<sim::kyr_dov::TriggerController>(slot, sim::kyr_dov::kTriggerController).writes.clear();
            Part<sim::kyr_dov::PumpController>(slot, sim::kyr_dov::kPump).writes.clear();
        }
        return *device_;
    }

    sim::slv::RegisterFile& Registers() { return Part<sim::slv::RegisterFile>(kSlvSlot, sim::slv::kRegisterFile); }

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

    // The I2C transfers to one 8-bit address since the last call; the log is cleared.
    std::vector<Transfer> TakeTrafficTo(uint8_t address8) {
        auto out = testsupport::TrafficTo(device_->log().all(), address8);
        device_->log().clear();
        return out;
    }
    void ClearTraffic() { device_->log().clear(); }

    sim::Device* device_ = nullptr;
};

}  // namespace vistest
