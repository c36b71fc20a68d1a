// The central object's four device walks against a scripted library (walk_fake_library.cpp):
// what each walk lists, compares and skips, the marks, the stop on an outdated driver, and that
// no index is left open behind a walk.
#include <gtest/gtest.h>

#include "gui_test_support.h"
#include "core/message_boxes.h"
#include "core/orvex2_main_obj.h"

#include <QStringList>

#include <dlfcn.h>

// Failures print texts, not code units.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// Entries are joined with a bar, so a failed list comparison prints on one line with the entry
// borders still visible.
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '"' << l.join("|").toStdString() << '"'; }

namespace {

enum class Kind { First, ByProduct, ByProductSerNo, BySerNo };

// One row of the table. Product and serial reach only the walks that take them, since Run drops
// the one a walk has no parameter for.
struct WalkCase {
    const char* name;
    Kind kind;
    const char* product;
    const char* serial;
    bool breakOnFirst;
    const char* current;  // serial number of the program's device
    // The expected index, or -1 for no match; the expected return value is derived from it.
    int found;
    QStringList listed;
    // How many indices the walk tried: 8 when it runs to its end, fewer when it breaks at a match.
    // A break at index 1 gives 2.
    int probes;
};

// GoogleTest finds this overload by the type's namespace; without it a failed row would be printed
// as raw bytes.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

// Index 3 has no device; index 0 is the first to differ from every filter below but one.
constexpr const char* kDevices =
    "OX2-0001;Orvex II;0\n"
    "OX2-0002;Quenra;0\n"
    "OX2-0003;Orvex II;-9004\n"
    "\n"
    "OX2-0005;Orvex II;-9005\n";

class DeviceWalk : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::EnsureApplication();
        SetMessageBoxSink([this](TMsgKind, const QString& text) {
            messages << text;
            return true;
        });
        guitest::Bind(QStringLiteral(WALK_FAKE_DIR));
        // RTLD_NOLOAD returns a handle only if the library is already loaded, so the hooks below
        // belong to the same copy the binding calls, with the same script and counters.
        void* lib = dlopen(WALK_FAKE_DIR "/libOrvex2_Lib.so", RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(lib, nullptr) << "the binding did not load the scripted library";
        setup = reinterpret_cast<void (*)(const char*)>(dlsym(lib, "FakeWalk_Setup"));
        openMask = reinterpret_cast<int (*)()>(dlsym(lib, "FakeWalk_OpenMask"));
        probes = reinterpret_cast<int (*)()>(dlsym(lib, "FakeWalk_Probes"));
        dlclose(lib);  // the binding keeps its own reference
        // dlsym gives null for a missing symbol. The fatal check keeps the test body from calling
        // through a null pointer; TearDown still runs.
        ASSERT_TRUE(setup && openMask && probes);
    }
    void TearDown() override {
        // The sink captures this, so it has to go before the fixture does.
        SetMessageBoxSink(nullptr);
        Orvex2_ImportUnit::FinalizeImportUnit();
    }
    static bool Run(TOrvex2_MainObj& obj, Kind kind, const QString& product, const QString& serial, int& found,
                    bool breakOnFirst) {
        switch (kind) {
            case Kind::First: return obj.EnumAllInstancesReturnFirst(found, breakOnFirst);
            case Kind::ByProduct: return obj.EnumAllInstancesReturnFirstByProduct(product, found, breakOnFirst);
            case Kind::ByProductSerNo:
                return obj.EnumAllInstancesReturnByProductSerNo(product, serial, found, breakOnFirst);
            case Kind::BySerNo: return obj.EnumAllInstancesReturnBySerNo(serial, found, breakOnFirst);
        }
        // Reached only if kind holds none of the four values, as each case returns.
        return false;
    }
    QStringList messages;
    void (*setup)(const char*) = nullptr;
    int (*openMask)() = nullptr;
    int (*probes)() = nullptr;
};

class WalkTable : public DeviceWalk, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(WalkTable, ListsMarksChoosesAndLeavesNothingOpen) {
    const WalkCase& c = GetParam();
    setup(kDevices);
    TOrvex2_MainObj obj;
    // This serial number decides which line gets the star: with OX2-0001 it is index 0, with an
    // empty one no line has it.
    obj.SetOrvexSerNo(QString::fromLatin1(c.current));
    // Neither an index nor the -1 for no match, so a walk that leaves found unwritten fails the
    // comparison.
    int found = -2;
    const bool result = Run(obj, c.kind, QString::fromLatin1(c.product), QString::fromLatin1(c.serial), found,
                            c.breakOnFirst);
    EXPECT_EQ(result, c.found >= 0);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(obj.DevIdx(), c.found);  // an unset device index takes the match
    EXPECT_EQ(obj.InstList(), c.listed);
    EXPECT_EQ(probes(), c.probes);
    // Read while obj still exists, so the walk itself must have closed the indices, not the
    // destructor.
    EXPECT_EQ(openMask(), 0) << "indices left open";
    EXPECT_TRUE(messages.isEmpty());
}

