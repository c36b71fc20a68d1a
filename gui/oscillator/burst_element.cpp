/*
 * Edits one burst of the sequencer: the constructor lays out the row and wires its controls, Init
 * fits it to the module type, and the setters carry values from the host or the user into the
 * edited record. A value can live in three places, the row's field, the record and the control, so
 * a setter returns early only when they agree. After a change it asks the host to re-compare,
 * unless the host is still filling its rows. Several box setters share one re-entry flag, because
 * setting a box raises its handler again.
 */
#include "burst_element.h"

#include "core/controls_param_edit.h"
#include "frames/param_frame.h"
#include "core/protocol_log.h"

#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kRowHeight = 22;
constexpr int kBoxWidth = 14;
constexpr int kBoxHeight = 17;
constexpr double kCoarseSteps = 140737488355327.0;  // 47-bit magnitude of the coarse delay
constexpr int kFineSteps = 63;

QCheckBox* CheckBox(QWidget* parent, const QString& caption, int left) {
    auto* box = new QCheckBox(caption, parent);
    box->move(left, (kRowHeight - kBoxHeight) / 2);
    box->adjustSize();
    return box;
}

QLabel* Label(QWidget* parent, const QString& caption, int left) {
    auto* label = new QLabel(caption, parent);
    label->adjustSize();
    label->move(left, (kRowHeight - 13) / 2);
    return label;
}

}  // namespace

// The row keeps the host reference and both record pointers without owning them, so they must
// outlive it. pCurData is written by the setters, pOldData is only compared against. Neither is
// read here: the controls get their values later, through the setters.
TBurstElement::TBurstElement(QWidget* owner, TBurstIndex AIndex, TBurstRowHost& ParCKG, TBurstData* pCurData,
                             const TBurstData* pOldData)
    : QFrame(owner),
      FParCKG(ParCKG),
      FPCurData(pCurData),
      FPOldData(pOldData),
      FBurstIdx(AIndex),
      FBitIdx(BurstBit(AIndex)),
      FInvBitIdx(uint8_t(~BurstBit(AIndex))) {
    setObjectName(QStringLiteral("BurstElement%1").arg(AIndex));
    resize(170, kRowHeight);
    const QString number = QString::number(AIndex);
    lblBurstLenPlaceHolder = Label(this, QStringLiteral(".....BurstLen....."), 11);
    lblBurstLenPlaceHolder->hide();
    lblN = Label(this, number, 1);
    chkSyncEnable = CheckBox(this, number, 90);
    chkDelayed = CheckBox(this, QString(), 119);
    chkBurstOut = CheckBox(this, number, 145);

    // The edits are as high as the row.
    pedBurstLen = NewParamEdit(this, QStringLiteral("pedBurstLen"), QRect(11, 0, 70, kRowHeight), {.maximum = MaxBurstLength});
    pedBurstLen->OnApply = [this] { pedBurstLenApply(); };
    lblCoarse = Label(this, QStringLiteral("Coarse:"), Right(chkDelayed) + 6);
    // These wide limits hold until SetDelayLimits replaces them.
    pedCoarseDelay = NewParamEdit(this, QStringLiteral("pedCoarseDelay"), QRect(Right(lblCoarse) + 2, 0, 98, kRowHeight),
                             {.digits = 1, .minimum = -kCoarseSteps, .maximum = kCoarseSteps, .unit = QStringLiteral("ns"),
                              .unitWidth = 15});
    pedCoarseDelay->OnApply = [this] { pedCoarseDelayApply(); };
    lblFine = Label(this, QStringLiteral("Fine:"), Right(pedCoarseDelay) + 6);
    // The arrows step by 20 up to 20 * 63 = 1260; SetFineDelay rounds to whole numbers but does
    // not force a value onto that grid of 20.
    pedFineDelay = NewParamEdit(this, QStringLiteral("pedFineDelay"), QRect(Right(lblFine) + 2, 0, 59, kRowHeight),
                           {.increment = 20, .maximum = 20.0 * kFineSteps, .unit = QStringLiteral("a.u."),
                            .unitWidth = 22});
    pedFineDelay->OnApply = [this] { pedFineDelayApply(); };

    // The combination controls lie over the delay controls; one of the two groups shows.
    pnlCombi = new QFrame(this);
    pnlCombi->setFrameShape(QFrame::NoFrame);
    // lblCoarse begins 6 pixels after the "delayed" box, so the panel starts one pixel left of it
    // and ends 2 pixels past the fine edit, covering the whole delay group.
    pnlCombi->setGeometry(Right(chkDelayed) + 5, 0, Right(pedFineDelay) + 3 - lblCoarse->x(), kRowHeight);
    lblCombi = Label(pnlCombi, QStringLiteral("Combi:"), 1);
    for (int k = 1; k <= BurstCount; ++k) {
        auto* box = new QCheckBox(pnlCombi);
        box->setGeometry(lblCombi->x() + lblCoarse->width() + (k - 1) * (kBoxWidth + 1) + 2, 2, kBoxWidth, kBoxHeight);
        // The tag is the burst number, 1 to 8, which chkOutCombiClick reads back to find the bit.
        box->setProperty("Tag", k);
        chkarrOutCombi[size_t(k - 1)] = box;
        connect(box, &QCheckBox::toggled, this, [this, box] { chkOutCombiClick(box); });
    }
    lblMaskedCombi = Label(pnlCombi, QStringLiteral("only 1st:"),
                           lblCombi->x() + lblCoarse->width() + BurstCount * kBoxWidth + 8 + 11);
    chkMaskedCombi = new QCheckBox(pnlCombi);
    chkMaskedCombi->setGeometry(Right(lblMaskedCombi) + 3, 2, kBoxWidth, kBoxHeight);

    // A box set from code runs its handler as a click does; the guards keep that from looping.
    connect(chkBurstOut, &QCheckBox::toggled, this, [this] { SetOutEnable(chkBurstOut->isChecked()); });
    connect(chkSyncEnable, &QCheckBox::toggled, this, [this] { SetSyncEnable(chkSyncEnable->isChecked()); });
    connect(chkDelayed, &QCheckBox::toggled, this, [this] { SetDelayed(chkDelayed->isChecked()); });
    connect(chkMaskedCombi, &QCheckBox::toggled, this, [this] { SetMaskedCombi(chkMaskedCombi->isChecked()); });
}

