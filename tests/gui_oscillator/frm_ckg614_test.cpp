// The oscillator frame on the simulated full device, offscreen, through the real library and its
// bridge: the oscillator in slot 300 and the oscillator with delay in slot 400, both with the
// simulator's default content (80 MHz oscillator A chosen, divider 10, pre-sync 2, sync mask 3,
// bursts 100, 200, 0, 0, 0, 0, 0, 10000, all outputs on, sync on burst 1, trigger range -2000 to
// 2000 mV; the delay variant with AUX IN 1, output 2 delayed by 2.1 ns and 5 fine steps, a
// coarse step of 0.7 ns and 32 fine steps).
#include <gtest/gtest.h>

#include "ckg_frame_fixture.h"
#include "core/frm_signal_visualisation.h"
#include "core/modal_dialogs.h"
#include "core/protocol_lines.h"
#include "qstring_print.h"

#include <QFile>
#include <QFileDialog>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// The index is the trigger source number that iTrigSrc holds: 0 and 1 are the external edges, 2 to
// 4 the internal oscillators. The strings are compared letter by letter, so the double space in
// the first one counts.
constexpr const char* kModeTexts[] = {"rising  edge (ext.)", "falling edge (ext.)", "80.00 MHz (int. A)",
                                      "unavailable (int. B)", "40.00 MHz (int. C)"};

// Adds to the shared frame fixture the means to see what an action sends to the library and what
// it leaves in the protocol. The tests use them together: take a mark, edit controls, call Apply
// or Discard, then compare the writes, the two parameter sets of the frame and the lines since the
// mark.
class CkgFrameOnDevice : public CkgFramesFixture {
protected:
    // The writes an action makes, by operation ("SetBurstValues"), each once.
    template <typename Body>
    QStringList WritesDuring(Body body) {
        // The operation is what follows the last underscore of a call name, so both oscillator
        // types give the same word for the same kind of write. Repeated calls collapse into their
        // first occurrence: the list tells the order of the writes, not how often one was made.
        QStringList writes;
        for (const QString& call : CallsDuring(body)) {
            const QString operation = call.section('_', -1);
            if (operation.startsWith("Set") && !writes.contains(operation)) writes << operation;
        }
        return writes;
    }
    // One call of Apply has to give both its return value and its writes, since a second Apply
    // would start from parameters that the first has already changed. Hence the result by
    // reference.
    QStringList WritesOfApply(TFrmCKG614* frame, bool& result) {
        return WritesDuring([&] { result = frame->Apply(); });
    }
    static void Choose(QComboBox* box, int index) {
        // Setting the index from code does not make a combo box emit activated(), which Qt keeps
        // for a choice by the user. The signal is therefore raised by hand after the new index is
        // in place.
        box->setCurrentIndex(index);
        emit box->activated(index);  // as the user's choice
    }
    // Needs the whole line to be equal, leading blanks included. For a line that ends in a varying
    // part, such as an error code and its text, LoggedStart compares the beginning alone.
    bool Logged(qsizetype mark, const QString& line) const { return LinesSince(mark).contains(line); }
    bool LoggedStart(qsizetype mark, const QString& start) const {
        for (const QString& line : LinesSince(mark))
            if (line.startsWith(start)) return true;
        return false;
    }
};

