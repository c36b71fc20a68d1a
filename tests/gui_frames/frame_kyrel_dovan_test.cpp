// The visible-laser frame on simulated devices through the real library, its bridge and libusb,
// offscreen: the visible-UV laser in slot 920 and the visible-IR one in 930 of the full device,
// and visible-UV lasers whose tables or ranges differ from the default ones.
#include <gtest/gtest.h>

#include "frames/frame_registration.h"
#include "frames_device_fixture.h"
#include "frames/frm_kyrel_dovan.h"
#include "core/protocol_lines.h"

#include <sim/module_family.h>
#include <sim/modules/kyr_dov_model.h>

#include <algorithm>

namespace {

using sim::kyr_dov::PumpController;
using sim::kyr_dov::TriggerController;
// Slots of the full device that hold the two lasers. The slot number also ends the frame's object
// name, as in "KYR_920".
constexpr int kKyrSlot = 920;
constexpr int kDovSlot = 930;
// Keys into the trigger controller's stored values: the word last written for the source and the
// one for the level.
constexpr uint8_t kSourceCommand = 0x31, kLevelCommand = 0x32;
// Key of the fan's duty register in the pump controller. The tests see 0 there while the fan is
// stopped and 100 once it has been switched on.
constexpr uint8_t kFanPwm = 0x08;

// The order matters, since the position is the source index used throughout. Indices 0 and 1 are
// internal and offer frequency dividers; 2 to 4 are external and offer a trigger level instead.
const QStringList kSources{"int. high", "int. low", "ext. rising", "ext. falling", "ext. NIM"};

QStringList ItemsOf(const QComboBox* box) {
    QStringList items;
    for (int k = 0; k < box->count(); ++k) items << box->itemText(k);
    return items;
}

// Builds the log block a successful read leaves: blank line, rule, title, rule, blank line, the
// values, blank line. The title is therefore the third entry, which
// InitReadsBothLasersOfTheFullDevice uses to find the start of the block.
QStringList ReadDeviceBlock(const QString& name, const QStringList& values) {
    QStringList block{QString(), ProtocolRuleLine(), "     " + name + "   Read Device : ", ProtocolRuleLine(), QString()};
    return block << values << QString();
}

// The frame of a slot among the central object's frames.
TFrmKyrel_Dovan* FrameOfSlot(TOrvex2_MainObj& obj, int slot) {
    // The first frame with the slot number decides. If it is of another class the cast yields
    // null, as does a slot without a frame, so callers check the result before using it.
    for (TFrmTemplate* frame : obj.OrvexFrames)
        if (frame->SlotNr() == slot) return dynamic_cast<TFrmKyrel_Dovan*>(frame);
    return nullptr;
}

class KyrelDovanFrame : public FramesDeviceFixture {
protected:
    // The description is a parameter so that the variants below can pass a device with altered
    // module content. It is moved on because the fixture takes it before the body of any derived
    // constructor runs.
    explicit KyrelDovanFrame(sim::DeviceDescription description = sim::DeviceDescription::full())
        : FramesDeviceFixture(std::move(description), &RegisterModuleFrames) {}
    void SetUp() override {
        FramesDeviceFixture::SetUp();
        // A skip in the base SetUp merely returns to here, so it has to be checked before the
        // asserts and the frame lookup, which need a started library.
        if (IsSkipped()) return;
        ASSERT_EQ(initResult, 0) << obj().ErrString().toStdString();
        kyr = FrameOfSlot(obj(), kKyrSlot);
        ASSERT_NE(kyr, nullptr);
    }
    // Trigger() and Pump() give direct access to the simulated hardware, so a test can compare
    // what arrived in the module with what the frame claims. Both dereference the lookup at once
    // and so need a laser in slot 920.
    TriggerController& Trigger() { return *device.find<TriggerController>(kKyrSlot, sim::kyr_dov::kTriggerController); }
    PumpController& Pump() { return *device.find<PumpController>(kKyrSlot, sim::kyr_dov::kPump); }
    // Asks for the control's own hidden flag. isVisible() would also depend on every parent being
    // on screen.
    static bool Shown(const QWidget* control) { return !control->isHidden(); }

