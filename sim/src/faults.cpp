/*
 * Holds the faults to inject into a simulated device: rules that match control transfers, and bus
 * addresses that are made to NAK. The helpers queue rules through add(), and take() later picks
 * the one to apply to a given setup packet. m_ guards both lists; changes to the bus also take
 * deviceLock_, before m_.
 */
#include <sim/faults.h>

#include <sim/i2c.h>

#include <algorithm>

namespace sim {

// Unset fields match anything. For address8 the limit on wValue matters: 0xD0 shifted left and cut
// to a byte gives 0xA0, just like 0x50.
bool RequestMatch::matches(const uint8_t setup[8]) const {
    const uint16_t value = static_cast<uint16_t>(setup[2] | (setup[3] << 8));
    if (bmRequestType && *bmRequestType != setup[0]) return false;
    if (bRequest && *bRequest != setup[1]) return false;
    if (wValue && *wValue != value) return false;
    if (address8 && (setup[1] != 0xAF || ((value << 1) & 0xFF) != (*address8 & 0xFE) || value > 0x7F)) return false;
    return true;
}

void Faults::add(FaultRule rule) {
    std::lock_guard lk(m_);
    rules_.push_back(rule);
}

// n counts from 1, so 3 skips two matches; 0 acts like 1.
void Faults::stallNth(size_t n, RequestMatch match) {
    add({match, FaultAction::Stall, n > 0 ? n - 1 : 0, 1, 0});
}

void Faults::timeoutNth(size_t n, RequestMatch match) {
    add({match, FaultAction::Timeout, n > 0 ? n - 1 : 0, 1, 0});
}

void Faults::shortReplyNth(size_t n, size_t length, RequestMatch match) {
    add({match, FaultAction::ShortReply, n > 0 ? n - 1 : 0, 1, length});
}

// A times of 0 never runs out in take().
void Faults::stallAll(RequestMatch match) { add({match, FaultAction::Stall, 0, 0, 0}); }
void Faults::timeoutAll(RequestMatch match) { add({match, FaultAction::Timeout, 0, 0, 0}); }

void Faults::nakAddress(uint8_t address8, bool on) {
    std::lock_guard device(deviceLock_);
    std::lock_guard lk(m_);
    bus_.setNak(address8, on);
    if (on)
        nak_.push_back(address8);
    else
        nak_.erase(std::remove(nak_.begin(), nak_.end(), address8), nak_.end());
}

void Faults::clear() {
    std::lock_guard device(deviceLock_);
    std::lock_guard lk(m_);
    rules_.clear();
    for (uint8_t a : nak_) bus_.setNak(a, false);
    nak_.clear();
}

std::optional<FaultRule> Faults::take(const uint8_t setup[8]) {
    std::lock_guard lk(m_);
    std::optional<FaultRule> hit;
    // Every matching rule counts the transfer; the first one due fires.
    for (auto it = rules_.begin(); it != rules_.end();) {
        if (!it->match.matches(setup)) {
            ++it;
            continue;
        }
        if (it->skip > 0) {
            --it->skip;
            ++it;
            continue;
        }
        if (hit) {
            ++it;
            continue;
        }
        hit = *it;
        // hit is already a copy, so erasing the rule is harmless. A due rule that lost to an
        // earlier one keeps its turn for the next match.
        if (it->times == 1) {
            it = rules_.erase(it);
            continue;
        }
        if (it->times > 1) --it->times;
        ++it;
    }
    return hit;
}

}  // namespace sim
