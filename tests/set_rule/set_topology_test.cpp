// Every family's set in every kind of slot a frame has: behind one, two or three levels of
// multiplexers, in a small and in a large frame, a laser-head driver with and without its head,
// a module that powers up from its default block, and the built-in and example devices. Each set
// answers 0; the module then puts out, and the library answers, what the same set gives in the
// full device's slot; the module memory keeps it, unless the module powers up from its default
// block (then the memory keeps its defaults).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "set_cases.h"

namespace {

using namespace setcases;

struct Topology {
    const char* name;
    sim::DeviceDescription device;
};

// The full device's modules in other slots of a frame.
sim::DeviceDescription Moved(char frame, const std::map<std::string, int>& slots) {
    sim::DeviceDescription d = sim::DeviceDescription::full();
    d.frame = frame;
    d.backplane.type = frame == 'S' ? "BKPS" : "BKPL";
    for (auto& m : d.modules) m.slot = slots.at(m.type);
    return d;
}

// One more laser-head driver, without head unless given one.
void AddDriver(sim::DeviceDescription& d, int slot, const char* serial, bool head, uint8_t powerUpMode = 0) {
    sim::ModuleDescription m = *std::find_if(d.modules.begin(), d.modules.end(), [](auto& m) { return m.type == "HDX"; });
    m.slot = slot;
    m.serial = serial;
    m.powerUpMode = powerUpMode;
    if (head) {
        m.head->serial = std::string("HQA-") + (serial + 4);
    } else {
        m.head.reset();
    }
    d.modules.push_back(m);
}

std::vector<Topology> Topologies() {
    sim::DeviceDescription small = Moved('S', {{"KGD", 0}, {"HDX", 110}, {"NHX", 120}, {"CKG", 130}, {"CKGX", 140},
                                               {"TBX", 150}, {"PFX", 160}, {"AGX", 170}, {"BPX", 180},
                                               {"TRX", 210}, {"KYR", 220}, {"DOV", 230}, {"SLV", 240}});
    AddDriver(small, 250, "HDX-00000250", false);
    AddDriver(small, 311, "HDX-00000311", true);   // third level
    AddDriver(small, 386, "HDX-00000386", false);  // third level, 0xEE
    sim::DeviceDescription large = Moved('L', {{"KGD", 0}, {"HDX", 611}, {"NHX", 620}, {"CKG", 633}, {"CKGX", 640},
                                               {"TBX", 650}, {"PFX", 667}, {"AGX", 670}, {"BPX", 680},
                                               {"TRX", 712}, {"KYR", 723}, {"DOV", 734}, {"SLV", 745}});
    AddDriver(large, 259, "HDX-00000259", false);
    sim::DeviceDescription defaults = Moved('S', {{"KGD", 0}, {"HDX", 110}, {"NHX", 120}, {"CKG", 130}, {"CKGX", 140},
                                                  {"TBX", 150}, {"PFX", 160}, {"AGX", 170}, {"BPX", 180},
                                                  {"TRX", 210}, {"KYR", 220}, {"DOV", 230}, {"SLV", 240}});
    for (auto& m : defaults.modules)
        if (m.type != "KGD") m.powerUpMode = 1;
    AddDriver(defaults, 310, "HDX-00000310", false, 1);
    return {
        {"the full device", sim::DeviceDescription::full()},
        {"the demo device", sim::DeviceDescription::demo()},
        {"the small-frame example", sim::DeviceDescription::fromFile(SIM_EXAMPLES_DIR "/small_frame.json")},
        {"the meter test site example", sim::DeviceDescription::fromFile(SIM_EXAMPLES_DIR "/meter_test_site.json")},
        {"the pulse-shaping example", sim::DeviceDescription::fromFile(SIM_EXAMPLES_DIR "/pulse_shaping.json")},
        {"the supercontinuum example", sim::DeviceDescription::fromFile(SIM_EXAMPLES_DIR "/supercontinuum.json")},
        {"the lasers example", sim::DeviceDescription::fromFile(SIM_EXAMPLES_DIR "/lasers.json")},
        {"a small frame, second and third level", small},
        {"a large frame, second and third level", large},
        {"a small frame of modules that power up from their default blocks", defaults},
    };
}

// The type of the module a case sets: the full device's module in its slot.
std::string TypeOf(const SetCase& c) {
    for (const auto& m : sim::DeviceDescription::full().modules)
        if (m.slot == c.slot) return m.type;
    return {};
}

class SetTopology : public SetFixture {
protected:
    struct BeforeAndAfter {
        Seen before, after;
    };

    // The case in the slot and the device it was written for, as a model of what it gives.
    BeforeAndAfter Reference(const SetCase& c) {
        sim::Device& d = Fresh();
        Prepare(c, c.slot);
        BeforeAndAfter r;
        r.before = Observe(c, d, c.slot);
        EXPECT_EQ(c.set(c.slot), 0);
        r.after = Observe(c, d, c.slot);
        EXPECT_NE(r.after, r.before) << "the set changes nothing";
        return r;
    }

    void Run(const Topology& t, const sim::ModuleDescription& m, const SetCase& c, const BeforeAndAfter& ref) {
        SCOPED_TRACE(std::string(c.name) + " in slot " + std::to_string(m.slot) + " of " + t.name);
        sim::Device& d = Fresh(t.device);
        Prepare(c, m.slot);
        const Seen before = Observe(c, d, m.slot);
        EXPECT_EQ(c.set(m.slot), 0);
        const Seen now = Observe(c, d, m.slot);
        EXPECT_EQ(now.answer, ref.after.answer);
        EXPECT_EQ(now.output, ref.after.output) << "the module does not put out what was set";
        EXPECT_EQ(now.part, m.head ? ref.after.part : Values{});
        if (m.powerUpMode == 0) {
            EXPECT_EQ(now.remapped, ref.after.remapped);
            EXPECT_TRUE(now.memory == ref.after.memory) << "the module memory does not keep the set";
        } else {
            EXPECT_TRUE(now.memory == before.memory) << "the module's defaults changed";
        }
        EXPECT_TRUE(d.bus().clashes().empty()) << "two modules answered one transfer";
    }
};

TEST_F(SetTopology, EveryFamilysSetReachesItsModuleInEverySlot) {
    std::map<std::string, std::vector<const SetCase*>> byType;
    std::map<const SetCase*, BeforeAndAfter> reference;
    for (const SetCase& c : Cases()) {
        byType[TypeOf(c)].push_back(&c);
        reference[&c] = Reference(c);
    }
    for (const Topology& t : Topologies()) {
        std::map<std::string, int> covered;
        for (const sim::ModuleDescription& m : t.device.modules)
            for (const SetCase* c : byType[m.type]) {
                Run(t, m, *c, reference[c]);
                ++covered[m.type];
            }
        EXPECT_FALSE(covered.empty()) << t.name;
    }
}

}  // namespace
