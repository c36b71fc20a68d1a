// `cmake --install` of the Linux pieces: the bridge and the probes land in the library folder
// (the library loads the bridge from its own folder), the udev rule tags the maker's devices.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "orvex2_settings.h"

namespace {

namespace fs = std::filesystem;

class InstallTree : public ::testing::Test {
protected:
    void SetUp() override {
        // One tree per test: ctest may run them at once.
        prefix_ = fs::path(INSTALL_WORK_DIR) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(prefix_);
    }
    void TearDown() override { fs::remove_all(prefix_); }

    int install(const std::string &component) {
        const std::string command = std::string("\"") + CMAKE_COMMAND_PATH + "\" --install \"" + BUILD_DIR +
                                    "\" --prefix \"" + prefix_.string() + "\" --component " + component + " > /dev/null";
        return std::system(command.c_str());
    }
    static std::string read(const fs::path &file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    fs::path prefix_;
};

TEST_F(InstallTree, BridgeAndProbesGoWhereTheLibraryGoes) {
    ASSERT_EQ(install("bridge"), 0);
    ASSERT_EQ(install("probes"), 0);
    const fs::path libdir = prefix_ / INSTALL_LIBDIR;
    for (const char *file : {ORVEX2_BRIDGE_FILE_NATIVE, "libCheckport.so", "libHostcheck.so"})
        EXPECT_TRUE(fs::is_regular_file(libdir / file)) << libdir / file;
}

TEST_F(InstallTree, UdevRuleGivesTheSeatUserTheMakersDevices) {
    ASSERT_EQ(install("udev"), 0);
    const fs::path rule = prefix_ / "lib/udev/rules.d/70-orvex2.rules";
    ASSERT_TRUE(fs::is_regular_file(rule));
    char vendor[8];
    std::snprintf(vendor, sizeof vendor, "%04x", ORVEX2_VENDOR_ID);
    const std::string line = std::string("SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", ATTR{idVendor}==\"") +
                             vendor + "\", TAG+=\"uaccess\"\n";
    EXPECT_NE(read(rule).find(line), std::string::npos) << read(rule);
}

#ifdef LIBRARY_INSTALLED
// A program of a library user builds against the installed header with the flags of the
// installed pkg-config file alone.
TEST_F(InstallTree, LibraryHeaderAndPkgConfigServeAUsersProgram) {
    ASSERT_EQ(install("library"), 0);
    const fs::path pcdir = prefix_ / INSTALL_LIBDIR / "pkgconfig";
    ASSERT_TRUE(fs::is_regular_file(pcdir / "orvex2.pc"));
    const fs::path program = prefix_ / "user.c";
    std::ofstream(program) << "#include <orvex2_lib.h>\n"
                              "int main(void) {\n"
                              "    char text[ORVEX2_LIB_VERSION_TEXT_SIZE];\n"
                              "    return ORVEX2_LIB_GetVersion(text) == 0 ? 0 : 1;\n"
                              "}\n";
    const std::string command = "export PKG_CONFIG_PATH=\"" + pcdir.string() + "\"; \"" + C_COMPILER_PATH + "\" -Wall -Werror \"" +
                                program.string() + "\" -o \"" + (prefix_ / "user").string() +
                                "\" $(pkg-config --cflags --libs orvex2)";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}
#endif

}  // namespace
