// The oscillator wrappers through the real library on the simulated full device, which holds
// both oscillator variants: the shared operations reach each variant's export, the operations
// of one variant refuse the other, and an empty slot answers with the type query's code.
#include <gtest/gtest.h>

#include "binding/orvex2_import_unit.h"
#include "binding/orvex2_wrappers.h"

#include <sim/device.h>
#include <sim/umockdev_bed.h>

#include <memory>

namespace {

using namespace Orvex2_ImportUnit;
namespace W = Orvex2_ImportUnit;

// Runs the oscillator wrappers through the real library against a simulated device on a umockdev
// bed. SetUp loads the library, opens device 0 and walks its module map to find one slot for each
// oscillator variant, which the tests then address. Debug lines are collected in a list that is
// emptied at the end of SetUp, so a test can compare it as a whole. CallsDuring does the same for
// the export names reported by the trace hook.
class OscillatorsOnFullDevice : public ::testing::Test {
protected:
    void SetUp() override {
        bed = std::make_unique<sim::UmockdevBed>();
        if (!sim::UmockdevBed::inMockEnvironment()) GTEST_SKIP() << "needs the umockdev preload; ctest sets it";
        bed->add(device);
        SetDebugOutput([this](const QString& line) { debug << line; });
        InitializeImportUnit({}, QStringLiteral(GUI_REAL_LIBRARY_DIR));
        ASSERT_NE(Slot(id_ORVEX2_CKGX_GetFWVersion), nullptr);
        QString product, serial;
        ASSERT_EQ(W::ORVEX2_USB_OpenDevice(0, product, serial), 0);
        int count = 0;
        ASSERT_EQ(W::ORVEX2_FWR_GetModuleMap(0, false, count), 0);
        for (int k = 0; k < count; ++k) {
            int slot = 0, type = 0;
            bool primary = false, backplane = false, uptime = false;
            // Entries that cannot be read or are not primary are passed over without failing; if a
            // variant is then missing, its slot stays -1 and the checks after the loop stop the
            // test.
            if (W::ORVEX2_FWR_GetModuleInfoByMapIdx(0, k, slot, primary, backplane, uptime) != 0 || !primary) continue;
            if (W::ORVEX2_COM_GetModuleType(0, slot, true, type) != 0) continue;
            if (type == kTypeCKG) ckgSlot = slot;
            if (type == kTypeCKGX) ckgxSlot = slot;
        }
        ASSERT_GE(ckgSlot, 0);
        ASSERT_GE(ckgxSlot, 0);
        debug.clear();
    }
    void TearDown() override {
        // gtest runs TearDown even when SetUp was skipped or failed, so the library may not be
        // loaded at this point and the close call depends on its handle.
        if (hOrvexLib) W::ORVEX2_USB_CloseDevice(0);
        FinalizeImportUnit();
        SetDebugOutput({});
    }

    // The export names the wrapper's call reached, as the trace hook sees them.
    template <typename Body>
    QStringList CallsDuring(Body body) {
        QStringList calls;
        // The hook captures the local list by reference, so it has to be removed before this
        // function returns. Only reports of kind 1 are counted.
        SetTraceLibCall([&](int kind, int, const char* name, int) {
            if (kind == 1) calls << QString::fromLatin1(name);
        });
        body();
        SetTraceLibCall(nullptr);
        return calls;
    }

