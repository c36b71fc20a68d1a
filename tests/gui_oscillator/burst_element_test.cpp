// The burst rows on a small host that stands in for the oscillator frame: the minimum that keeps
// one burst running, lengths of 0 clearing sync enable and combinations, the never-empty
// combination, the coarse delay on its step grid, what a plain oscillator's row ignores, and the
// verbose lines.
#include "oscillator/burst_element.h"
#include "core/controls_param_edit.h"
#include "gui_test_support.h"
#include "core/protocol_log.h"
#include "qstring_print.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The application comes before any widget of the host.
struct TApplication {
    TApplication() { guitest::EnsureApplication(); }
};

// Base classes are built in the order listed and before the members, so TApplication has to stay
// first: parent below is a QWidget and needs the application.
class THost : private TApplication, public TBurstRowHost {
public:
    // Both records are initialised first because each row receives pointers to its own burst in
    // cur and old. All rows exist before the first Init(type), so BurstRow has no null pointer to
    // return by then, and init makes RunningInit report true meanwhile.
    explicit THost(int type) {
        cur.Init(&step);
        old.Init(&step);
        for (TBurstIndex j = 1; j <= BurstCount; ++j)
            rows[size_t(j - 1)] = std::make_unique<TBurstElement>(&parent, j, *this, &cur.Burst(j), &old.Burst(j));
        init = true;
        for (auto& r : rows) r->Init(type);
        init = false;
    }
    // protocol and the flags are declared after rows and would be destroyed before them. Ending
    // the rows here keeps the whole host alive for callbacks a row may still make.
    ~THost() override {
        for (auto& r : rows) r.reset();
    }
    QString LogPrefix() const override { return QStringLiteral("     CKG"); }
    bool RunningInit() const override { return init; }
    void CheckIfParamsChanged() override { ++compares; }
    void ActualizeBurstData() override { ++actualised; }
    uint8_t BurstOut() const override { return cur.byteBurstOut; }
    // As the frame's setters: the byte and the bursts' flags of the edited record.
    void SetBurstOut(uint8_t value) override {
        cur.byteBurstOut = value;
        cur.byteBurstOut2BurstData();
    }
    uint8_t SyncEnable() const override { return cur.byteSyncEnable; }
    void SetSyncEnable(uint8_t value) override {
        cur.byteSyncEnable = value;
        cur.byteSyncEnable2BurstData();
    }
    double CoarseDelayStepWidth() const override { return step; }
    // Bursts count from 1 and the array from 0. Index 0 would wrap to a huge size_t, which at()
    // answers with an exception.
    TBurstElement* BurstRow(TBurstIndex j) const override { return rows.at(size_t(j - 1)).get(); }
    TBurstIndex GetIdxOfNonZeroBurstLength(TBurstIndex j) const override { return ::GetIdxOfNonZeroBurstLength(cur, j); }
    // A null pointer means no protocol. The method is const, so protocol needs the cast before a
    // row can add lines; the tests create their hosts non-const, which makes writing through the
    // pointer legal.
    TStrings* VerboseProtocol() const override { return verbose ? const_cast<TStringList*>(&protocol) : nullptr; }

    TBurstElement& Row(TBurstIndex j) { return *rows.at(size_t(j - 1)); }
    // Fills lengths as the frame's Init does, then leaves init.
    void Lengths(std::initializer_list<TBurstLength> lengths) {
        init = true;
        TBurstIndex j = 1;
        // The first length goes to burst 1. A shorter list leaves the remaining rows as they are;
        // one longer than BurstCount makes Row throw.
        for (TBurstLength l : lengths) Row(j++).SetBurstLen(l);
        init = false;
    }

    QWidget parent;
    // In seconds, so one step is 0.7 ns, while the rows take and show their delays in nanoseconds.
    double step = 7e-10;
    TCKG614Params cur, old;
    std::array<std::unique_ptr<TBurstElement>, BurstCount> rows;
    bool init = false;
    bool verbose = false;
    TStringList protocol;
    int compares = 0, actualised = 0;
};