template <class Work>
void TBurstElement::Guarded(Work work) {
    // A nested call is dropped, not queued. The flag belongs to the row, so while one guarded
    // setter runs, the others of the same row do nothing either; a setter whose signals must take
    // effect therefore cannot run inside a guard.
    if (bBlockEvent) return;
    bBlockEvent = true;
    // The destructor clears the flag even when the work returns early or throws; otherwise the row
    // would ignore its boxes from then on.
    struct TClear {
        bool& flag;
        ~TClear() { flag = false; }
    } clear{bBlockEvent};
    work();
}

// Type 81 gets the wide row with the delay or combination group; other types get the narrow one
// with that group hidden. The setters test FModTyp, so the type has to be set before delay or
// combination values are loaded.
void TBurstElement::Init(int iModuleType) {
    FModTyp = iModuleType;
    if (FModTyp == 81) {
        resize(415, kRowHeight);
        chkBurstOut->move(372, chkBurstOut->y());
        ShowDelayControls(chkDelayed->isChecked());
    } else {
        resize(170, kRowHeight);
        chkBurstOut->move(145, chkBurstOut->y());
        // The output box and its caption end with the row.
        chkBurstOut->resize(std::min(chkBurstOut->width(), width() - chkBurstOut->x()), chkBurstOut->height());
        for (QWidget* w : std::initializer_list<QWidget*>{chkDelayed, lblCoarse, pedCoarseDelay, lblFine, pedFineDelay,
                                                          pnlCombi})
            w->hide();
    }
}

