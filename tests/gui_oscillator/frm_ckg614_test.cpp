// The oscillator frame on the simulated full device, offscreen, through the real library and its
// bridge: the oscillator in slot 300 and the oscillator with delay in slot 400, both with the
// simulator's default content (80 MHz oscillator A chosen, divider 10, pre-sync 2, sync mask 3,
// bursts 100, 200, 0, 0, 0, 0, 0, 10000, all outputs on, sync on burst 1, trigger range -2000 to
// 2000 mV; the delay variant with AUX IN 1, output 2 delayed by 2.1 ns and 5 fine steps, a
// coarse step of 0.7 ns and 32 fine steps).
#include <gtest/gtest.h>

#include "frames_device_fixture.h"
#include "frm_ckg614.h"
#include "oscillator_frames.h"
#include "protocol_lines.h"
#include "qstring_print.h"

#include <sim/modules/oscillator.h>

namespace {

constexpr int kCkgSlot = 300;
constexpr int kCkgxSlot = 400;
constexpr const char* kModeTexts[] = {"rising  edge (ext.)", "falling edge (ext.)", "80.00 MHz (int. A)",
                                      "unavailable (int. B)", "40.00 MHz (int. C)"};

class CkgFrameOnDevice : public FramesDeviceFixture {
protected:
    CkgFrameOnDevice() : FramesDeviceFixture(sim::DeviceDescription::full(), &RegisterOscillatorFrames) {}
    void SetUp() override {
        FramesDeviceFixture::SetUp();
        if (IsSkipped()) return;
        ASSERT_EQ(initResult, 0) << obj().ErrString().toStdString();
        for (TFrmTemplate* frame : obj().OrvexFrames) {
            if (frame->SlotNr() == kCkgSlot) ckg = dynamic_cast<TFrmCKG614*>(frame);
            if (frame->SlotNr() == kCkgxSlot) ckgx = dynamic_cast<TFrmCKG614*>(frame);
        }
        ASSERT_NE(ckg, nullptr);
        ASSERT_NE(ckgx, nullptr);
    }
    TFrmCKG614* Frame(int slot) const { return slot == kCkgSlot ? ckg : ckgx; }
    sim::OscillatorController& Controller(int slot) {
        return *device.find<sim::OscillatorController>(slot, 0x10);
    }
    // The calls of an Apply, without the re-read and the status query that follow every one.
    QStringList WritesOfApply(TFrmCKG614* frame, bool& result) {
        QStringList writes;
        for (const QString& call : CallsDuring([&] { result = frame->Apply(); }))
            if (call.contains("_Set") && !writes.contains(call)) writes << call;
        return writes;
    }
    static void Type(TParamEdit* edit, double value) {
        edit->SetValue(value);
        edit->OnApply();
    }