TEST(BurstElement, OneBurstAlwaysKeepsALength) {
    THost host(80);
    host.Lengths({0, 0, 0, 0, 0, 0, 0, 0});
    host.Row(3).SetBurstLen(10);
    // With burst 3 alone running, its edit's minimum rises to 1, and that is what turns the 0
    // below into 1.
    EXPECT_EQ(host.Row(3).pedBurstLen->MinValue(), 1);
    host.Row(3).SetBurstLen(0);
    EXPECT_EQ(host.Row(3).BurstLen(), 1);  // the last running burst cannot be set to 0
    // A second running burst brings the minimum back to 0 in every row, since either of the two
    // may now be stopped.
    host.Row(5).SetBurstLen(10);
    for (TBurstIndex j = 1; j <= BurstCount; ++j) EXPECT_EQ(host.Row(j).pedBurstLen->MinValue(), 0) << j;
    EXPECT_EQ(host.cur.Burst(5).BurstLen, 10);
    EXPECT_GT(host.compares, 0);
    EXPECT_GT(host.actualised, 0);
    host.Row(1).SetBurstLen(99999999);
    EXPECT_EQ(host.Row(1).BurstLen(), MaxBurstLength);
}

TEST(BurstElement, ALengthOfZeroClearsSyncEnable) {
    THost host(80);
    host.Lengths({5, 5, 0, 0, 0, 0, 0, 0});
    host.Row(2).SetSyncEnable(true);
    // Burst j owns bit j - 1 of the byte, so burst 2 is 0x02.
    EXPECT_EQ(host.cur.byteSyncEnable, 0x02);
    host.Row(2).SetBurstLen(0);
    EXPECT_EQ(host.cur.byteSyncEnable, 0x00);
    EXPECT_TRUE(host.Row(2).chkSyncEnable->isHidden());
    EXPECT_FALSE(host.Row(2).SyncEnable());
}

TEST(BurstElement, OutputEnableWritesTheFramesByte) {
    THost host(80);
    host.Row(4).SetOutEnable(true);
    host.Row(1).SetOutEnable(true);
    // 0x08 for burst 4 plus 0x01 for burst 1.
    EXPECT_EQ(host.cur.byteBurstOut, 0x09);
    host.Row(4).chkBurstOut->setChecked(false);  // as a user's click
    EXPECT_EQ(host.cur.byteBurstOut, 0x01);
}

TEST(BurstElement, ACombinationLosesABurstOfLengthZeroToItsNeighbour) {
    THost host(81);
    host.Lengths({5, 5, 5, 5, 5, 5, 5, 5});
    host.Row(4).SetOutMUX(0x22);  // bursts 2 and 6
    EXPECT_EQ(host.cur.Burst(4).OutCombi, 0x22);
    host.Row(6).SetBurstLen(0);
    // Bit 5 (burst 6) is dropped, bit 4 (burst 5) takes its place and bit 1 (burst 2) stays: 0x22
    // becomes 0x12.
    EXPECT_EQ(host.Row(4).GetOutCombination(), 0x32 & ~0x20);  // bursts 2 and 5
    EXPECT_EQ(host.cur.Burst(4).OutCombi, 0x12);
    // Box 5 stands for burst 6. A burst of length 0 is closed to every row, its own included.
    for (TBurstIndex j = 1; j <= BurstCount; ++j) EXPECT_FALSE(host.Row(j).chkarrOutCombi[5]->isEnabled()) << j;
    host.Row(6).SetBurstLen(3);
    EXPECT_TRUE(host.Row(1).chkarrOutCombi[5]->isEnabled());
}

TEST(BurstElement, TheOnlyCombinationBoxStaysChecked) {
    THost host(81);
    host.Lengths({5, 5, 5, 5, 5, 5, 5, 5});
    host.Row(3).SetOutMUX(0x04);
    // Without this check the mask would be 0, so the row sets it again and the record keeps 0x04.
    host.Row(3).chkarrOutCombi[2]->setChecked(false);  // as a user's click
    EXPECT_TRUE(host.Row(3).chkarrOutCombi[2]->isChecked());
    EXPECT_EQ(host.cur.Burst(3).OutCombi, 0x04);
    host.Row(3).chkarrOutCombi[0]->setChecked(true);
    EXPECT_EQ(host.cur.Burst(3).OutCombi, 0x05);
    EXPECT_EQ(host.Row(3).GetOutMUX(), 0x05);
}