    // Borrowed from the central object's frame list and not deleted here. It is null until SetUp
    // has found the frame.
    TFrmKyrel_Dovan* kyr = nullptr;
};

TEST_F(KyrelDovanFrame, InitReadsBothLasersOfTheFullDevice) {
    struct Case {
        int slot;
        QString name, deviceType;
    };
    for (const Case& c : {Case{kKyrSlot, "KYR_920", "KYR 405 nm"}, Case{kDovSlot, "DOV_930", "DOV 785 nm"}}) {
        SCOPED_TRACE(c.name.toStdString());
        TFrmKyrel_Dovan* frame = FrameOfSlot(obj(), c.slot);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->objectName(), c.name);
        EXPECT_EQ(frame->width(), 140);
        EXPECT_EQ(frame->pnlType->Caption(), "Kyrel/IR");
        EXPECT_EQ(frame->pnlFooter->Caption(), c.deviceType);
        EXPECT_EQ(ItemsOf(frame->cbxTrigSrc), kSources);
        EXPECT_EQ(frame->cbxTrigSrc->currentIndex(), 0);
        // The first internal source with its power-up divider "40 MHz".
        EXPECT_TRUE(Shown(frame->cbxFrequency));
        EXPECT_TRUE(Shown(frame->lblFrequency));
        EXPECT_FALSE(Shown(frame->pedTrigLevel));
        EXPECT_FALSE(Shown(frame->lblTrigLvl));
        EXPECT_EQ(ItemsOf(frame->cbxFrequency),
                  QStringList({"80 MHz", "40 MHz", "20 MHz", "10 MHz", "5 MHz", "2.5 MHz"}));
        EXPECT_EQ(frame->cbxFrequency->currentIndex(), 1);
        EXPECT_EQ(frame->FreqDivData[1][5].iFrequency, 10000);
        // Limits are kept as integers: the level in mV, the intensity in permille. The edit boxes
        // show volts and percent, so -1000 mV appears as -1.0 and an intensity step of 5 means 0.5
        // %.
        EXPECT_EQ(std::tuple(frame->TrigLvlMaxVal(), frame->TrigLvlMinVal(), frame->TrigLvlStepVal()),
                  std::tuple(1000, -1000, 50));
        EXPECT_EQ(std::tuple(frame->IntensityMaxVal(), frame->IntensityMinVal(), frame->IntensityStepVal()),
                  std::tuple(1000, 0, 5));
        EXPECT_DOUBLE_EQ(frame->pedTrigLevel->MinValue(), -1.0);
        EXPECT_DOUBLE_EQ(frame->pedIntensity->Value(), 50.0);
        EXPECT_FALSE(frame->chkFanSwitch->isChecked());
        EXPECT_TRUE(frame->chkFanSwitch->isEnabled());
        EXPECT_FALSE(frame->pnlVMInternal->isVisibleTo(frame));  // no internal library
        EXPECT_FALSE(frame->ParamsChanged());

        const QStringList expected = ReadDeviceBlock(c.name, {"     Triggered : int. high", "     Frequency : 40 MHz",
                                                              "     Intensity : 50.0 %", "     Fan       : not running"});
        const QStringList lines = protocol.Lines();
        const qsizetype at = lines.indexOf("     " + c.name + "   Read Device : ");
        // The block starts two lines above its title, so a smaller index, including -1 for a
        // missing title, would give mid() a wrong start.
        ASSERT_GE(at, 2);
        EXPECT_EQ(lines.mid(at - 2, expected.size()), expected);
    }
}

