// The selector module's state word as the frame uses it, the wait for a ready module and the
// ring of intensity points, apart from the widgets. The wait reads through a function it is
// given, so it runs against the device and against a scripted module alike.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace bpx_state {

constexpr uint16_t kInitialising = 0x0001;
constexpr uint16_t kBusy = 0x0002;
constexpr uint16_t kErrorPending = 0x0010;
// Set while the module's data memory takes writes; clear while it is write-protected.
constexpr uint16_t kMemoryWritable = 0x0040;
constexpr uint16_t kCalibrationMode = 0x0080;
// States from here on are no state the module reports.
constexpr uint16_t kFirstIllegalState = 0x0200;

inline bool IsIllegal(uint16_t state) { return state >= kFirstIllegalState; }
inline bool IsReady(uint16_t state) {
    return (state & (kInitialising | kBusy | kErrorPending)) == 0 && !IsIllegal(state);
}
inline bool IsWriteProtected(uint16_t state) { return (state & kMemoryWritable) == 0; }

}  // namespace bpx_state

// Why a wait ended without a ready module; the caller logs it.
enum class TReadyFailure { None, TriesUsedUp, ReadFailed, IllegalState, TimedOut };

// The module's state and error last read, and the wait for readiness. A wait without a try
// limit ends after `TimeoutMs` (a module lost or stuck busy must not hang the program), on a
// read that fails (the module is gone) and on an illegal state (it would never become ready).
class TBPXReadiness {
public:
    // Reads state and error; the library's code, 0 on success.
    using TReadState = std::function<int(uint16_t& state, int16_t& error)>;
    using TPause = std::function<void(int ms)>;
    // Milliseconds on a steady clock.
    using TClock = std::function<int64_t()>;

    static constexpr int kPauseMs = 25;
    static constexpr int kInitialisingPauseMs = 100;
    static constexpr int kDefaultTimeoutMs = 60000;

    TBPXReadiness(TReadState read, TPause pause, TClock clock);

    // bWait False: one check. iMaxTries 0: no try limit (up to TimeoutMs). The pauses come
    // between checks, none after the last.
    bool WaitUntilModuleReady(bool bWait, int iMaxTries);

    uint16_t State() const { return FBPXState; }
    int16_t LastError() const { return FLastError; }
    // Why the last wait failed, and the library's code of a failed read.
    TReadyFailure LastFailure() const { return FLastFailure; }
    int LastReadCode() const { return FLastReadCode; }

    // A state read outside the wait (the frame's logged read) updates what the wait judges.
    void Store(uint16_t state, int16_t error) {
        FBPXState = state;
        FLastError = error;
    }

    int TimeoutMs = kDefaultTimeoutMs;
    // The pauses of the wait, and the frame's own pauses between waits.
    void Pause(int ms) const { FPause(ms); }
    void SetPause(TPause pause) { FPause = std::move(pause); }

private:
    // False when the read failed: the last values stay.
    bool Read();

    TReadState FRead;
    TPause FPause;
    TClock FClock;
    uint16_t FBPXState = 0;
    int16_t FLastError = 0;
    TReadyFailure FLastFailure = TReadyFailure::None;
    int FLastReadCode = 0;
};

// One point of the intensity trace: a parameter change (kind 1: wavelength and bandwidth in
// nm) or an intensity sample (kind 0: the raw reading and the intensity in a.u.).
struct TIntensityTracePoint {
    uint32_t time = 0;  // ms since the trace started
    uint8_t kind = 0;
    union {
        float wavelengthNm;
        uint32_t raw;
    } a{};
    float b = 0;
};

// A fixed ring of points allocated once: recording allocates nothing.
class TIntensityTrace {
public:
    static constexpr int kPoints = 3600;

    void Clear();
    // The next point to write, the oldest one once the ring is full.
    TIntensityTracePoint& Advance();

    int CurrentIdx() const { return FCurrentTraceIdx; }  // -1: empty
    int IdxCount() const { return FTraceIdxCount; }      // the highest index written
    const TIntensityTracePoint& operator[](int i) const { return FPoints[static_cast<size_t>(i)]; }

private:
    std::array<TIntensityTracePoint, kPoints> FPoints{};
    int FCurrentTraceIdx = -1;
    int FTraceIdxCount = 0;
};

// The intensity as the frame shows it: from 100 up to three significant digits, below that a
// whole number.
int ShownIntensity(double intensity);

// Points of a calibration re-optimisation still to go after point (wl, bw), and the time they
// take at 23.8 s a point.
int RemainingCalPoints(int wlCount, int bwCount, int wl, int bw);
int64_t RemainingCalTimeMs(int remainingPoints);

// Whether a pump module in `pumpSlot` serves the selector in `selectorSlot`: the nine slots
// after the selector's group on its own level (units, tens or hundreds).
bool IsCompanionPumpSlot(int selectorSlot, int pumpSlot);

// A duration as hours, minutes and seconds ("01:02:03"); below 0 as 0.
std::string TimeText(int64_t ms);
