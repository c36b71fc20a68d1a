// The three-wavelength laser's frame on the simulated full device (its SLV module in slot 940,
// the simulator's default content: modes "off", "narrow", "broad", "CW" with "narrow" set;
// sources "internal" (frequency), "ext. NIM", "ext. TTL", "ext. falling", "ext. rising"
// (level); wavelengths 405, 488, 640 nm with 405 nm selected and intensities 500, 600, 700 per
// mille; 80 MHz within 60 Hz..200 MHz; level 0 mV within -1000..1000 mV in steps of 50;
// gating off with 10 us on-time and factor 1 within 5 ns..1300 ms and 1..99; 50 ohm gate
// input; firmware 3.5 with gate inversion) through the real library, offscreen.
#include <gtest/gtest.h>

#include "frames/frame_registration.h"
#include "frames_device_fixture.h"
#include "frames/frm_selvin.h"
#include "gui_test_support.h"
#include "core/protocol_lines.h"

#include <sim/modules/slv_model.h>

#include <QRadioButton>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr int kSlvSlot = 940;
const QString kMicro = QString::fromUtf8("\u00b5");

class SlvFrameOnDevice : public FramesDeviceFixture {
protected:
    explicit SlvFrameOnDevice(const sim::slv::Content& content = {})
        : FramesDeviceFixture(FullDeviceWithLaser(content), &RegisterModuleFrames) {}
    void SetUp() override {
        FramesDeviceFixture::SetUp();
        if (IsSkipped()) return;
        ASSERT_EQ(initResult, 0) << obj().ErrString().toStdString();
        slv = FrameOfClass<TFrmSelvin>();
        ASSERT_NE(slv, nullptr);
    }
    void TearDown() override {
        FramesDeviceFixture::TearDown();
        sim::registerModuleFamily("SLV", sim::slv::family());
    }
    static sim::DeviceDescription FullDeviceWithLaser(const sim::slv::Content& content) {
        sim::registerModuleFamily("SLV", sim::slv::family(sim::slv::setupOf(content)));
        return sim::DeviceDescription::full();
    }
    sim::slv::RegisterFile& Laser() {
        return *device.find<sim::slv::RegisterFile>(kSlvSlot, sim::slv::kRegisterFile);
    }
    static QStringList SetCalls(const QStringList& calls) {
        QStringList sets;
        for (const QString& call : calls)
            if (call.startsWith("ORVEX2_SLV_Set")) sets << call;
        return sets;
    }
    void Type(TParamEdit* edit, double value, bool leavingTheField = false) {
        edit->SetValue(value);
        edit->DoApply(leavingTheField);
    }

    TFrmSelvin* slv = nullptr;
};

QStringList ReadDeviceBlock(const QStringList& values) {
    QStringList block{QString(), ProtocolRuleLine(), "     SLV_940   Read Device : ", ProtocolRuleLine(), QString()};
    return block << values << QString();
}

