// The frame contract of every frame class the program registers, on the simulated full device
// (one module of every family) through the real library, its bridge and libusb, offscreen: each
// class is created through the frame-class table and keeps what the central object and the main
// form rely on. Modules whose class the program does not carry are named in the log.
#include <gtest/gtest.h>

#include "frame_classes.h"
#include "frames_device_fixture.h"
#include "core/frm_template.h"
#include "frames/param_frame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QSet>
#include <QToolButton>

#include <cmath>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace W = Orvex2_ImportUnit;

namespace {

// What the program's link alone put into the table, before any test touched it.
QStringList gClassesAtStart;

class CaptureRegisteredClasses : public ::testing::Environment {
public:
    void SetUp() override { gClassesAtStart = RegisteredFrameClasses(); }
};
[[maybe_unused]] const auto* const kCapture = ::testing::AddGlobalTestEnvironment(new CaptureRegisteredClasses);

// The classes the module-type table names, each once.
QStringList ClassesOfTheTypeTable() {
    QStringList names;
    for (int type = 0; type < 256; ++type)
        if (const TFrameClassRow* row = FrameClassFor(type)) names << QString::fromLatin1(row->className);
    names.removeDuplicates();
    names.sort();
    return names;
}

TEST(FrameClasses, EveryFrameFolderJoinsTheProgramsLink) {
    EXPECT_TRUE(gClassesAtStart.contains("TFrmKGD614"));
    EXPECT_TRUE(gClassesAtStart.contains("TFrmHDX614"));
    EXPECT_TRUE(gClassesAtStart.contains("TFrmTBX614"));
    EXPECT_TRUE(gClassesAtStart.contains("TFrmBPX_Quenra"));
    EXPECT_TRUE(gClassesAtStart.contains("TFrmPFX614"));
    EXPECT_TRUE(gClassesAtStart.contains("TFrmTRX_Quenra"));
    EXPECT_TRUE(gClassesAtStart.contains("TFrmKyrel_Dovan"));
    EXPECT_TRUE(gClassesAtStart.contains("TFrmAGX_Quenra"));
    EXPECT_TRUE(gClassesAtStart.contains("TFrmCKG614"));
    EXPECT_TRUE(gClassesAtStart.contains("TFrmSelvin"));
    // A registered class that no module type names would never get a frame.
    for (const QString& name : gClassesAtStart) EXPECT_TRUE(ClassesOfTheTypeTable().contains(name)) << name.toStdString();
    // Registering again gives the same table.
    UnregisterFrameClasses();
    RegisterAllFrameClasses();
    EXPECT_EQ(RegisteredFrameClasses(), gClassesAtStart);
}

// What a frame declares of its class beyond the contract (every frame class is a module frame).
bool DiscardReadsModule(const TFrmTemplate* frame) {
    const auto* module = dynamic_cast<const TModuleFrame*>(frame);
    return module && module->DiscardReadsModule();
}
bool OnlyOnTheTestSite(const TFrmTemplate* frame) {
    const auto* module = dynamic_cast<const TModuleFrame*>(frame);
    return module && module->OnlyOnTheTestSite();
}

// Discard writes nothing and reaches the module only in the frames that declare a re-read, and
// then only to read; decoding a value into its text reaches no module.
void ExpectDiscardWritesNothing(const TFrmTemplate* frame, const QStringList& calls) {
    for (const QString& call : calls) {
        if (call.contains("_Decode")) continue;
        EXPECT_TRUE(DiscardReadsModule(frame) && call.contains("_Get")) << call.toStdString();
    }
}

class FrameContractOnFullDevice : public FramesDeviceFixture {
protected:
    FrameContractOnFullDevice() : FramesDeviceFixture(sim::DeviceDescription::full(), &RegisterAllFrameClasses) {}
};

TEST_F(FrameContractOnFullDevice, EveryRegisteredClassKeepsTheFrameContract) {
    QStringList classesWithFrames;
    int widths = 0;
    for (TFrmTemplate* frame : obj().OrvexFrames) {
        const TFrameClassRow* row = FrameClassFor(frame->ObjTypeCode());
        ASSERT_NE(row, nullptr);
        const QString className = QString::fromLatin1(row->className);
        SCOPED_TRACE(className.toStdString() + " in slot " + frame->SlotStr().toStdString());
        classesWithFrames << className;

        // Create: the constructor alone gives the width by which the host panel grew (Init
        // may narrow the frame, as the controller does without the internal library).
        std::unique_ptr<TFrmTemplate> fresh(FrameConstructorFor(row->className)(nullptr, frame->ObjTypeCode()));
        widths += fresh->width();
        EXPECT_LE(frame->width(), fresh->width());
        // The host's layout is asked for the design height.
        EXPECT_EQ(frame->sizeHint().height(), fresh->height());

        // Init: identity, placement and the controls the caption pass writes.
        QString abbr;
        W::ORVEX2_COM_DecodeModuleTypeAbbr(frame->ObjTypeCode(), abbr);
        EXPECT_EQ(frame->objectName(), abbr + "_" + frame->SlotStr());
        EXPECT_EQ(frame->parentWidget(), host.get());
        EXPECT_EQ(frame->DevIdx(), 0);
        auto* slotFrame = frame->findChild<QGroupBox*>("SlotFrame");
        ASSERT_NE(slotFrame, nullptr);
        EXPECT_EQ(slotFrame->title(), "   Slot " + frame->SlotStr() + "   ");
        // The slot box fills the frame, 1 pixel in on both sides.
        EXPECT_EQ(slotFrame->geometry().left(), 1);
        EXPECT_EQ(slotFrame->width(), frame->width() - 2);
        EXPECT_NE(frame->findChild<QWidget*>("pnlTypeFrame"), nullptr);
        EXPECT_NE(frame->findChild<QWidget*>("pnlFooter"), nullptr);
        EXPECT_TRUE(frame->btnUpdatePrimaryModuleData->isVisibleTo(frame));  // module-data updates on
        EXPECT_EQ(frame->btnUpdateSecondaryModuleData->isVisibleTo(frame), frame->Has2ndModule());
        EXPECT_FALSE(frame->ParamsChanged());
        EXPECT_FALSE(frame->CheckIfParamsChanged());

        // Apply and Discard on an unchanged frame: nothing written, nothing logged, unchanged.
        const qsizetype mark = Mark();
        EXPECT_TRUE(CallsDuring([&] { EXPECT_TRUE(frame->Apply()); }).isEmpty());
        EXPECT_EQ(Mark(), mark);
        ExpectDiscardWritesNothing(frame, CallsDuring([&] { frame->Discard(); }));
        if (!DiscardReadsModule(frame)) {
            EXPECT_EQ(Mark(), mark);
        }
        EXPECT_FALSE(frame->ParamsChanged());
        EXPECT_FALSE(obj().CheckApplyHot());
    }
    EXPECT_EQ(host->minimumWidth(), widths);
    // The full device has a module for every class in the table but those of the test site.
    for (const QString& name : RegisteredFrameClasses()) {
        if (classesWithFrames.contains(name)) continue;
        std::unique_ptr<TFrmTemplate> fresh(FrameConstructorFor(name.toLatin1().constData())(nullptr, 0));
        EXPECT_TRUE(OnlyOnTheTestSite(fresh.get())) << name.toStdString() << " got no frame";
    }
}

// A control the user can reach on the frame now.
bool Reachable(TFrmTemplate* frame, QWidget* control) { return control->isVisibleTo(frame) && control->isEnabled(); }

// A user's edit of one control: what it shows now kept, the edit made or taken back, and
// whether the control shows the edit.
struct UserEdit {
    QString kind, control;
    std::function<bool()> reachable;
    std::function<void()> remember;
    std::function<void(bool edited)> show;
    std::function<bool()> showsEdit;
};

// The edits a user makes on the frame: every check box clicked, every list set to another item,
// every numeric edit one step up (or down at its top), each as the user does it.
std::vector<UserEdit> EditsOf(TFrmTemplate* frame) {
    std::vector<UserEdit> edits;
    for (QCheckBox* box : frame->findChildren<QCheckBox*>()) {
        auto before = std::make_shared<bool>();
        edits.push_back({"check box", box->objectName() + " \"" + box->text() + "\"", [frame, box] { return Reachable(frame, box); },
                         [box, before] { *before = box->isChecked(); },
                         [box, before](bool edited) {
                             if (box->isChecked() != (edited != *before)) box->click();
                         },
                         [box, before] { return box->isChecked() != *before; }});
    }
    for (QComboBox* list : frame->findChildren<QComboBox*>()) {
        auto before = std::make_shared<int>(), other = std::make_shared<int>();
        edits.push_back({"list", list->objectName(), [frame, list] { return Reachable(frame, list) && list->count() > 1; },
                         [list, before, other] {
                             *before = list->currentIndex();
                             *other = *before == 0 ? 1 : 0;
                         },
                         [list, before, other](bool edited) {
                             list->setCurrentIndex(edited ? *other : *before);
                             emit list->activated(list->currentIndex());  // as the user's choice
                         },
                         [list, other] { return list->currentIndex() == *other; }});
    }
    for (TParamEdit* edit : frame->findChildren<TParamEdit*>()) {
        auto before = std::make_shared<double>();
        edits.push_back({"numeric edit", edit->objectName(), [frame, edit] { return Reachable(frame, edit) && !edit->ReadOnly(); },
                         [edit, before] { *before = edit->Value(); },
                         [edit, before](bool edited) {
                             if (!edited) {
                                 edit->Editor()->setText(QString::number(*before, 'f', edit->Digits()));
                                 edit->DoApply(true);
                             } else if (edit->UseMax() && *before + edit->Increment() > edit->MaxValue()) {
                                 edit->DownButton()->click();
                             } else {
                                 edit->UpButton()->click();
                             }
                         },
                         [edit, before] { return std::fabs(edit->Value() - *before) >= edit->Increment() / 2; }});
    }
    return edits;
}

// Every parameter a user edits on any frame: the edit lights Apply, Discard takes it back
// without a write, Apply writes it and the re-read leaves the frame unchanged. A write that needs
// the internal library fails without it (-9900) and the frame shows the module's value again.
TEST_F(FrameContractOnFullDevice, AnEditLightsApplyDiscardTakesItBackApplyWritesIt) {
    QSet<QString> kindsEdited;
    for (TFrmTemplate* frame : obj().OrvexFrames) {
        for (const UserEdit& edit : EditsOf(frame)) {
            if (!edit.reachable()) continue;  // hidden or locked, also by an earlier edit
            SCOPED_TRACE(frame->objectName().toStdString() + " " + edit.control.toStdString());
            edit.remember();
            edit.show(true);
            if (!frame->ParamsChanged()) {  // an action, not a parameter
                edit.show(false);
                continue;
            }
            kindsEdited << edit.kind;
            EXPECT_TRUE(obj().CheckApplyHot());
            ExpectDiscardWritesNothing(frame, CallsDuring([&] { frame->Discard(); }));
            EXPECT_FALSE(frame->ParamsChanged());
            EXPECT_FALSE(edit.showsEdit());
            if (!edit.reachable()) continue;  // Discard may park an intensity

            edit.show(true);
            const qsizetype mark = Mark();
            const bool applied = frame->Apply();
            EXPECT_FALSE(frame->ParamsChanged());
            if (applied) {
                EXPECT_TRUE(edit.showsEdit());  // as the module reads back
                continue;
            }
            EXPECT_FALSE(LinesSince(mark).filter("failed (-9900)").isEmpty()) << LinesSince(mark).join('\n').toStdString();
            EXPECT_FALSE(edit.showsEdit());
        }
    }
    EXPECT_EQ(kindsEdited, QSet<QString>({"check box", "list", "numeric edit"}));
}

TEST_F(FrameContractOnFullDevice, AModuleWithoutItsFrameClassIsNamedAndKeepsItsSideEffects) {
    // Slot and frame class of every module of the full device whose type has one.
    const std::map<int, const char*> kClassBySlot = {
        {0, "TFrmKGD614"},      {100, "TFrmHDX614"},     {300, "TFrmCKG614"},      {400, "TFrmCKG614"},
        {500, "TFrmTBX614"},    {600, "TFrmPFX614"},     {700, "TFrmAGX_Quenra"},  {800, "TFrmBPX_Quenra"},
        {910, "TFrmTRX_Quenra"}, {920, "TFrmKyrel_Dovan"}, {930, "TFrmKyrel_Dovan"}, {940, "TFrmSelvin"}};
    const QStringList lines = protocol.Lines();
    const auto lineOfSlot = [&](int slot) {
        const QString head = QString::asprintf(" %3.3d No frame for \"", slot);
        for (const QString& line : lines)
            if (line.startsWith(head)) return line;
        return QString();
    };
    for (const auto& [slot, className] : kClassBySlot) {
        SCOPED_TRACE(className);
        const QString line = lineOfSlot(slot);
        if (FrameConstructorFor(className)) {
            EXPECT_TRUE(line.isEmpty()) << line.toStdString();
        } else {
            EXPECT_TRUE(line.endsWith(QStringLiteral("\": ") + className + " is not built into this program"))
                << line.toStdString();
        }
    }
    // A type without any frame class (NHX in slot 200) is no gap.
    EXPECT_TRUE(lineOfSlot(200).isEmpty());
    // The pulse-waveform and temperature modules make the product a Mirax, frame or not.
    EXPECT_EQ(obj().FamilyMember(), ofmMirax);
}

}  // namespace
