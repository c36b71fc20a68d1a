// The central object on simulated devices, through the real library and its bridge onto
// libusb (umockdev test bed), offscreen: device walks and the start's device choice, Init with
// its protocol and one frame per module type that has a frame class.
#include <gtest/gtest.h>

#include "core/frame_factory.h"
#include "core/frm_orvex2.h"
#include "core/frm_template.h"
#include "gui_test_support.h"
#include "core/message_boxes.h"
#include "core/modal_dialogs.h"
#include "core/orvex2_main_obj.h"

#include <sim/device.h>
#include <sim/umockdev_bed.h>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

bool applyThrows = false;  // the test frames' Apply raises

// A frame class standing in for the real ones: records its operations.
class TTestFrame : public TFrmTemplate {
public:
    explicit TTestFrame(QWidget* owner) : TFrmTemplate(owner) {
        auto* slot = new QGroupBox(QStringLiteral("slot"), this);
        slot->setObjectName(QStringLiteral("SlotFrame"));
        (new QWidget(this))->setObjectName(QStringLiteral("pnlFooter"));
        (new QWidget(this))->setObjectName(QStringLiteral("pnlTypeFrame"));
        setFixedWidth(300);
    }
    bool Apply() override {
        ++applied;
        if (applyThrows) throw std::runtime_error("the frame's write failed");
        return true;
    }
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
        applyThrows = false;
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

// The product the program serves follows the device's texts, the last match winning; the
// members between the KLD 630 and the Fennic give the frames their group captions.
struct FamilyCase {
    const char* product;
    TFamilyMember member;
    const char* appearance;
    const char* controllerCaption;  // null: the frame's captions stay
};

void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.product; }

class FamilyMember : public MainObjOnDevice, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(FamilyMember, FollowsTheDescriptorsAndSetsTheCaptions) {
    const FamilyCase& c = GetParam();
    AddDevices(1, [&c](sim::DeviceDescription& d) { d.product = c.product; });
    RegisterFrameClass("TFrmKGD614", &CreateTestFrame);
    ASSERT_EQ(Init(), 0) << Obj().ErrString().toStdString();
    EXPECT_EQ(Obj().FamilyMember(), c.member);
    EXPECT_EQ(Obj().Appearance().toStdString(), c.appearance);
    ASSERT_EQ(Obj().OrvexFrames.size(), 1);
    TFrmTemplate* controller = Obj().OrvexFrames[0];
    EXPECT_EQ(Obj().MainKGD(), controller);
    const QVariant caption = controller->findChild<QWidget*>(QStringLiteral("pnlTypeFrame"))->property("Caption");
    const QString title = controller->findChild<QGroupBox*>(QStringLiteral("SlotFrame"))->title();
    if (c.controllerCaption) {
        EXPECT_EQ(caption.toString().toStdString(), c.controllerCaption);
        EXPECT_EQ(title, " ");
    } else {
        EXPECT_FALSE(caption.isValid());
        EXPECT_EQ(title, "slot");
    }
}

INSTANTIATE_TEST_SUITE_P(
    MainObjOnDevice, FamilyMember,
    ::testing::Values(FamilyCase{"Orvex II", ofmKLD61x, "Orvex II", nullptr},
                      FamilyCase{"Orvex II QTL 250", ofmMirax, "QTL 250", nullptr},
                      FamilyCase{"Quenra", ofmQuenra, "Quenra", "Main Controller"},
                      FamilyCase{"Dovan", ofmKyrel_Dovan, "Kyrel/IR", "Main Controller"},
                      FamilyCase{"Selvin VMintLTS", ofmVMLaserTestSite, "VM Inhouse Laser Test Site", nullptr}),
    [](const auto& info) { return "member" + std::to_string(int(info.param.member)); });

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

// The visible laser's device type is read for its footer after all frames exist; when the last
// laser of the map holds no constants to read it from, start-up goes on with a blank footer.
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
    // The constants block renamed: the map reading holds a working image without it.
    const auto memory = devices[0]->memory(300)->bytes();
    const std::string_view tag = "UI_Consts";
    const auto at = std::search(memory.begin(), memory.end(), tag.begin(), tag.end());
    ASSERT_NE(at, memory.end());
    at[8] = '2';
    EXPECT_EQ(Init(), 0) << Obj().ErrString().toStdString();
    EXPECT_EQ(Obj().FamilyMember(), ofmKyrel_Dovan);
    ASSERT_EQ(Obj().OrvexFrames.size(), 1);
    auto* footer = Obj().OrvexFrames[0]->findChild<QWidget*>(QStringLiteral("pnlFooter"));
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->property("Caption").toString(), " ");
    EXPECT_TRUE(Logged([](const QString& line) { return line.startsWith("     Device type in slot 300 not read: error -"); }))
        << Protocol();
}