TEST_F(KyrelDovanFrame, ChoosingASourceShowsItsLevelOrItsDividers) {
    struct Case {
        int source;
        bool dividers, level;
    };
    // The frame starts on source 0, so the order makes each step switch between level and
    // dividers. It ends on 0 again, which the ParamsChanged check after the loop relies on.
    for (const Case& c : {Case{2, false, true}, Case{1, true, false}, Case{4, false, true}, Case{0, true, false}}) {
        SCOPED_TRACE(c.source);
        kyr->cbxTrigSrc->setCurrentIndex(c.source);
        // A combo box emits no activated signal when its index is set from code, unlike a pick by
        // the user, so the handler is called by hand.
        kyr->cbxTrigSrcClick();
        EXPECT_EQ(kyr->TrigSrc(), c.source);
        EXPECT_EQ(Shown(kyr->cbxFrequency), c.dividers);
        EXPECT_EQ(Shown(kyr->pedTrigLevel), c.level);
        EXPECT_EQ(Shown(kyr->lblTrigLvl), c.level);
    }
    // The list was refilled on the way through source 1, so this shows that the return to source 0
    // brought its own dividers back.
    EXPECT_EQ(kyr->cbxFrequency->itemText(0), "80 MHz");
    EXPECT_FALSE(kyr->ParamsChanged());  // back on the source read
}

TEST_F(KyrelDovanFrame, EditsAndApplyWriteTheModule) {
    obj().SetVerbose(true);
    qsizetype mark = Mark();
    kyr->SetTrigSrc(2);
    kyr->pedTrigLevel->SetValue(0.25);
    kyr->pedTrigLevelApply();
    // 12.34 % is 123.4 permille; the nearest multiple of 5 is 125, so the frame keeps 125 and
    // writes 12.5 back into the box.
    kyr->pedIntensity->SetValue(12.34);  // the module's step is 0.5 %
    kyr->pedIntensityApply();
    EXPECT_EQ(kyr->Intensity(), 125);
    EXPECT_DOUBLE_EQ(kyr->pedIntensity->Value(), 12.5);
    kyr->chkFanSwitch->setChecked(true);  // acts as a click
    EXPECT_TRUE(kyr->FanRunning());
    EXPECT_TRUE(kyr->ParamsChanged());
    EXPECT_EQ(kyr->pnlType->BorderColor(), clChanged);
    EXPECT_EQ(LinesSince(mark), QStringList({"     KYR_920 New Trigger Source : ext. rising",
                                             "     KYR_920 New Trigger Level  : 0.25V",
                                             "     KYR_920 New Intensity      : 12.5%",
                                             "     KYR_920 New Fan Running    : True"}));

    mark = Mark();
    const QStringList calls = CallsDuring([&] { EXPECT_TRUE(kyr->Apply()); });
    // Keeps the setters and drops the other library calls, such as those of the re-read that Apply
    // makes after writing.
    const QStringList writes = calls.filter("_Set");
    // Source and level travel together in a single trigger call, so four edits make three setter
    // calls, in this order.
    EXPECT_EQ(writes, QStringList({"ORVEX2_KYR_DOV_SetTriggerData", "ORVEX2_KYR_DOV_SetIntensity",
                                   "ORVEX2_KYR_DOV_SetFan"}));
    EXPECT_EQ(Trigger().values[kSourceCommand], 0x7000);  // "ext. rising"
    // The level word is offset binary with 0x8000 for 0 mV and 2500 mV per 32768 counts: 250 mV
    // gives 3276.8, rounded to 3277 or 0x0CCD, hence 0x8CCD.
    EXPECT_EQ(Trigger().values[kLevelCommand], 0x8CCD);   // 250 mV
    EXPECT_EQ(Pump().intensity, 125);
    EXPECT_EQ(Pump().registers[kFanPwm], 100u);
    // Apply reads the module back after writing, and the values read become the new OldParams.
    // That is what ends the changed state and clears the border.
    EXPECT_FALSE(kyr->ParamsChanged());
    EXPECT_EQ(kyr->pnlType->BorderColor(), clNone);
    EXPECT_EQ(kyr->OldParams.iTrigLvl, 250);

    // The re-read is logged before the success message, so its block comes first. A trigger write
    // lists source, divider and level together, which is why the untouched divider index 1 appears
    // too.
    QStringList expected{QString()};
    expected << ReadDeviceBlock("KYR_920", {"     Triggered : ext. rising", "     Level     :  250 mV",
                                            "     Intensity : 12.5 %", "     Fan       : is running"})
             << "     KYR_920 SetParameters succeeded"
             << "                 TrigSrcIdx     = 2;"
             << "                 FreqDivIdx     = 1;"
             << "                 Level          = 250 mV"
             << "                 Intensity      = 125 permille"
             << "                 FanRunning     = True" << QString();
    EXPECT_EQ(LinesSince(mark), expected);
}