void TBurstElement::ShowDelayControls(bool delays) {
    for (QWidget* w : std::initializer_list<QWidget*>{lblCoarse, pedCoarseDelay, lblFine, pedFineDelay})
        w->setVisible(delays);
    pnlCombi->setVisible(!delays);
}

// The limits live only in the edits, and SetCoarseDelay and SetFineDelay read them from there to
// clamp. A value loaded before this call is clamped to the earlier limits.
void TBurstElement::SetDelayLimits(double CoarseMaxValue, double CoarseMinValue, double CoarseIncrement,
                                   double FineMaxValue, double FineMinValue, double FineIncrement) {
    pedCoarseDelay->SetMaxValue(CoarseMaxValue);
    pedCoarseDelay->SetMinValue(CoarseMinValue);
    pedCoarseDelay->SetIncrement(CoarseIncrement);
    pedFineDelay->SetIncrement(FineIncrement);
    pedFineDelay->SetMaxValue(FineMaxValue);
    pedFineDelay->SetMinValue(FineMinValue);
}

void TBurstElement::Verbose(bool same, const QString& what, const QString& value) const {
    if (TStrings* protocol = FParCKG.VerboseProtocol())
        protocol->Add(FParCKG.LogPrefix() + (same ? QStringLiteral(" Old") : QStringLiteral(" New")) + what + value);
}

// Counts the rows other than j with a length above 0, using their FBurstLen, so the caller must
// store the new length first. With lengths 5 and 3 in rows 1 and 2 alone, setting row 1 to 0
// leaves row 2 as the only other one, and its minimum becomes 1. Raising row 1 again resets the
// minimum of all rows to 0.
void TBurstElement::AdjustBurstLenMinimum(TBurstIndex j) {
    // At least one burst keeps a length above 0: the last one left cannot be edited to 0.
    int others = 0;
    TBurstElement* onlyOther = nullptr;
    for (TBurstIndex r = 1; r <= BurstCount; ++r) {
        TBurstElement* row = FParCKG.BurstRow(r);
        if (r == j || !row || row->FBurstLen <= 0) continue;
        ++others;
        onlyOther = row;
    }
    TBurstElement* self = FParCKG.BurstRow(j);
    if (self && self->FBurstLen == 0 && others == 1) {
        onlyOther->pedBurstLen->SetMinValue(1);
    } else if (others == 0) {
        if (self) self->pedBurstLen->SetMinValue(1);
    } else {
        for (TBurstIndex r = 1; r <= BurstCount; ++r)
            if (TBurstElement* row = FParCKG.BurstRow(r)) row->pedBurstLen->SetMinValue(0);
    }
}

// Clamps to the edit's own limits, so a row whose minimum is 1 turns a requested 0 into 1. This
// setter is not guarded: the sync and combination boxes it changes must reach their handlers,
// which update the bytes and the record.
void TBurstElement::SetBurstLen(TBurstLength Value) {
    const auto lo = TBurstLength(std::lround(pedBurstLen->MinValue()));
    const auto hi = TBurstLength(std::lround(pedBurstLen->MaxValue()));
    const TBurstLength v = std::clamp(Value, lo, hi);
    const bool init = FParCKG.RunningInit();
    // While the host fills its rows even an unchanged length goes on, because the visibility and
    // enabling of the boxes below still have to be set.
    if (!init && v == FBurstLen && v == FPCurData->BurstLen && pedBurstLen->Value() == v) return;
    FBurstLen = v;
    FPCurData->BurstLen = v;
    if (pedBurstLen->Value() != v) pedBurstLen->SetValue(v);
    if (!init) AdjustBurstLenMinimum(FBurstIdx);
    chkSyncEnable->setVisible(v > 0);
    // A length of 0 unchecks the box, and its handler then clears the burst's sync bit through the
    // host. A later length above 0 shows the box again but does not check it.
    chkSyncEnable->setChecked(chkSyncEnable->isChecked() && v > 0);
    if (FModTyp == 81) {
        ShowDelayControls(chkDelayed->isChecked());
        for (TBurstIndex r = 1; r <= BurstCount; ++r) {
            TBurstElement* row = FParCKG.BurstRow(r);
            if (!row) continue;
            QCheckBox* own = row->chkarrOutCombi[size_t(FBurstIdx - 1)];
            // This burst's box is visited in every row, since any output may send the burst.
            // Length 0 only disables and unchecks the box; a length above 0 enables it without
            // checking it.
            if (v != 0) {
                own->setEnabled(true);
                continue;
            }
            // The replacement must be checked before the own box is cleared, or chkOutCombiClick
            // would see an empty combination and check the box again. If burst 3 drops to 0 in a
            // row with combination 0x04 and the host names burst 2, the set goes 0x04, 0x06, 0x02.
            own->setEnabled(false);
            // No output keeps a burst of length 0, and no combination becomes empty.
            if (row->GetOutCombination() & FBitIdx) {
                const TBurstIndex replacement = FParCKG.GetIdxOfNonZeroBurstLength(FBurstIdx);
                if (replacement != FBurstIdx) row->chkarrOutCombi[size_t(replacement - 1)]->setChecked(true);
            }
            own->setChecked(false);
        }
    }
    if (!init) {
        FParCKG.CheckIfParamsChanged();
        FParCKG.ActualizeBurstData();
    }
    Verbose(FPCurData->BurstLen == FPOldData->BurstLen, QStringLiteral(" Burst Length [%1] : ").arg(FBurstIdx),
            QString::number(v));
}

