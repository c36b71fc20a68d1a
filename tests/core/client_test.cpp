// A client's session through the shared library, the bridge it loads and the real libusb, on
// a simulated device in a umockdev test bed: open, read the map, query every module, save and
// recall a preset, work in a volatile mode and roll back, upload module data, close.
// One test per program: the library and its bridge keep their state for the process.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <sim/device.h>
#include <sim/image_builder.h>
#include <sim/umockdev_bed.h>

#include "orvex2_lib.h"
#include "scratch_dir.h"
#include "test_module.h"

namespace coretest {
namespace {

TEST(ClientSession, EveryCommonFunctionThroughTheSharedLibrary) {
    RegisterTestFamily();
    auto desc = sim::DeviceDescription::demo();
    sim::ModuleDescription tbx;
    tbx.slot = 300;
    tbx.type = "TBX";
    tbx.serial = "TBX-00000001";
    desc.modules.push_back(tbx);
    sim::Device device(desc);
    sim::UmockdevBed bed;
    if (!sim::UmockdevBed::inMockEnvironment())
        GTEST_SKIP() << "needs the umockdev preload (LD_PRELOAD=libumockdev-preload.so.0); ctest sets it";
    bed.add(device);

    char product[ORVEX2_PRODUCT_TEXT_SIZE] = "";
    char serial[ORVEX2_SERIAL_TEXT_SIZE] = "";
    ASSERT_EQ(ORVEX2_USB_OpenDevice(0, product, serial), 0);
    int count = 0;
    ASSERT_EQ(ORVEX2_FWR_GetModuleMap(0, 0, &count), 0);
    ASSERT_EQ(count, 7);

    // Every entry: where it sits, what it is, who it is.
    int modules = 0;
    for (int k = 0; k < count; ++k) {
        int slot = -1;
        uint8_t primary = 0, backplane = 0, uptime = 0;
        ASSERT_EQ(ORVEX2_FWR_GetModuleInfoByMapIdx(0, k, &slot, &primary, &backplane, &uptime), 0);
        if (backplane || !primary) continue;
        int type = 0;
        ASSERT_EQ(ORVEX2_COM_GetModuleType(0, slot, 1, &type), 0);
        char text[ORVEX2_MODULE_TYPE_TEXT_SIZE];
        ORVEX2_COM_DecodeModuleType(type, text);
        EXPECT_NE(std::string(text), "unknown moduletype") << slot;
        char number[ORVEX2_SERIAL_TEXT_SIZE];
        ASSERT_EQ(ORVEX2_COM_GetSerialNumber(0, slot, 1, number), 0);
        char abbr[ORVEX2_MODULE_ABBR_SIZE];
        ORVEX2_COM_DecodeModuleTypeAbbr(type, abbr);
        EXPECT_EQ(std::string(number).substr(0, 3), std::string(abbr).substr(0, 3)) << slot;  // serials begin with the type
        ++modules;
    }
    EXPECT_EQ(modules, 4);

    uint8_t power = 0, laser = 0;
    EXPECT_EQ(ORVEX2_KGD_GetPowerAndLaserLEDS(0, 0, &power, &laser), 0);
    EXPECT_EQ(power, 1);

    // Presets: save the main list as preset 2, recall preset 1, read the infos back.
    ASSERT_EQ(ORVEX2_COM_SaveAsPreset(0, 300, 1, 2, "session"), 0);
    uint8_t filled = 0;
    char comment[ORVEX2_PRESET_COMMENT_SIZE];
    ASSERT_EQ(ORVEX2_COM_GetPresetInfo(0, 300, 1, 2, &filled, comment), 0);
    EXPECT_EQ(filled, 1);
    EXPECT_EQ(std::string(comment), "session");
    auto& dev20 = *LastTestDevice();
    dev20.writes.clear();
    ASSERT_EQ(ORVEX2_COM_RecallPreset(0, 300, 1, 1), 0);
    ASSERT_EQ(dev20.writes.size(), 2u);
    EXPECT_EQ(dev20.writes[0], (std::vector<uint8_t>{0x01, 0x11}));

    // A volatile mode and the way back.
    ASSERT_EQ(ORVEX2_FWR_SetWorkingMode(0, 1), 0);
    EXPECT_EQ(device.workingModeWord(), 1);
    EXPECT_EQ(ORVEX2_FWR_StoreAsPermanentValues(0), 0);
    EXPECT_EQ(ORVEX2_FWR_RollBackToPermanentValues(0), 0);
    int mode = -1;
    EXPECT_EQ(ORVEX2_FWR_GetWorkingMode(0, &mode), 0);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(device.workingModeWord(), 0);

    // Module data for the first driver, then the map read again.
    testsupport::ScratchDir dir;
    const std::string file = dir.file("hdx.bin");
    sim::ImageBuilder().type("HDX").serial("HDX-21000317").label("NEW").writeFile(file);
    uint8_t writable = 0;
    ASSERT_EQ(ORVEX2_COM_IsWritableModule(0, 100, 1, &writable), 0);
    EXPECT_EQ(writable, 1);
    ASSERT_EQ(ORVEX2_COM_UpdateModuleData(0, 100, 1, file.c_str()), 0);
    ASSERT_EQ(ORVEX2_FWR_GetModuleMap(0, 0, &count), 0);
    char label[ORVEX2_SHORT_INFO_SIZE], date[ORVEX2_SHORT_INFO_SIZE], revision[ORVEX2_SHORT_INFO_SIZE];
    char memo[ORVEX2_MEMO_SIZE];
    ASSERT_EQ(ORVEX2_COM_GetSupplementaryInfos(0, 100, 1, label, date, revision, memo), 0);
    EXPECT_EQ(std::string(label), "NEW");

    EXPECT_EQ(ORVEX2_FWR_FreeModuleMap(0), 0);
    EXPECT_EQ(ORVEX2_USB_CloseDevice(0), 0);
}

}  // namespace
}  // namespace coretest