TEST_F(KyrelDovanFrame, OnlyTheFanChangedWritesOnlyTheFanAndNamesOnlyIt) {
    obj().SetVerbose(true);
    qsizetype mark = Mark();
    // Verbose edits are compared with the value last read: a differing value is logged as "New", a
    // return to the value read as "Old".
    kyr->chkFanSwitch->setChecked(true);
    kyr->chkFanSwitch->setChecked(false);
    EXPECT_EQ(LinesSince(mark), QStringList({"     KYR_920 New Fan Running    : True",
                                             "     KYR_920 Old Fan Running    : False"}));
    kyr->chkFanSwitch->setChecked(true);
    mark = Mark();
    // Counted on the module's side as well, so a trigger write would be noticed even if it did not
    // show among the recorded setter names.
    const size_t triggerWrites = Trigger().writes.size();
    const QStringList calls = CallsDuring([&] { EXPECT_TRUE(kyr->Apply()); });
    EXPECT_EQ(calls.filter("_Set"), QStringList{"ORVEX2_KYR_DOV_SetFan"});
    EXPECT_EQ(Trigger().writes.size(), triggerWrites);
    const QStringList lines = LinesSince(mark);
    ASSERT_GE(lines.size(), 3);
    // The re-read block precedes the result, so the result is checked from the end of the log. The
    // size assert above keeps the start position from going negative.
    EXPECT_EQ(lines.mid(lines.size() - 3),
              QStringList({"     KYR_920 SetParameters succeeded", "                 FanRunning     = True", QString()}));
}

TEST_F(KyrelDovanFrame, DiscardRestoresEveryEditWithoutALibraryCall) {
    kyr->SetTrigSrc(3);
    kyr->SetTrigLvl(-500);
    kyr->SetIntensity(730);
    kyr->SetFanRunning(true);
    ASSERT_TRUE(kyr->ParamsChanged());
    // Discard copies OldParams back and refreshes the controls from them; the module is not asked
    // again, hence the empty call list.
    EXPECT_TRUE(CallsDuring([&] { kyr->Discard(); }).isEmpty());
    EXPECT_FALSE(kyr->ParamsChanged());
    EXPECT_TRUE(kyr->CurParams.IsEqual(kyr->OldParams));
    EXPECT_EQ(kyr->cbxTrigSrc->currentIndex(), 0);
    EXPECT_EQ(kyr->cbxFrequency->currentIndex(), 1);
    EXPECT_TRUE(Shown(kyr->cbxFrequency));
    EXPECT_FALSE(Shown(kyr->pedTrigLevel));
    EXPECT_DOUBLE_EQ(kyr->pedIntensity->Value(), 50.0);
    EXPECT_FALSE(kyr->chkFanSwitch->isChecked());
}

TEST_F(KyrelDovanFrame, AFailingWriteIsLoggedAndKeepsTheEditAndTheHighlight) {
    kyr->SetFanRunning(true);
    // The fan is switched through the pump controller, so stalling its I2C requests makes this
    // write fail.
    device.faults().stallAll(sim::RequestMatch::i2c(sim::kyr_dov::kPump));
    const qsizetype mark = Mark();
    EXPECT_FALSE(kyr->Apply());
    device.faults().clear();
    const QStringList lines = LinesSince(mark);
    // Three lines leave no room for a read block: after a failed write the log holds just the
    // failure between its neighbours. The code after "(-" is negative and the error text is
    // quoted.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith("     KYR_920 SetParameters failed (-")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(") : \"")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith("\""));
    EXPECT_EQ(Pump().registers[kFanPwm], 0u);
    // OldParams still holds the stopped fan, so the edit keeps counting as a change and Apply can
    // be tried again.
    EXPECT_TRUE(kyr->ParamsChanged());
    EXPECT_TRUE(kyr->FanRunning());
    EXPECT_EQ(kyr->pnlType->BorderColor(), clChanged);
}