// Runs the same checks on both types, with the differences held in the table: width, number of AUX
// IN choices, chosen AUX IN entry and a few limits that depend on the slot.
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
        // A base of -1 marks a mode without a known frequency: the two external edges and the
        // oscillator that is not fitted. The other two follow from their texts, 80 MHz and 40 MHz.
        const float base[] = {-1, -1, 80e6f, -1, 40e6f};
        for (int k = 0; k < 5; ++k) EXPECT_EQ(f->BaseFrequency(k), base[k]) << k;
        ASSERT_EQ(f->cbxAUXIn->count(), c.auxItems);
        EXPECT_EQ(f->cbxAUXIn->itemText(0), "free running");
        EXPECT_EQ(f->cbxAUXIn->currentIndex(), c.auxIn);
        EXPECT_EQ(f->TrigMin(), -2000);
        EXPECT_EQ(f->TrigMax(), 2000);

        // OldParams holds what was last read from or written to the module, CurParams what the
        // controls ask for. Right after the start both must agree, otherwise the frame would offer
        // an Apply that nobody asked for.
        const TCKG614Params& o = f->OldParams;
        EXPECT_EQ(o.iTrigSrc, 2);
        EXPECT_EQ(o.strTrigSrc, "80.00 MHz (int. A)");
        EXPECT_FALSE(o.bTrigExtSync);
        EXPECT_EQ(o.wOscDiv, 10);
        EXPECT_EQ(o.bytePreSync, 2);
        EXPECT_EQ(o.byteSyncMask, 3);
        EXPECT_FALSE(o.bInvertSyncMask);
        EXPECT_EQ(o.byteBurstOut, 0xFF);
        // One bit per burst, with bit 0 for burst 1: 0x01 enables the synchronisation of burst 1
        // alone, which is why the loop below expects it for j == 1. In the same way 0xFF means
        // that all eight outputs are on.
        EXPECT_EQ(o.byteSyncEnable, 0x01);
        EXPECT_FALSE(o.bAUXOutEnable);
        EXPECT_EQ(o.byteAUXInSeqCtrl, c.auxIn);
        const TBurstLength lengths[] = {100, 200, 0, 0, 0, 0, 0, 10000};
        // Bursts count from 1 and the array from 0, hence j - 1. The parameters and the row
        // elements are compared separately, because a row could show something other than what was
        // read.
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
        // The width of the divider depends on the type: 16 bits for the delay variant, 8 bits for
        // the plain oscillator.
        EXPECT_EQ(f->pedOscDivider->MaxValue(), c.slot == kCkgxSlot ? 65535 : 255);
        EXPECT_EQ(f->pedPreSync->Value(), 2);
        // The pre-sync has to stay below the divider, so a divider of 10 gives a maximum of 9.
        EXPECT_EQ(f->pedPreSync->MaxValue(), 9);
        EXPECT_FALSE(f->pedPreSync->ReadOnly());
        EXPECT_EQ(f->pedSyncMask->Value(), 3);
        EXPECT_FALSE(f->chkInvert->isChecked());
        EXPECT_FALSE(f->chkAUXOutEnable->isChecked());
        EXPECT_EQ(f->pedTriggerLevel->MinValue(), -2000);
        EXPECT_EQ(f->pedTriggerLevel->MaxValue(), 2000);
        // An internal oscillator: no trigger level, no synchronisation, the timer stopped.
        EXPECT_FALSE(f->pedTriggerLevel->isVisibleTo(f));
        // isVisibleTo asks whether the control would show if the frame were shown, so the answer
        // does not depend on the frame being on a screen.
        EXPECT_FALSE(f->chkSynchronize->isVisibleTo(f));
        EXPECT_TRUE(f->stxtMainClock->isVisibleTo(f));
        // The main clock text moves up to 86 while the trigger controls are hidden. With an
        // external trigger on the delay variant it stands at 148.
        EXPECT_EQ(f->stxtMainClock->y(), 86);
        EXPECT_FALSE(f->tmrCheckTrigExtSync->isActive());
        EXPECT_EQ(f->ledSynchron->LED_State(), ledOff);
        EXPECT_FALSE(f->pnlNotSynchronized->isVisibleTo(f));

        // 8 MHz main clock, 10300 pulses a period.
        EXPECT_FLOAT_EQ(f->BaseClock(), 80e6f);
        // 80 MHz divided by 10.
        EXPECT_FLOAT_EQ(f->MainClock(), 8e6f);
        // The period is the sum of the eight lengths: 100 + 200 + 10000 = 10300, the bursts of
        // length 0 adding nothing.
        EXPECT_EQ(f->PulsesPerPeriod(), 10300);
        EXPECT_EQ(f->stxtMainClock->text(), "8.0000 MHz ");
        // 10300 pulses at 8 MHz last 1.2875 ms, shown with four digits as 1.288 ms. The reciprocal
        // is 776.7 Hz.
        EXPECT_EQ(f->pnlFooter->Caption(), "Sequencer period:  10300 pulses, i.e.  1.288 ms  =  776.7  Hz");

        // Without the internal library no calibration control shows, also for the delay variant.
        const TCkgCalGrid& grid = *f->CalGrid;
        for (QWidget* w : std::initializer_list<QWidget*>{grid.pnlCalTab, grid.pedCalSetsCnt, grid.pedCalStateVal,
                                                          grid.btnCalibrate, grid.btnSaveCalTable})
            EXPECT_FALSE(w->isVisibleTo(f)) << w->objectName().toStdString();
        EXPECT_EQ(f->btnUpdateFW->isVisibleTo(f), c.slot == kCkgxSlot);
        EXPECT_FALSE(f->btnBackUpFW->isVisibleTo(f));
        EXPECT_TRUE(f->btnVisualiseMainClock->isVisibleTo(f));
        EXPECT_TRUE(f->btnVisualiseOutputBursts->isVisibleTo(f));

        // The read-out block comes twice at start-up.
        EXPECT_EQ(protocol.Lines().count("     " + QString(c.name) + "   Read Device : "), 2);
    }
}

