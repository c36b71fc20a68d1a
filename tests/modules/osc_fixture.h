// A device with the controller in slot 0, an oscillator (CKG) in slot 100 and an oscillator
// with delay (CKGX) in slot 200, opened with its map on the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <sim/modules/oscillator.h>

#include "modules/ckgx/ckgx_worker.h"
#include "standin_fixture.h"

namespace osctest {

using testsupport::SameTraffic;
using testsupport::WithoutMuxTraffic;
using sim::Transfer;

// The mode texts of the simulator's default oscillator content, modes 0..4.
inline constexpr const char* kDefaultModeTexts[] = {"rising  edge (ext.)", "falling edge (ext.)", "80.00 MHz (int. A)",
                                                    "unavailable (int. B)", "40.00 MHz (int. C)"};

inline constexpr int kCkgSlot = 100;
inline constexpr int kCkgxSlot = 200;

class OscFixture : public testsupport::SimFixture {
protected:
    static sim::DeviceDescription Description() {
        return testsupport::ControllerWith({testsupport::ModuleAt(kCkgSlot, "CKG", "CKG-24000101"),
                                            testsupport::ModuleAt(kCkgxSlot, "CKGX", "CKX-24000202")});
    }

    sim::Device& Start(sim::OscillatorSetup ckg = sim::defaultCkgSetup(),
                       sim::OscillatorSetup ckgx = sim::defaultCkgxSetup()) {
        sim::registerModuleFamily("CKG", sim::ckg::family(std::move(ckg)));
        sim::registerModuleFamily("CKGX", sim::ckgx::family(std::move(ckgx)));
        device_ = &OpenWithMap(Description());
        return *device_;
    }

    sim::OscillatorController& Controller(int slot) {
        auto* c = device_->find<sim::OscillatorController>(slot, 0x10);
        EXPECT_NE(c, nullptr);
        return *c;
    }
    // What went to a slot's controller since the last call, without the status reads.
    std::vector<std::vector<uint8_t>> SentTo(int slot) {
        auto& c = Controller(slot);
        std::vector<std::vector<uint8_t>> out;
        for (const auto& w : c.writes)
            if (!(w.size() == 1 && w[0] == 0x20)) out.push_back(w);
        c.writes.clear();
        return out;
    }
    sim::LevelDac& Dac(int slot, uint8_t address) { return *device_->find<sim::LevelDac>(slot, address); }

    // The I2C traffic of the log without multiplexer selections, and with it cleared.
    std::vector<Transfer> TakeTraffic() {
        auto t = WithoutMuxTraffic(device_->log().all());
        device_->log().clear();
        return t;
    }
    // Only the transfers to one 8-bit address.
    std::vector<Transfer> TakeTrafficTo(uint8_t address8) { return testsupport::TrafficTo(TakeTraffic(), address8); }

    static int EntryIndex(int slot, uint8_t device, uint8_t command, uint8_t second = 0xFF) {
        const auto& list = Module(slot).cmds.current;
        for (size_t k = 0; k < list.size(); ++k)
            if (list[k].device == device && list[k].data[0] == command && (second == 0xFF || list[k].data[1] == second))
                return int(k);
        return -1;
    }

    sim::Device* device_ = nullptr;
};

// The oscillator with delay's tests: the worker's trace lines of the running test.
class CkgxFixture : public OscFixture {
protected:
    static void SetUpTestSuite() {
        OscFixture::SetUpTestSuite();
        ckgx::SetTraceSink([](const char* line) { Lines().push_back(line); });
    }
    static void TearDownTestSuite() { ckgx::SetTraceSink(nullptr); }
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }
    void SetUp() override { Lines().clear(); }
};

}  // namespace osctest