// The write goes through, the re-read does not: the edits are not replaced by the old values.
TEST_F(KyrelDovanFrame, AFailedReReadKeepsTheEditsAndReportsIt) {
    // Changing just the source sends the write to the trigger controller, which is not stalled.
    // The pump is first needed when the re-read asks for the fan, so the failure falls after the
    // write.
    kyr->SetTrigSrc(2);
    device.faults().stallAll(sim::RequestMatch::i2c(sim::kyr_dov::kPump));  // the fan's reading
    const qsizetype mark = Mark();
    EXPECT_FALSE(kyr->Apply());
    device.faults().clear();
    EXPECT_EQ(Trigger().values[kSourceCommand], 0x7000);
    EXPECT_EQ(kyr->TrigSrc(), 2);
    // The module already has the new source, but OldParams is replaced only by a complete read. It
    // stays at 0, so the edit still counts as changed.
    EXPECT_EQ(kyr->OldParams.iTrigSrc, 0);
    EXPECT_TRUE(kyr->ParamsChanged());
    EXPECT_EQ(kyr->pnlType->BorderColor(), clChanged);
    const QStringList lines = LinesSince(mark);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith("     KYR_920   Read Device failed (-");
    })) << lines.join('\n').toStdString();
    // The log reports the two steps separately: the write succeeded and the read failed, while
    // Apply returns false for the whole.
    EXPECT_TRUE(lines.contains("     KYR_920 SetParameters succeeded"));
}

#ifdef INTLIB_DOUBLE_DIR
// With the internal library (its test double, started with the internal switch) the frame's
// internal panel shows below the footer; without it (every test above) it stays hidden.
class KyrelDovanWithInternalLibrary : public KyrelDovanFrame {
protected:
    // Set in the constructor because the base SetUp starts the library and must find the directory
    // and the switch in place.
    KyrelDovanWithInternalLibrary() {
        libraryDir = QStringLiteral(INTLIB_DOUBLE_DIR);
        libraryParams = {QStringLiteral("-vm_internal")};
    }
};

TEST_F(KyrelDovanWithInternalLibrary, TheInternalPanelShowsBelowTheFooter) {
    ASSERT_TRUE(Orvex2_ImportUnit::bInternalLibrary);
    EXPECT_TRUE(kyr->pnlVMInternal->isVisibleTo(kyr));
    // The panel's place is derived from the footer's lower edge plus a gap of 60 pixels, so it
    // follows a change of the footer's height.
    EXPECT_EQ(kyr->pnlVMInternal->y(), kyr->pnlFooter->y() + kyr->pnlFooter->height() + 60);
    EXPECT_EQ(kyr->pnlFooter->Caption(), "KYR 405 nm");
}
#endif

// ---- modules whose tables and ranges differ from the default ones ----------------------------

// The full device's controller and a visible-UV laser in slot 920 with this content; the
// default content is back after the test.
sim::DeviceDescription WithKyrContent(const sim::kyr_dov::Content& content) {
    // The family registry is shared by the whole process, so this replaces the "KYR" content for
    // later devices too, until KyrelDovanVariant::TearDown registers the default again.
    sim::registerModuleFamily("KYR", sim::kyr_dov::family(sim::kyr_dov::setupOf(content)));
    sim::DeviceDescription d = sim::DeviceDescription::full();
    std::erase_if(d.modules, [](const sim::ModuleDescription& m) { return m.slot != 0 && m.slot != kKyrSlot; });
    return d;
}

class KyrelDovanVariant : public KyrelDovanFrame {
protected:
    // WithKyrContent runs while the base's argument is evaluated, so the altered family is
    // registered before the fixture receives its device description.
    explicit KyrelDovanVariant(const sim::kyr_dov::Content& content) : KyrelDovanFrame(WithKyrContent(content)) {}
    void TearDown() override {
        // The device is taken down first and the default family registered afterwards, so the
        // content does not change under a running test.
        KyrelDovanFrame::TearDown();
        sim::registerModuleFamily("KYR", sim::kyr_dov::family());
    }
};