    TFrmCKG614* ckg = nullptr;
    TFrmCKG614* ckgx = nullptr;
};

TEST_F(CkgFrameOnDevice, InitReadsBothOscillators) {
    struct Case {
        int slot;
        const char* name;
        const char* type;
        int width, auxItems, auxIn;
    } cases[] = {{kCkgSlot, "CKG_300", "CKG 614", 336, 3, 0}, {kCkgxSlot, "CKGX_400", "CKG 614 D", 560, 4, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFrmCKG614* f = Frame(c.slot);
        EXPECT_EQ(f->objectName(), c.name);
        EXPECT_EQ(f->pnlTypeFrame->Caption(), c.type);
        EXPECT_EQ(f->pnlType->Caption(), c.type);
        EXPECT_EQ(f->width(), c.width);
        EXPECT_FALSE(f->RunningInit());
        ASSERT_EQ(f->cbxTrigSrc->count(), 5);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(f->cbxTrigSrc->itemText(k), kModeTexts[k]);
        const float base[] = {-1, -1, 80e6f, -1, 40e6f};
        for (int k = 0; k < 5; ++k) EXPECT_EQ(f->BaseFrequency(k), base[k]) << k;
        ASSERT_EQ(f->cbxAUXIn->count(), c.auxItems);
        EXPECT_EQ(f->cbxAUXIn->itemText(0), "free running");
        EXPECT_EQ(f->cbxAUXIn->currentIndex(), c.auxIn);
        EXPECT_EQ(f->TrigMin(), -2000);
        EXPECT_EQ(f->TrigMax(), 2000);

        const TCKG614Params& o = f->OldParams;
        EXPECT_EQ(o.iTrigSrc, 2);
        EXPECT_EQ(o.strTrigSrc, "80.00 MHz (int. A)");
        EXPECT_FALSE(o.bTrigExtSync);
        EXPECT_EQ(o.wOscDiv, 10);
        EXPECT_EQ(o.bytePreSync, 2);
        EXPECT_EQ(o.byteSyncMask, 3);
        EXPECT_FALSE(o.bInvertSyncMask);
        EXPECT_EQ(o.byteBurstOut, 0xFF);
        EXPECT_EQ(o.byteSyncEnable, 0x01);
        EXPECT_FALSE(o.bAUXOutEnable);
        EXPECT_EQ(o.byteAUXInSeqCtrl, c.auxIn);
        const TBurstLength lengths[] = {100, 200, 0, 0, 0, 0, 0, 10000};
        for (TBurstIndex j = 1; j <= 8; ++j) {
            EXPECT_EQ(o.Burst(j).BurstLen, lengths[j - 1]) << j;
            EXPECT_EQ(f->BurstElement(j)->BurstLen(), lengths[j - 1]) << j;
            EXPECT_TRUE(f->BurstElement(j)->OutEnable()) << j;
            EXPECT_EQ(f->BurstElement(j)->SyncEnable(), j == 1) << j;
            EXPECT_EQ(f->BurstElement(j)->objectName(), QString(c.name) + "_BE_" + QString::number(j));
        }
        EXPECT_TRUE(f->CurParams.IsEqual(o));
        EXPECT_FALSE(f->ParamsChanged());

        // The controls show what was read.
        EXPECT_EQ(f->cbxTrigSrc->currentIndex(), 2);
        EXPECT_EQ(f->pedOscDivider->Value(), 10);
        EXPECT_EQ(f->pedOscDivider->MaxValue(), c.slot == kCkgxSlot ? 65535 : 255);
        EXPECT_EQ(f->pedPreSync->Value(), 2);
        EXPECT_EQ(f->pedPreSync->MaxValue(), 9);
        EXPECT_FALSE(f->pedPreSync->ReadOnly());
        EXPECT_EQ(f->pedSyncMask->Value(), 3);
        EXPECT_FALSE(f->chkInvert->isChecked());
        EXPECT_FALSE(f->chkAUXOutEnable->isChecked());
        EXPECT_EQ(f->pedTriggerLevel->MinValue(), -2000);
        EXPECT_EQ(f->pedTriggerLevel->MaxValue(), 2000);
        // An internal oscillator: no trigger level, no synchronisation, the timer stopped.
        EXPECT_FALSE(f->pedTriggerLevel->isVisibleTo(f));
        EXPECT_FALSE(f->chkSynchronize->isVisibleTo(f));
        EXPECT_TRUE(f->stxtMainClock->isVisibleTo(f));
        EXPECT_EQ(f->stxtMainClock->y(), 86);
        EXPECT_FALSE(f->tmrCheckTrigExtSync->isActive());
        EXPECT_EQ(f->ledSynchron->LED_State(), ledOff);
        EXPECT_FALSE(f->pnlNotSynchronized->isVisibleTo(f));

        // 8 MHz main clock, 10300 pulses a period.
        EXPECT_FLOAT_EQ(f->BaseClock(), 80e6f);
        EXPECT_FLOAT_EQ(f->MainClock(), 8e6f);
        EXPECT_EQ(f->PulsesPerPeriod(), 10300);
        EXPECT_EQ(f->stxtMainClock->text(), "8.0000 MHz ");
        EXPECT_EQ(f->pnlFooter->Caption(), "Sequencer period:  10300 pulses, i.e.  1.288 ms  =  776.7  Hz");

        // Without the internal library no calibration control shows, also for the delay variant.
        for (QWidget* w : std::initializer_list<QWidget*>{f->pnlCalTab, f->pedCalSetsCnt, f->pedCalStateVal,
                                                          f->btnCalibrate, f->btnSaveCalTable})
            EXPECT_FALSE(w->isVisibleTo(f)) << w->objectName().toStdString();
        EXPECT_EQ(f->btnUpdateFW->isVisibleTo(f), c.slot == kCkgxSlot);
        EXPECT_FALSE(f->btnBackUpFW->isVisibleTo(f));
        EXPECT_TRUE(f->btnVisualiseMainClock->isVisibleTo(f));
        EXPECT_TRUE(f->btnVisualiseOutputBursts->isVisibleTo(f));

        // The read-out block comes twice at start-up.
        EXPECT_EQ(protocol.Lines().count("     " + QString(c.name) + "   Read Device : "), 2);
    }
}

TEST_F(CkgFrameOnDevice, InitReadsTheDelayVariantsOutputs) {
    EXPECT_DOUBLE_EQ(ckgx->CoarseDelayStepWidth(), 7e-10);
    EXPECT_EQ(ckgx->FineDelayStepCount(), 32);
    TBurstElement* row2 = ckgx->BurstElement(2);
    EXPECT_TRUE(row2->Delayed());
    EXPECT_DOUBLE_EQ(row2->CoarseDelay(), 2.1);
    EXPECT_EQ(row2->FineDelay(), 5);
    EXPECT_DOUBLE_EQ(row2->pedCoarseDelay->Increment(), 0.7);
    EXPECT_NEAR(row2->pedCoarseDelay->MaxValue(), 999999.7, 1e-6);
    EXPECT_EQ(row2->pedFineDelay->MaxValue(), 32);
    EXPECT_TRUE(row2->pedCoarseDelay->isVisibleTo(row2));
    EXPECT_FALSE(row2->pnlCombi->isVisibleTo(row2));
    // Outputs 3 to 7 combined bursts of length 0: their bits moved down to burst 2.
    EXPECT_EQ(ckgx->OldParams.Burst(1).OutCombi, 0x01);
    for (TBurstIndex j = 3; j <= 7; ++j) {
        EXPECT_EQ(ckgx->OldParams.Burst(j).OutCombi, 0x02) << j;
        EXPECT_EQ(ckgx->BurstElement(j)->GetOutCombination(), 0x02) << j;
    }
    EXPECT_EQ(ckgx->OldParams.Burst(8).OutCombi, 0x80);
    // The plain oscillator's rows keep no delays.
    for (TBurstIndex j = 1; j <= 8; ++j) {
        EXPECT_FALSE(ckg->BurstElement(j)->Delayed());
        EXPECT_FALSE(ckg->BurstElement(j)->pedCoarseDelay->isVisibleTo(ckg));
    }
    const QStringList lines = protocol.Lines();
    for (const char* line : {"      1:       100  SEna=1 Undlyd  MUX=10000000   OEna=1",
                             "      2:       200  SEna=0 CDly:    2.1 FDly:   5 OEna=1",
                             "      1:       100  SEna=1  OEna=1", "           Input Seq-Ctrl : 1 = running on AUX IN high",
                             "                          :    i.e.  8.000 MHz"})
        EXPECT_TRUE(lines.contains(line)) << line;
}

}  // namespace