// Type 80 has no delay: the field is held at 0 and the record stays untouched.
void TBurstElement::SetCoarseDelay(double Value) {
    if (FModTyp == 80) {
        FCoarseDelay = 0;
        return;
    }
    double v = std::clamp(Value, pedCoarseDelay->MinValue(), pedCoarseDelay->MaxValue());
    const double w = FParCKG.CoarseDelayStepWidth();
    // Without a positive step width there is no grid, and the clamped value is used as it is.
    if (w > 0) {
        // On the step grid, then to 0.1 ns; both roundings to the nearest, halves to even.
        const double steps = std::nearbyint(v * 1e-9 / w);
        v = std::nearbyint(steps * w * 1e10) / 10.0;
    }
    // The edit is compared as well, so a typed value that snaps back to the stored one still gets
    // its display corrected.
    if (v == FCoarseDelay && v == FPCurData->CoarseDelay && pedCoarseDelay->Value() == v) return;
    FCoarseDelay = v;
    FPCurData->CoarseDelay = v;
    if (pedCoarseDelay->Value() != v) pedCoarseDelay->SetValue(v);
    if (!FParCKG.RunningInit()) FParCKG.CheckIfParamsChanged();
    if (TStrings* protocol = FParCKG.VerboseProtocol())
        protocol->Add(FParCKG.LogPrefix() +
                      QString::asprintf(" %s Coarse Delay [%d] : %.1f nsec",
                                        FPCurData->CoarseDelay != FPOldData->CoarseDelay ? "New" : "Old", FBurstIdx, v));
}

void TBurstElement::SetFineDelay(int Value) {
    if (FModTyp == 80) {
        FFineDelay = 0;
        return;
    }
    // The edit works in doubles, so its limits are rounded to whole numbers before the clamp.
    const int v = std::clamp(Value, int(std::lround(pedFineDelay->MinValue())), int(std::lround(pedFineDelay->MaxValue())));
    if (v == FFineDelay && v == FPCurData->FineDelay && pedFineDelay->Value() == v) return;
    FFineDelay = v;
    FPCurData->FineDelay = v;
    if (pedFineDelay->Value() != v) pedFineDelay->SetValue(v);
    if (!FParCKG.RunningInit()) FParCKG.CheckIfParamsChanged();
    Verbose(FPCurData->FineDelay == FPOldData->FineDelay, QStringLiteral(" Fine Delay [%1] : ").arg(FBurstIdx),
            QString::number(v));
}