// The module's source index lies past its two source texts.
sim::kyr_dov::Content SourcePastTheList() {
    sim::kyr_dov::Content c;
    c.sources = {"int. high", "int. low"};
    c.ui.counts[1] = 2;  // the block's own count of its texts
    c.source = 0xA000;  // the value of the fourth source
    return c;
}
class KyrSourcePastTheList : public KyrelDovanVariant {
protected:
    KyrSourcePastTheList() : KyrelDovanVariant(SourcePastTheList()) {}
};

// The index read from the module is kept as it is, not clamped: 3 with two texts. The combo box
// shows no selection, and the log has a source line but neither a valid name nor a frequency line.
TEST_F(KyrSourcePastTheList, TheSourceReadsUnknownAndNeitherDividersNorLevelShow) {
    EXPECT_EQ(kyr->TrigCount(), 2);
    EXPECT_EQ(kyr->OldParams.iTrigSrc, 3);
    EXPECT_EQ(kyr->cbxTrigSrc->currentIndex(), -1);
    EXPECT_FALSE(Shown(kyr->cbxFrequency));
    EXPECT_FALSE(Shown(kyr->pedTrigLevel));
    EXPECT_EQ(kyr->FreqCount(), 0);
    EXPECT_TRUE(protocol.Lines().contains("     Triggered : unknown"));
    EXPECT_FALSE(protocol.Lines().contains("     Frequency : unknown"));

    // A choice of the user's, then Discard: the module's own index again.
    kyr->SetTrigSrc(1);
    EXPECT_TRUE(Shown(kyr->cbxFrequency));
    kyr->Discard();
    // Discard must bring back 3 although the list ends at 1. Clamping here would leave a
    // difference from OldParams and make an untouched module look edited.
    EXPECT_EQ(kyr->TrigSrc(), 3);
    EXPECT_FALSE(kyr->ParamsChanged());
    EXPECT_FALSE(Shown(kyr->cbxFrequency));
}

// No source text at all: nothing decodes.
sim::kyr_dov::Content NoSourceTexts() {
    sim::kyr_dov::Content c;
    c.sources = {};
    c.ui.counts[1] = 0;
    return c;
}
class KyrNoSourceTexts : public KyrelDovanVariant {
protected:
    KyrNoSourceTexts() : KyrelDovanVariant(NoSourceTexts()) {}
};

TEST_F(KyrNoSourceTexts, TheSourceReadsUnknownAndThereIsNothingToChoose) {
    EXPECT_EQ(kyr->TrigCount(), 0);
    EXPECT_EQ(kyr->cbxTrigSrc->count(), 0);
    EXPECT_TRUE(protocol.Lines().contains("     Triggered : unknown"));
    EXPECT_FALSE(Shown(kyr->cbxFrequency));
    EXPECT_FALSE(Shown(kyr->pedTrigLevel));
    // With an empty list there is no valid index to clamp to, so the setter leaves the source as
    // read and no change arises.
    kyr->SetTrigSrc(1);
    EXPECT_EQ(kyr->TrigSrc(), kyr->OldParams.iTrigSrc);
    EXPECT_FALSE(kyr->ParamsChanged());
}

// The second internal source has two dividers and the module's divider index is past them.
sim::kyr_dov::Content ShortDividerList() {
    sim::kyr_dov::Content c;
    // Texts and frequencies are parallel lists, so they need the same length, and both counts have
    // to match it.
    c.dividersLo = {"1 MHz", "500 kHz"};
    c.frequenciesLo = {1000000, 500000};
    c.ui.counts[6] = c.ui.counts[8] = 2;  // the blocks' own counts
    c.source = 0x4000;   // "int. low"
    c.divider = 0x5000;  // the third divider
    return c;
}
class KyrShortDividerList : public KyrelDovanVariant {
protected:
    KyrShortDividerList() : KyrelDovanVariant(ShortDividerList()) {}
};