TEST_F(MainObjOnDevice, TheFormIsSizedAlsoWhenAFrameRaises) {
    AddDevices(1);
    RegisterFrameClass("TFrmHDX614", &CreateTestFrame);
    int built = 0;
    frameCreated = [&](int) {
        if (++built == 2) throw std::runtime_error("no room for the frame");
    };
    TFrmOrvex2 form;
    Obj().SetMainForm(&form);
    EXPECT_THROW(Init(), std::runtime_error);
    EXPECT_EQ(form.maximumWidth(), 208 + 300 + 3);  // the frames before the failure count
    Obj().SetMainForm(nullptr);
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

// ---- the main form's preset and apply services on the central object -----------------------

class FormOnDevice : public MainObjOnDevice {
protected:
    void StartForm(const QStringList& params) {
        AddDevices(1);
        RegisterFrameClass("TFrmHDX614", &CreateTestFrame);
        form = std::make_unique<TFrmOrvex2>();
        ASSERT_TRUE(form->FormCreate(params)) << messages.join('\n').toStdString();
        ASSERT_EQ(form->Orvex2->OrvexFrames.size(), 2);
    }
    void TearDown() override {
        Orvex2_ImportUnit::SetTraceLibCall(nullptr);
        SetModalSink(nullptr);
        form.reset();
        MainObjOnDevice::TearDown();
    }
    // The firmware-family calls `handler` makes, by operation name.
    static QStringList FirmwareCalls(const std::function<void()>& handler) {
        QStringList names;
        Orvex2_ImportUnit::SetTraceLibCall([&names](int kind, int, const char* name, int) {
            const QString call = QString::fromLatin1(name);
            if (kind == 1 && call.startsWith("ORVEX2_FWR_")) names << call.mid(11);
        });
        try {
            handler();
        } catch (const std::runtime_error&) {
            names << "(raised)";
        }
        Orvex2_ImportUnit::SetTraceLibCall(nullptr);
        return names;
    }
    std::unique_ptr<TFrmOrvex2> form;
};

TEST_F(FormOnDevice, APresetReachesEveryModuleAndItsHead) {
    StartForm({"-devidx=0"});
    form->Orvex2->SaveAsPreset(2, QStringLiteral("two heads"));
    EXPECT_EQ(form->MemoPS2->toPlainText(), "two heads");
    EXPECT_TRUE(form->btnRecallFromPS2->isEnabled());
    for (int slot : {100, 200})
        for (bool primary : {true, false}) {
            bool filled = false;
            QString comment;
            EXPECT_EQ(Orvex2_ImportUnit::ORVEX2_COM_GetPresetInfo(0, slot, primary, 2, filled, comment), 0);
            EXPECT_TRUE(filled) << "slot " << slot << (primary ? "" : " head");
            EXPECT_EQ(comment.toStdString(), "two heads");
        }

    // Without a comment the time of storing stands for it.
    form->Orvex2->SaveAsPreset(1, QString());
    const QString stamp = form->memoPS1->toPlainText();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}/\\d{2}/\\d{2}-\\d{2}:\\d{2}:\\d{2}$")).match(stamp).hasMatch())
        << stamp.toStdString();
    bool filled = false;
    QString comment;
    Orvex2_ImportUnit::ORVEX2_COM_GetPresetInfo(0, 100, true, 1, filled, comment);
    EXPECT_EQ(comment, stamp);
}