TEST_F(SlvFrameOnDevice, InitReadsTheModuleWithItsListsAndRanges) {
    EXPECT_EQ(slv->objectName(), "SLV_940");
    EXPECT_EQ(slv->pnlType->Caption(), "SLV 614");
    EXPECT_TRUE(slv->FullyRead());
    EXPECT_EQ(slv->WL_Count(), 3);
    EXPECT_EQ(slv->property("WL_Count").toInt(), 3);
    ASSERT_EQ(slv->cbxOperMode->count(), 4);
    EXPECT_EQ(slv->cbxOperMode->itemText(3), "CW");
    ASSERT_EQ(slv->TrigSrc_Count(), 5);
    EXPECT_EQ(slv->cbxTrigSrc->itemText(4), "ext. rising");
    EXPECT_TRUE(slv->TrgSrcData[0].bFrequencyVis);
    EXPECT_FALSE(slv->TrgSrcData[0].bTrigLevelVis);
    EXPECT_TRUE(slv->TrgSrcData[1].bTrigLevelVis);
    EXPECT_EQ(slv->cbxGatingEnabled->count(), 3);
    EXPECT_EQ(slv->cbxGatingEnabled->itemText(2), "Inv.");
    ASSERT_EQ(slv->WLItemCount(), 3);
    EXPECT_EQ(slv->FMinFreq, 60);
    EXPECT_EQ(slv->FMaxFreq, 200000000);
    EXPECT_EQ(slv->FTrgMinLvl, -1000);
    EXPECT_EQ(slv->FTrgLvlRes, 50);
    EXPECT_EQ(slv->FGateMinOnTime, 5);
    EXPECT_EQ(slv->FGateMaxOffFact, 99);

    const TSelvinParams& v = slv->OldParams;
    EXPECT_EQ(v.iOperMode, 1);
    EXPECT_EQ(v.strOperMode, "narrow");
    EXPECT_EQ(v.iTrigSrc, 0);
    EXPECT_EQ(v.strTrigSrc, "internal");
    EXPECT_EQ(v.iFrequency, 80000000);
    EXPECT_EQ(v.iTrigLvl, 0);
    EXPECT_EQ(v.iGateEnable, 0);
    EXPECT_EQ(v.iGateOnTime, 10000);
    EXPECT_EQ(v.iGateOffFact, 1);
    EXPECT_FALSE(v.bGateHiImp);
    EXPECT_EQ(v.iWLIdx, 0);
    EXPECT_EQ(v.iWL, 405);
    EXPECT_EQ(v.wIntensity, (std::array<int, 3>{500, 600, 700}));
    EXPECT_TRUE(slv->CurParams.IsEqual(v));
    EXPECT_FALSE(slv->ParamsChanged());

    EXPECT_EQ(slv->cbxOperMode->currentIndex(), 1);
    EXPECT_EQ(slv->cbxTrigSrc->currentIndex(), 0);
    EXPECT_TRUE(slv->pnlFrequency->isVisibleTo(slv));
    EXPECT_FALSE(slv->pnlTrigLevel->isVisibleTo(slv));
    EXPECT_EQ(slv->cbxFreqUnit->currentIndex(), 2);
    EXPECT_DOUBLE_EQ(slv->pedFrequency->Value(), 80);
    EXPECT_EQ(slv->cbxTimeUnit->currentIndex(), 1);
    EXPECT_DOUBLE_EQ(slv->pedGateOnTime->Value(), 10);
    EXPECT_DOUBLE_EQ(slv->pedGateOffFact->Value(), 1);
    EXPECT_EQ(slv->cbxGatingEnabled->currentIndex(), 0);
    EXPECT_EQ(slv->pctrl->tabText(1), " LO-&Impedance ");
    EXPECT_TRUE(slv->rbtnLoImp->isChecked());
    EXPECT_EQ(slv->WLItemIndex(), 0);
    EXPECT_DOUBLE_EQ(slv->pedIntensity->Value(), 50);
    EXPECT_EQ(slv->btnZero->text(), "&Zero");
    EXPECT_EQ(slv->pnlFooter->Caption(), "internal gating disabled");
    EXPECT_TRUE(slv->cbxOperMode->isEnabled());

    const QStringList expected = ReadDeviceBlock({"     OperMode     : narrow",
                                                  "     TrigSource   : internal",
                                                  "     TrigLevel    : 0.00 V",
                                                  "     Frequency    : 80 MHz",
                                                  "     Gate Enable  : 0",
                                                  "     Gate OnTime  : 10.0 " + kMicro + "s",
                                                  "     Gate OffFkt  : 1 times",
                                                  "     Gate HiImp   : False",
                                                  "     WL_Index     : 0,   i.e. 405 nm",
                                                  "     Intensity    : WLIdx = 0:  50.0%",
                                                  "                    WLIdx = 1:  60.0%",
                                                  "                    WLIdx = 2:  70.0%"});
    const QStringList lines = protocol.Lines();
    const qsizetype at = lines.indexOf("     SLV_940   Read Device : ");
    ASSERT_GE(at, 2);
    EXPECT_EQ(lines.mid(at - 2, expected.size()), expected);
}

TEST_F(SlvFrameOnDevice, EditsAndApplyReachTheModuleInTheirOrder) {
    obj().SetVerbose(true);
    slv->SetOperMode(2);
    slv->SetTrigSrc(2);
    EXPECT_TRUE(slv->pnlTrigLevel->isVisibleTo(slv));
    EXPECT_FALSE(slv->pnlFrequency->isVisibleTo(slv));
    Type(slv->pedTrigLevel, 0.33);  // steps of 50 mV
    EXPECT_EQ(slv->CurParams.iTrigLvl, 350);
    EXPECT_DOUBLE_EQ(slv->pedTrigLevel->Value(), 0.35);
    slv->SetGateEnable(1);
    slv->SetGateOnTime(100);
    slv->SetGateOffFact(9);
    EXPECT_EQ(slv->pnlFooter->Caption(), "GatePeri.:1.0000" + kMicro + "s; DC:10.00%");
    slv->SetGateHiImp(true);
    EXPECT_EQ(slv->pctrl->tabText(1), " HI-&Impedance ");
    slv->SetWLIdx(1);
    EXPECT_EQ(slv->CurParams.iWL, 488);
    EXPECT_DOUBLE_EQ(slv->pedIntensity->Value(), 60);
    Type(slv->pedIntensity, 42);
    slv->SetFrequency(5000);
    EXPECT_EQ(slv->cbxFreqUnit->currentIndex(), 1);
    EXPECT_DOUBLE_EQ(slv->pedFrequency->Value(), 5);
    EXPECT_TRUE(slv->ParamsChanged());
    EXPECT_EQ(slv->pnlType->BorderColor(), clChanged);
    EXPECT_TRUE(protocol.Lines().contains("     SLV_940 New Intensity [1] :  42.0%"));
    EXPECT_TRUE(protocol.Lines().contains("     SLV_940 New Trigger Level :  0.35 V"));

    const qsizetype mark = Mark();
    const QStringList calls = CallsDuring([&] { EXPECT_TRUE(slv->Apply()); });
    // Gating is switched on after its new timing is written.
    EXPECT_EQ(SetCalls(calls),
              QStringList({"ORVEX2_SLV_SetOperationMode", "ORVEX2_SLV_SetTriggerSource", "ORVEX2_SLV_SetTriggerLevel",
                           "ORVEX2_SLV_SetGateHighImpedance", "ORVEX2_SLV_SetGatingData", "ORVEX2_SLV_SetGatingEnabled",
                           "ORVEX2_SLV_SetIntensity", "ORVEX2_SLV_SetWavelengthIdx", "ORVEX2_SLV_SetFrequency"}));
    EXPECT_EQ(Laser().value(0x11), 0x02u);
    EXPECT_EQ(Laser().value(0x12), 0x82u);
    EXPECT_EQ(Laser().value(0x14), 350u);
    EXPECT_EQ(Laser().value(0x16), 9u);
    EXPECT_EQ(Laser().value(0x22), 420u);
    EXPECT_EQ(Laser().value(0x02), 0x02u);
    const TSelvinParams& v = slv->OldParams;
    EXPECT_EQ(v.iGateEnable, 1);
    EXPECT_EQ(v.iGateOnTime, 100);
    EXPECT_EQ(v.iFrequency, 5000);
    EXPECT_EQ(v.wIntensity, (std::array<int, 3>{500, 420, 700}));
    EXPECT_FALSE(slv->ParamsChanged());

    const QStringList lines = LinesSince(mark);
    const QString in = "               ";
    const QStringList success{"     SLV_940 SetParameters succeeded",
                              in + "OperMode     = 2, \"broad\";",
                              in + "TrigSource   = ext. TTL",
                              in + "TrigLevel    = 0.35 V",
                              in + "Frequency    = 5 kHz",
                              in + "Gate Enable  = 1",
                              in + "Gate OnTime  = 100.0 ns",
                              in + "Gate OffFkt  = 9 times",
                              in + "Gate HiImp   = True",
                              in + "WL_Index     = 1,   i.e. 488 nm;",
                              in + "Intensity    = 0:  50.0%;",
                              in + "               1:  42.0%;",
                              in + "               2:  70.0%;"};
    ASSERT_GE(lines.size(), success.size() + 2);
    EXPECT_EQ(lines.mid(1, success.size()), success);
    EXPECT_TRUE(lines.contains("     SLV_940   Read Device : "));  // the re-read follows
    EXPECT_EQ(lines.last(), QString());
}

