// The central object's Init on module maps that the scripted library answers
// (walk_fake_library.cpp) where no real device would: a slot the type query does not know is
// skipped; a failing type, entry or uptime query ends Init with its code, the frames made so
// far stay, and only the entry query leaves the error text as it was.
#include <gtest/gtest.h>

#include "core/frame_factory.h"
#include "core/frm_template.h"
#include "gui_test_support.h"
#include "core/message_boxes.h"
#include "core/orvex2_main_obj.h"
#include "core/protocol_log.h"

#include <QHBoxLayout>

#include <dlfcn.h>

#include <memory>

namespace {

class TScriptedFrame : public TFrmTemplate {
public:
    using TFrmTemplate::TFrmTemplate;
    bool Apply() override { return true; }
    bool GetOldParameters() override { return true; }
    bool CheckIfParamsChanged() override { return false; }
    void Discard() override {}
};

TFrmTemplate* CreateScriptedFrame(QWidget* owner, int) { return new TScriptedFrame(owner); }

struct InitCase {
    const char* name;
    const char* slot100;  // the map line of slot 100
    int result;
    QVector<int> frameSlots;
    const char* errString;
};

void PrintTo(const InitCase& c, std::ostream* os) { *os << c.name; }

// Backplane, controller in slot 0, laser-head drivers in slots 100 and 200.
QByteArray Map(const char* slot100) {
    return QByteArray("0;PB;0x01;0;0;0\n0;P;0x40;0;0;0\n") + slot100 + "\n200;P;0x70;0;0;0\n";
}

class ScriptedMap : public ::testing::TestWithParam<InitCase> {
protected:
    void SetUp() override {
        guitest::EnsureApplication();
        host = std::make_unique<QWidget>();
        central = std::make_unique<TOrvex2_MainObj>();
        SetMessageBoxSink([](TMsgKind, const QString&) { return true; });
        UnregisterFrameClasses();
        RegisterFrameClass("TFrmKGD614", &CreateScriptedFrame);
        RegisterFrameClass("TFrmHDX614", &CreateScriptedFrame);
        guitest::Bind(QStringLiteral(WALK_FAKE_DIR));
        void* lib = dlopen(WALK_FAKE_DIR "/libOrvex2_Lib.so", RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(lib, nullptr) << "the binding did not load the scripted library";
        const auto devices = reinterpret_cast<void (*)(const char*)>(dlsym(lib, "FakeWalk_Setup"));
        mapSetup = reinterpret_cast<void (*)(const char*)>(dlsym(lib, "FakeMap_Setup"));
        dlclose(lib);  // the binding keeps its own reference
        ASSERT_TRUE(devices && mapSetup);
        devices("OX2-0001;Orvex II;0\n");
        obj().SetProtocol(&protocol);
        obj().SetDevIdx(0);
    }
    void TearDown() override {
        central.reset();
        host.reset();
        UnregisterFrameClasses();
        SetMessageBoxSink(nullptr);
        Orvex2_ImportUnit::FinalizeImportUnit();
    }
    TOrvex2_MainObj& obj() { return *central; }
    int Init(const char* slot100) {
        obj().Clear();
        mapSetup(Map(slot100).constData());
        return obj().Init(true, false, false, false, host.get(), nullptr, false, false, false, false);
    }

    void (*mapSetup)(const char*) = nullptr;
    TStringList protocol;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<TOrvex2_MainObj> central;
};

TEST_P(ScriptedMap, InitSkipsOrEndsAtTheEntry) {
    const InitCase& c = GetParam();
    ASSERT_EQ(Init("100;P;0x70;-3001;0;0"), -3001);  // leaves an error text behind
    ASSERT_EQ(obj().ErrString(), QStringLiteral("scripted error -3001"));
    EXPECT_EQ(Init(c.slot100), c.result);
    QVector<int> frameSlots;
    for (TFrmTemplate* frame : obj().OrvexFrames) frameSlots << frame->SlotNr();
    EXPECT_EQ(frameSlots, c.frameSlots);
    EXPECT_EQ(obj().ErrString().toStdString(), c.errString);
}

INSTANTIATE_TEST_SUITE_P(
    MainObj, ScriptedMap,
    ::testing::Values(
        InitCase{"illegal_slot_skipped", "100;P;0x70;-9008;0;0", 0, {0, 200}, "scripted error -3001"},
        InitCase{"unused_slot_skipped", "100;P;0x70;-9009;0;0", 0, {0, 200}, "scripted error -3001"},
        InitCase{"type_fails", "100;P;0x70;-3005;0;0", -3005, {0}, "scripted error -3005"},
        InitCase{"entry_fails", "100;P;0x70;0;-9021;0", -9021, {0}, "scripted error -3001"},
        InitCase{"uptime_fails", "100;PU;0x70;0;0;-3007", -3007, {0}, "scripted error -3007"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
