// The central object on simulated devices, through the real library and its bridge onto
// libusb (umockdev test bed), offscreen: device walks and the start's device choice, Init with
// its protocol and one frame per module type that has a frame class.
#include <gtest/gtest.h>

#include "frame_factory.h"
#include "frm_orvex2.h"
#include "frm_template.h"
#include "gui_test_support.h"
#include "message_boxes.h"
#include "orvex2_main_obj.h"

#include <sim/device.h>
#include <sim/umockdev_bed.h>

#include <QGroupBox>
#include <QHBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// A frame class standing in for the real ones: records its operations.
class TTestFrame : public TFrmTemplate {
public:
    explicit TTestFrame(QWidget* owner) : TFrmTemplate(owner) {
        auto* slot = new QGroupBox(QStringLiteral("slot"), this);
        slot->setObjectName(QStringLiteral("SlotFrame"));
        (new QWidget(this))->setObjectName(QStringLiteral("pnlFooter"));
        setFixedWidth(300);
    }
    bool Apply() override { return ++applied, true; }
    bool GetOldParameters() override { return ++read, true; }
    bool CheckIfParamsChanged() override { return ParamsChanged(); }
    void Discard() override { ++discarded; }
    int applied = 0, read = 0, discarded = 0;
};

std::function<void(int type)> frameCreated;  // runs as each test frame is built

TFrmTemplate* CreateTestFrame(QWidget* owner, int type) {
    if (frameCreated) frameCreated(type);
    return new TTestFrame(owner);
}

class MainObjOnDevice : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::EnsureApplication();
        UnregisterFrameClasses();
        SetMessageBoxSink([this](TMsgKind, const QString& text) {
            messages << text;
            return false;
        });
    }
    void TearDown() override {
        if (obj) obj->Clear();
        obj.reset();
        host.reset();
        frameCreated = nullptr;
        SetMessageBoxSink(nullptr);
        UnregisterFrameClasses();
        Orvex2_ImportUnit::FinalizeImportUnit();
    }
    // Devices from the demo description, serials counted on per device.
    void AddDevices(int count, const std::function<void(sim::DeviceDescription&)>& tweak = {}) {
        for (int k = 0; k < count; ++k) {
            auto desc = sim::DeviceDescription::demo();
            desc.serial = QStringLiteral("OX2-000%1").arg(k + 1).toStdString();
            if (tweak) tweak(desc);
            devices.push_back(std::make_unique<sim::Device>(desc));
        }
        bed = std::make_unique<sim::UmockdevBed>();
        if (!sim::UmockdevBed::inMockEnvironment()) GTEST_SKIP() << "needs the umockdev preload; ctest sets it";
        for (auto& d : devices) bed->add(*d);
        guitest::Bind(QStringLiteral(GUI_REAL_LIBRARY_DIR));
    }
    // The central object with its protocol, made ready for Init on device 0.
    TOrvex2_MainObj& Obj() {
        if (!obj) {
            obj = std::make_unique<TOrvex2_MainObj>();
            obj->SetProtocol(&protocol);
            obj->SetDevIdx(0);
        }
        return *obj;
    }
    // Init as the main form calls it, the frames in a host panel.
    int Init(bool bFWUpdatesEnabled = false) {
        host = std::make_unique<QWidget>();
        host->setLayout(new QHBoxLayout);
        return Obj().Init(true, false, false, false, host.get(), nullptr, false, false, bFWUpdatesEnabled, false);
    }
    bool Logged(const std::function<bool(const QString&)>& test) const {
        const QStringList lines = protocol.Lines();
        return std::any_of(lines.begin(), lines.end(), test);
    }
    std::string Protocol() const { return protocol.Lines().join('\n').toStdString(); }

    QStringList messages;
    std::vector<std::unique_ptr<sim::Device>> devices;
    std::unique_ptr<sim::UmockdevBed> bed;
    TStringList protocol;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<TOrvex2_MainObj> obj;
};

// The index the walk lists a serial number under (the bus decides the order).
int IndexOf(const QStringList& list, const QString& serial) {
    for (const QString& line : list)
        if (line.section('=', 1).mid(3, 12).trimmed() == serial) return line.section('=', 0, 0).toInt();
    return -1;
}

TEST_F(MainObjOnDevice, WalksListEveryDeviceAndFindTheFirstMatch) {
    AddDevices(2);
    TOrvex2_MainObj obj;
    int found = -1;
    EXPECT_TRUE(obj.EnumAllInstancesReturnFirst(found, false));
    EXPECT_EQ(found, 0);
    EXPECT_EQ(obj.DevIdx(), 0);  // a device index still unset takes the first match
    ASSERT_EQ(obj.InstList().size(), 2);
    const int second = IndexOf(obj.InstList(), "OX2-0002");
    ASSERT_GE(second, 0);
    EXPECT_EQ(obj.InstList()[second], QString::number(second) + "=   OX2-0002     (Orvex II)");

    EXPECT_TRUE(obj.EnumAllInstancesReturnBySerNo(QStringLiteral("OX2-0002"), found, true));
    EXPECT_EQ(found, second);
    EXPECT_FALSE(obj.EnumAllInstancesReturnBySerNo(QStringLiteral("OX2-0009"), found, false));
    EXPECT_EQ(found, -1);
    EXPECT_TRUE(obj.EnumAllInstancesReturnFirstByProduct(QStringLiteral("Orvex II"), found, false));
    for (int i = 0; i < 8; ++i) {
        bool open = true;
        Orvex2_ImportUnit::ORVEX2_USB_IsOpenDevice(i, open);
        EXPECT_FALSE(open) << "index " << i << " left open";
    }
}

