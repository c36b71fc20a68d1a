// TBurstElement: one row of the oscillator frame's burst sequencer, editing one burst of the
// frame's edited record and comparing it with the same burst of the record read last. For the
// oscillator it holds the burst length, sync enable and output enable; for the oscillator with
// delay also the "delayed" box and, by it, either the output's coarse and fine delay or the
// combination of bursts the output sends. A row never talks to the module.
#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QLabel>

#include <array>
#include <cstdint>

#include "ckg614_params.h"

class TBurstElement;
class TParamEdit;
class TStrings;

// What a row needs of the frame that owns it.
class TBurstRowHost {
public:
    virtual ~TBurstRowHost() = default;
    // What the frame's protocol lines start with.
    virtual QString LogPrefix() const = 0;
    // True while the frame fills its rows: no minimums, no re-compare, no re-compute.
    virtual bool RunningInit() const = 0;
    virtual void CheckIfParamsChanged() = 0;
    virtual void ActualizeBurstData() = 0;
    // The record's output-enable and sync-enable bytes; the setters update record and rows.
    virtual uint8_t BurstOut() const = 0;
    virtual void SetBurstOut(uint8_t value) = 0;
    virtual uint8_t SyncEnable() const = 0;
    virtual void SetSyncEnable(uint8_t value) = 0;
    // The coarse delay's step width in seconds.
    virtual double CoarseDelayStepWidth() const = 0;
    // Row j (1 to 8).
    virtual TBurstElement* BurstRow(TBurstIndex j) const = 0;
    virtual TBurstIndex GetIdxOfNonZeroBurstLength(TBurstIndex j) const = 0;
    // The protocol for verbose lines, or null when they are not wanted.
    virtual TStrings* VerboseProtocol() const = 0;
};

class TBurstElement : public QFrame {
    Q_OBJECT
public:
    TBurstElement(QWidget* owner, TBurstIndex AIndex, TBurstRowHost& ParCKG, TBurstData* pCurData,
                  const TBurstData* pOldData);

    void Init(int iModuleType);
    void SetDelayLimits(double CoarseMaxValue, double CoarseMinValue, double CoarseIncrement, double FineMaxValue,
                        double FineMinValue, double FineIncrement);

    TBurstIndex BurstIdx() const { return FBurstIdx; }
    uint8_t BitIdx() const { return FBitIdx; }
    TBurstLength BurstLen() const { return FBurstLen; }
    bool OutEnable() const { return chkBurstOut->isChecked(); }
    bool SyncEnable() const { return chkSyncEnable->isChecked(); }
    bool Delayed() const { return FDelayed; }
    bool ForcedUndelayed() const { return FForcedUndelayed; }
    double CoarseDelay() const { return FCoarseDelay; }
    int FineDelay() const { return FFineDelay; }
    bool MaskedCombi() const { return FMaskedCombi; }

    void SetBurstLen(TBurstLength Value);
    void SetOutEnable(bool Value);
    void SetSyncEnable(bool Value);
    void SetDelayed(bool Value);
    void SetForcedUndelayed(bool Value);
    void SetCoarseDelay(double Value);
    void SetFineDelay(int Value);
    void SetMaskedCombi(bool Value);
    uint8_t GetOutCombination() const;
    uint8_t GetOutMUX();
    void SetOutMUX(uint8_t value);

    // The boxes' and edits' handlers (also what a user's click or Enter runs).
    void chkOutCombiClick(QCheckBox* sender);
    void pedBurstLenApply();
    void pedCoarseDelayApply();
    void pedFineDelayApply();

    QLabel *lblBurstLenPlaceHolder, *lblN, *lblCoarse, *lblFine, *lblCombi, *lblMaskedCombi;
    QCheckBox *chkSyncEnable, *chkBurstOut, *chkDelayed, *chkMaskedCombi;
    std::array<QCheckBox*, BurstCount> chkarrOutCombi{};  // box k - 1 = burst k
    QFrame* pnlCombi;
    TParamEdit *pedBurstLen, *pedCoarseDelay, *pedFineDelay;

private:
    // Runs `work` unless a guarded setter is already running: a box set from code raises its
    // click handler, which must not re-enter.
    template <class Work>
    void Guarded(Work work);
    void AdjustBurstLenMinimum(TBurstIndex j);
    void SetOutCombiBit(int k, bool a);
    bool GetOutCombiBit(int k) const;
    void ShowDelayControls(bool delays);
    void SetFrameBit(QCheckBox* box, bool Value, uint8_t (TBurstRowHost::*get)() const,
                     void (TBurstRowHost::*set)(uint8_t), bool TBurstData::*field, const QString& what);
    void Verbose(bool same, const QString& what, const QString& value) const;

    bool bBlockEvent = false;
    TBurstRowHost& FParCKG;
    int FModTyp = 80;
    TBurstData* FPCurData;
    const TBurstData* FPOldData;
    TBurstIndex FBurstIdx;
    uint8_t FBitIdx;
    uint8_t FInvBitIdx;
    TBurstLength FBurstLen = 0;
    bool FDelayed = false;
    bool FForcedUndelayed = false;
    double FCoarseDelay = 0;
    int FFineDelay = 0;
    bool FMaskedCombi = false;
    uint8_t FOutMUX = 0;
};
