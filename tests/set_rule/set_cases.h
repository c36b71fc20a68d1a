// One set of every family, in the slot the built-in full device gives its module, and what
// shows its effect: the library's answer (the family's get), what the module puts out (the
// simulator's model), the part behind it (a laser head), the answer after a fresh module map
// and the module memory. The fault matrix and the topology table share them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <sim/modules/agx_model.h>
#include <sim/modules/bpx_model.h>
#include <sim/modules/hdx_model.h>
#include <sim/modules/kyr_dov_model.h>
#include <sim/modules/nhx_model.h>
#include <sim/modules/oscillator.h>
#include <sim/modules/pfx_model.h>
#include <sim/modules/quad_dac.h>
#include <sim/modules/slv_model.h>
#include <sim/modules/tbx_model.h>
#include <sim/modules/trx_model.h>

#include "standin_fixture.h"

namespace setcases {

using Values = std::vector<int>;

struct SetCase {
    const char* name;
    int slot;
    // Brings the module into a known state first (nullptr: as it comes).
    std::function<int(int slot)> prepare;
    std::function<int(int slot)> set;
    // The library's answer, read through the family's get.
    std::function<Values(int slot)> answer;
    // What the module puts out, read from the simulator's model.
    std::function<Values(sim::Device&, int slot)> output;
    // A part behind the module (a laser head): what it holds.
    std::function<Values(sim::Device&, int slot)> part = nullptr;
    // Transfers whose failure the family passes over or recovers from (transfer i of the
    // call's traffic): a wait that only paces the writes, a write it sends once more.
    std::function<bool(const std::vector<sim::Transfer>&, size_t i)> passesOver = nullptr;
};

// What the three observers report.
struct Seen {
    Values answer;
    Values output;
    Values part;
    Values remapped;
    Values memory;  // the module memory's main parameter block
    bool operator==(const Seen&) const = default;
};

inline std::string Text(const Values& v) {
    std::string s;
    for (int x : v) s += (s.empty() ? "" : ",") + std::to_string(x);
    return "{" + s + "}";
}

inline std::string Text(const Seen& s) {
    uint32_t sum = 0;
    for (int b : s.memory) sum = sum * 31 + uint32_t(b);
    return "answer " + Text(s.answer) + ", output " + Text(s.output) + ", part " + Text(s.part) +
           ", after a fresh map " + Text(s.remapped) + ", memory #" + std::to_string(sum);
}

// ---- the cases -----------------------------------------------------------------------------

constexpr size_t kParameterBlock = 0x5DE;

inline Values QuadDacOutputs(sim::Device& d, int slot, uint8_t address8) {
    const auto* dac = d.find<sim::QuadDac>(slot, address8);
    Values v;
    for (int ch = 0; ch < sim::QuadDac::kChannels; ++ch) v.push_back(dac->output(ch));
    return v;
}

// Every DAC channel of curve 1 of the pulse-waveform module.
inline Values PulseCurveOutputs(sim::Device& d, int slot) {
    Values v;
    for (const auto& ch : sim::pfx::dacChannels()) v.push_back(d.find<sim::QuadDac>(slot, ch.device[0])->output(ch.channel));
    return v;
}

// What the oscillator's trigger-level DACs last took.
inline Values LevelDacs(sim::Device& d, int slot) {
    Values v;
    for (uint8_t address8 : {uint8_t(0x18), uint8_t(0x1A)})
        if (const auto* dac = d.find<sim::LevelDac>(slot, address8))
            for (uint8_t b : dac->writes.empty() ? std::vector<uint8_t>{} : dac->writes.back()) v.push_back(b);
    return v;
}

inline Values VisibleLaserIntensity(int slot) {
    int permille = 0;
    const int r = ORVEX2_KYR_DOV_GetIntensity(0, slot, &permille);
    return {r, permille};
}

inline Values VisibleLaserPump(sim::Device& d, int slot) {
    return {d.find<sim::kyr_dov::PumpController>(slot, sim::kyr_dov::kPump)->intensity};
}

inline const std::vector<SetCase>& Cases() {
    static const std::vector<SetCase> cases = {
    {"HDX_SetIntensityFineStep", 100, nullptr, [](int slot) { return ORVEX2_HDX_SetIntensityFineStep(0, slot, 700); },
     [](int slot) {
         uint16_t step = 0;
         const int r = ORVEX2_HDX_GetIntensityFineStep(0, slot, &step);
         return Values{r, step};
     },
     [](sim::Device& d, int slot) { return Values{d.find<sim::hdx::IntensityDac>(slot, sim::hdx::kDacAddress)->word()}; },
     [](sim::Device& d, int slot) {
         const sim::Memory* head = d.memory(slot, false);
         return head ? Values{head->bytes()[sim::hdx::kHeadIntensity]} : Values{};
     }},
    {"KGD_SetLaserSoftLock", 0, nullptr, [](int slot) { return ORVEX2_KGD_SetLaserSoftLock(0, slot, 1); },
     [](int slot) {
         uint8_t locked = 0;
         const int r = ORVEX2_KGD_GetLaserSoftLock(0, slot, &locked);
         return Values{r, locked};
     },
     [](sim::Device& d, int) { return Values{d.softLock()}; }},
    {"NHX_SetParameters", 200, nullptr, [](int slot) { return ORVEX2_NHX_SetParameters(0, slot, 1, 60); },
     [](int slot) {
         uint8_t pulsed = 0, percent = 0;
         int head = 0;
         const int r = ORVEX2_NHX_GetParameters(0, slot, &pulsed, &head, &percent);
         return Values{r, pulsed, head, percent};
     },
     [](sim::Device& d, int slot) {
         Values v = QuadDacOutputs(d, slot, sim::nhx::kDacA);
         for (int x : QuadDacOutputs(d, slot, sim::nhx::kDacB)) v.push_back(x);
         return v;
     }},
    {"TBX_SetTemperature", 500, nullptr, [](int slot) { return ORVEX2_TBX_SetTemperature(0, slot, 400); },
     [](int slot) {
         int temperature = 0;
         const int r = ORVEX2_TBX_GetTemperature(0, slot, &temperature);
         return Values{r, temperature};
     },
     [](sim::Device& d, int slot) { return QuadDacOutputs(d, slot, sim::tbx::kDacAddress); }},
    {"KYR_DOV_SetIntensity (visible-UV)", 920, nullptr, [](int slot) { return ORVEX2_KYR_DOV_SetIntensity(0, slot, 700); },
     VisibleLaserIntensity, VisibleLaserPump},
    {"KYR_DOV_SetIntensity (visible-IR)", 930, nullptr, [](int slot) { return ORVEX2_KYR_DOV_SetIntensity(0, slot, 300); },
     VisibleLaserIntensity, VisibleLaserPump},
    {"PFX_SetCurveParams", 600, nullptr, [](int slot) { return ORVEX2_PFX_SetCurveParams(0, slot, 1, 1, 500, 250, 750, 250, 500); },
     [](int slot) {
         uint8_t range = 0;
         uint16_t v[5] = {};
         const int r = ORVEX2_PFX_GetCurveParams(0, slot, 1, &range, &v[0], &v[1], &v[2], &v[3], &v[4]);
         return Values{r, range, v[0], v[1], v[2], v[3], v[4]};
     },
     PulseCurveOutputs},
    {"AGX_SetPumpPowerState", 700, nullptr, [](int slot) { return ORVEX2_AGX_SetPumpPowerState(0, slot, 1, 0); },
     [](int slot) {
         uint8_t state = 0, mode = 0;
         const int r = ORVEX2_AGX_GetPumpPowerState(0, slot, &state, &mode);
         return Values{r, state, mode};
     },
     [](sim::Device& d, int slot) {
         const auto* c = d.find<sim::agx::Controller>(slot, 0x48);
         return Values{c->pumpState, c->pumpMode};
     }},
    {"BPX_SetParameters", 800, nullptr, [](int slot) { return ORVEX2_BPX_SetParameters(0, slot, 500000, 5000); },
     [](int slot) {
         uint32_t wavelength = 0, bandwidth = 0;
         const int r = ORVEX2_BPX_GetParameters(0, slot, &wavelength, &bandwidth);
         return Values{r, int(wavelength), int(bandwidth)};
     },
     [](sim::Device& d, int slot) {
         const auto* c = d.find<sim::bpx::Controller>(slot, 0x48);
         return Values{int(c->wavelength), int(c->bandwidth)};
     }},
    {"CKG_SetTriggerLevel", 300, [](int slot) { return ORVEX2_CKG_SetTriggerLevel(0, slot, 0); },
     [](int slot) { return ORVEX2_CKG_SetTriggerLevel(0, slot, 1000); },
     [](int slot) {
         int level = 0;
         const int r = ORVEX2_CKG_GetTriggerLevel(0, slot, &level);
         return Values{r, level};
     },
     LevelDacs},
    {"CKGX_SetTriggerLevel", 400, [](int slot) { return ORVEX2_CKGX_SetTriggerLevel(0, slot, 0); },
     [](int slot) { return ORVEX2_CKGX_SetTriggerLevel(0, slot, -1000); },
     [](int slot) {
         int level = 0;
         const int r = ORVEX2_CKGX_GetTriggerLevel(0, slot, &level);
         return Values{r, level};
     },
     LevelDacs},
    {"SLV_SetTriggerLevel", 940, nullptr, [](int slot) { return ORVEX2_SLV_SetTriggerLevel(0, slot, 500); },
     [](int slot) {
         int mv = 0;
         const int r = ORVEX2_SLV_GetTriggerLevel(0, slot, &mv);
         return Values{r, mv};
     },
     [](sim::Device& d, int slot) {
         return Values{int(d.find<sim::slv::RegisterFile>(slot, sim::slv::kRegisterFile)->value(0x14))};
     },
     nullptr,
     // The ready waits around the write: the status register's offset and its read.
     [](const std::vector<sim::Transfer>& t, size_t i) {
         auto status = [&](size_t k) { return !t[k].in() && t[k].data == std::vector<uint8_t>{sim::slv::kFwStatus}; };
         return status(i) || (i > 0 && t[i].in() && status(i - 1));
     }},
    {"CKGX_SetBurstLengthArray", 400, nullptr,
     [](int slot) {
         const int lengths[8] = {1, 2, 3, 4, 5, 6, 7, 8};
         return ORVEX2_CKGX_SetBurstLengthArray(0, slot, lengths);
     },
     [](int slot) {
         int lengths[8] = {};
         const int r = ORVEX2_CKGX_GetBurstLengthArray(0, slot, lengths);
         Values v{r};
         v.insert(v.end(), lengths, lengths + 8);
         return v;
     },
     // The sequencer registers as the controller holds them.
     [](sim::Device& d, int slot) {
         Values v;
         for (const auto& [reg, bytes] : d.find<sim::OscillatorController>(slot, 0x10)->registers) {
             v.push_back(reg);
             v.insert(v.end(), bytes.begin(), bytes.end());
         }
         return v;
     },
     nullptr,
     // The AUX input comes back after the sequencer was held; a refused write is sent again.
     [](const std::vector<sim::Transfer>& t, size_t i) {
         return i + 1 == t.size() && !t[i].in() && !t[i].data.empty() && t[i].data[0] == 0x0D;
     }},
    {"TRX_SetTriggerData", 910, nullptr,
     [](int slot) {
         int highest = 0, lowest = 0, step = 0;
         ORVEX2_TRX_GetTrigLevelRange(0, slot, &highest, &lowest, &step);
         return ORVEX2_TRX_SetTriggerData(0, slot, 1, highest);
     },
     [](int slot) {
         int index = -1, level = 0;
         const int r = ORVEX2_TRX_GetTriggerData(0, slot, &index, &level);
         return Values{r, index, level};
     },
     [](sim::Device& d, int slot) {
         return Values{d.find<sim::trx::TriggerDac>(slot, sim::trx::kDacAddress)->code(),
                       d.find<sim::trx::Port>(slot, sim::trx::kPortAddress)->value()};
     }},
};
    return cases;
}

class SetFixture : public testsupport::SimFixture {
protected:
    sim::Device& Fresh(sim::DeviceDescription description = sim::DeviceDescription::full()) {
        Restart();
        return OpenWithMap(std::move(description));
    }

    void Prepare(const SetCase& c, int slot) {
        if (c.prepare) {
            ASSERT_EQ(c.prepare(slot), 0);
        }
        c.answer(slot);  // tables a family reads at its first call are read now
    }

    Seen Observe(const SetCase& c, sim::Device& d, int slot) {
        Seen s{c.answer(slot), c.output(d, slot), c.part ? c.part(d, slot) : Values{}, {}, {}};
        EXPECT_EQ(ORVEX2_FWR_FreeModuleMap(0), 0);
        int count = 0;
        EXPECT_EQ(ORVEX2_FWR_GetModuleMap(0, 0, &count), 0);
        s.remapped = c.answer(slot);
        const auto block = d.memory(slot)->bytes().first(kParameterBlock);
        s.memory.assign(block.begin(), block.end());
        d.log().clear();
        return s;
    }
};

}  // namespace setcases