TEST_F(SlvFrameOnDevice, DiscardRestoresEveryValueWithoutALibraryCall) {
    slv->SetOperMode(3);
    EXPECT_FALSE(slv->pnlTrigSrc->isVisibleTo(slv));  // "CW" has no trigger
    slv->SetWLIdx(2);
    Type(slv->pedIntensity, 12.3);
    slv->SetGateEnable(2);
    slv->SetGateOnTime(250);
    slv->SetGateHiImp(true);
    Type(slv->pedTrigLevel, -0.5);
    ASSERT_TRUE(slv->ParamsChanged());
    EXPECT_TRUE(CallsDuring([&] { slv->Discard(); }).isEmpty());
    EXPECT_FALSE(slv->ParamsChanged());
    EXPECT_TRUE(slv->CurParams.IsEqual(slv->OldParams));
    EXPECT_TRUE(slv->pnlTrigSrc->isVisibleTo(slv));
    EXPECT_EQ(slv->cbxOperMode->currentIndex(), 1);
    EXPECT_EQ(slv->WLItemIndex(), 0);
    EXPECT_DOUBLE_EQ(slv->pedIntensity->Value(), 50);
    EXPECT_EQ(slv->cbxGatingEnabled->currentIndex(), 0);
    EXPECT_DOUBLE_EQ(slv->pedGateOnTime->Value(), 10);
    EXPECT_TRUE(slv->rbtnLoImp->isChecked());
    EXPECT_DOUBLE_EQ(slv->pedTrigLevel->Value(), 0);
}

TEST_F(SlvFrameOnDevice, AFailedWriteIsLoggedAndKeepsTheEdits) {
    slv->SetOperMode(2);
    device.faults().stallAll(sim::RequestMatch::i2c(sim::slv::kRegisterFile));
    const qsizetype mark = Mark();
    EXPECT_FALSE(slv->Apply());
    device.faults().clear();
    const QStringList lines = LinesSince(mark);
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[1].startsWith("     SLV_940   SetParameters failed (-")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith("\""));
    EXPECT_EQ(Laser().value(0x11), 0x01u);
    EXPECT_TRUE(slv->ParamsChanged());
    EXPECT_EQ(slv->OperMode(), 2);
    EXPECT_EQ(slv->OldParams.iOperMode, 1);
    EXPECT_TRUE(slv->Apply());
    EXPECT_EQ(Laser().value(0x11), 0x02u);
}

TEST_F(SlvFrameOnDevice, SteppingPastTheEditsRangeMovesToTheNeighbouringUnit) {
    slv->SetFrequency(999000);
    ASSERT_EQ(slv->cbxFreqUnit->currentIndex(), 1);
    slv->pedFrequency->UpButton()->click();
    EXPECT_EQ(slv->cbxFreqUnit->currentIndex(), 2);
    EXPECT_DOUBLE_EQ(slv->pedFrequency->Value(), 1);
    EXPECT_EQ(slv->Frequency(), 1000000);
    slv->pedFrequency->DownButton()->click();
    EXPECT_EQ(slv->cbxFreqUnit->currentIndex(), 1);
    EXPECT_DOUBLE_EQ(slv->pedFrequency->Value(), 999);
    EXPECT_EQ(slv->Frequency(), 999000);

    // Typed beyond the unit's range the edit clips; a unit that would leave the module's
    // range puts the current value back.
    Type(slv->pedFrequency, 1500, true);
    EXPECT_EQ(slv->Frequency(), 999000);
    slv->SetFrequency(500000);
    slv->cbxFreqUnit->setCurrentIndex(2);  // 500 MHz
    slv->FrequencyEdit.UnitChosen();
    EXPECT_EQ(slv->cbxFreqUnit->currentIndex(), 1);
    EXPECT_DOUBLE_EQ(slv->pedFrequency->Value(), 500);
    EXPECT_EQ(slv->Frequency(), 500000);
}

