// Every control transfer the device saw, with its setup fields and its data both ways, so
// that tests assert exact traffic and print expected and actual on a mismatch.
#pragma once

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace sim {

// Results of a transfer besides a byte count (the same values as the WinUSB stand-in's).
constexpr int kStall = -1;      // the device stalled the request
constexpr int kTimeout = -2;    // the device did not answer
constexpr int kNoDevice = -3;   // unplugged

// The vendor requests of the controller firmware.
enum Request : uint8_t {
    kFirmwareMemory = 0xA3,  // IN/OUT, wValue = controller memory address
    kRestart = 0xAD,         // IN, 2 bytes
    kSoftLock = 0xAE,        // IN 1 byte / OUT wValue = value
    kI2c = 0xAF,             // IN/OUT, wValue = 7-bit I2C address
    kLockStatus = 0xB0,      // IN, 1 byte
};

struct Transfer {
    uint8_t bmRequestType = 0;
    uint8_t bRequest = 0;
    uint16_t wValue = 0;
    uint16_t wIndex = 0;
    uint16_t wLength = 0;
    std::vector<uint8_t> data;  // OUT: the data stage sent; IN: the answer (empty on failure)
    int result = 0;             // bytes moved, or kStall / kTimeout / kNoDevice

    bool in() const { return (bmRequestType & 0x80) != 0; }
    bool vendor() const { return (bmRequestType & 0x60) == 0x40; }
    bool operator==(const Transfer&) const = default;

    // Expected entries for tests: a successful vendor request (IN answers as given, wLength =
    // answer size unless stated), and I2C transfers by 8-bit address.
    static Transfer vendorIn(uint8_t request, uint16_t value, std::vector<uint8_t> answer);
    static Transfer vendorIn(uint8_t request, uint16_t value, uint16_t wLength, std::vector<uint8_t> answer);
    static Transfer vendorOut(uint8_t request, uint16_t value, std::vector<uint8_t> data = {});
    static Transfer i2cWrite(uint8_t address8, std::vector<uint8_t> data);
    static Transfer i2cRead(uint8_t address8, std::vector<uint8_t> answer);
    // The same transfer with another result (a stall, a time-out) and no answer data.
    Transfer failed(int withResult) const;
};

// One line: "IN  C0 AF I2C 0x51 len 2 -> ok 2: 12 34" and the like.
std::string describe(const Transfer& t);
// One line per transfer, numbered.
std::string describe(const std::vector<Transfer>& transfers);
// GoogleTest prints with these.
void PrintTo(const Transfer& t, std::ostream* os);
std::ostream& operator<<(std::ostream& os, const Transfer& t);

// Thread-safe: the umockdev front records on umockdev's thread.
class TransferLog {
public:
    void record(Transfer t);
    std::vector<Transfer> all() const;
    std::vector<Transfer> vendor() const;   // vendor requests only (no descriptor reads)
    size_t size() const;
    void clear();
    void setEnabled(bool on);

private:
    mutable std::mutex m_;
    std::vector<Transfer> entries_;
    bool enabled_ = true;
};

}  // namespace sim
