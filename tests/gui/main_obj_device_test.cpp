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

#include <memory>

namespace {

// A frame class standing in for the real ones: records its operations.
class TTestFrame : public TFrmTemplate {
public:
    explicit TTestFrame(QWidget* owner) : TFrmTemplate(owner) {
        auto* slot = new QGroupBox(QStringLiteral("slot"), this);
        slot->setObjectName(QStringLiteral("SlotFrame"));
        setFixedWidth(300);
    }
    bool Apply() override { return ++applied, true; }
    bool GetOldParameters() override { return ++read, true; }
    bool CheckIfParamsChanged() override { return ParamsChanged(); }
    void Discard() override { ++discarded; }
    int applied = 0, read = 0, discarded = 0;
};

TFrmTemplate* CreateTestFrame(QWidget* owner, int) { return new TTestFrame(owner); }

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
        SetMessageBoxSink(nullptr);
        UnregisterFrameClasses();
        Orvex2_ImportUnit::FinalizeImportUnit();
    }
    // Devices from the demo description, serials counted on per device.
    void AddDevices(int count) {
        for (int k = 0; k < count; ++k) {
            auto desc = sim::DeviceDescription::demo();
            desc.serial = QStringLiteral("OX2-000%1").arg(k + 1).toStdString();
            devices.push_back(std::make_unique<sim::Device>(desc));
        }
        bed = std::make_unique<sim::UmockdevBed>();
        if (!sim::UmockdevBed::inMockEnvironment()) GTEST_SKIP() << "needs the umockdev preload; ctest sets it";
        for (auto& d : devices) bed->add(*d);
        guitest::Bind(QStringLiteral(GUI_REAL_LIBRARY_DIR));
    }
    QStringList messages;
    std::vector<std::unique_ptr<sim::Device>> devices;
    std::unique_ptr<sim::UmockdevBed> bed;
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
    QWidget host;
    host.setLayout(new QHBoxLayout);
    TStringList protocol;
    TOrvex2_MainObj obj;
    obj.SetProtocol(&protocol);
    obj.SetDevIdx(0);
    ASSERT_EQ(obj.Init(true, false, false, false, &host, nullptr, false, false, true, false), 0)
        << obj.ErrString().toStdString();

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
    TStringList protocol;
    TOrvex2_MainObj obj;
    obj.SetProtocol(&protocol);
    obj.SetDevIdx(0);
    obj.SetModeSwitch(WorkingModeFromSwitch(QString("Volatile")));
    ASSERT_EQ(obj.Init(true, false, false, false, nullptr, nullptr, false, false, false, false), 0);
    EXPECT_TRUE(protocol.Lines().contains("       Set to Mode = 1"));
    EXPECT_EQ(devices[0]->workingModeWord(), 1);
    obj.Clear();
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