// One of the frame's per-burst bytes (output or sync enable) through this row's box; the box is
// set quietly, so one change writes one line.
void TBurstElement::SetFrameBit(QCheckBox* box, bool Value, uint8_t (TBurstRowHost::*get)() const,
                                void (TBurstRowHost::*set)(uint8_t), bool TBurstData::*field, const QString& what) {
    const uint8_t byte = (FParCKG.*get)();
    // After a user's click the box already has the new state while the byte has the old one, so
    // both are tested.
    if (Value == box->isChecked() && Value == bool(byte & FBitIdx)) return;
    if (box->isChecked() != Value) {
        const QSignalBlocker quiet(box);
        box->setChecked(Value);
    }
    // In row 3 the bit is 0x04: clearing it in a byte of 0x05 gives 0x01 and leaves the other
    // bursts alone.
    const uint8_t wanted = Value ? uint8_t(byte | FBitIdx) : uint8_t(byte & FInvBitIdx);
    if ((FParCKG.*get)() != wanted) (FParCKG.*set)(wanted);
    if (!FParCKG.RunningInit()) FParCKG.CheckIfParamsChanged();
    // The record's field is not written here; the comparison relies on the host's setter having
    // copied the byte into the record.
    Verbose(FPCurData->*field == FPOldData->*field, what.arg(FBurstIdx), BoolText(Value));
}

void TBurstElement::SetOutEnable(bool Value) {
    SetFrameBit(chkBurstOut, Value, &TBurstRowHost::BurstOut, &TBurstRowHost::SetBurstOut, &TBurstData::OutEnable,
                QStringLiteral(" Burst Out    [%1] : "));
}

void TBurstElement::SetSyncEnable(bool Value) {
    Guarded([&] {
        SetFrameBit(chkSyncEnable, Value, &TBurstRowHost::SyncEnable, &TBurstRowHost::SetSyncEnable,
                    &TBurstData::SyncEnable, QStringLiteral(" Sync Enable  [%1] : "));
    });
}

// A click arrives with the box already changed but the field and record still old, so the early
// return needs all three to match. When the call comes from code, the toggle raised by setChecked
// is dropped by the guard.
void TBurstElement::SetDelayed(bool Value) {
    Guarded([&] {
        if (FModTyp == 80) {
            FDelayed = false;
            return;
        }
        if (Value == chkDelayed->isChecked() && Value == FDelayed && Value == FPCurData->Delayed) return;
        if (chkDelayed->isChecked() != Value) chkDelayed->setChecked(Value);
        FDelayed = Value;
        // The record's combination is refreshed from the boxes whenever the mode changes. If none
        // is checked, GetOutMUX supplies the row's own burst, so the record does not get an empty
        // set.
        if (FPCurData->Delayed != Value) {
            FPCurData->OutCombi = GetOutMUX();
            FPCurData->Delayed = Value;
        }
        ShowDelayControls(Value);
        if (!FParCKG.RunningInit()) {
            FParCKG.CheckIfParamsChanged();
            Verbose(FPCurData->Delayed == FPOldData->Delayed, QStringLiteral(" Delayed  [%1] : ").arg(FBurstIdx),
                    BoolText(Value));
        }
    });
}

void TBurstElement::SetMaskedCombi(bool Value) {
    Guarded([&] {
        if (FModTyp == 80) {
            FMaskedCombi = false;
            return;
        }
        if (Value == chkMaskedCombi->isChecked() && Value == FMaskedCombi && Value == FPCurData->MaskedCombi) return;
        if (chkMaskedCombi->isChecked() != Value) chkMaskedCombi->setChecked(Value);
        FMaskedCombi = Value;
        FPCurData->MaskedCombi = Value;
        if (!FParCKG.RunningInit()) {
            FParCKG.CheckIfParamsChanged();
            Verbose(FPCurData->MaskedCombi == FPOldData->MaskedCombi,
                    QStringLiteral(" MaskedCombi  [%1] : ").arg(FBurstIdx), BoolText(Value));
        }
    });
}