TEST_F(SlvFrameOnDevice, TheUnitHelpersKeepToTheModulesLimits) {
    const TUnitValue f = slv->FrequencyEdit.Split(2500);  // halves go to the even neighbour
    EXPECT_EQ(f.value, 2);
    EXPECT_EQ(f.unit, 1);
    EXPECT_EQ(slv->FrequencyEdit.Split(10).value, 60);
    EXPECT_EQ(TUnitEdit::Compose(3, 2), 3000000);
    const TUnitValue t = slv->GateOnTimeEdit.Split(12345);
    EXPECT_DOUBLE_EQ(t.value, 12.3);
    EXPECT_EQ(t.unit, 1);
    EXPECT_EQ(TUnitEdit::Compose(12.3, 1), 12300);
    EXPECT_EQ(TUnitEdit::Compose(0, 0), 0);
    EXPECT_EQ(TUnitEdit::Compose(999.9, 3), 2147483647);
}

TEST(SlvGateTiming, PeriodAndDutyCycle) {
    const QString micro = QString::fromUtf8("\u00b5");
    const QString perMille = QString(QChar(0x2030));
    const struct {
        int enable, onTime, factor;
        QString text;
    } cases[] = {{0, 100, 9, "internal gating disabled"},
                 {1, 100, 9, "GatePeri.:1.0000" + micro + "s; DC:10.00%"},
                 {2, 100, 9, "GatePeri.:1.0000" + micro + "s; DC:90.00%"},
                 {1, 10000, 1, "GatePeri.:20.00" + micro + "s; DC:50.00%"},
                 {1, 50, 99, "GatePeri.:5.000" + micro + "s; DC:1.000%"},
                 {1, 5, 255, "GatePeri.:1.280" + micro + "s; DC:3.906" + perMille},
                 {1, 1000000, 1, "GatePeri.:2.000ms; DC:50.00%"}};
    for (const auto& c : cases)
        EXPECT_EQ(TFrmSelvin::GateTimingText(c.enable, c.onTime, c.factor), c.text) << c.onTime << " x " << c.factor;
}

TEST_F(SlvFrameOnDevice, TheTriggerLevelMovesInStepsOf50mV) {
    slv->SetTrigSrc(1);
    for (const auto& [typed, stored] : {std::pair{0.33, 350}, {0.32, 300}, {-0.976, -1000}, {0.024, 0}}) {
        Type(slv->pedTrigLevel, typed);
        EXPECT_EQ(slv->CurParams.iTrigLvl, stored) << typed;
        EXPECT_DOUBLE_EQ(slv->pedTrigLevel->Value(), stored / 1000.0);
    }
}

TEST_F(SlvFrameOnDevice, EachWavelengthKeepsItsOwnParkedIntensity) {
    slv->btnZeroClick();
    EXPECT_EQ(slv->btnZero->text(), "50.0&%");
    EXPECT_EQ(slv->GetIntensity(0), 0);
    EXPECT_TRUE(slv->pedIntensity->ReadOnly());
    slv->SetWLIdx(1);
    EXPECT_EQ(slv->btnZero->text(), "&Zero");
    EXPECT_DOUBLE_EQ(slv->pedIntensity->Value(), 60);
    EXPECT_FALSE(slv->pedIntensity->ReadOnly());
    slv->SetWLIdx(0);
    EXPECT_EQ(slv->btnZero->text(), "50.0&%");
    EXPECT_DOUBLE_EQ(slv->pedIntensity->Value(), 0);
    slv->btnZeroClick();
    EXPECT_EQ(slv->GetIntensity(0), 500);
    EXPECT_FALSE(slv->ParamsChanged());
}

// A module whose gate cannot be inverted offers only off and on.
class SlvWithoutGateInversion : public SlvFrameOnDevice {
protected:
    SlvWithoutGateInversion() : SlvFrameOnDevice(WithFirmware({0, 3, 4, 9})) {}
    static sim::slv::Content WithFirmware(std::vector<uint8_t> firmware) {
        sim::slv::Content c;
        c.firmware = std::move(firmware);
        return c;
    }
};

TEST_F(SlvWithoutGateInversion, OffersOffAndOn) {
    ASSERT_EQ(slv->cbxGatingEnabled->count(), 2);
    EXPECT_EQ(slv->cbxGatingEnabled->itemText(1), "On");
}

// A frequency the display rounds (1023 Hz shows as 1 kHz) stays as the module holds it until
// the user changes the number.
sim::slv::Content WithFrequencyCode(uint32_t code) {
    sim::slv::Content c;
    c.registers[0x13] = code;
    return c;
}

