// The Windows library as its callers see it: loaded at run time from this program's folder and
// bound by export name, under Wine. Which suites run where (the CMakeLists.txt beside):
//   WithBridge       bin/, the bridge beside the library, no device
//   WithoutBridge    a folder with the library alone: the WinUSB slots must fail cleanly,
//                    for Wine's winusb.dll aborts the process in WinUsb_Initialize
//   SimulatedDevice  bin/, inside the simulator's launcher (the demo device)
//   Probes           bin/: Checkport.dll (Wine built-in) and Hostcheck.dll
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "orvex2_lib.h"

namespace {

// A library of this program's folder, by full path.
HMODULE LoadBeside(const char* file) {
    char path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) return nullptr;
    std::string dir(path, length);
    dir.erase(dir.find_last_of("\\/") + 1);
    return LoadLibraryA((dir + file).c_str());
}

HMODULE Library() {
    static HMODULE library = LoadBeside("Orvex2_Lib.dll");
    return library;
}

// An export of the library by the name callers use, typed by its declaration in orvex2_lib.h.
template <class Function>
Function* Bind(const char* name) {
    HMODULE library = Library();
    if (library == nullptr) return nullptr;
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}
#define ORVEX2_BIND(name) Bind<decltype(name)>(#name)

// The one export that 32-bit callers find under its decorated name only.
#if defined(_WIN64)
constexpr const char* kGetDriverInfoName = "ORVEX2_USB_GetDriverInfo";
constexpr const char* kVersionText = "1.2.64.853";
#else
constexpr const char* kGetDriverInfoName = "_ORVEX2_USB_GetDriverInfo@16";
constexpr const char* kVersionText = "1.2.32.853";
#endif

constexpr int kOpenError = -9003;
constexpr int kUnknownHandle = -9006;
constexpr int kOtherDevice = -9026;

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(Library(), nullptr) << "Orvex2_Lib.dll does not load: " << GetLastError(); }

    int IsRunningOnWine() {
        uint8_t wine = 0xEE;
        EXPECT_EQ(ORVEX2_BIND(ORVEX2_LIB_IsRunningOnWine)(&wine), 0);
        return wine;
    }
};

// Every index 0..7 fails to open and leaves nothing open.
void ExpectNoDevice() {
    for (int dev = 0; dev < ORVEX2_DEVICE_COUNT; ++dev) {
        char product[ORVEX2_PRODUCT_TEXT_SIZE] = "";
        char serial[ORVEX2_SERIAL_TEXT_SIZE] = "";
        EXPECT_EQ(ORVEX2_BIND(ORVEX2_USB_OpenDevice)(dev, product, serial), kOpenError) << "index " << dev;
        EXPECT_STREQ(product, "");
        EXPECT_STREQ(serial, "");
        uint8_t open = 0xEE;
        EXPECT_EQ(ORVEX2_BIND(ORVEX2_USB_IsOpenDevice)(dev, &open), 0);
        EXPECT_EQ(open, 0);
        EXPECT_EQ(ORVEX2_BIND(ORVEX2_USB_OpenGetSerNumAndClose)(dev, product, serial), kOpenError);
        EXPECT_EQ(ORVEX2_BIND(ORVEX2_USB_CloseDevice)(dev), kUnknownHandle);
    }
}

using WithBridge = LibraryTest;

TEST_F(WithBridge, TheBridgeTakesTheRecord) { EXPECT_EQ(IsRunningOnWine(), 1); }

TEST_F(WithBridge, NoDeviceIsNoDevice) { ExpectNoDevice(); }

TEST_F(WithBridge, VersionTextsOfThisBitness) {
    char text[32] = "";
    EXPECT_EQ(ORVEX2_BIND(ORVEX2_LIB_GetVersion)(text), 0);
    EXPECT_STREQ(text, kVersionText);
    EXPECT_EQ(ORVEX2_BIND(ORVEX2_LIB_GetLibUSBVersion)(text), 0);
    EXPECT_STREQ(text, "354");
}

using WithoutBridge = LibraryTest;

