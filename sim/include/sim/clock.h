// The simulator's notion of time. The device model asks its clock for "now" (restart window,
// nothing else), so a test on a virtual clock makes a firmware restart pass at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace sim {

using TimePoint = std::chrono::steady_clock::time_point;

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
};

// Real time (the default of every sim::Device).
class SteadyClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

// Time that moves only when a test moves it. Safe to advance from another thread than the
// one the device answers on (the umockdev front answers on umockdev's thread).
class VirtualClock final : public Clock {
public:
    TimePoint now() const override { return TimePoint(std::chrono::nanoseconds(ns_.load())); }
    void advance(std::chrono::nanoseconds d) { ns_ += d.count(); }

private:
    std::atomic<int64_t> ns_{0};
};

}  // namespace sim