class SlvWithARoundedFrequency : public SlvFrameOnDevice {
protected:
    SlvWithARoundedFrequency() : SlvFrameOnDevice(WithFrequencyCode(0x03FF)) {}
};

TEST_F(SlvWithARoundedFrequency, LeavingTheFieldStoresNothing) {
    ASSERT_EQ(slv->OldParams.iFrequency, 1023);
    EXPECT_EQ(slv->cbxFreqUnit->currentIndex(), 1);
    EXPECT_DOUBLE_EQ(slv->pedFrequency->Value(), 1);
    Type(slv->pedFrequency, 1, true);
    slv->FrequencyEdit.UnitChosen();
    EXPECT_EQ(slv->Frequency(), 1023);
    EXPECT_FALSE(slv->ParamsChanged());
    EXPECT_TRUE(CallsDuring([&] { EXPECT_TRUE(slv->Apply()); }).isEmpty());
    // A changed number is stored in the unit shown.
    Type(slv->pedFrequency, 2, true);
    EXPECT_EQ(slv->Frequency(), 2000);
    EXPECT_TRUE(slv->ParamsChanged());
}

// Wavelength counts the module data give, and what the frame makes of them.
sim::slv::Content WithWavelengthCount(int16_t count) {
    sim::slv::Content c;
    c.ui.wavelengthCount = count;
    return c;
}

class SlvWithAWavelengthCount : public SlvFrameOnDevice, public ::testing::WithParamInterface<int> {
protected:
    SlvWithAWavelengthCount() : SlvFrameOnDevice(WithWavelengthCount(static_cast<int16_t>(GetParam()))) {}
};

TEST_P(SlvWithAWavelengthCount, IsKeptToTheThreeTheFrameHolds) {
    const int count = std::clamp(GetParam(), 0, 3);
    EXPECT_EQ(slv->WL_Count(), count);
    EXPECT_EQ(slv->WLItemCount(), count);
    const QStringList calls = CallsDuring([&] { slv->GetOldParameters(); });
    EXPECT_EQ(calls.count("ORVEX2_SLV_GetIntensity"), count == 0 ? 0 : count);
    if (count == 0) {
        // No wavelength can be selected: the reading fails, and nothing is edited or written.
        EXPECT_FALSE(slv->FullyRead());
        EXPECT_FALSE(slv->cbxOperMode->isEnabled());
        return;
    }
    ASSERT_TRUE(slv->FullyRead());
    slv->SetWLIdx(5);
    EXPECT_EQ(slv->WLIdx(), count - 1);
    if (count == 2) {
        EXPECT_EQ(slv->OldParams.wIntensity[2], 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, SlvWithAWavelengthCount, ::testing::Values(5, 3, 2, 0, -1));

// The module's source names only three of its five source settings, and the one set is the
// fifth: the index is no entry of the list.
sim::slv::Content WithSourceBeyondTheList() {
    sim::slv::Content c;
    c.sources = {"internal", "ext. NIM", "ext. TTL"};
    c.ui.counts[3] = 3;  // the length of the source names' list
    c.registers[0x12] = 0x04;
    return c;
}

class SlvWithAnUnknownSource : public SlvFrameOnDevice {
protected:
    SlvWithAnUnknownSource() : SlvFrameOnDevice(WithSourceBeyondTheList()) {}
};

TEST_F(SlvWithAnUnknownSource, IsShownAsNoneAndKeptAsRead) {
    ASSERT_EQ(slv->TrigSrc_Count(), 3);
    EXPECT_EQ(slv->OldParams.iTrigSrc, 4);
    EXPECT_EQ(slv->OldParams.strTrigSrc, "unknown");
    EXPECT_EQ(slv->cbxTrigSrc->currentIndex(), -1);
    EXPECT_FALSE(slv->pnlFrequency->isVisibleTo(slv));
    EXPECT_FALSE(slv->pnlTrigLevel->isVisibleTo(slv));
    EXPECT_FALSE(slv->ParamsChanged());
    slv->SetTrigSrc(7);
    EXPECT_EQ(slv->TrigSrc(), 2);
    EXPECT_TRUE(slv->pnlTrigLevel->isVisibleTo(slv));
    slv->Discard();
    EXPECT_EQ(slv->TrigSrc(), 4);
    EXPECT_EQ(slv->cbxTrigSrc->currentIndex(), -1);
    EXPECT_FALSE(slv->ParamsChanged());
}

// A reading that fails in part during Init: the frame edits and writes nothing until a reading
// goes through whole.
class SlvWhoseFirstReadingFails : public SlvFrameOnDevice {
protected:
    void SetUp() override {
        Orvex2_ImportUnit::SetTraceLibCall([this](int kind, int, const char* name, int) {
            if (kind == 1) seen << QString::fromLatin1(name);
            if (kind == 1 && QByteArray(name) == "ORVEX2_SLV_GetGatingData" && !failed) {
                failed = true;
                device.faults().stallAll(sim::RequestMatch::i2c(sim::slv::kRegisterFile));
            }
        });
        SlvFrameOnDevice::SetUp();
        Orvex2_ImportUnit::SetTraceLibCall(nullptr);
        device.faults().clear();
    }
    QStringList seen;
    bool failed = false;
};

TEST_F(SlvWhoseFirstReadingFails, EditsAndWritesNothingUntilAFullReading) {
    ASSERT_TRUE(failed);
    EXPECT_FALSE(slv->FullyRead());
    EXPECT_FALSE(seen.contains("ORVEX2_SLV_GetIntensity"));  // no read after a failure
    const QStringList lines = protocol.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith("     SLV_940   Read Device failed (-");
    }));
    EXPECT_FALSE(slv->cbxOperMode->isEnabled());
    EXPECT_FALSE(slv->pedIntensity->isEnabled());
    slv->SetOperMode(3);
    slv->SetIntensity(0, 900);
    EXPECT_FALSE(slv->ParamsChanged());
    EXPECT_TRUE(CallsDuring([&] { EXPECT_TRUE(slv->Apply()); }).isEmpty());
    EXPECT_EQ(Laser().value(0x11), 0x01u);

    // A preset recall's reading goes through: the frame shows it and may be edited.
    ASSERT_TRUE(slv->GetOldParameters());
    slv->Discard();
    EXPECT_TRUE(slv->FullyRead());
    EXPECT_TRUE(slv->cbxOperMode->isEnabled());
    EXPECT_EQ(slv->cbxOperMode->currentIndex(), 1);
    EXPECT_FALSE(slv->ParamsChanged());
    slv->SetOperMode(2);
    EXPECT_TRUE(slv->Apply());
    EXPECT_EQ(Laser().value(0x11), 0x02u);
}

