// The one sleep and clock of the library: every wait (restart polls, busy polls, motor moves)
// goes through SleepMs, every time-out measures with NowMs. Tests of the statically linked
// library install a virtual clock, so long waits pass at once.
#pragma once

#include <cstdint>

namespace clk {

// Waits ms milliseconds on the clock in force.
void SleepMs(uint32_t ms);
// Milliseconds on the clock in force, from an arbitrary start.
uint64_t NowMs();

class Clock {
public:
    virtual ~Clock() = default;
    virtual void sleepMs(uint32_t ms) = 0;
    virtual uint64_t nowMs() = 0;
};

// Installs a clock (not owned); null goes back to the real one.
void SetClock(Clock* clock);

// A clock whose time moves only by the sleeps made on it.
class VirtualClock final : public Clock {
public:
    void sleepMs(uint32_t ms) override {
        now_ += ms;
        slept_ += ms;
        ++sleeps_;
    }
    uint64_t nowMs() override { return now_; }
    void advance(uint64_t ms) { now_ += ms; }

    uint64_t slept() const { return slept_; }  // total of all sleeps
    int sleeps() const { return sleeps_; }     // number of sleeps

private:
    uint64_t now_ = 0;
    uint64_t slept_ = 0;
    int sleeps_ = 0;
};

// Installs a clock for the life of the object.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock) { SetClock(&clock); }
    ~ScopedClock() { SetClock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace clk
