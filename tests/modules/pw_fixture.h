// A device with the controller in slot 0, a temperature and bias module (TBX) in slot 100 and
// a pulse-waveform module (PFX) in slot 200, opened with its map on the virtual clock. Each
// test chooses the modules' content before the device is built.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <sim/modules/pfx_model.h>
#include <sim/modules/tbx_model.h>

#include "standin_fixture.h"

namespace pwtest {

using testsupport::ExpectBlockWrite;
using testsupport::SameTraffic;
using testsupport::WithoutMuxTraffic;
using sim::Transfer;

inline constexpr int kTbxSlot = 100;
inline constexpr int kPfxSlot = 200;

class PwFixture : public testsupport::SimFixture {
protected:
    static sim::DeviceDescription Description() {
        return testsupport::ControllerWith({testsupport::ModuleAt(kTbxSlot, "TBX", "TBX-25000101"),
                                            testsupport::ModuleAt(kPfxSlot, "PFX", "PFX-25000202")});
    }

    sim::Device& Start(const sim::tbx::Content& tbx = {}, const sim::pfx::Content& pfx = sim::pfx::demoContent()) {
        sim::registerModuleFamily("TBX", sim::tbx::family(tbx));
        sim::registerModuleFamily("PFX", sim::pfx::family(pfx));
        device_ = &OpenWithMap(Description());
        return *device_;
    }

    sim::Device& Device() { return *device_; }
    template <class T = sim::QuadDac>
    T& Dac(int slot, uint8_t address) {
        return Part<T>(slot, address);
    }
    std::vector<Transfer> Traffic() { return WithoutMuxTraffic(device_->log().all()); }
    // Offset of the first data byte of the named power-up command in the main block.
    size_t DataOffsetOf(int slot, const std::string& name) {
        const auto mem = Memory(slot);
        size_t at = 0x14;
        const size_t end = at + size_t(mem[0x12] | mem[0x13] << 8);
        while (at < end) {
            const size_t length = mem[at], n = mem[at + 2];
            if (std::string(reinterpret_cast<const char*>(&mem[at + 3 + n]), length - 3 - n) == name) return at + 3;
            at += length;
        }
        ADD_FAILURE() << "no command " << name;
        return 0;
    }

    sim::Device* device_ = nullptr;
};

}  // namespace pwtest
