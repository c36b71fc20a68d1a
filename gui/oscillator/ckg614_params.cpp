/*
 * Compares parameter records and converts between their two forms of the enable flags, one bool
 * per burst and one byte for all eight. Neither form follows the other by itself, so a converter
 * has to run after a change. The free functions answer questions about the burst lengths.
 */
#include "ckg614_params.h"

#include <cmath>

bool TBurstData::SeqOutIsEqual(const TBurstData& b) const {
    if (SyncEnable != b.SyncEnable || Delayed != b.Delayed || OutCombi != b.OutCombi ||
        MaskedCombi != b.MaskedCombi || FineDelay != b.FineDelay || OutEnable != b.OutEnable)
        return false;
    // About half a coarse step, in ns. An unlinked record compares with no tolerance
    // beyond the rounding to 0.1 ns.
    const double w = pCoarseStepWidth ? *pCoarseStepWidth : 0.0;
    // A step of 0.4 ns gives (2 + 0.5) / 10 = 0.25 ns; without a link 0.05 ns remains.
    const double e = (std::nearbyint(w * 5000000000.0) + 0.5) / 10.0;
    return std::fabs(CoarseDelay - b.CoarseDelay) <= e;
}

// A null pointer is ignored and an existing link stays.
void TBurstData::SetCoarseStepWidthPtr(const double* p) {
    if (p)
        pCoarseStepWidth = p;
}

void TCKG614Params::Init(const double* coarseStepWidth) {
    for (auto& bd : BurstData)
        bd.SetCoarseStepWidthPtr(coarseStepWidth);
}

void TCKG614Params::SetTrigSrcText(const std::string& text) {
    strTrigSrc = text.substr(0, TrigModeStrCapacity);
}

void TCKG614Params::byteBurstOut2BurstData() {
    for (int i = 1; i <= BurstCount; ++i)
        Burst(i).OutEnable = BurstInSet(byteBurstOut, i);
}

void TCKG614Params::BurstData2byteBurstOut() {
    byteBurstOut = 0;
    for (int i = 1; i <= BurstCount; ++i)
        if (Burst(i).OutEnable)
            byteBurstOut |= BurstBit(i);
}

void TCKG614Params::byteSyncEnable2BurstData() {
    for (int i = 1; i <= BurstCount; ++i)
        Burst(i).SyncEnable = BurstInSet(byteSyncEnable, i);
}

// A burst of length 0 gets no bit in the byte, though its own SyncEnable flag is kept.
void TCKG614Params::BurstData2byteSyncEnable() {
    byteSyncEnable = 0;
    for (int i = 1; i <= BurstCount; ++i)
        if (Burst(i).SyncEnable && Burst(i).BurstLen != 0)
            byteSyncEnable |= BurstBit(i);
}

int GetNonZeroBurstsCount(const TCKG614Params& p) {
    int n = 0;
    for (const auto& bd : p.BurstData)
        if (bd.BurstLen != 0)
            ++n;
    return n;
}

TBurstIndex GetIdxOfNonZeroBurstLength(const TCKG614Params& p, TBurstIndex refIdx) {
    // An index outside 1 to 8 answers burst 1, whatever its length.
    if (refIdx < 1 || refIdx > BurstCount)
        return 1;
    if (p.Burst(refIdx).BurstLen != 0)
        return refIdx;
    for (int j = refIdx - 1; j >= 1; --j)
        if (p.Burst(j).BurstLen > 0)
            return j;
    // For refIdx 3 with only bursts 5 and 7 used, this finds 7.
    for (int j = BurstCount; j > refIdx; --j)
        if (p.Burst(j).BurstLen > 0)
            return j;
    return refIdx;
}

int64_t PulsesPerPeriod(const TCKG614Params& p) {
    int64_t sum = 0;
    for (const auto& bd : p.BurstData)
        sum += bd.BurstLen;
    return sum;
}