// The captions show whole and end before their edits, with the gate's captions either way
// round; both tabs fit the tab bar with either impedance.
TEST_F(SlvFrameOnDevice, CaptionsAndTabsShowInFull) {
    const auto expectWhole = [](const QLabel* label, const QWidget* edit) {
        EXPECT_TRUE(guitest::ShowsInFull(label)) << label->text().toStdString();
        EXPECT_LT(label->geometry().right(), edit->x()) << label->text().toStdString();
    };
    for (int enable : {2, 1}) {
        slv->cbxGatingEnabled->setCurrentIndex(enable);
        slv->cbxGatingEnabledClick();
        expectWhole(slv->lblGateOnTime, slv->pedGateOnTime);
        expectWhole(slv->lblOffTimeFactor, slv->pedGateOffFact);
    }
    expectWhole(slv->lblFrequency, slv->pedFrequency);
    expectWhole(slv->lblGating, slv->cbxGatingEnabled);
    for (bool high : {true, false}) {
        slv->SetGateHiImp(high);
        const QTabBar* bar = slv->pctrl->tabBar();
        EXPECT_LE(bar->tabRect(bar->count() - 1).right(), slv->pctrl->width()) << high;
        EXPECT_LE(bar->sizeHint().width(), slv->pctrl->width()) << high;
    }
}


// ---- the gate controls as the user works them ---------------------------------------------------

// Radio `index` of the wavelength group as the user clicks it.
QRadioButton* WavelengthButton(TFrmSelvin* slv, int index) {
    const QList<QRadioButton*> buttons = slv->rgrpWL_List->findChildren<QRadioButton*>();
    return index < buttons.size() ? buttons[index] : nullptr;
}

TEST_F(SlvFrameOnDevice, TheOnTimeEditStoresWhatIsTypedAndStepsIntoTheNeighbouringUnit) {
    obj().SetVerbose(true);
    ASSERT_EQ(slv->cbxTimeUnit->currentIndex(), 1);  // 10.0 us
    Type(slv->pedGateOnTime, 250);
    EXPECT_EQ(slv->GateOnTime(), 250000);
    EXPECT_TRUE(slv->ParamsChanged());
    EXPECT_TRUE(protocol.Lines().contains("     SLV_940 New Gate On-Time   : 250.0 " + kMicro + "s"));

    // At the top of the microseconds the up arrow moves to milliseconds, and back down.
    Type(slv->pedGateOnTime, 999.9);
    slv->pedGateOnTime->UpButton()->click();
    EXPECT_EQ(slv->cbxTimeUnit->currentIndex(), 2);
    EXPECT_DOUBLE_EQ(slv->pedGateOnTime->Value(), 1);
    EXPECT_EQ(slv->GateOnTime(), 1000000);
    slv->pedGateOnTime->DownButton()->click();
    EXPECT_EQ(slv->cbxTimeUnit->currentIndex(), 1);
    EXPECT_DOUBLE_EQ(slv->pedGateOnTime->Value(), 999);
    EXPECT_EQ(slv->GateOnTime(), 999000);

    // Another unit keeps the number shown: 999 ns; the shown value set back gives the read one.
    slv->cbxTimeUnit->setCurrentIndex(0);
    emit slv->cbxTimeUnit->activated(0);
    EXPECT_EQ(slv->GateOnTime(), 999);
    EXPECT_TRUE(protocol.Lines().contains("     SLV_940 New Gate On-Time   : 999.0 ns"));
    Type(slv->pedGateOnTime, 10);
    slv->cbxTimeUnit->setCurrentIndex(1);
    emit slv->cbxTimeUnit->activated(1);
    EXPECT_EQ(slv->GateOnTime(), 10000);
    EXPECT_FALSE(slv->ParamsChanged());
}