struct ChoiceCase {
    QStringList params;
    int index;  // kSecond: wherever the device OX2-0002 is listed
};
constexpr int kSecond = 100;

class DeviceChoice : public MainObjOnDevice, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(DeviceChoice, FollowsTheSwitches) {
    AddDevices(2);
    TOrvex2_MainObj obj;
    int found = -1;
    obj.EnumAllInstancesReturnFirst(found, false);
    const int expected = GetParam().index == kSecond ? IndexOf(obj.InstList(), "OX2-0002") : GetParam().index;
    EXPECT_EQ(ChooseStartDevice(obj, ParseStartSwitches(GetParam().params)), expected)
        << GetParam().params.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(MainObjOnDevice, DeviceChoice,
                         ::testing::Values(ChoiceCase{{}, 0}, ChoiceCase{{"-serial=OX2-0002"}, kSecond},
                                           ChoiceCase{{"-serial='OX2-0009'"}, -1},
                                           // The index switch goes before serial and product.
                                           ChoiceCase{{"-serial=OX2-0002", "-devidx=0"}, 0},
                                           ChoiceCase{{"-devidx=x", "-serial=OX2-0002"}, kSecond},
                                           // Both given: the serial number decides, among devices
                                           // that answer to the product filter.
                                           ChoiceCase{{"-product=Orvex II", "-serial=OX2-0002"}, kSecond},
                                           ChoiceCase{{"-product=Orvex II"}, 0},
                                           ChoiceCase{{"-product=nothing-like-it"}, -1}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(MainObjOnDevice, InitCreatesOneFramePerModuleWithAFrameClass) {
    AddDevices(1);
    RegisterFrameClass("TFrmHDX614", &CreateTestFrame);  // the controller's class stays unregistered
    ASSERT_EQ(Init(true), 0) << Obj().ErrString().toStdString();
    TOrvex2_MainObj& obj = Obj();

    ASSERT_EQ(obj.OrvexFrames.size(), 2);
    EXPECT_EQ(obj.OrvexFrames[0]->SlotNr(), 100);
    EXPECT_EQ(obj.OrvexFrames[1]->SlotNr(), 200);
    EXPECT_EQ(obj.OrvexFrames[0]->objectName(), "HDX_100");
    EXPECT_EQ(obj.OrvexFrames[0]->ObjTypeCode(), 0x70);
    EXPECT_TRUE(obj.OrvexFrames[0]->Has2ndModule());
    EXPECT_TRUE(obj.OrvexFrames[0]->btnUpdateSecondaryModuleData->isVisibleTo(obj.OrvexFrames[0]));
    EXPECT_EQ(obj.MainKGD(), nullptr);
    EXPECT_EQ(obj.OrvexSerNo(), "OX2-0001");
    EXPECT_EQ(obj.Appearance(), "Orvex II");

    const QStringList lines = protocol.Lines();
    EXPECT_TRUE(lines.contains("     Velmora Laser Driver  Init : "));
    EXPECT_TRUE(lines.contains("     Initialised without restart"));
    EXPECT_TRUE(lines.contains("     Values will change on \"Apply\""));
    EXPECT_TRUE(lines.contains("     Dev.-Inst.    = 0"));
    EXPECT_TRUE(lines.contains("     Serial Number = 'OX2-0001'"));
    EXPECT_TRUE(lines.contains(" 100 Serial Number = 'HDX-21000317'"));
    EXPECT_TRUE(lines.contains("     SecMod. SerNo = 'HQA-21000555'"));
    EXPECT_TRUE(lines.contains("       Startmode   = 0"));
    EXPECT_FALSE(lines.contains("       Set to Mode = 0"));

    // Recall reaches every frame; Clear frees them and closes the device.
    obj.RecallPreset(1);
    auto* first = static_cast<TTestFrame*>(obj.OrvexFrames[0]);
    EXPECT_EQ(first->read, 2);  // primary and laser head
    EXPECT_EQ(first->discarded, 2);
    obj.Clear();
    EXPECT_TRUE(obj.OrvexFrames.isEmpty());
}

TEST_F(MainObjOnDevice, TheModeSwitchSetsTheDeviceMode) {
    AddDevices(1);
    Obj().SetModeSwitch(WorkingModeFromSwitch(QString("Volatile")));
    ASSERT_EQ(Init(), 0);
    EXPECT_TRUE(protocol.Lines().contains("       Set to Mode = 1"));
    EXPECT_EQ(devices[0]->workingModeWord(), 1);
}

// A laser head that cannot be read costs its module the frame, logged, and start-up goes on,
// whether the module comes early or last in the map.
struct HeadFailure {
    int armedByType;  // the frame whose creation makes the next head read fail
    int failingSlot;
    int keptSlot;
};

void PrintTo(const HeadFailure& f, std::ostream* os) { *os << "slot " << f.failingSlot; }

class HeadReadFails : public MainObjOnDevice, public ::testing::WithParamInterface<HeadFailure> {};

TEST_P(HeadReadFails, OnlyItsModuleLosesTheFrame) {
    AddDevices(1, [](sim::DeviceDescription& d) {
        for (auto& m : d.modules) m.uptime.reset();  // an uptime read would excuse the head
    });
    RegisterFrameClass("TFrmKGD614", &CreateTestFrame);
    RegisterFrameClass("TFrmHDX614", &CreateTestFrame);
    bool armed = false;
    frameCreated = [&](int type) {
        if (armed || type != GetParam().armedByType) return;
        armed = true;
        devices[0]->faults().stallNth(1, sim::RequestMatch::i2c(0xAE));
    };
    EXPECT_EQ(Init(), 0) << Obj().ErrString().toStdString();
    ASSERT_TRUE(armed);
    QVector<int> frameSlots;
    for (TFrmTemplate* frame : Obj().OrvexFrames) frameSlots << frame->SlotNr();
    EXPECT_EQ(frameSlots, (QVector<int>{0, GetParam().keptSlot}));
    const QString dropped = QString::asprintf(" in slot %3.3d gets no frame, its laser head: error ", GetParam().failingSlot);
    EXPECT_TRUE(Logged([&](const QString& line) { return line.contains(dropped); })) << Protocol();
}

INSTANTIATE_TEST_SUITE_P(MainObjOnDevice, HeadReadFails,
                         ::testing::Values(HeadFailure{0x40, 100, 200}, HeadFailure{0x70, 200, 100}),
                         [](const auto& info) { return "slot" + std::to_string(info.param.failingSlot); });

// The visible laser's device type is read for its footer after all frames exist; when that
// read fails for the last laser of the map, start-up goes on with a blank footer.
TEST_F(MainObjOnDevice, AnUnreadDeviceTypeLeavesTheFooterBlank) {
    AddDevices(1, [](sim::DeviceDescription& d) {
        d.product = "Kyrel";  // a family member whose frames get group captions
        sim::ModuleDescription laser;
        laser.type = "DOV";
        laser.serial = "DOV-21000900";
        laser.slot = 300;
        d.modules.push_back(laser);
    });
    RegisterFrameClass("TFrmKyrel_Dovan", &CreateTestFrame);
    frameCreated = [&](int) {
        devices[0]->faults().add({sim::RequestMatch::i2c(0xAC), sim::FaultAction::Stall, 0, 0});
    };
    EXPECT_EQ(Init(), 0) << Obj().ErrString().toStdString();
    devices[0]->faults().clear();
    EXPECT_EQ(Obj().FamilyMember(), ofmKyrel_Dovan);
    ASSERT_EQ(Obj().OrvexFrames.size(), 1);
    auto* footer = Obj().OrvexFrames[0]->findChild<QWidget*>(QStringLiteral("pnlFooter"));
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->property("Caption").toString(), " ");
    EXPECT_TRUE(Logged([](const QString& line) { return line.startsWith("     Device type in slot 300 not read: error -"); }))
        << Protocol();
}

TEST_F(MainObjOnDevice, ARefusedModeIsLoggedAndNotClaimed) {
    AddDevices(1, [](sim::DeviceDescription& d) {
        d.firmwareVersion = 0x0105;  // keeps no mode word: volatile is refused
        d.firmwareBuild = 419;
    });
    Obj().SetModeSwitch(WorkingModeFromSwitch(QString("volatile")));
    ASSERT_EQ(Init(), 0);
    EXPECT_FALSE(protocol.Lines().contains("       Set to Mode = 1"));
    EXPECT_TRUE(Logged([](const QString& line) { return line.startsWith("       Set to Mode 1 refused: error -"); }))
        << Protocol();
    EXPECT_TRUE(protocol.Lines().contains("       Mode stays  = 0"));
    EXPECT_EQ(Obj().GetFWWorkingMode(), 0);
}

TEST_F(MainObjOnDevice, AnUnusedIndexFailsTheOpen) {
    AddDevices(1);
    TOrvex2_MainObj obj;
    obj.SetDevIdx(3);
    EXPECT_NE(obj.Init(true, false, false, false, nullptr, nullptr, false, false, false, false), 0);
    EXPECT_FALSE(obj.ErrString().isEmpty());
    EXPECT_TRUE(obj.OrvexFrames.isEmpty());
}

}  // namespace
