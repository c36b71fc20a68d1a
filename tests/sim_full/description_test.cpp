// The built-in full device as a description: it names one module of every family, each with a
// model in the registry, the pump beside its selector, and it survives its own JSON.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <sim/device.h>
#include <sim/module_family.h>

namespace {

const std::set<std::string> kFamilies = {"KGD", "HDX", "NHX", "CKG", "CKGX", "TBX", "PFX",
                                         "AGX", "BPX", "TRX", "KYR", "DOV", "SLV"};

int SlotOf(const sim::DeviceDescription& d, const std::string& type) {
    for (const auto& m : d.modules)
        if (m.type == type) return m.slot;
    return -1;
}

TEST(FullDescription, OneModuleOfEveryFamilyEachWithItsModel) {
    const auto d = sim::DeviceDescription::full();
    EXPECT_NO_THROW(d.validate());
    EXPECT_EQ(d.frame, 'L');
    std::multiset<std::string> types;
    for (const auto& m : d.modules) types.insert(m.type);
    EXPECT_EQ(std::set<std::string>(types.begin(), types.end()), kFamilies);
    EXPECT_EQ(types.size(), kFamilies.size());
    for (const auto& type : kFamilies) EXPECT_NE(sim::findModuleFamily(type), nullptr) << type;
    for (const auto& m : d.modules)
        if (m.type == "HDX") {
            ASSERT_TRUE(m.head.has_value());
            EXPECT_NE(sim::findModuleFamily(m.head->type), nullptr);
        }
}

TEST(FullDescription, PumpAndSelectorSitInNeighbouringSlots) {
    const auto d = sim::DeviceDescription::full();
    EXPECT_EQ(SlotOf(d, "BPX") - SlotOf(d, "AGX"), 100);
}

TEST(FullDescription, SurvivesItsJsonAndBuildsADevice) {
    const auto d = sim::DeviceDescription::full();
    EXPECT_EQ(sim::DeviceDescription::fromJson(d.toJson()), d);
    sim::Device device(d);
    // Backplane, the modules and the laser head.
    EXPECT_EQ(device.moduleMap().size(), d.modules.size() + 2);
}

TEST(BuiltInDescriptions, ByName) {
    EXPECT_EQ(sim::DeviceDescription::builtIn("demo"), sim::DeviceDescription::demo());
    EXPECT_EQ(sim::DeviceDescription::builtIn("full"), sim::DeviceDescription::full());
    for (const char* other : {"", "Full", "full.json", "./full"}) EXPECT_FALSE(sim::DeviceDescription::builtIn(other)) << other;
}

}  // namespace