// Covers what only the delay variant reads: the step units and, for each output, either a delay or
// a combination of bursts.
TEST_F(CkgFrameOnDevice, InitReadsTheDelayVariantsOutputs) {
    // The step width is in seconds while the row's delay field works in nanoseconds, so 7e-10
    // comes back below as an increment of 0.7.
    EXPECT_DOUBLE_EQ(ckgx->CoarseDelayStepWidth(), 7e-10);
    EXPECT_EQ(ckgx->FineDelayStepCount(), 32);
    TBurstElement* row2 = ckgx->BurstElement(2);
    EXPECT_TRUE(row2->Delayed());
    // 2.1 ns are three coarse steps of 0.7 ns.
    EXPECT_DOUBLE_EQ(row2->CoarseDelay(), 2.1);
    EXPECT_EQ(row2->FineDelay(), 5);
    EXPECT_DOUBLE_EQ(row2->pedCoarseDelay->Increment(), 0.7);
    // The upper limit lies on the grid of coarse steps: 1428571 steps of 0.7 ns make 999999.7 ns.
    EXPECT_NEAR(row2->pedCoarseDelay->MaxValue(), 999999.7, 1e-6);
    EXPECT_EQ(row2->pedFineDelay->MaxValue(), 32);
    EXPECT_TRUE(row2->pedCoarseDelay->isVisibleTo(row2));
    // A delayed output shows its delay fields in place of the panel for combining bursts.
    EXPECT_FALSE(row2->pnlCombi->isVisibleTo(row2));
    // Outputs 3 to 7 combined bursts of length 0: their bits moved down to burst 2.
    EXPECT_EQ(ckgx->OldParams.Burst(1).OutCombi, 0x01);
    for (TBurstIndex j = 3; j <= 7; ++j) {
        // Bit 1 stands for burst 2, the last burst before these rows that has a length. Parameters
        // and row are both checked, so that the moved bits also reach the display.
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
    // The MUX digits run from output 1 on the left, so a combination of 0x01 is printed as
    // 10000000. The third line belongs to the plain oscillator, whose rows have neither a
    // combination nor delays.
    for (const char* line : {"      1:       100  SEna=1 Undlyd  MUX=10000000   OEna=1",
                             "      2:       200  SEna=0 CDly:    2.1 FDly:   5 OEna=1",
                             "      1:       100  SEna=1  OEna=1", "           Input Seq-Ctrl : 1 = running on AUX IN high",
                             "                          :    i.e.  8.000 MHz"})
        EXPECT_TRUE(lines.contains(line)) << line;
}

// Follows one edit through everything that depends on it, then takes it back. The sync enable bit
// must return although the user never touched it, so Discard has to restore it together with the
// length.
TEST_F(CkgFrameOnDevice, ARowsLengthOfZeroClearsItsSyncEnableAndDiscardBringsItBack) {
    TBurstElement* row1 = ckg->BurstElement(1);
    Type(row1->pedBurstLen, 0);
    EXPECT_EQ(ckg->CurParams.Burst(1).BurstLen, 0);
    EXPECT_EQ(ckg->CurParams.byteSyncEnable, 0);
    EXPECT_FALSE(row1->SyncEnable());
    // A burst without pulses has nothing to synchronise on, so its box disappears as well as its
    // bit.
    EXPECT_FALSE(row1->chkSyncEnable->isVisibleTo(row1));
    // 10300 less the 100 pulses of burst 1.
    EXPECT_EQ(ckg->PulsesPerPeriod(), 10200);
    EXPECT_TRUE(ckg->ParamsChanged());
    EXPECT_EQ(ckg->pnlType->BorderColor(), clChanged);
    EXPECT_TRUE(obj().CheckApplyHot());

    // Discard works from OldParams alone. An empty call list shows that it neither writes to the
    // module nor reads it again.
    EXPECT_TRUE(CallsDuring([&] { ckg->Discard(); }).isEmpty());
    EXPECT_EQ(row1->BurstLen(), 100);
    EXPECT_TRUE(row1->SyncEnable());
    EXPECT_EQ(ckg->CurParams.byteSyncEnable, 1);
    EXPECT_EQ(ckg->PulsesPerPeriod(), 10300);
    EXPECT_FALSE(ckg->ParamsChanged());
    EXPECT_EQ(ckg->pnlType->BorderColor(), clNone);
}

// The rule is that the pre-sync is at most the divider less one. Lowering the divider must pull
// down the value, the parameter and the limit of the field together.
TEST_F(CkgFrameOnDevice, TheDividerKeepsThePreSyncBelowIt) {
    Type(ckg->pedPreSync, 9);
    EXPECT_EQ(ckg->CurParams.bytePreSync, 9);
    Type(ckg->pedOscDivider, 5);
    EXPECT_EQ(ckg->CurParams.wOscDiv, 5);
    // The 9 no longer fits a divider of 5 and is cut to 5 - 1 = 4.
    EXPECT_EQ(ckg->CurParams.bytePreSync, 4);
    EXPECT_EQ(ckg->pedPreSync->Value(), 4);
    EXPECT_EQ(ckg->pedPreSync->MaxValue(), 4);
    EXPECT_FALSE(ckg->pedPreSync->ReadOnly());
    Type(ckg->pedOscDivider, 1);
    // A divider of 1 leaves 0 as the one possible pre-sync, so the field becomes read-only instead
    // of offering a choice that does not exist.
    EXPECT_EQ(ckg->CurParams.bytePreSync, 0);
    EXPECT_TRUE(ckg->pedPreSync->ReadOnly());
    // The plain oscillator's divider ends at 255.
    ckg->SetOscDiv(1000);
    EXPECT_EQ(ckg->CurParams.wOscDiv, 255);

    // The delay variant with an external trigger takes no pre-sync.
    Choose(ckgx->cbxTrigSrc, 0);
    EXPECT_TRUE(ckgx->pedPreSync->ReadOnly());
    EXPECT_EQ(ckgx->CurParams.bytePreSync, 0);
    EXPECT_TRUE(ckgx->pedTriggerLevel->isVisibleTo(ckgx));
    EXPECT_TRUE(ckgx->chkSynchronize->isVisibleTo(ckgx));
    EXPECT_EQ(ckgx->stxtMainClock->y(), 148);
    // Back on an internal oscillator the pre-sync read returns.
    Choose(ckgx->cbxTrigSrc, 4);
    EXPECT_FALSE(ckgx->pedPreSync->ReadOnly());
    // The 2 comes from the parameters read at the start. The 0 was forced by the external trigger,
    // not chosen by the user, and so must not stick.
    EXPECT_EQ(ckgx->CurParams.bytePreSync, 2);
}

TEST_F(CkgFrameOnDevice, TheFooterTellsTheSequencerPeriod) {
    // The cases run one after the other on the same frame without a reset. Each one therefore sets
    // all three lengths, the divider and the mode, so that nothing is left over from the case
    // before. The first case, for example, has 30 pulses at 80 MHz, thus 30 x 12.5 ns = 375 ns.
    // The singular "pulse " keeps a trailing blank in place of the plural s.
    struct Case {
        std::vector<TBurstLength> lengths;  // bursts 1, 2 and 8, in this order
        int divider, mode;
        const char* footer;
    } cases[] = {
        {{30, 0, 0}, 1, 2, "Sequencer period:  30 pulses, i.e.  375.0 ns  =  2.667 MHz"},
        {{1, 0, 0}, 1, 2, "Sequencer period:  1 pulse , i.e.  12.50 ns  =  80.00 MHz"},
        {{1, 0, 0}, 1, 4, "Sequencer period:  1 pulse , i.e.  25.00 ns  =  40.00 MHz"},
        // An external edge without a stable measurement: no clock, the pulses alone.
        {{100, 200, 10000}, 10, 0, "Sequencer period:  10300 pulses"},
        {{1, 0, 0}, 10, 1, "Sequencer period:  1 pulse "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.footer);
        // Bursts 3 to 7 have the length 0 in the default content, so these three rows decide the
        // whole period.
        const TBurstIndex rows[] = {1, 2, 8};
        for (int k = 0; k < 3; ++k) Type(ckg->BurstElement(rows[k])->pedBurstLen, c.lengths[size_t(k)]);
        Type(ckg->pedOscDivider, c.divider);
        Choose(ckg->cbxTrigSrc, c.mode);
        EXPECT_EQ(ckg->pnlFooter->Caption(), c.footer);
        // Modes 0 and 1 are the external edges. Without a measured trigger frequency the main
        // clock is 0, and the footer must then leave out the time and the frequency.
        EXPECT_EQ(ckg->MainClock() == 0, c.mode < 2);
    }
}

// The trigger level does not wait for Apply as the other settings do. The typed value goes to the
// module at once and into both parameter sets, so that the later Apply finds no difference in it.
TEST_F(CkgFrameOnDevice, ATypedTriggerLevelIsWrittenAtOnceAndNotAgainByApply) {
    Choose(ckg->cbxTrigSrc, 0);
    ASSERT_TRUE(ckg->pedTriggerLevel->isVisibleTo(ckg));
    EXPECT_EQ(WritesDuring([&] { Type(ckg->pedTriggerLevel, 500); }), QStringList{"SetTriggerLevel"});
    EXPECT_EQ(ckg->OldParams.iTrigLvl, 500);
    EXPECT_EQ(ckg->CurParams.iTrigLvl, 500);
    // Only the trigger source waits for Apply.
    ASSERT_TRUE(ckg->ParamsChanged());
    bool applied = false;
    const qsizetype mark = Mark();
    // The level is already equal in both sets, which leaves the trigger mode as the one group to
    // write.
    EXPECT_EQ(WritesOfApply(ckg, applied), QStringList{"SetFreqTrigMode"});
    EXPECT_TRUE(applied);
    EXPECT_EQ(ckg->OldParams.iTrigSrc, 0);
    EXPECT_TRUE(Logged(mark, "     CKG_300 SetFreqTrigMode Succeeded"));
    EXPECT_TRUE(Logged(mark, "               TrigSrc   = 0;"));
    // The converter's grid gives 501 mV back; the frame takes the level the module holds
    // instead of keeping the highlight for a level no write can reach.
    EXPECT_TRUE(Logged(mark, "           Trigger Level  : 501 mV [-2000mV;2000mV]"));
    // Typing left 500 in both sets, and reading back after Apply found 501. CurParams and the
    // field have to follow that reading, otherwise the frame would stay marked as changed after
    // every Apply.
    EXPECT_EQ(ckg->CurParams.iTrigLvl, 501);
    EXPECT_EQ(ckg->pedTriggerLevel->Value(), 501);
    EXPECT_FALSE(ckg->ParamsChanged());
    // A second Apply without an edit finds no difference and writes nothing.
    EXPECT_TRUE(WritesOfApply(ckg, applied).isEmpty());
    // The old mode is an external trigger now: the lamp is on and the timer runs.
    EXPECT_TRUE(ckg->tmrCheckTrigExtSync->isActive());
    EXPECT_EQ(ckg->ledSynchron->LED_State(), ledOn);
}

// The level's own write failed (its converter does not answer): Apply's trigger-level group
// writes it, with its lines, once the converter answers again.
TEST_F(CkgFrameOnDevice, ALevelWhoseImmediateWriteFailedIsWrittenByApply) {
    Choose(ckg->cbxTrigSrc, 0);
    bool applied = false;
    // Applies the external source first, so that from here on the level is the one setting that
    // can differ.
    WritesOfApply(ckg, applied);
    const int before = ckg->OldParams.iTrigLvl;
    // Stalls every request to the device, so the write that typing starts fails. OldParams then
    // keeps the former level while CurParams holds 700, and this difference is what Apply picks up
    // later.
    device.faults().stallAll(sim::RequestMatch::any());
    Type(ckg->pedTriggerLevel, 700);
    EXPECT_EQ(ckg->OldParams.iTrigLvl, before);
    ASSERT_TRUE(ckg->ParamsChanged());
    qsizetype mark = Mark();
    EXPECT_EQ(WritesOfApply(ckg, applied), QStringList{"SetTriggerLevel"});
    EXPECT_FALSE(applied);
    // A failure line has three blanks between the name and the operation, a success line has one.
    // The check stops after the minus sign, because the code itself does not matter here.
    EXPECT_TRUE(LoggedStart(mark, "     CKG_300   SetTriggerLevel failed (-")) << LinesSince(mark).join('\n').toStdString();
    EXPECT_TRUE(ckg->ParamsChanged());

    device.faults().clear();
    mark = Mark();
    // The failed attempt left the difference in place, so the same edit is written now without
    // being typed again.
    EXPECT_EQ(WritesOfApply(ckg, applied), QStringList{"SetTriggerLevel"});
    EXPECT_TRUE(applied);
    EXPECT_TRUE(Logged(mark, "     CKG_300 SetTriggerLevel Succeeded"));
    EXPECT_TRUE(Logged(mark, "               TrigLvl   = 700;"));
    EXPECT_NEAR(ckg->OldParams.iTrigLvl, 700, 2);  // on the converter's grid
    EXPECT_FALSE(ckg->ParamsChanged());
}

// A row's output box goes through the frame's output byte to the module; the byte set on the
// frame shows in every row.
TEST_F(CkgFrameOnDevice, TheOutputBoxesAndTheOutputByteReachTheModule) {
    // Output 3 is bit 2, so switching it off turns 0xFF into 0xFB.
    ckg->BurstElement(3)->chkBurstOut->click();
    EXPECT_EQ(ckg->CurParams.byteBurstOut, 0xFB);
    EXPECT_FALSE(ckg->CurParams.Burst(3).OutEnable);
    EXPECT_TRUE(ckg->ParamsChanged());
    // 0x0B has the bits 0, 1 and 3 set, which are the outputs 1, 2 and 4. This is the opposite
    // direction to the click above: the frame's byte drives the boxes of all rows.
    ckg->SetBurstOut(0x0B);
    for (TBurstIndex j = 1; j <= 8; ++j)
        EXPECT_EQ(ckg->BurstElement(j)->chkBurstOut->isChecked(), j == 1 || j == 2 || j == 4) << j;
    bool applied = false;
    const qsizetype mark = Mark();
    // The output byte shares its group with the sync enables and the inversion, so one operation
    // carries the change.
    EXPECT_EQ(WritesOfApply(ckg, applied), QStringList{"SetOutNSyncEnable"});
    EXPECT_TRUE(applied);
    EXPECT_EQ(ckg->OldParams.byteBurstOut, 0x0B);
    EXPECT_TRUE(Logged(mark, "               BurstOut    = $0B,"));
    EXPECT_FALSE(ckg->ParamsChanged());
}

// Typed fine delays and a changed masked combination reach the delay variant's outputs.
TEST_F(CkgFrameOnDevice, ATypedFineDelayAndTheMaskedCombinationReachTheModule) {
    // The "New ..." lines looked for below are written in verbose mode.
    obj().SetVerbose(true);
    TBurstElement* delayed = ckgx->BurstElement(2);
    Type(delayed->pedFineDelay, 20);
    EXPECT_EQ(delayed->FineDelay(), 20);
    EXPECT_EQ(ckgx->CurParams.Burst(2).FineDelay, 20);
    EXPECT_TRUE(protocol.Lines().contains("     CKGX_400 New Fine Delay [2] : 20"));
    // 99 lies above the 32 fine steps the module reported, so the row ends at 32, and this is also
    // what Apply writes.
    Type(delayed->pedFineDelay, 99);  // kept to the module's fine steps
    EXPECT_EQ(delayed->FineDelay(), 32);
    TBurstElement* combined = ckgx->BurstElement(1);
    // The panel shows for output 1 because that output is not delayed. The click below needs the
    // box to be on offer.
    ASSERT_TRUE(combined->pnlCombi->isVisibleTo(combined));
    combined->chkMaskedCombi->click();
    EXPECT_TRUE(ckgx->CurParams.Burst(1).MaskedCombi);
    EXPECT_TRUE(protocol.Lines().contains("     CKGX_400 New MaskedCombi  [1] : True"));
    EXPECT_TRUE(ckgx->ParamsChanged());

    bool applied = false;
    // Fine delay and masked combination belong to the same group of output settings, so two edits
    // in two rows give a single kind of write.
    EXPECT_EQ(WritesOfApply(ckgx, applied), QStringList{"SetSeqOutputInfos"});
    EXPECT_TRUE(applied);
    EXPECT_EQ(ckgx->OldParams.Burst(2).FineDelay, 32);
    EXPECT_TRUE(ckgx->OldParams.Burst(1).MaskedCombi);
    EXPECT_FALSE(ckgx->ParamsChanged());
    // Apply has moved the ticked state into OldParams, so taking the tick away counts as a new
    // change and not as a return to the start.
    combined->chkMaskedCombi->click();
    EXPECT_TRUE(ckgx->ParamsChanged());
    EXPECT_TRUE(protocol.Lines().contains("     CKGX_400 New MaskedCombi  [1] : False"));
}

// The edits touch four groups and leave the trigger alone. Apply must write exactly these four in
// its fixed order, whatever the order of the edits, and take the written values over into
// OldParams.
TEST_F(CkgFrameOnDevice, ApplyWritesTheChangedGroupsInOrderAndLogsEach) {
    Type(ckg->pedOscDivider, 20);
    Type(ckg->BurstElement(2)->pedBurstLen, 250);
    ckg->chkInvert->setChecked(true);
    ckg->chkAUXOutEnable->setChecked(true);
    ASSERT_TRUE(ckg->ParamsChanged());
    bool applied = false;
    const qsizetype mark = Mark();
    EXPECT_EQ(WritesOfApply(ckg, applied),
              (QStringList{"SetBurstValues", "SetBurstLengthArray", "SetOutNSyncEnable", "SetAUXIOSequencerCtrl"}));
    EXPECT_TRUE(applied);
    EXPECT_FALSE(ckg->ParamsChanged());
    EXPECT_EQ(ckg->OldParams.wOscDiv, 20);
    EXPECT_EQ(ckg->OldParams.Burst(2).BurstLen, 250);
    EXPECT_TRUE(ckg->OldParams.bInvertSyncMask);
    EXPECT_TRUE(ckg->OldParams.bAUXOutEnable);
    // A group is written and logged as a whole: the divider was the one edit in the burst values,
    // yet the pre-sync 2 and the sync mask 3 appear with it. In the same way the AUX lines tell
    // the unchanged input control.
    for (const char* line :
         {"     CKG_300 SetBurstValues Succeeded", "               OscDiv    = 20,", "               PreSync   = 2,",
          "               SyncMask  = 3;", "     CKG_300 SetOutNSyncEnable Succeeded", "               BurstOut    = $FF,",
          "               SyncEnable  = $01,", "               SyncInverse = True;",
          "     CKG_300 SetAUXIOSequencerCtrl Succeeded", "               AUX-Out Enable    = True;",
          "               AUX-In  Seq.Ctrl. = 0, e.g. \"free running\";"})
        EXPECT_TRUE(Logged(mark, line)) << line;
    // A changed length has no line of its own.
    EXPECT_FALSE(LoggedStart(mark, "     CKG_300 SetBurstLength"));
}

// The groups depend on each other in order: when the sequencer outputs fail, the AUX control
// behind them must not be attempted. What was written before the failure stays written and is not
// repeated.
TEST_F(CkgFrameOnDevice, AFailedSequencerOutputKeepsTheAuxControlFromTheModule) {
    // Ten coarse steps of 0.7 ns, so the value lies on the grid and stays as typed.
    Type(ckgx->BurstElement(2)->pedCoarseDelay, 7.0);
    EXPECT_DOUBLE_EQ(ckgx->CurParams.Burst(2).CoarseDelay, 7.0);
    ckgx->chkAUXOutEnable->setChecked(true);
    Type(ckgx->pedSyncMask, 5);
    Controller(kCkgxSlot).refuseCommand = 0x12;  // the coarse delay
    // Starts as true, so that the false expected below can only come from Apply.
    bool applied = true;
    qsizetype mark = Mark();
    // The list records attempts: SetSeqOutputInfos appears although the module refuses it. The
    // missing SetAUXIOSequencerCtrl shows where Apply stopped.
    EXPECT_EQ(WritesOfApply(ckgx, applied), (QStringList{"SetBurstValues", "SetSeqOutputInfos"}));
    EXPECT_FALSE(applied);
    EXPECT_TRUE(ckgx->ParamsChanged());
    EXPECT_TRUE(ckgx->CurParams.bAUXOutEnable);
    EXPECT_FALSE(ckgx->OldParams.bAUXOutEnable);
    // Each group by its own result: the burst values went through.
    EXPECT_TRUE(Logged(mark, "     CKGX_400 SetBurstValues Succeeded"));
    EXPECT_TRUE(LoggedStart(mark, "     CKGX_400   SetSeqOutputInfos failed (-"));
    // Success and failure lines differ in their blanks, so both spellings are looked for. A group
    // that was not attempted must leave neither.
    EXPECT_FALSE(LoggedStart(mark, "     CKGX_400 SetAUXIOSequencerCtrl"));
    EXPECT_FALSE(LoggedStart(mark, "     CKGX_400   SetAUXIOSequencerCtrl"));

    // The next Apply writes what is left.
    Controller(kCkgxSlot).refuseCommand = -1;
    mark = Mark();
    // The sync mask is no longer among the writes, because the first Apply already brought
    // OldParams up to date for it.
    EXPECT_EQ(WritesOfApply(ckgx, applied), (QStringList{"SetSeqOutputInfos", "SetAUXIOSequencerCtrl"}));
    EXPECT_TRUE(applied);
    EXPECT_FALSE(ckgx->ParamsChanged());
    EXPECT_TRUE(ckgx->OldParams.bAUXOutEnable);
    EXPECT_DOUBLE_EQ(ckgx->OldParams.Burst(2).CoarseDelay, 7.0);
    EXPECT_TRUE(Logged(mark, "     CKGX_400 SetAUXIOSequencerCtrl Succeeded"));
}

// Edits five settings in four groups besides the trigger's neighbours and lets the second group
// fail. The lengths and the AUX control behind it must stay unwritten, while the trigger mode
// written before it keeps its success.
TEST_F(CkgFrameOnDevice, AFailedBurstValuesWriteStopsTheGroupsAfterIt) {
    Choose(ckg->cbxTrigSrc, 4);
    Type(ckg->pedOscDivider, 20);
    Type(ckg->BurstElement(2)->pedBurstLen, 250);
    ckg->chkAUXOutEnable->setChecked(true);
    Controller(kCkgSlot).refuseCommand = 0x08;  // divider, pre-sync and mask
    bool applied = true;
    const qsizetype mark = Mark();
    EXPECT_EQ(WritesOfApply(ckg, applied), (QStringList{"SetFreqTrigMode", "SetBurstValues"}));
    EXPECT_FALSE(applied);
    EXPECT_TRUE(ckg->ParamsChanged());
    // OldParams advances group by group: the new trigger source is in it, the refused divider is
    // not.
    EXPECT_EQ(ckg->OldParams.iTrigSrc, 4);
    EXPECT_EQ(ckg->OldParams.wOscDiv, 10);
    // The trigger mode was written: its own success, not the failure of the burst values.
    EXPECT_TRUE(Logged(mark, "     CKG_300 SetFreqTrigMode Succeeded"));
    EXPECT_FALSE(LoggedStart(mark, "     CKG_300   SetFreqTrigMode failed"));
    EXPECT_TRUE(LoggedStart(mark, "     CKG_300   SetBurstValues failed (-"));

    // Discard after the failure: every control as read, nothing written.
    EXPECT_TRUE(CallsDuring([&] { ckg->Discard(); }).isEmpty());
    EXPECT_FALSE(ckg->ParamsChanged());
    // Discard goes back to what the module holds, not to the state before the edits. The trigger
    // source was written and stays at 4, while divider, length and AUX output return to the values
    // read.
    EXPECT_EQ(ckg->cbxTrigSrc->currentIndex(), 4);
    EXPECT_EQ(ckg->pedOscDivider->Value(), 10);
    EXPECT_EQ(ckg->BurstElement(2)->BurstLen(), 200);
    EXPECT_FALSE(ckg->chkAUXOutEnable->isChecked());
}

// When Apply switches to an external trigger with synchronisation, it writes the trigger mode and
// stops there. The remaining edits are held back, not lost.
TEST_F(CkgFrameOnDevice, SynchronisingToANewExternalTriggerHoldsTheOutputGroups) {
    Choose(ckgx->cbxTrigSrc, 0);
    ckgx->chkSynchronize->setChecked(true);
    EXPECT_TRUE(ckgx->CurParams.bTrigExtSync);
    EXPECT_TRUE(ckgx->pnlNotSynchronized->isVisibleTo(ckgx));
    // The notice is already up before Apply, with the extra text saying that the choice has not
    // been applied yet.
    EXPECT_TRUE(ckgx->stxtNotAppliedYet->isVisibleTo(ckgx));
    Type(ckgx->pedSyncMask, 7);
    ckgx->chkAUXOutEnable->setChecked(true);
    bool applied = false;
    qsizetype mark = Mark();
    EXPECT_EQ(WritesOfApply(ckgx, applied), QStringList{"SetFreqTrigMode"});
    // Holding back the other groups is not a failure, so Apply returns true although changes
    // remain.
    EXPECT_TRUE(applied);
    EXPECT_TRUE(ckgx->pnlNotSynchronized->isVisibleTo(ckgx));
    EXPECT_TRUE(ckgx->ParamsChanged());  // the mask and AUX wait for the next Apply
    EXPECT_EQ(ckgx->OldParams.iTrigSrc, 0);
    EXPECT_TRUE(ckgx->OldParams.bTrigExtSync);
    EXPECT_TRUE(Logged(mark, "               TrigSrc   = 0, TrigExtSync   = True"));
    // No trigger frequency has been measured at this point, and the text says so instead of
    // showing a number.
    EXPECT_EQ(ckgx->stxtTrigFreq->text(), "???");
}

TEST_F(CkgFrameOnDevice, AnUnlockedPllLeavesTheModeSetAndTheRestUnwritten) {
    Choose(ckgx->cbxTrigSrc, 1);
    ckgx->chkSynchronize->setChecked(true);
    Type(ckgx->BurstElement(1)->pedBurstLen, 50);
    // The state is set after the edits, right before Apply, so the first write that meets it is
    // the one under test.
    Controller(kCkgxSlot).state = sim::ckgx_state::kPllUnlocked;
    bool applied = true;
    const qsizetype mark = Mark();
    EXPECT_EQ(WritesOfApply(ckgx, applied), QStringList{"SetFreqTrigMode"});
    // Unlike the held groups of an ordinary synchronisation, an unlocked PLL makes Apply return
    // false. The typed burst length stays a pending change.
    EXPECT_FALSE(applied);
    EXPECT_TRUE(ckgx->ParamsChanged());
    EXPECT_TRUE(ckgx->pnlNotSynchronized->isVisibleTo(ckgx));
    QString text;
    // The expected text comes from the library's own decoder, so the test checks the form of the
    // line without holding a copy of the wording.
    Orvex2_ImportUnit::ORVEX2_LIB_DecodeError(-5077, text);
    EXPECT_TRUE(Logged(mark, "     CKGX_400   SetFreqTrigMode failed (-5077) : \"" + text + "\""));
}

TEST_F(CkgFrameOnDevice, AnInternalOscillatorIsAppliedWithoutSynchronisation) {
    // The box for this is hidden with an internal oscillator, so the flag is set through the
    // frame. It differs from OldParams and so makes Apply write the trigger mode.
    ckgx->SetTrigExtSync(true);
    ASSERT_TRUE(ckgx->ParamsChanged());
    bool applied = false;
    EXPECT_EQ(WritesOfApply(ckgx, applied), QStringList{"SetFreqTrigMode"});
    EXPECT_TRUE(applied);
    // Apply itself takes the flag back, as there is no external trigger to synchronise to.
    // Parameter, box and notice must agree afterwards, or the frame would stay changed.
    EXPECT_FALSE(ckgx->CurParams.bTrigExtSync);
    EXPECT_FALSE(ckgx->chkSynchronize->isChecked());
    EXPECT_FALSE(ckgx->pnlNotSynchronized->isVisibleTo(ckgx));
    EXPECT_FALSE(ckgx->ParamsChanged());
}

// Plays the way from an applied external trigger to the synchronised state: frequency not stable,
// frequency stable, then the button. The timer's handler is called directly, so the test does not
// have to wait for it to fire.
TEST_F(CkgFrameOnDevice, AStableTriggerFrequencyEnablesSyncNowWhichEndsTheNotice) {
    Choose(ckgx->cbxTrigSrc, 0);
    ckgx->chkSynchronize->setChecked(true);
    bool applied = false;
    WritesOfApply(ckgx, applied);
    ASSERT_TRUE(ckgx->OldParams.bTrigExtSync);
    ASSERT_TRUE(ckgx->pnlNotSynchronized->isVisibleTo(ckgx));

    // Not stable yet: the red lamp, no main clock, Now disabled.
    Controller(kCkgxSlot).triggerFrequency = 0x80000000u | 1000000u;
    ckgx->tmrCheckTrigExtSyncTimer();
    EXPECT_FALSE(ckgx->FreqStable());
    EXPECT_EQ(ckgx->ledSynchron->ShowMode(), csmColor2);
    EXPECT_EQ(ckgx->stxtMainClock->text(), "???");
    EXPECT_FALSE(ckgx->btnSyncNow->isEnabled());
    // The timer has to go on while the frequency is unstable, since it is what notices the change
    // to a stable one.
    EXPECT_TRUE(ckgx->tmrCheckTrigExtSync->isActive());

    Controller(kCkgxSlot).triggerFrequency = 1000000u;
    ckgx->tmrCheckTrigExtSyncTimer();
    EXPECT_TRUE(ckgx->FreqStable());
    EXPECT_EQ(ckgx->TrigSyncFreq(), 1000000);
    EXPECT_EQ(ckgx->ledSynchron->ShowMode(), csmColor1);
    EXPECT_EQ(ckgx->stxtTrigFreq->text(), "1.0000 MHz ");
    EXPECT_EQ(ckgx->stxtMainClock->text(), "100.00 kHz ");  // divided by 10
    EXPECT_FLOAT_EQ(ckgx->MainClock(), 100000.0f);
    EXPECT_TRUE(ckgx->btnSyncNow->isVisibleTo(ckgx));
    ASSERT_TRUE(ckgx->btnSyncNow->isEnabled());

    // After the synchronisation the delay units are read again. Both calls are looked up in the
    // list, so other calls between them do not matter.
    const QStringList calls = CallsDuring([&] { ckgx->btnSyncNow->click(); });
    EXPECT_TRUE(calls.contains("ORVEX2_CKGX_SynchronizeNow"));
    EXPECT_TRUE(calls.contains("ORVEX2_CKGX_GetDelayUnits"));
    EXPECT_FALSE(ckgx->pnlNotSynchronized->isVisibleTo(ckgx));
}

// The counterpart to the test above: on this type the lamp stays in its second colour even after
// the external mode has been applied and the handler has run.
TEST_F(CkgFrameOnDevice, ThePlainOscillatorNeverShowsAStableExternalTrigger) {
    Choose(ckg->cbxTrigSrc, 1);
    bool applied = false;
    WritesOfApply(ckg, applied);
    ASSERT_TRUE(applied);
    ASSERT_TRUE(ckg->tmrCheckTrigExtSync->isActive());
    ckg->tmrCheckTrigExtSyncTimer();
    EXPECT_FALSE(ckg->FreqStable());
    EXPECT_EQ(ckg->ledSynchron->ShowMode(), csmColor2);
    // Neither the synchronisation controls nor a main clock for this type.
    EXPECT_FALSE(ckg->chkSynchronize->isVisibleTo(ckg));
    EXPECT_FALSE(ckg->stxtMainClock->isVisibleTo(ckg));
    EXPECT_FALSE(ckg->pnlNotSynchronized->isVisibleTo(ckg));
}

TEST_F(CkgFrameOnDevice, VerboseLinesTellNewAndOldValues) {
    obj().SetVerbose(true);
    // Each mark limits the search to one half of the test: first the "New" lines of the edits,
    // then the "Old" lines of Discard.
    qsizetype mark = Mark();
    Type(ckg->pedSyncMask, 9);
    ckg->chkInvert->setChecked(true);
    Choose(ckg->cbxAUXIn, 2);
    Type(ckg->BurstElement(3)->pedBurstLen, 7);
    for (const char* line : {"     CKG_300 New Sync Mask : 9", "     CKG_300 New Invert Sync Mask : True",
                             "     CKG_300 New AUX IN value : 2 = running on AUX IN low",
                             "     CKG_300 New Burst Length [3] : 7"})
        EXPECT_TRUE(Logged(mark, line)) << line;
    mark = Mark();
    ckg->Discard();
    // The "Old" lines carry the value that is restored, not the one given up: the sync mask went
    // from 3 to 9, and the line says 3.
    for (const char* line : {"     CKG_300 Old Sync Mask : 3", "     CKG_300 Old Invert Sync Mask : False",
                             "     CKG_300 Old AUX IN value : 0 = free running", "     CKG_300 Old Burst Length [3] : 0"})
        EXPECT_TRUE(Logged(mark, line)) << line;
    obj().SetVerbose(false);
}

TEST_F(CkgFrameOnDevice, AHardwareErrorOfTheDelayVariantIsLoggedAfterApply) {
    // Apply needs something to write, so the sync mask is changed before the module is put into
    // its error state.
    Type(ckgx->pedSyncMask, 9);
    Controller(kCkgxSlot).state = sim::ckgx_state::kError;
    Controller(kCkgxSlot).errorWord = -3;
    bool applied = true;
    const qsizetype mark = Mark();
    WritesOfApply(ckgx, applied);
    EXPECT_FALSE(applied);
    // The module's error word -3 is the library's hardware code -5103.
    EXPECT_TRUE(Logged(mark, "     CKGX_400 Errorcode found: -5103"));
}

// The diagrams are drawn from CurParams when a button is clicked or when Discard runs, not at each
// edit. Both types go through the same steps and differ in the caption, which tells their AUX IN
// setting.
TEST_F(CkgFrameOnDevice, TheVisualiseButtonsShowTheDiagramsOfTheEdits) {
    struct Case {
        int slot;
        const char* outputCaption;
    } cases[] = {{kCkgSlot, "   Output Burst Pattern  (free running)"},
                 {kCkgxSlot, "   Output Burst Pattern  on  AUX IN = High"}};
    for (const Case& c : cases) {
        TFrmCKG614* f = Frame(c.slot);
        // The diagram window must not be open before its button is clicked, or the check after the
        // click would prove nothing.
        ASSERT_FALSE(f->MainClockVis()->isVisible());
        f->btnVisualiseMainClock->click();
        EXPECT_TRUE(f->MainClockVis()->isVisible());
        EXPECT_EQ(f->MainClockVis()->windowTitle(), "   Main Clock Pattern");
        f->btnVisualiseOutputBursts->click();
        EXPECT_TRUE(f->OutputBurstsVis()->isVisible());
        EXPECT_EQ(f->OutputBurstsVis()->windowTitle(), c.outputCaption);
        // An edit alone does not redraw; Discard redraws the windows shown.
        const QImage before = f->OutputBurstsVis()->img->Picture();
        Type(f->BurstElement(8)->pedBurstLen, 3);
        // QImage compares the contents, so this holds as long as nothing has been redrawn since
        // the copy was taken.
        EXPECT_EQ(f->OutputBurstsVis()->img->Picture(), before);
        // The other AUX IN choice would give another caption. After Discard both the caption and
        // the picture must be those of the first drawing, since the parameters are the same again.
        Choose(f->cbxAUXIn, 2);
        f->Discard();
        EXPECT_EQ(f->OutputBurstsVis()->windowTitle(), c.outputCaption);
        EXPECT_EQ(f->OutputBurstsVis()->img->Picture(), before);
        f->MainClockVis()->hide();
        f->OutputBurstsVis()->hide();
    }
}

TEST_F(CkgFrameOnDevice, TheDelayVariantsServiceButtonsReachTheModuleOnlyWhenAsked) {
    EXPECT_TRUE(ckgx->btnUpdateFW->isVisibleTo(ckgx));
    EXPECT_FALSE(ckg->btnUpdateFW->isVisibleTo(ckg));
    // Without the internal library neither the descriptor nor the CRC repair is offered.
    EXPECT_FALSE(ckgx->btnResetHWDescr->isVisibleTo(ckgx));
    EXPECT_FALSE(ckgx->btnRepairCRCs->isVisibleTo(ckgx));
    // A cancelled file dialog writes nothing.
    SetModalSink([](QDialog&) { return int(QDialog::Rejected); });
    // The sink answers the file dialog in place of a user. With a rejected dialog the click has to
    // end before any library call.
    EXPECT_TRUE(CallsDuring([&] { ckgx->btnUpdateFW->click(); }).isEmpty());
    // Removes the sink, so that dialogs opened later are not answered by this lambda.
    SetModalSink(nullptr);
}

// An update through the frame: the chosen file is written between two marker lines of the
// protocol, and the progress text under the service buttons shows the end of the write.
TEST_F(CkgFrameOnDevice, AnUpdateThroughTheFrameIsFramedByMarkerLines) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("CKG614D_PCB0103_FW0205.bit");
    {
        // The inner block closes the file before the frame opens it, so the whole content is on
        // disk by then. The directory goes away with dir at the end of the test.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(7980, '\x5A'));  // 32 pages behind the new header
    }
    // The chosen path is put into the dialog itself, as a user would do, and the frame reads it
    // from there. The cast has no check of its own: the dialog this click opens has to be a
    // QFileDialog.
    SetModalSink([&](QDialog& dialog) {
        static_cast<QFileDialog&>(dialog).selectFile(path);
        return int(QDialog::Accepted);
    });
    const qsizetype mark = Mark();
    ckgx->btnUpdateFW->click();
    SetModalSink(nullptr);
    const QStringList lines = LinesSince(mark);
    // A marker line consists of 33 tildes, the time of day and 4 tildes. The time varies, hence a
    // pattern instead of a fixed text.
    const QRegularExpression marker(QStringLiteral("^    ~{33}  \\d\\d:\\d\\d:\\d\\d  ~{4}$"));
    const qsizetype first = lines.indexOf(marker);
    ASSERT_GE(first, 0) << lines.join('\n').toStdString();
    const qsizetype done = lines.indexOf("     CKGX: Firmware Write succeeded!");
    ASSERT_GT(done, first) << lines.join('\n').toStdString();
    // Two more lines are read behind the success line, an empty one and the closing marker, so the
    // list must reach at least to index done + 2.
    ASSERT_GE(lines.size(), done + 3);
    EXPECT_EQ(lines[done + 1], QString());
    EXPECT_TRUE(marker.match(lines[done + 2]).hasMatch()) << lines[done + 2].toStdString();
    EXPECT_EQ(ckgx->lblFWReadOut->text(), "100.0% (8 KB) written: update succeeded!");
}

}  // namespace