// Index 3 has no device and appears in no list. Filtered walks drop a device with code 0 that does
// not match, but still list the two with error codes. Index 2 (-9004) has a dash unless it is the
// current device, when the star takes its place. Index 4 (-9005) has a dash in First only and can
// be the match in ByProductSerNo.
INSTANTIATE_TEST_SUITE_P(
    DeviceWalk, WalkTable,
    ::testing::Values(
        // Every answering index is listed; the busy one and the one held elsewhere are marked.
        WalkCase{"First", Kind::First, "", "", false, "OX2-0001", 0,
                 {"0= * OX2-0001     (Orvex II)", "1=   OX2-0002     (Quenra)", "2= - OX2-0003     (Orvex II)",
                  "4= - OX2-0005     (Orvex II)"},
                 8},
        WalkCase{"FirstBreaks", Kind::First, "", "", true, "", 0, {"0=   OX2-0001     (Orvex II)"}, 1},
        // The filter refuses index 0, which the probe leaves open.
        WalkCase{"ByProduct", Kind::ByProduct, "Quenra", "", false, "OX2-0003", 1,
                 {"1=   OX2-0002     (Quenra)", "2= * OX2-0003     (Orvex II)", "4=   OX2-0005     (Orvex II)"}, 8},
        WalkCase{"ByProductSerNo", Kind::ByProductSerNo, "Orvex II", "OX2-0005", false, "", 4,
                 {"2= - OX2-0003     (Orvex II)", "4=   OX2-0005     (Orvex II)"}, 8},
        WalkCase{"BySerNoBreaks", Kind::BySerNo, "", "OX2-0002", true, "", 1, {"1=   OX2-0002     (Quenra)"}, 2},
        WalkCase{"BySerNoNone", Kind::BySerNo, "", "OX2-0009", false, "", -1,
                 {"2= - OX2-0003     (Orvex II)", "4=   OX2-0005     (Orvex II)"}, 8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceWalk, AnOutdatedDriverStopsTheFirstWalkOnly) {
    setup("OX2-0001;Orvex II;0\nOX2-0002;Orvex II;-9090\nOX2-0003;Orvex II;0\n");
    TOrvex2_MainObj obj;
    int found = -2;
    // True although the walk was cut short: index 0 had matched before index 1 answered -9090.
    EXPECT_TRUE(obj.EnumAllInstancesReturnFirst(found, false));
    EXPECT_EQ(found, 0);
    EXPECT_EQ(probes(), 2);  // the walk ends at the outdated device
    EXPECT_EQ(obj.InstList(), QStringList{"0=   OX2-0001     (Orvex II)"});
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0],
              "There is a Orvex II family device with an outdated            \n"
              "       USB driver connected to this computer!\n\n"
              "  Register the current USB driver for this device\n"
              "                           or disconnect it.\n"
              "       (Refer to manual for more information.)");

    messages.clear();
    // Loading the script again also restarts the probe count; otherwise the second walk would end
    // at 10, not 8.
    setup("OX2-0001;Orvex II;0\nOX2-0002;Orvex II;-9090\nOX2-0003;Orvex II;0\n");
    EXPECT_TRUE(obj.EnumAllInstancesReturnFirstByProduct(QStringLiteral("Orvex II"), found, false));
    EXPECT_EQ(probes(), 8);  // the other walks pass it by
    // The list is built anew by the second walk on the same object, and index 1 is missing from it
    // without a mark or a message.
    EXPECT_EQ(obj.InstList(), (QStringList{"0=   OX2-0001     (Orvex II)", "2=   OX2-0003     (Orvex II)"}));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(DeviceWalk, NoDeviceLeavesTheIndexUnset) {
    setup("");
    TOrvex2_MainObj obj;
    int found = -2;
    EXPECT_FALSE(obj.EnumAllInstancesReturnFirst(found, false));
    // The walk itself writes -1 over the -2 set above.
    EXPECT_EQ(found, -1);
    EXPECT_EQ(obj.DevIdx(), -1);
    EXPECT_TRUE(obj.InstList().isEmpty());
}

}  // namespace