TEST_F(WithoutBridge, TheWinUsbSlotsStay) { EXPECT_EQ(IsRunningOnWine(), 0); }

// Wine's SetupAPI knows no device of the family, so nothing reaches its winusb.dll.
TEST_F(WithoutBridge, NoDeviceAndTheProcessLivesOn) {
    ExpectNoDevice();
    char product[ORVEX2_PRODUCT_TEXT_SIZE] = "Orvex II";
    char serial[ORVEX2_SERIAL_TEXT_SIZE] = "OX2-0001";
    EXPECT_EQ(ORVEX2_BIND(ORVEX2_USB_OpenDevice)(0, product, serial), kOpenError);
}

using SimulatedDevice = LibraryTest;

TEST_F(SimulatedDevice, OpensReadsAndClosesThroughTheBridge) {
    ASSERT_EQ(IsRunningOnWine(), 1);
    char product[ORVEX2_PRODUCT_TEXT_SIZE] = "";
    char serial[ORVEX2_SERIAL_TEXT_SIZE] = "";
    ASSERT_EQ(ORVEX2_BIND(ORVEX2_USB_OpenDevice)(0, product, serial), 0);
    EXPECT_STREQ(product, "Orvex II");
    EXPECT_NE(serial[0], '\0');

    uint8_t open = 0;
    EXPECT_EQ(ORVEX2_BIND(ORVEX2_USB_IsOpenDevice)(0, &open), 0);
    EXPECT_EQ(open, 1);

    char text[ORVEX2_STR_DESCRIPTOR_TEXT_SIZE] = "";
    ORVEX2_BIND(ORVEX2_USB_GetStrDescriptor)(0, text);
    EXPECT_NE(std::strstr(text, product), nullptr) << text;

    char version[ORVEX2_FW_VERSION_TEXT_SIZE] = "";
    EXPECT_EQ(ORVEX2_BIND(ORVEX2_FWR_GetVersion)(0, version), 0);
    EXPECT_NE(version[0], '\0');

    int modules = 0;
    EXPECT_EQ(ORVEX2_BIND(ORVEX2_FWR_GetModuleMap)(0, 0, &modules), 0);
    EXPECT_GT(modules, 1);  // the backplane and its modules
    EXPECT_EQ(ORVEX2_BIND(ORVEX2_FWR_FreeModuleMap)(0), 0);

    EXPECT_EQ(ORVEX2_BIND(ORVEX2_USB_CloseDevice)(0), 0);
    EXPECT_EQ(ORVEX2_BIND(ORVEX2_USB_IsOpenDevice)(0, &open), 0);
    EXPECT_EQ(open, 0);
}

TEST_F(SimulatedDevice, FiltersOfTheOpening) {
    char product[ORVEX2_PRODUCT_TEXT_SIZE] = "";
    char serial[ORVEX2_SERIAL_TEXT_SIZE] = "";
    ASSERT_EQ(ORVEX2_BIND(ORVEX2_USB_OpenGetSerNumAndClose)(0, product, serial), 0);
    ASSERT_NE(serial[0], '\0');

    // The serial with blanks and a remark, as much of it as the buffer holds.
    const std::string wanted = std::string(serial) + "  // spare";
    char productFilter[ORVEX2_PRODUCT_TEXT_SIZE] = "";
    char serialFilter[ORVEX2_SERIAL_TEXT_SIZE] = {};
    wanted.copy(serialFilter, sizeof serialFilter - 1);
    EXPECT_EQ(ORVEX2_BIND(ORVEX2_USB_OpenDevice)(0, productFilter, serialFilter), 0);
    EXPECT_STREQ(serialFilter, serial);
    EXPECT_EQ(ORVEX2_BIND(ORVEX2_USB_CloseDevice)(0), 0);

    char otherSerial[ORVEX2_SERIAL_TEXT_SIZE] = "NOT-THIS-ONE";
    char anyProduct[ORVEX2_PRODUCT_TEXT_SIZE] = "";
    EXPECT_EQ(ORVEX2_BIND(ORVEX2_USB_OpenDevice)(0, anyProduct, otherSerial), kOtherDevice);
    EXPECT_EQ(ORVEX2_BIND(ORVEX2_USB_CloseDevice)(0), 0);  // the refused index counts as open
}

