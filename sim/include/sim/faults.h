// Fault injection on the USB side: stall, short reply or time-out of the n-th transfer, of
// every transfer matching a request, and NAK of an I2C address. Busy, unplug and the restart
// window belong to the device (sim::Device::setBusy, unplug, setRestartWindow).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace sim {

class I2cBus;

// Which transfers a rule looks at; an unset field matches anything. For I2C requests (0xAF)
// address8 matches the 8-bit address (wValue << 1).
struct RequestMatch {
    std::optional<uint8_t> bmRequestType;
    std::optional<uint8_t> bRequest;
    std::optional<uint16_t> wValue;
    std::optional<uint8_t> address8;
    bool matches(const uint8_t setup[8]) const;

    static RequestMatch any() { return {}; }
    static RequestMatch request(uint8_t bRequest) { return {std::nullopt, bRequest, std::nullopt, std::nullopt}; }
    static RequestMatch i2c(uint8_t address8) { return {std::nullopt, 0xAF, std::nullopt, address8}; }
};

enum class FaultAction {
    Stall,       // the device stalls the request; nothing is done
    Timeout,     // the device never answers; nothing is done
    ShortReply,  // the request is done but only `shortLength` bytes move
};

struct FaultRule {
    RequestMatch match;
    FaultAction action = FaultAction::Stall;
    size_t skip = 0;        // matching transfers let through first
    size_t times = 1;       // how many matching transfers it hits then; 0 = every one after
    size_t shortLength = 0;
};

class Faults {
public:
    explicit Faults(I2cBus& bus, std::recursive_mutex& deviceLock) : bus_(bus), deviceLock_(deviceLock) {}

    void add(FaultRule rule);
    // The n-th matching transfer from now (1 = the next one) fails so.
    void stallNth(size_t n, RequestMatch match = {});
    void timeoutNth(size_t n, RequestMatch match = {});
    void shortReplyNth(size_t n, size_t length, RequestMatch match = {});
    // Every matching transfer from now on fails so.
    void stallAll(RequestMatch match);
    void timeoutAll(RequestMatch match);
    // No device at this I2C address acknowledges (also to the firmware's own scan).
    void nakAddress(uint8_t address8, bool on = true);
    // Drops every rule and NAK.
    void clear();

    // Used by the device for every transfer: the rule that hits it, if any.
    std::optional<FaultRule> take(const uint8_t setup[8]);

private:
    I2cBus& bus_;
    std::recursive_mutex& deviceLock_;
    std::mutex m_;
    std::vector<FaultRule> rules_;
    std::vector<uint8_t> nak_;
};

}  // namespace sim