// Forcing changes only what is shown and enabled: the box's check, FDelayed and the record keep
// their values, so lifting it brings back the group the box selects.
void TBurstElement::SetForcedUndelayed(bool Value) {
    FForcedUndelayed = Value;
    chkDelayed->setEnabled(!Value);
    for (QWidget* w : std::initializer_list<QWidget*>{lblCoarse, pedCoarseDelay, lblFine, pedFineDelay})
        w->setVisible(!Value && chkDelayed->isChecked());
    pnlCombi->setVisible(Value || !chkDelayed->isChecked());
}

// Box k gives bit k - 1, so boxes 1 and 3 checked make 0x05.
uint8_t TBurstElement::GetOutCombination() const {
    uint8_t combination = 0;
    for (int k = 1; k <= BurstCount; ++k)
        if (GetOutCombiBit(k)) combination |= BurstBit(k);
    return combination;
}

// Not a plain getter: it also stores the result in FOutMUX, with the row's own burst standing in
// for an empty set.
uint8_t TBurstElement::GetOutMUX() {
    FOutMUX = GetOutCombination();
    if (FOutMUX == 0) FOutMUX = FBitIdx;
    return FOutMUX;
}

// Other types than 81 always send their own burst, and neither boxes nor record are touched. For
// 81 each bit goes through SetOutCombiBit, which brings box and record in line and can log every
// changed bit separately.
void TBurstElement::SetOutMUX(uint8_t value) {
    if (FModTyp != 81) {
        FOutMUX = FBitIdx;
        return;
    }
    FOutMUX = value;
    for (int k = 1; k <= BurstCount; ++k) SetOutCombiBit(k, BurstInSet(value, k));
}

bool TBurstElement::GetOutCombiBit(int k) const {
    return chkarrOutCombi.at(size_t(k - 1))->isChecked();  // k outside 1..8 throws
}

// Updates one bit in the box, FOutMUX and the record. The click handler raised by setChecked
// returns at once because the guard is set, so its test for an empty combination does not apply
// here.
void TBurstElement::SetOutCombiBit(int k, bool a) {
    Guarded([&] {
        const uint8_t m = BurstBit(k);
        if (GetOutCombiBit(k) == a && bool(FOutMUX & m) == a && bool(FPCurData->OutCombi & m) == a) return;
        chkarrOutCombi[size_t(k - 1)]->setChecked(a);
        FOutMUX = a ? uint8_t(FOutMUX | m) : uint8_t(FOutMUX & ~m);
        FPCurData->OutCombi = a ? uint8_t(FPCurData->OutCombi | m) : uint8_t(FPCurData->OutCombi & ~m);
        if (!FParCKG.RunningInit()) {
            FParCKG.CheckIfParamsChanged();
            Verbose(FPCurData->OutCombi == FPOldData->OutCombi,
                    QStringLiteral(" OutMUX    [%1, %2] : ").arg(FBurstIdx).arg(k), BoolText(a));
        }
    });
}

void TBurstElement::chkOutCombiClick(QCheckBox* sender) {
    if (!sender || bBlockEvent) return;
    const bool a = sender->isChecked();
    const int k = sender->property("Tag").toInt();
    const uint8_t m = a ? uint8_t(FOutMUX | BurstBit(k)) : uint8_t(FOutMUX & ~BurstBit(k));
    // With FOutMUX at 0x04, unchecking burst 3 would give 0, so the box is checked again under the
    // guard, which keeps that second toggle from coming back here.
    if (m != 0) {
        SetOutCombiBit(k, a);
        return;
    }
    // The last checked box stays checked: a combination is never empty.
    Guarded([&] { sender->setChecked(!a); });
}

// The clamp comes before the cast, so the value fits the 32-bit length; SetBurstLen then applies
// the edit's current limits, whose minimum may be 1.
void TBurstElement::pedBurstLenApply() {
    SetBurstLen(TBurstLength(std::clamp<long>(std::lround(pedBurstLen->Value()), 0, MaxBurstLength)));
}

void TBurstElement::pedCoarseDelayApply() { SetCoarseDelay(pedCoarseDelay->Value()); }

void TBurstElement::pedFineDelayApply() { SetFineDelay(int(std::lround(pedFineDelay->Value()))); }