    // Declared before the bed it is added to: members are destroyed in reverse order, so the bed
    // goes first.
    sim::Device device{sim::DeviceDescription::full()};
    std::unique_ptr<sim::UmockdevBed> bed;
    QStringList debug;
    int ckgSlot = -1, ckgxSlot = -1;
};

TEST_F(OscillatorsOnFullDevice, TheSharedOperationsWorkOnBothVariants) {
    for (const int slot : {ckgSlot, ckgxSlot}) {
        SCOPED_TRACE(slot);
        int level = 0, lowest = 0, highest = 0, lengths[ORVEX2_CKG_BURSTS] = {};
        uint16_t divider = 0;
        uint8_t preSync = 0, syncMask = 0;
        QString text;
        EXPECT_EQ(W::ORVEX2_CKG_GetTriggerRange(0, slot, lowest, highest), 0);
        EXPECT_EQ(W::ORVEX2_CKG_GetTriggerLevel(0, slot, level), 0);
        // Writes back the level just read, which keeps the value acceptable to either variant and
        // the device unchanged.
        EXPECT_EQ(W::ORVEX2_CKG_SetTriggerLevel(0, slot, level), 0);
        EXPECT_EQ(W::ORVEX2_CKG_GetBurstLengthArray(0, slot, lengths), 0);
        EXPECT_EQ(W::ORVEX2_CKG_GetBurstValues(0, slot, divider, preSync, syncMask), 0);
        EXPECT_GE(divider, 1);
        EXPECT_EQ(W::ORVEX2_CKG_DecodeFreqTrigMode(0, slot, 0, text), 0);
        EXPECT_FALSE(text.isEmpty());
    }
}

TEST_F(OscillatorsOnFullDevice, EachVariantsOwnOperationsRefuseTheOther) {
    int mode = 0;
    bool synchronise = false;
    uint32_t version = 0;
    EXPECT_EQ(W::ORVEX2_CKG_GetFreqTrigMode(0, ckgSlot, mode), 0);
    EXPECT_EQ(W::ORVEX2_CKGX_GetFreqTrigMode(0, ckgxSlot, mode, synchronise), 0);
    EXPECT_EQ(W::ORVEX2_CKGX_GetFWVersion(0, ckgxSlot, version), 0);
    // Up to here each call met its own variant, so no refusal was logged; the next two calls add
    // exactly one line each.
    EXPECT_TRUE(debug.isEmpty());
    EXPECT_EQ(W::ORVEX2_CKG_GetFreqTrigMode(0, ckgxSlot, mode), -9011);
    EXPECT_EQ(W::ORVEX2_CKGX_GetFWVersion(0, ckgSlot, version), -9019);
    EXPECT_EQ(debug, (QStringList{"Error: --- CKG function \"ORVEX2_CKG_GetFreqTrigMode\" called for CKGX module!",
                                  "Error: --- CKGX function \"ORVEX2_CKGX_GetFWVersion\" called for CKG module!"}));
}

TEST_F(OscillatorsOnFullDevice, ADividerAbove255IsRefusedOnlyForThePlainOscillator) {
    // 256 is the first value that does not fit the 8 bits of the plain oscillator's divider. The
    // other variant takes 300 and returns it whole; cut to 8 bits it would come back as 44.
    EXPECT_EQ(W::ORVEX2_CKG_SetBurstValues(0, ckgSlot, 256, 0, 0), -5009);
    uint16_t divider = 0;
    uint8_t preSync = 0, syncMask = 0;
    // Reads the other two values first, so that the write below changes nothing but the divider.
    ASSERT_EQ(W::ORVEX2_CKG_GetBurstValues(0, ckgxSlot, divider, preSync, syncMask), 0);
    EXPECT_EQ(W::ORVEX2_CKG_SetBurstValues(0, ckgxSlot, 300, preSync, syncMask), 0);
    EXPECT_EQ(W::ORVEX2_CKG_GetBurstValues(0, ckgxSlot, divider, preSync, syncMask), 0);
    EXPECT_EQ(divider, 300);
}

TEST_F(OscillatorsOnFullDevice, AnEmptySlotAnswersWithTheTypeQuerysCode) {
    constexpr int kEmptySlot = 89;
    int type = 0, level = 0;
    const int code = W::ORVEX2_COM_GetModuleType(0, kEmptySlot, true, type);
    // The slot has to be really empty; with a code of 0 the comparison below would say nothing
    // about passing an error on.
    ASSERT_NE(code, 0);
    QStringList calls = CallsDuring([&] { EXPECT_EQ(W::ORVEX2_CKG_GetTriggerLevel(0, kEmptySlot, level), code); });
    EXPECT_EQ(calls, QStringList{"ORVEX2_CKG_GetTriggerLevel"});  // the type query runs untraced
}

}  // namespace