// Both unit edits at their edges, one case after the other as a user goes: a typed number is
// taken as the edit shows it, the arrows step past either end of a unit into its neighbour but
// not past the module's limits, and a unit that would leave the module's range falls back to
// the value the field holds.
TEST_F(SlvFrameOnDevice, TheUnitEditsRoundStepAndFallBackAtTheirEdges) {
    obj().SetVerbose(true);
    enum Action { kType, kUp, kDown, kUnit };
    const struct {
        bool onTime;
        int start;      // set through the setter first
        Action action;
        double input;   // the number typed or the unit chosen
        int unit;
        double shown;
        int stored;
    } cases[] = {
        // The frequency, 60 Hz .. 200 MHz, in whole numbers.
        {false, 999, kUp, 0, 1, 1, 1000},
        {false, 1000, kDown, 0, 0, 999, 999},
        {false, 999000, kUp, 0, 2, 1, 1000000},
        {false, 60, kDown, 0, 0, 60, 60},
        {false, 200000000, kUp, 0, 2, 200, 200000000},
        // The number typed is taken as the edit shows it.
        {false, 5000, kType, 2.5, 1, 3, 3000},
        {false, 5000, kType, 3.5, 1, 4, 4000},
        {false, 5000, kType, 0.4, 1, 1, 1000},
        {false, 5000, kType, 17.5, 1, 18, 18000},
        {false, 500, kUnit, 1, 1, 500, 500000},
        {false, 1000, kUnit, 0, 1, 1, 1000},
        {false, 300000, kUnit, 2, 1, 300, 300000},
        {false, 80000000, kType, 150.5, 2, 151, 151000000},
        // The on-time, 5 ns .. 1300 ms, in tenths above the nanoseconds.
        {true, 999, kUp, 0, 1, 1, 1000},
        {true, 1000, kDown, 0, 0, 999, 999},
        {true, 5, kDown, 0, 0, 5, 5},
        {true, 999900000, kUp, 0, 2, 999.9, 999900000},
        {true, 10000, kType, 12.34, 1, 12.3, 12300},
        {true, 10000, kType, 12.35, 1, 12.3, 12300},
        {true, 10000, kType, 12.25, 1, 12.3, 12300},
        {true, 2000, kUnit, 0, 1, 2, 2000},
        {true, 2000, kUnit, 2, 2, 2, 2000000},
        {true, 2000000, kType, 1.25, 2, 1.3, 1300000},
        // Above the top of the largest unit the edit keeps to 999.9 of it.
        {true, 1300000000, kUnit, 1, 1, 999.9, 999900},
        {true, 500, kType, 250.5, 0, 251, 251},
        {true, 500, kType, 251.5, 0, 252, 252},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.onTime ? "on-time " : "frequency ") << c.start << " action " << c.action
                                        << " " << c.input);
        TParamEdit* edit = c.onTime ? slv->pedGateOnTime : slv->pedFrequency;
        QComboBox* units = c.onTime ? slv->cbxTimeUnit : slv->cbxFreqUnit;
        c.onTime ? slv->SetGateOnTime(c.start) : slv->SetFrequency(c.start);
        switch (c.action) {
        case kType: Type(edit, c.input, true); break;
        case kUp: edit->UpButton()->click(); break;
        case kDown: edit->DownButton()->click(); break;
        case kUnit:
            units->setCurrentIndex(static_cast<int>(c.input));
            emit units->activated(units->currentIndex());
            break;
        }
        EXPECT_EQ(units->currentIndex(), c.unit);
        EXPECT_DOUBLE_EQ(edit->Value(), c.shown);
        EXPECT_EQ(c.onTime ? slv->GateOnTime() : slv->Frequency(), c.stored);
    }
    EXPECT_TRUE(protocol.Lines().contains("     SLV_940 New Frequency      : 151 MHz"));
    EXPECT_TRUE(protocol.Lines().contains("     SLV_940 New Gate On-Time   : 252.0 ns"));
}

// Discard shows each unit edit's value within its own unit's range, whatever the unit shown
// before allowed (1 us below the nanoseconds' 5, 5 kHz below the hertz' 60).
TEST_F(SlvFrameOnDevice, DiscardShowsTheUnitEditsValuesInTheirOwnUnitsRange) {
    slv->SetGateOnTime(1000);
    slv->SetFrequency(5000);
    ASSERT_TRUE(slv->Apply());
    Type(slv->pedGateOnTime, 250);
    Type(slv->pedFrequency, 500);
    slv->cbxTimeUnit->setCurrentIndex(0);
    emit slv->cbxTimeUnit->activated(0);
    slv->cbxFreqUnit->setCurrentIndex(0);
    emit slv->cbxFreqUnit->activated(0);
    ASSERT_EQ(slv->GateOnTime(), 250);
    ASSERT_EQ(slv->Frequency(), 500);
    slv->Discard();
    EXPECT_FALSE(slv->ParamsChanged());
    EXPECT_EQ(slv->GateOnTime(), 1000);
    EXPECT_EQ(slv->cbxTimeUnit->currentIndex(), 1);
    EXPECT_DOUBLE_EQ(slv->pedGateOnTime->Value(), 1);
    EXPECT_EQ(slv->pnlFooter->Caption(), "internal gating disabled");
    EXPECT_EQ(slv->Frequency(), 5000);
    EXPECT_EQ(slv->cbxFreqUnit->currentIndex(), 1);
    EXPECT_DOUBLE_EQ(slv->pedFrequency->Value(), 5);
}

