// The frame contract of every frame class the program registers, on the simulated full device
// (one module of every family) through the real library, its bridge and libusb, offscreen: each
// class is created through the frame-class table and keeps what the central object and the main
// form rely on. Modules whose class the program does not carry are named in the log.
#include <gtest/gtest.h>

#include "frame_classes.h"
#include "frames_device_fixture.h"
#include "frm_template.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>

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

QString ClassOf(const TFrmTemplate* frame) { return QString::fromLatin1(FrameClassFor(frame->ObjTypeCode())->className); }

// The frames whose Discard reads the module again before it shows the values read.
bool DiscardReReads(const QString& className) {
    return className == "TFrmPFX614" || className == "TFrmAGX_Quenra" || className == "TFrmBPX_Quenra";
}

// Discard writes nothing; only the frames that re-read call the library, and then only to read.
void ExpectDiscardWritesNothing(const QString& className, const QStringList& calls) {
    if (!DiscardReReads(className)) {
        EXPECT_TRUE(calls.isEmpty()) << calls.join(' ').toStdString();
        return;
    }
    for (const QString& call : calls) EXPECT_TRUE(call.contains("_Get") || call.contains("_Decode")) << call.toStdString();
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
        ExpectDiscardWritesNothing(className, CallsDuring([&] { frame->Discard(); }));
        if (!DiscardReReads(className)) {
            EXPECT_EQ(Mark(), mark);
        }
        EXPECT_FALSE(frame->ParamsChanged());
        EXPECT_FALSE(obj().CheckApplyHot());
    }
    EXPECT_EQ(host->minimumWidth(), widths);
    // The full device has a module for every class in the table but the test site's meters.
    for (const QString& name : RegisteredFrameClasses())
        EXPECT_TRUE(classesWithFrames.contains(name) || name.startsWith("TFrmRDX")) << name.toStdString() << " got no frame";
}

// The first control of this kind that the user can reach on the frame.
template <typename Control>
Control* FirstClickable(TFrmTemplate* frame) {
    for (Control* control : frame->findChildren<Control*>())
        if (control->isVisibleTo(frame) && control->isEnabled()) return control;
    return nullptr;
}

// A user's edit of one control: made, and whether the control shows it.
struct UserEdit {
    std::function<void(bool edited)> show;  // the edit, or back to the value before
    std::function<bool()> showsEdit;
};

// The edits a user makes with the first check box and the first list of the frame.
std::vector<UserEdit> EditsOf(TFrmTemplate* frame) {
    std::vector<UserEdit> edits;
    if (auto* box = FirstClickable<QCheckBox>(frame)) {
        const bool before = box->isChecked();
        edits.push_back({[box, before](bool edited) { box->setChecked(edited != before); },  // acts as a click
                         [box, before] { return box->isChecked() != before; }});
    }
    if (auto* list = FirstClickable<QComboBox>(frame); list && list->count() > 1) {
        const int before = list->currentIndex();
        const int other = before == 0 ? 1 : 0;
        edits.push_back({[list, before, other](bool edited) {
                             list->setCurrentIndex(edited ? other : before);
                             emit list->activated(list->currentIndex());  // as the user's choice
                         },
                         [list, other] { return list->currentIndex() == other; }});
    }
    return edits;
}

// Every parameter a user edits on any frame: the edit lights Apply, Discard takes it back
// without a write, Apply writes it and the re-read leaves the frame unchanged.
TEST_F(FrameContractOnFullDevice, AnEditLightsApplyDiscardTakesItBackApplyWritesIt) {
    int edited = 0;
    for (TFrmTemplate* frame : obj().OrvexFrames) {
        for (const UserEdit& edit : EditsOf(frame)) {
            SCOPED_TRACE(frame->objectName().toStdString() + " edit " + std::to_string(edited));
            edit.show(true);
            if (!frame->ParamsChanged()) {  // an action, not a parameter
                edit.show(false);
                continue;
            }
            ++edited;
            EXPECT_TRUE(obj().CheckApplyHot());
            ExpectDiscardWritesNothing(ClassOf(frame), CallsDuring([&] { frame->Discard(); }));
            EXPECT_FALSE(frame->ParamsChanged());
            EXPECT_FALSE(edit.showsEdit());

            edit.show(true);
            EXPECT_TRUE(frame->Apply());
            EXPECT_FALSE(frame->ParamsChanged());
            EXPECT_TRUE(edit.showsEdit());  // as the module reads back
        }
    }
    EXPECT_GT(edited, 1);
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
