/*
 * Holds the frame's logic that needs no widgets: waiting for a ready module, the ring of trace
 * points, and small calculations for display and calibration. TBPXReadiness reaches the module,
 * the pause and the clock only through the functions given to its constructor, and its wait loop
 * takes each new state through Read.
 */
#include "bpx_state.h"

#include <cmath>
#include <cstdio>
#include <utility>

TBPXReadiness::TBPXReadiness(TReadState read, TPause pause, TClock clock)
    : FRead(std::move(read)), FPause(std::move(pause)), FClock(std::move(clock)) {}

bool TBPXReadiness::Read() {
    // The call works on copies, so a failed read leaves the last stored state and error untouched.
    uint16_t state = FBPXState;
    int16_t error = FLastError;
    FLastReadCode = FRead(state, error);
    if (FLastReadCode != 0) return false;
    Store(state, error);
    return true;
}

// With iMaxTries above 0 the tries limit the wait, otherwise TimeoutMs does. Without bWait there
// is one pass, and a module not ready then reports TriesUsedUp.
bool TBPXReadiness::WaitUntilModuleReady(bool bWait, int iMaxTries) {
    const bool limited = iMaxTries > 0;
    const int64_t start = FClock();
    int tries = 0;
    FLastFailure = TReadyFailure::None;
    for (;;) {
        if (bWait && limited) ++tries;
        if (!Read()) {
            FLastFailure = TReadyFailure::ReadFailed;
            return false;
        }
        bool ready = bpx_state::IsReady(FBPXState);
        // An illegal state does not pass by itself: waiting on would only spin.
        if (bpx_state::IsIllegal(FBPXState)) {
            FLastFailure = TReadyFailure::IllegalState;
            return false;
        }
        // A pending error that still reads 0 is often gone on the next read.
        if (!ready && (FBPXState & bpx_state::kErrorPending) && FLastError == 0) {
            // This second read follows without a pause and does not count as a try.
            if (!Read()) {
                FLastFailure = TReadyFailure::ReadFailed;
                return false;
            }
            ready = bpx_state::IsReady(FBPXState);
        }
        if (ready) return true;
        if (!bWait) break;
        if (limited && tries >= iMaxTries) break;
        if (!limited && FClock() - start >= TimeoutMs) {
            FLastFailure = TReadyFailure::TimedOut;
            return false;
        }
        FPause((FBPXState & bpx_state::kInitialising) ? kInitialisingPauseMs : kPauseMs);
    }
    FLastFailure = TReadyFailure::TriesUsedUp;
    return false;
}

void TIntensityTrace::Clear() {
    // One before the start, so the first Advance lands on index 0.
    FCurrentTraceIdx = -1;
    FTraceIdxCount = 0;
    FPoints.fill(TIntensityTracePoint{});
}

TIntensityTracePoint& TIntensityTrace::Advance() {
    FCurrentTraceIdx = (FCurrentTraceIdx + 1) % kPoints;
    // Holds the highest index used, not a number of points; after the ring wraps it stays at
    // kPoints - 1.
    if (FCurrentTraceIdx > FTraceIdxCount) FTraceIdxCount = FCurrentTraceIdx;
    return FPoints[static_cast<size_t>(FCurrentTraceIdx)];
}

int ShownIntensity(double x) {
    if (!std::isfinite(x)) return 0;
    // Beyond the integer range the reading means nothing; it shows at the range's end.
    const double limit = 2147483647.0;
    if (x >= 100) {
        // Keeps three significant digits: 12345 has the unit 100 and becomes 12300.
        const double unit = std::pow(10.0, std::floor(std::log10(x)) - 2);
        x = std::round(x / unit) * unit;
        return x >= limit ? static_cast<int>(limit) : static_cast<int>(std::nearbyint(x));
    }
    if (x <= -limit) return -static_cast<int>(limit);
    return static_cast<int>(std::nearbyint(x));
}

int RemainingCalPoints(int wlCount, int bwCount, int wl, int bw) {
    // Counts the current point too: with 3 x 4 points at wl 1, bw 2 this gives 1 * 4 + 4 - 2 = 6.
    const int64_t remaining = (static_cast<int64_t>(wlCount) - wl - 1) * bwCount + bwCount - bw;
    return static_cast<int>(remaining);
}

int64_t RemainingCalTimeMs(int remainingPoints) { return static_cast<int64_t>(remainingPoints) * 23800; }

bool IsCompanionPumpSlot(int n, int slot) {
    // The nine candidates share the rank of n: 23 gives 21 to 29, 120 gives 110 to 190, and 100
    // gives 100 to 900. n itself can be among them.
    int step = 1, base = n - n % 10 + 1;
    if (n % 100 == 0) {
        step = 100;
        base = 100;
    } else if (n % 10 == 0) {
        step = 10;
        base = n - n % 100 + 10;
    }
    for (int j = 1; j <= 9; ++j)
        if (base + j * step == slot) return true;
    return false;
}

std::string TimeText(int64_t ms) {
    // Rounds to the nearest second, so 59500 ms shows as 00:01:00; negative times show as zero.
    const int64_t seconds = ms < 0 ? 0 : (ms + 500) / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}
