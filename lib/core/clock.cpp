/*
 * Forwards each sleep and time reading to one current clock, a steady-clock implementation until
 * SetClock installs another. Both functions follow the same pointer, so waits and time-outs stay
 * on one time base.
 */
#include "clock.h"

#include <chrono>
#include <thread>

namespace clk {

namespace {

class SteadyClock final : public Clock {
public:
    void sleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    // Steady time does not jump when the system date is set; only differences between readings
    // mean anything.
    uint64_t nowMs() override {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    }
};

SteadyClock steady;
Clock* current = &steady;

}  // namespace

void SleepMs(uint32_t ms) { current->sleepMs(ms); }
uint64_t NowMs() { return current->nowMs(); }
void SetClock(Clock* clock) { current = clock != nullptr ? clock : &steady; }

}  // namespace clk
