// The hand-over of the record to the bridge: fake bridges (absent, without entry, refusing,
// accepting) beside the library, and a planted bridge on the search path that must stay unused.
#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "orvex2_settings.h"
#include "usb/standin/standin.h"
#include "usb/usb_layer.h"

// Runs the hand-over against fake bridges copied into fresh work directories and looks at three
// things: the return code, the record, and whether the bridge is still loaded. Most of the work
// goes through HandOverToBridge on a copy of Usb, so the global record keeps its own slots for
// comparison. Other tests load a copy of the real library, which hands over by itself while
// loading. The search path case needs a child process, started from this same program with a
// changed environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The directory is emptied first, because a bridge left from an earlier run would change the
// outcome.
fs::path WorkDir(const std::string& name) {
    fs::path dir = fs::path(HANDOVER_WORK_DIR) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The copy gets the file name the hand-over looks for, whichever fake it is. The returned full
// path is what Loaded and Calls need to find that same module again.
fs::path Place(const char* bridge, const fs::path& dir) {
    fs::path to = dir / ORVEX2_BRIDGE_FILE_NATIVE;
    fs::copy_file(bridge, to, fs::copy_options::overwrite_existing);
    return to;
}

std::string WithSeparator(const fs::path& dir) { return dir.string() + "/"; }

// RTLD_NOLOAD yields a handle only if the file is already in the process, so asking does not load
// it. A handle obtained this way still adds a reference, which dlclose gives back; otherwise the
// question itself would keep the bridge loaded.
bool Loaded(const fs::path& file) {
    void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

// The call counter of a loaded fake bridge (null when it is not loaded).
int* Calls(const fs::path& file) {
    void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) return nullptr;
    int* calls = static_cast<int*>(dlsym(h, "fake_bridge_calls"));
    dlclose(h);  // still loaded by whoever loaded it first
    return calls;
}

// Compares the whole record, so a change to the size, version, Wine flag or any slot counts.
bool SameBytes(const UsbPointers& a, const UsbPointers& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(HandOver, WithoutABridgeTheSlotsStay) {
    fs::path dir = WorkDir("absent");
    UsbPointers record = Usb;
    // The results differ by case: -1 when no bridge could be loaded, -2 when its entry refused,
    // and 0 when it accepted but also when it has no entry. Only Wine tells the last two apart.
    EXPECT_EQ(HandOverToBridge(&record, WithSeparator(dir)), -1);
    EXPECT_TRUE(SameBytes(record, Usb));
    EXPECT_EQ(record.Wine, 0);
}

TEST(HandOver, ABridgeWithoutEntryIsUnloadedAgain) {
    fs::path dir = WorkDir("no_entry");
    fs::path bridge = Place(FAKE_BRIDGE_NO_ENTRY, dir);
    UsbPointers record = Usb;
    EXPECT_EQ(HandOverToBridge(&record, WithSeparator(dir)), 0);
    EXPECT_TRUE(SameBytes(record, Usb));
    EXPECT_FALSE(Loaded(bridge));
}

TEST(HandOver, ARefusalLeavesTheRecordByteForByte) {
    fs::path dir = WorkDir("refusing");
    fs::path bridge = Place(FAKE_BRIDGE_REFUSING, dir);
    UsbPointers record = Usb;
    EXPECT_EQ(HandOverToBridge(&record, WithSeparator(dir)), -2);
    EXPECT_TRUE(SameBytes(record, Usb));
    EXPECT_FALSE(Loaded(bridge));
}

TEST(HandOver, AnAcceptingBridgeTakesEverySlotAndStays) {
    fs::path dir = WorkDir("accepting");
    fs::path bridge = Place(FAKE_BRIDGE_ACCEPTING, dir);
    UsbPointers record = Usb;
    ASSERT_EQ(HandOverToBridge(&record, WithSeparator(dir)), 0);
    EXPECT_EQ(record.Wine, 1);
    EXPECT_EQ(record.Size, Usb.Size);
    EXPECT_EQ(record.Version, USB_POINTERS_VERSION);
    // Every slot is the bridge's now.
    void* const* before = reinterpret_cast<void* const*>(reinterpret_cast<const char*>(&Usb) + USB_POINTERS_FIRST_SLOT);
    // The slots are viewed as a plain array of pointers from the first slot on, so a slot the
    // bridge did not replace is reported by its index.
    void* const* after = reinterpret_cast<void* const*>(reinterpret_cast<const char*>(&record) + USB_POINTERS_FIRST_SLOT);
    for (int slot = 0; slot < USB_POINTERS_SLOT_COUNT; ++slot) EXPECT_NE(before[slot], after[slot]) << slot;
    // A call through the record returns the fake's own result, so the slot really leads into the
    // bridge.
    EXPECT_EQ(record.UsbCloseDevice(0), -211);
    EXPECT_TRUE(Loaded(bridge));
    ASSERT_NE(Calls(bridge), nullptr);
    EXPECT_EQ(*Calls(bridge), 1);
}

// With the trace on, the bridge's slots write the WinUSB implementation's lines around the
// bridge's own results; the untraced slots stay the bridge's.
TEST(HandOver, TheTraceGoesThroughTheBridgesSlots) {
    fs::path dir = WorkDir("traced");
    Place(FAKE_BRIDGE_ACCEPTING, dir);
    const fs::path trace = dir / "trace.txt";
    // Set before the hand-over, so that the trace is already on when the slots are taken over.
    setenv("ORVEX2_TRACE", trace.c_str(), 1);
    UsbPointers record = Usb;
    const int handedOver = HandOverToBridge(&record, WithSeparator(dir));
    const int closed = record.UsbCloseDevice(0);
    const int vendor = record.UsbVendorCommand(0, 1, 0x10, 0, 0, 0, nullptr);
    // Cleared before the first ASSERT, since a failing ASSERT leaves the function and the trace
    // would stay on for later tests.
    unsetenv("ORVEX2_TRACE");
    ASSERT_EQ(handedOver, 0);
    EXPECT_EQ(record.Wine, 1);
    EXPECT_EQ(closed, -211);
    EXPECT_EQ(vendor, -211);
    std::ifstream in(trace);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The lines hold the format text itself, with %d not filled in. UsbVendorCommand was called as
    // well but adds no line, as it is one of the untraced slots.
    EXPECT_EQ(lines, (std::vector<std::string>{">>> entering UsbCloseDevice(%d)",
                                               "<<< leaving  UsbCloseDevice; returns %d"}));
}

TEST(HandOver, NoDirectoryLoadsNothing) {
    standin::ClearLoadRequests();
    UsbPointers record = Usb;
    EXPECT_EQ(HandOverToBridge(&record, ""), -1);
    // With an empty directory only the bare file name would remain, and dlopen looks for a name
    // without a slash on the search path. So no load may even be requested.
    EXPECT_TRUE(standin::LoadRequests().empty());
}

TEST(HandOver, OncePerProcessByFullPathBesideTheModule) {
    // The hand-over code is part of this test program, so the directory of its module is the
    // directory of the executable.
    const fs::path self = fs::canonical("/proc/self/exe");
    EXPECT_EQ(LibraryDirectory(), WithSeparator(self.parent_path()));
    standin::ClearLoadRequests();
    UsbPointers first = Usb, second = Usb;
    const int r = InitializeUsbPointers(&first);  // whatever lies beside this program decides
    EXPECT_TRUE(r == 0 || r == -1 || r == -2) << r;
    // The second call returns 0 and leaves its record alone whatever the first one returned. The
    // single load request below confirms that it did not try again.
    EXPECT_EQ(InitializeUsbPointers(&second), 0);
    EXPECT_TRUE(SameBytes(second, Usb));
    ASSERT_EQ(standin::LoadRequests().size(), 1u);
    EXPECT_EQ(standin::LoadRequests()[0], LibraryDirectory() + ORVEX2_BRIDGE_FILE_NATIVE);
    EXPECT_TRUE(fs::path(standin::LoadRequests()[0]).is_absolute());
}

TEST(HandOver, TheLibraryTakesTheBridgeBesideItselfWhenLoaded) {
    fs::path dir = WorkDir("library_copy");
    // The library is copied so that the fake, and no other bridge, lies beside it.
    fs::copy_file(ORVEX2_LIBRARY_FILE, dir / "libOrvex2_Lib.so");
    fs::path bridge = Place(FAKE_BRIDGE_ACCEPTING, dir);
    void* library = dlopen((dir / "libOrvex2_Lib.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    // The test makes no call into the library, so loading it must have done the hand-over.
    EXPECT_TRUE(Loaded(bridge));
    ASSERT_NE(Calls(bridge), nullptr);
    EXPECT_EQ(*Calls(bridge), 1);
    dlclose(library);
}

// Runs in a child whose search path holds a planted bridge (see the test below).
TEST(HandOverChild, PlantedBridgeStaysUnused) {
    const char* libraryDir = std::getenv("ORVEX2_HANDOVER_CHILD");
    const char* planted = std::getenv("ORVEX2_HANDOVER_PLANTED");
    // In a normal run of all tests these variables are not set, and the test skips itself.
    if (!libraryDir || !planted) GTEST_SKIP() << "runs as the child of ABridgeOnTheSearchPathIsNeverLoaded";
    void* library = dlopen((fs::path(libraryDir) / "libOrvex2_Lib.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    // This has to come before the dlopen by name below, which loads the planted bridge on purpose.
    EXPECT_FALSE(Loaded(planted)) << "the library loaded a bridge from the search path";
    // The plant was there to be found by name.
    void* byName = dlopen(ORVEX2_BRIDGE_FILE_NATIVE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(byName, nullptr) << "the search path does not reach the planted bridge";
    ASSERT_NE(Calls(planted), nullptr);
    // The count is still 0, so the bridge was loaded by this test alone and its entry was never
    // called.
    EXPECT_EQ(*Calls(planted), 0);
    // Tells the parent that the checks ran here (a skipped child exits with 0 too).
    if (!::testing::Test::HasFailure()) std::ofstream(fs::path(libraryDir) / "checked") << "ok";
}

TEST(HandOver, ABridgeOnTheSearchPathIsNeverLoaded) {
    fs::path plantedDir = WorkDir("planted");
    fs::path planted = Place(FAKE_BRIDGE_ACCEPTING, plantedDir);
    fs::path libraryDir = WorkDir("alone");
    fs::copy_file(ORVEX2_LIBRARY_FILE, libraryDir / "libOrvex2_Lib.so");

    // The dynamic loader reads LD_LIBRARY_PATH when a process starts, so changing it here would
    // have no effect and a child is needed. The old value is dropped to leave a single entry, and
    // the GTEST_ variables are dropped because they could change which tests the child runs or
    // where it reports.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LD_LIBRARY_PATH=", 16) != 0 && std::strncmp(*e, "GTEST_", 6) != 0) env.emplace_back(*e);
    env.push_back("LD_LIBRARY_PATH=" + plantedDir.string());
    env.push_back("ORVEX2_HANDOVER_CHILD=" + libraryDir.string());
    env.push_back("ORVEX2_HANDOVER_PLANTED=" + planted.string());
    // These pointers lead into the strings of env, so env must not change until the child has been
    // started.
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string self = fs::canonical("/proc/self/exe").string();
    std::string filter = "--gtest_filter=HandOverChild.PlantedBridgeStaysUnused";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit code has a meaning only after a normal exit; a child ended by a signal stops the
    // test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's checks failed (its output is above)";
    EXPECT_TRUE(fs::exists(libraryDir / "checked")) << "the child did not run its checks";
}

}  // namespace
