// Parameter records of the oscillator frame: one burst and its sequencer output, and the whole
// record of the values read from the module or being edited. Plain values; they talk to nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>

using TBurstIndex = int;        // 1 to 8: a burst and the sequencer output it drives
using TBurstIndexSet = uint8_t; // bit i - 1 = burst i
using TBurstLength = int32_t;   // 0 to 16777215 main-clock pulses

constexpr int BurstCount = 8;
constexpr TBurstLength MaxBurstLength = 16777215;
constexpr int TrigModeStrCapacity = 34;

inline bool BurstInSet(TBurstIndexSet set, TBurstIndex idx) { return (set >> (idx - 1)) & 1; }
inline TBurstIndexSet BurstBit(TBurstIndex idx) { return TBurstIndexSet(1u << (idx - 1)); }

struct TBurstData {
    // The owning frame's coarse step width in seconds; the equality test always uses the
    // current step. Not owned; null until linked.
    const double* pCoarseStepWidth = nullptr;
    TBurstLength BurstLen = 0;
    bool SyncEnable = false;
    bool Delayed = false;
    bool ForcedUndelayed = false; // reported by the module, never written back
    uint8_t OutCombi = 0;
    bool MaskedCombi = false;
    double CoarseDelay = 0.0; // ns
    int FineDelay = 0;
    bool OutEnable = false;

    // The sequencer output's settings alike, the coarse delay within about half a step.
    bool SeqOutIsEqual(const TBurstData& b) const;
    // Length and output alike; ForcedUndelayed and the link are no part of the burst's value.
    bool operator==(const TBurstData& b) const { return BurstLen == b.BurstLen && SeqOutIsEqual(b); }
    void SetCoarseStepWidthPtr(const double* p);
};

struct TCKG614Params {
    int iTrigSrc = 0;
    int iTrigLvl = 0;
    bool bTrigExtSync = false;
    std::string strTrigSrc; // at most 34 characters, see SetTrigSrcText
    uint16_t wOscDiv = 1;
    uint8_t bytePreSync = 0;
    uint8_t byteSyncMask = 0;
    bool bInvertSyncMask = false;
    std::array<TBurstData, BurstCount> BurstData{}; // index 0 is burst 1
    uint8_t byteBurstOut = 0;
    uint8_t byteSyncEnable = 0;
    bool bAUXOutEnable = false;
    uint8_t byteAUXInSeqCtrl = 0;

    void Init(const double* coarseStepWidth);
    void SetTrigSrcText(const std::string& text); // cut to the short string's capacity
    void byteBurstOut2BurstData();
    void BurstData2byteBurstOut();
    void byteSyncEnable2BurstData();
    void BurstData2byteSyncEnable();
    // Every field, the bursts by their own ==; IsEqual is what the frame compares by.
    bool operator==(const TCKG614Params&) const = default;
    bool IsEqual(const TCKG614Params& b) const { return *this == b; }

    TBurstData& Burst(TBurstIndex j) { return BurstData[size_t(j - 1)]; }
    const TBurstData& Burst(TBurstIndex j) const { return BurstData[size_t(j - 1)]; }
};

// The frame's burst-index helpers over a parameter record.
int GetNonZeroBurstsCount(const TCKG614Params& p);
// The burst that stands for refIdx in time: itself when its length is not 0, else the nearest
// used burst below it, else the nearest from 8 downwards. With no used burst at all it
// answers refIdx itself.
TBurstIndex GetIdxOfNonZeroBurstLength(const TCKG614Params& p, TBurstIndex refIdx);
// Sum of the eight burst lengths: one sequencer period in main-clock pulses.
int64_t PulsesPerPeriod(const TCKG614Params& p);