TEST(BurstElement, CoarseDelaySitsOnTheStepGrid) {
    THost host(81);
    struct {
        // In steps of 0.7: 10 is 14.29 steps and gives 14, or 9.8; 1.05 is one and a half and goes
        // up to 2, or 1.4; 0.3 falls to 0; -2.1 is exactly -3 steps and stays. The 0 beside 1e30
        // is not compared.
        double typed, shown;
    } const cases[] = {{10, 9.8}, {1.05, 1.4}, {0.3, 0.0}, {-2.1, -2.1}, {1e30, 0}};
    for (const auto& c : cases) {
        if (c.typed > 1e20) {
            host.Row(1).SetCoarseDelay(c.typed);  // clamped to the edit's range, not overflowing
            EXPECT_LE(host.Row(1).CoarseDelay(), host.Row(1).pedCoarseDelay->MaxValue());
            continue;
        }
        host.Row(1).SetCoarseDelay(c.typed);
        EXPECT_DOUBLE_EQ(host.Row(1).CoarseDelay(), c.shown) << c.typed;
        EXPECT_DOUBLE_EQ(host.cur.Burst(1).CoarseDelay, c.shown) << c.typed;
    }
    // Far beyond the range, so the edit's maximum of 20 * 63 = 1260 remains.
    host.Row(1).SetFineDelay(5000);
    EXPECT_EQ(host.Row(1).FineDelay(), 20 * 63);
}

TEST(BurstElement, APlainOscillatorsRowKeepsNoDelays) {
    THost host(80);
    host.Row(2).SetCoarseDelay(10);
    host.Row(2).SetFineDelay(40);
    host.Row(2).SetDelayed(true);
    host.Row(2).SetMaskedCombi(true);
    // Type 80 has no combinations: whatever mask is given, burst 2 reports just its own bit, 0x02.
    host.Row(2).SetOutMUX(0xF0);
    EXPECT_EQ(host.Row(2).CoarseDelay(), 0);
    EXPECT_EQ(host.Row(2).FineDelay(), 0);
    EXPECT_FALSE(host.Row(2).Delayed());
    EXPECT_FALSE(host.Row(2).MaskedCombi());
    EXPECT_EQ(host.Row(2).GetOutMUX(), 0x02);
    EXPECT_EQ(host.Row(2).width(), 170);
    EXPECT_TRUE(host.Row(2).pnlCombi->isHidden());
}

TEST(BurstElement, DelayedRowsShowDelaysOrTheirCombination) {
    THost host(81);
    host.Lengths({5, 5, 5, 5, 5, 5, 5, 5});
    TBurstElement& row = host.Row(2);
    EXPECT_EQ(row.width(), 415);
    row.chkDelayed->setChecked(true);  // as a user's click
    EXPECT_TRUE(host.cur.Burst(2).Delayed);
    EXPECT_EQ(host.cur.Burst(2).OutCombi, 0x02);
    EXPECT_FALSE(row.pedCoarseDelay->isHidden());
    EXPECT_TRUE(row.pnlCombi->isHidden());
    // Forcing a row undelayed changes which controls it shows but not what is stored, so the whole
    // record is compared with this copy.
    const TBurstData before = host.cur.Burst(2);
    row.SetForcedUndelayed(true);
    EXPECT_FALSE(row.chkDelayed->isEnabled());
    EXPECT_TRUE(row.pedCoarseDelay->isHidden());
    EXPECT_FALSE(row.pnlCombi->isHidden());
    EXPECT_TRUE(host.cur.Burst(2) == before);
}

TEST(BurstElement, VerboseLines) {
    THost host(81);
    host.Lengths({5, 5, 5, 5, 5, 5, 5, 5});
    // Lines are labelled New or Old by comparison with this record, so it must equal cur before
    // the edits. verbose goes on afterwards, which keeps the filling of the lengths out of the
    // protocol.
    host.old = host.cur;
    host.verbose = true;
    host.Row(3).SetBurstLen(10);
    // Back to the value in old, hence the line with Old instead of New.
    host.Row(3).SetBurstLen(5);
    host.Row(2).SetOutEnable(true);
    host.Row(1).SetCoarseDelay(10);
    // Bits 2 and 3, which gives one line each for bursts 3 and 4.
    host.Row(4).SetOutMUX(0x0C);
    EXPECT_EQ(host.protocol.Lines(), (QStringList{QStringLiteral("     CKG New Burst Length [3] : 10"),
                                                  QStringLiteral("     CKG Old Burst Length [3] : 5"),
                                                  QStringLiteral("     CKG New Burst Out    [2] : True"),
                                                  QStringLiteral("     CKG New Coarse Delay [1] : 9.8 nsec"),
                                                  QStringLiteral("     CKG New OutMUX    [4, 3] : True"),
                                                  QStringLiteral("     CKG New OutMUX    [4, 4] : True")}));
}

}  // namespace