TEST_F(SimulatedDevice, OneDeviceOnlyBehindIndexZero) {
    char product[ORVEX2_PRODUCT_TEXT_SIZE] = "";
    char serial[ORVEX2_SERIAL_TEXT_SIZE] = "";
    ASSERT_EQ(ORVEX2_BIND(ORVEX2_USB_OpenDevice)(0, product, serial), 0);
    char product1[ORVEX2_PRODUCT_TEXT_SIZE] = "";
    char serial1[ORVEX2_SERIAL_TEXT_SIZE] = "";
    EXPECT_EQ(ORVEX2_BIND(ORVEX2_USB_OpenDevice)(1, product1, serial1), kOpenError);
    EXPECT_EQ(ORVEX2_BIND(ORVEX2_USB_CloseDevice)(0), 0);
}

// The bridge's driver texts, through the export 32-bit callers bind by its decorated name.
TEST_F(SimulatedDevice, DriverInformationOfTheBridge) {
    auto getDriverInfo = Bind<decltype(ORVEX2_USB_GetDriverInfo)>(kGetDriverInfoName);
    ASSERT_NE(getDriverInfo, nullptr);
    char product[ORVEX2_PRODUCT_TEXT_SIZE] = "";
    char serial[ORVEX2_SERIAL_TEXT_SIZE] = "";
    ASSERT_EQ(ORVEX2_BIND(ORVEX2_USB_OpenDevice)(0, product, serial), 0);
    char version[ORVEX2_DRIVER_VERSION_TEXT_SIZE] = "";
    char date[ORVEX2_DRIVER_DATE_TEXT_SIZE] = "";
    char service[ORVEX2_DRIVER_SERVICE_TEXT_SIZE] = "";
    EXPECT_EQ(getDriverInfo(0, version, date, service), 0);
    EXPECT_STREQ(version, "01.00.0261");
    EXPECT_STREQ(date, "00.00.0000");
    EXPECT_STREQ(service, "libusb");
    EXPECT_EQ(ORVEX2_BIND(ORVEX2_USB_CloseDevice)(0), 0);
}

// Checkport.dll, a Wine built-in, asks the Linux loader for the plain "libusb.so";
// ORVEX2_PLAIN_LIBUSB tells whether this host has it.
TEST(Probes, CheckportTellsWhetherLibusbLoads) {
    HMODULE checkport = LoadBeside("Checkport.dll");
    ASSERT_NE(checkport, nullptr) << GetLastError();
    using CheckportFn = int(ORVEX2_CALL*)(void);
    auto probe = reinterpret_cast<CheckportFn>(reinterpret_cast<void*>(GetProcAddress(checkport, "Checkport")));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe(), ORVEX2_PLAIN_LIBUSB);
    EXPECT_EQ(probe(), ORVEX2_PLAIN_LIBUSB);  // a second call finds the same
}

TEST(Probes, HostcheckTellsWhatLoads) {
    HMODULE hostcheck = LoadBeside("Hostcheck.dll");
    ASSERT_NE(hostcheck, nullptr) << GetLastError();
    using TryLoadFn = int(ORVEX2_CALL*)(const char*);
    auto tryLoad = reinterpret_cast<TryLoadFn>(reinterpret_cast<void*>(GetProcAddress(hostcheck, "TryLoad")));
    ASSERT_NE(tryLoad, nullptr);
    EXPECT_EQ(tryLoad(""), 0);
    EXPECT_EQ(tryLoad(nullptr), 0);
    EXPECT_EQ(tryLoad("no_such_library_here.dll"), 0);
    EXPECT_EQ(tryLoad("kernel32.dll"), 1);
    // Checkport.dll exists only as a Wine built-in: loading it tells that Wine runs.
    EXPECT_EQ(tryLoad("Checkport.dll"), 1);
    EXPECT_EQ(tryLoad("Checkport.dll"), 1);
}

}  // namespace