TEST_F(SlvFrameOnDevice, TheOffFactorEditStoresWhatIsTypedAndShowsTheNewPeriod) {
    obj().SetVerbose(true);
    slv->cbxGatingEnabled->setCurrentIndex(1);
    emit slv->cbxGatingEnabled->activated(1);
    EXPECT_EQ(slv->GateEnable(), 1);
    EXPECT_EQ(slv->pnlFooter->Caption(), "GatePeri.:20.00" + kMicro + "s; DC:50.00%");
    Type(slv->pedGateOffFact, 4);
    EXPECT_EQ(slv->GateOffFact(), 4);
    EXPECT_EQ(slv->pnlFooter->Caption(), "GatePeri.:50.00" + kMicro + "s; DC:20.00%");
    EXPECT_TRUE(protocol.Lines().contains("     SLV_940 New Gate Off-Fact. :   4 times On-Time"));
    // Beyond the module's range the edit keeps to it.
    Type(slv->pedGateOffFact, 250);
    EXPECT_EQ(slv->GateOffFact(), 99);

    const QStringList calls = CallsDuring([&] { EXPECT_TRUE(slv->Apply()); });
    EXPECT_EQ(SetCalls(calls), QStringList({"ORVEX2_SLV_SetGatingData", "ORVEX2_SLV_SetGatingEnabled"}));
    EXPECT_EQ(Laser().value(0x16), 99u);
    EXPECT_EQ(slv->OldParams.iGateOffFact, 99);
}

TEST_F(SlvFrameOnDevice, TheWavelengthButtonsSelectTheWavelengthWithItsIntensity) {
    QRadioButton* red = WavelengthButton(slv, 2);
    ASSERT_NE(red, nullptr);
    red->click();
    EXPECT_EQ(slv->WLIdx(), 2);
    EXPECT_EQ(slv->CurParams.iWL, 640);
    EXPECT_DOUBLE_EQ(slv->pedIntensity->Value(), 70);
    EXPECT_TRUE(slv->ParamsChanged());
    const QStringList calls = CallsDuring([&] { EXPECT_TRUE(slv->Apply()); });
    EXPECT_EQ(SetCalls(calls), QStringList({"ORVEX2_SLV_SetWavelengthIdx"}));
    EXPECT_EQ(slv->OldParams.iWLIdx, 2);
    WavelengthButton(slv, 0)->click();
    EXPECT_DOUBLE_EQ(slv->pedIntensity->Value(), 50);
    EXPECT_TRUE(slv->ParamsChanged());
}

TEST_F(SlvFrameOnDevice, TheImpedanceButtonsSetTheGateInput) {
    slv->rbtnHiImp->click();
    EXPECT_TRUE(slv->GateHiImp());
    EXPECT_EQ(slv->pctrl->tabText(1), " HI-&Impedance ");
    EXPECT_TRUE(slv->ParamsChanged());
    slv->rbtnLoImp->click();
    EXPECT_FALSE(slv->GateHiImp());
    EXPECT_EQ(slv->pctrl->tabText(1), " LO-&Impedance ");
    EXPECT_FALSE(slv->ParamsChanged());
    slv->rbtnHiImp->click();
    const QStringList calls = CallsDuring([&] { EXPECT_TRUE(slv->Apply()); });
    EXPECT_EQ(SetCalls(calls), QStringList({"ORVEX2_SLV_SetGateHighImpedance"}));
    EXPECT_TRUE(slv->OldParams.bGateHiImp);
}

// A laser that gates: switched off, the gating goes off before the new gate timing is written.
// The mode sits in the low bits of the on-time register's top byte (1 off, 0 on).
sim::slv::Content Gating() {
    sim::slv::Content c;
    c.registers[0x15] = 0x20000064;
    return c;
}

class SlvGating : public SlvFrameOnDevice {
protected:
    SlvGating() : SlvFrameOnDevice(Gating()) {}
};

TEST_F(SlvGating, ApplySwitchesTheGatingOffBeforeTheNewTiming) {
    ASSERT_EQ(slv->OldParams.iGateEnable, 1);
    slv->cbxGatingEnabled->setCurrentIndex(0);
    emit slv->cbxGatingEnabled->activated(0);
    EXPECT_EQ(slv->pnlFooter->Caption(), "internal gating disabled");
    Type(slv->pedGateOnTime, 20);
    const qsizetype mark = Mark();
    const QStringList calls = CallsDuring([&] { EXPECT_TRUE(slv->Apply()); });
    EXPECT_EQ(SetCalls(calls), QStringList({"ORVEX2_SLV_SetGatingEnabled", "ORVEX2_SLV_SetGatingData"}));
    EXPECT_EQ((Laser().value(0x15) >> 24) & 3, 1u);
    EXPECT_EQ(slv->OldParams.iGateEnable, 0);
    EXPECT_EQ(slv->OldParams.iGateOnTime, 20000);
    EXPECT_TRUE(LinesSince(mark).contains("               Gate Enable  = 0"));
    EXPECT_FALSE(slv->ParamsChanged());
}

}  // namespace
