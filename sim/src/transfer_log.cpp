/*
 * Creates, describes and records USB transfers. The factory functions derive length and result
 * from the data, so a transfer is consistent from the start, and failed makes a variant with
 * another result. The log is guarded by one mutex and hands out copies, so callers can inspect
 * them while other threads go on recording.
 */
#include <sim/transfer_log.h>

#include <cstdio>
#include <sstream>

namespace sim {

Transfer Transfer::vendorIn(uint8_t request, uint16_t value, std::vector<uint8_t> answer) {
    // Taken before the call, because the order in which arguments are evaluated is not fixed and
    // the answer is moved in one of them.
    const auto length = static_cast<uint16_t>(answer.size());
    return vendorIn(request, value, length, std::move(answer));
}

// The requested length may exceed the answer, which describes a short read: 64 asked and 2 bytes
// given has wLength 64 and result 2.
Transfer Transfer::vendorIn(uint8_t request, uint16_t value, uint16_t wLength, std::vector<uint8_t> answer) {
    Transfer t{0xC0, request, value, 0, wLength, std::move(answer), 0};
    t.result = static_cast<int>(t.data.size());
    return t;
}

Transfer Transfer::vendorOut(uint8_t request, uint16_t value, std::vector<uint8_t> data) {
    // Braced initialisers run left to right, so the size is read before the data is moved.
    Transfer t{0x40, request, value, 0, static_cast<uint16_t>(data.size()), std::move(data), 0};
    t.result = static_cast<int>(t.data.size());
    return t;
}

// The 8-bit address loses its read/write bit, so 0xA0 travels as 0x50 in wValue; describe shifts
// it back for display.
Transfer Transfer::i2cWrite(uint8_t address8, std::vector<uint8_t> data) {
    return vendorOut(kI2c, address8 >> 1, std::move(data));
}

Transfer Transfer::i2cRead(uint8_t address8, std::vector<uint8_t> answer) {
    return vendorIn(kI2c, address8 >> 1, std::move(answer));
}

Transfer Transfer::failed(int withResult) const {
    Transfer t = *this;
    t.result = withResult;
    // A failed IN transfer delivered nothing, whereas an OUT transfer keeps the bytes that were
    // sent.
    if (t.in()) t.data.clear();
    return t;
}

namespace {

const char* requestName(const Transfer& t) {
    // Request numbers mean different things by type, so the standard names apply only when the
    // transfer is not a vendor one.
    if (!t.vendor()) {
        switch (t.bRequest) {
        case 0x00: return "GET_STATUS";
        case 0x01: return "CLEAR_FEATURE";
        case 0x06: return "GET_DESCRIPTOR";
        case 0x08: return "GET_CONFIGURATION";
        case 0x09: return "SET_CONFIGURATION";
        case 0x0A: return "GET_INTERFACE";
        case 0x0B: return "SET_INTERFACE";
        default: return "standard";
        }
    }
    switch (t.bRequest) {
    case kFirmwareMemory: return "fw-memory";
    case kRestart: return "restart";
    case kSoftLock: return "soft-lock";
    case kI2c: return "I2C";
    case kLockStatus: return "lock-status";
    default: return "vendor";
    }
}

std::string resultText(int result) {
    switch (result) {
    case kStall: return "STALL";
    case kTimeout: return "TIMEOUT";
    case kNoDevice: return "NO DEVICE";
    default: return "ok " + std::to_string(result);
    }
}

}  // namespace

std::string describe(const Transfer& t) {
    char head[96];
    // I2C transfers show the address in its 8-bit form in place of wValue and wIndex.
    if (t.vendor() && t.bRequest == kI2c)
        std::snprintf(head, sizeof head, "%-3s %02X %02X I2C 0x%02X len %u", t.in() ? "IN" : "OUT", t.bmRequestType,
                      t.bRequest, (t.wValue << 1) & 0xFF, t.wLength);
    else
        std::snprintf(head, sizeof head, "%-3s %02X %02X %s wValue %04X wIndex %04X len %u", t.in() ? "IN" : "OUT",
                      t.bmRequestType, t.bRequest, requestName(t), t.wValue, t.wIndex, t.wLength);
    std::string s = head;
    s += " -> " + resultText(t.result);
    if (!t.data.empty()) {
        s += ":";
        char b[4];
        for (uint8_t x : t.data) {
            std::snprintf(b, sizeof b, " %02X", x);
            s += b;
        }
    }
    return s;
}

std::string describe(const std::vector<Transfer>& transfers) {
    std::ostringstream os;
    for (size_t i = 0; i < transfers.size(); ++i) os << "  #" << i << " " << describe(transfers[i]) << "\n";
    if (transfers.empty()) os << "  (no transfers)\n";
    return os.str();
}

void PrintTo(const Transfer& t, std::ostream* os) { *os << describe(t); }
std::ostream& operator<<(std::ostream& os, const Transfer& t) { return os << describe(t); }

void TransferLog::record(Transfer t) {
    std::lock_guard lk(m_);
    // While recording is off, transfers are dropped, not held back; entries already stored stay.
    if (enabled_) entries_.push_back(std::move(t));
}

// The copy is made under the lock and is a snapshot that later records do not change.
std::vector<Transfer> TransferLog::all() const {
    std::lock_guard lk(m_);
    return entries_;
}

std::vector<Transfer> TransferLog::vendor() const {
    std::lock_guard lk(m_);
    std::vector<Transfer> out;
    for (const auto& t : entries_)
        if (t.vendor()) out.push_back(t);
    return out;
}

size_t TransferLog::size() const {
    std::lock_guard lk(m_);
    return entries_.size();
}

void TransferLog::clear() {
    std::lock_guard lk(m_);
    entries_.clear();
}

void TransferLog::setEnabled(bool on) {
    std::lock_guard lk(m_);
    enabled_ = on;
}

}  // namespace sim