TEST_F(KyrShortDividerList, TheDividerIsCheckedAndClampedByTheCurrentSourcesList) {
    // Index 2 is past the two entries, so it is kept as read, logged as "unknown" and shown as no
    // selection.
    EXPECT_EQ(kyr->OldParams.iFreqDiv, 2);
    EXPECT_TRUE(protocol.Lines().contains("     Frequency : unknown"));
    EXPECT_EQ(kyr->cbxFrequency->count(), 2);
    EXPECT_EQ(kyr->cbxFrequency->currentIndex(), -1);

    // To the first source with six dividers: the index stays one of its own, and all six count.
    kyr->SetTrigSrc(0);
    EXPECT_EQ(kyr->FreqCount(), 6);
    // Index 2 was invalid in the short list but is valid among six, so it survives the switch of
    // source.
    EXPECT_EQ(kyr->FreqDiv(), 2);
    kyr->SetFreqDiv(5);
    EXPECT_EQ(kyr->FreqDiv(), 5);
    EXPECT_EQ(kyr->cbxFrequency->currentText(), "2.5 MHz");
    // Back to the short list: the old index is clamped into it.
    kyr->SetTrigSrc(1);
    // The limit is the last index of the new list: 5 becomes 1. The same limit turns the 9
    // requested below into 1.
    EXPECT_EQ(kyr->FreqDiv(), 1);
    EXPECT_EQ(kyr->cbxFrequency->currentText(), "500 kHz");
    kyr->SetFreqDiv(9);
    EXPECT_EQ(kyr->FreqDiv(), 1);
}

// A level grid of 1 mV, a level of 100 mV and no fan.
sim::kyr_dov::Content FineLevelsWithoutFan() {
    sim::kyr_dov::Content c;
    // With the default step of 50 mV a level of -1 mV could not lie on the grid; a step of 1 makes
    // it reachable for ALevelOfMinusOneMillivoltIsNeverSent.
    c.ui.levelStep = 1;
    // 100 mV is 1310.72 counts above 0x8000, rounded to 1311 or 0x051F.
    c.level = 0x851F;  // 100 mV
    c.source = 0x7000;  // "ext. rising"
    c.deviceType = {"KYR 405 nm", "+CW"};
    return c;
}
class KyrFineLevelsWithoutFan : public KyrelDovanVariant {
protected:
    KyrFineLevelsWithoutFan() : KyrelDovanVariant(FineLevelsWithoutFan()) {}
};

// Without a fan the box is checked but locked, and FanRunning() reports true from the start, so
// the user cannot create a fan edit.
TEST_F(KyrFineLevelsWithoutFan, AModuleWithoutFanIsReadWithItsBoxCheckedAndDisabled) {
    EXPECT_TRUE(kyr->chkFanSwitch->isChecked());
    EXPECT_FALSE(kyr->chkFanSwitch->isEnabled());
    EXPECT_TRUE(kyr->FanRunning());
    EXPECT_EQ(kyr->OldParams.iTrigLvl, 100);
    EXPECT_TRUE(protocol.Lines().contains("     Level     :  100 mV"));
    EXPECT_TRUE(Shown(kyr->pedTrigLevel));
}

// -1 mV is the library's "keep the level": Apply would report success and keep 100 mV.
TEST_F(KyrFineLevelsWithoutFan, ALevelOfMinusOneMillivoltIsNeverSent) {
    // -0.001 V becomes -1 mV, which the frame replaces by 0. The path through the edit box and the
    // direct setter are both checked; the neighbour -2 passes unchanged.
    kyr->pedTrigLevel->SetValue(-0.001);
    kyr->pedTrigLevelApply();
    EXPECT_EQ(kyr->TrigLvl(), 0);
    kyr->SetTrigLvl(-1);
    EXPECT_EQ(kyr->TrigLvl(), 0);
    kyr->SetTrigLvl(-2);
    EXPECT_EQ(kyr->TrigLvl(), -2);
    // Replaced by 0, which differs from the 100 mV read, so Apply really writes: 0x8000 is 0 mV,
    // and the re-read confirms it in OldParams.
    kyr->SetTrigLvl(-1);
    ASSERT_TRUE(kyr->Apply());
    EXPECT_EQ(Trigger().values[kLevelCommand], 0x8000);
    EXPECT_EQ(kyr->OldParams.iTrigLvl, 0);
}

}  // namespace
