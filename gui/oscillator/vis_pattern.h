// The timing-pattern model both oscillator diagrams share: traces of signal levels on a common
// sample grid, with their texts, colours and the record of where pulses were left out.
#pragma once

#include "ckg614_params.h"

#include <QString>
#include <cstdint>
#include <vector>

enum TSignalLevel : uint8_t {
    sigNone = 0,  // nothing to draw; filler of the period trace
    sigLow = 1,
    sigMed = 2,   // the sloped sample of an edge
    sigHigh = 3,  // idle level
    sigBreak = 4, // pulses left out here
    sigBurst = 5, // boundary between two bursts
    sigPeriod = 6 // boundary between two sequencer periods
};

// $00BBGGRR; values with the top byte 0xFF are system colours the style resolves.
using TColor = uint32_t;
constexpr TColor clSysWindow = 0xFF000005;
constexpr TColor clSysWindowText = 0xFF000008;

struct TSkipLegendEntry {
    int iPatternIdx = 0; // sample at which pulses were left out
    int iValue = 0;      // how many
};

struct TVisPattern {
    QString strName1;
    QString strName2;
    TColor clPattern = clSysWindowText;
    TColor clMask = clSysWindowText;
    bool bStartsLow = false;
    TBurstIndexSet PatIdxSet = 0;
    std::vector<TSignalLevel> Pattern;
    std::vector<TSignalLevel> Mask; // empty or as long as Pattern
    std::vector<TSkipLegendEntry> SkipLegend;
};

using TVisPatternArray = std::vector<TVisPattern>;

// What the diagrams read of the frame beyond its edited record.
struct TOscFrameState {
    int ModuleType = 80;     // 80, or 81 for the delay variant
    double MainClock = 0;    // Hz, 0 when unknown
    double BaseClock = 0;    // Hz, 0 or below for an external trigger
    int TrigSyncFreq = 0;    // Hz measured by the delay variant, 0 when unknown
    bool Dark = false;       // the dark style is active
    bool AUXOutEnable = false; // chkAUXOutEnable checked
    int AUXInIndex = 0;        // item index of cbxAUXIn, -1 when none is selected
};

// Samples per pulse slot of the two diagrams.
constexpr int MainClockSlotSamples = 14;
constexpr int OutputBurstSlotSamples = 8;

// Four traces: base oscillator, active slope, main clock, sync output; at least min_len samples.
void CalculateMainClockPattern(TVisPatternArray& vpa, int min_len, const TCKG614Params& p,
                               const TOscFrameState& f);

// Twelve traces: main clock, outputs 1 to 8, sync output with its mask, AUX output, period marks.
void CalculateOutputBurstsPattern(TVisPatternArray& vpa, int min_len, const TCKG614Params& p,
                                  const TOscFrameState& f);

// The caption texts of the output-burst window and of its period line, by cbxAUXIn's index.
QString OutputBurstsCaption(int auxInIndex, const QString& current);