// Store Preset goes through its comment dialog: Cancel leaves the device's preset as it was,
// OK stores the typed comment in every module.
TEST_F(FormOnDevice, StorePresetStoresOnlyAfterOK) {
    StartForm({"-devidx=0"});
    int answer = QDialog::Rejected;
    SetModalSink([&](QDialog& dialog) {
        if (auto* comment = dialog.findChild<QPlainTextEdit*>()) comment->setPlainText(QStringLiteral("after OK"));
        return answer;
    });
    const auto stored = [] {
        bool filled = false;
        QString comment;
        Orvex2_ImportUnit::ORVEX2_COM_GetPresetInfo(0, 100, true, 1, filled, comment);
        return filled ? comment : QString();
    };
    form->btnStoreAsPS1->click();
    EXPECT_EQ(stored(), QString());
    EXPECT_FALSE(form->btnRecallFromPS1->isEnabled());
    answer = QDialog::Accepted;
    form->btnStoreAsPS1->click();
    EXPECT_EQ(stored(), QStringLiteral("after OK"));
    EXPECT_TRUE(form->btnRecallFromPS1->isEnabled());
}

TEST_F(FormOnDevice, AFailedSaveLeavesTheRecallButtonAsItWas) {
    StartForm({"-devidx=0"});
    ASSERT_FALSE(form->btnRecallFromPS1->isEnabled());
    devices[0]->faults().stallAll(sim::RequestMatch::request(0xAF));
    form->Orvex2->SaveAsPreset(1, QStringLiteral("never stored"));
    devices[0]->faults().clear();
    EXPECT_EQ(form->memoPS1->toPlainText(), "never stored");
    EXPECT_FALSE(form->btnRecallFromPS1->isEnabled());
    EXPECT_TRUE(messages.isEmpty());  // reported nowhere but in the buttons
}

TEST_F(FormOnDevice, TheApplyHighlightFollowsTheFramesChanges) {
    StartForm({"-devidx=0"});
    TOrvex2_MainObj& obj = *form->Orvex2;
    obj.OrvexFrames[1]->SetParamsChanged(true);
    EXPECT_TRUE(obj.CheckApplyHot());
    EXPECT_FALSE(form->btnStoreAsPS1->isEnabled());
    EXPECT_FALSE(form->btnStoreAsPS2->isEnabled());
    obj.OrvexFrames[1]->SetParamsChanged(false);
    EXPECT_FALSE(obj.CheckApplyHot());
    EXPECT_TRUE(form->btnStoreAsPS1->isEnabled());
    obj.Clear();  // no frames: nothing to apply
    EXPECT_FALSE(obj.CheckApplyHot());
    EXPECT_TRUE(form->btnStoreAsPS2->isEnabled());
}

// Apply and Discard keep the permanent values around the frames' work when the device does not
// store every change itself; the mode is set again even when a frame raises.
struct ModeCase {
    const char* name;
    const char* modeSwitch;  // empty: none
    bool discard;
    bool frameRaises;
    QStringList calls;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class WorkingModeAround : public FormOnDevice, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(WorkingModeAround, ApplyAndDiscard) {
    const ModeCase& c = GetParam();
    QStringList params{"-devidx=0"};
    if (*c.modeSwitch) params << QString::fromLatin1(c.modeSwitch);
    StartForm(params);
    applyThrows = c.frameRaises;
    const QStringList calls =
        FirmwareCalls([this, &c] { c.discard ? form->btnDiscardClick() : form->btnApplyClick(); });
    EXPECT_EQ(calls.join(' ').toStdString(), c.calls.join(' ').toStdString());
    auto* first = static_cast<TTestFrame*>(form->Orvex2->OrvexFrames[0]);
    EXPECT_EQ(c.discard ? first->discarded : first->applied, 1);
}

INSTANTIATE_TEST_SUITE_P(
    FormOnDevice, WorkingModeAround,
    ::testing::Values(
        ModeCase{"ApplyStayPermanent", "", false, false, {"GetWorkingMode"}},
        ModeCase{"ApplyVolatile", "-mode=volatile", false, false,
                 {"GetWorkingMode", "StoreAsPermanentValues", "StoreAsPermanentValues", "SetWorkingMode"}},
        ModeCase{"ApplyVolatileFrameRaises", "-mode=volatile", false, true,
                 {"GetWorkingMode", "StoreAsPermanentValues", "StoreAsPermanentValues", "SetWorkingMode", "(raised)"}},
        ModeCase{"DiscardStayPermanent", "", true, false, {"GetWorkingMode"}},
        ModeCase{"DiscardFastUpdating", "-mode=fastupdating", true, false,
                 {"GetWorkingMode", "RollBackToPermanentValues", "SetWorkingMode"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
