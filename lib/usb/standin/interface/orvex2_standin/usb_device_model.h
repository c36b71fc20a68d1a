// The device side of the WinUSB/SetupAPI stand-in: what a device registered in-process must
// answer. The stand-in knows nothing else of it; tests register models (the simulator's
// stand-in front implements this interface). Linux builds only.
#pragma once

#include <cstdint>
#include <vector>

namespace standin {

class UsbDeviceModel {
public:
    // Negative results of the transfer calls.
    static constexpr int kStall = -1;    // the device stalled the request
    static constexpr int kTimeout = -2;  // no answer within the time-out
    static constexpr int kNoDevice = -3; // unplugged

    virtual ~UsbDeviceModel() = default;

    // One control transfer on the default pipe. setup holds the 8-byte setup packet as on the
    // wire (little-endian wValue, wIndex, wLength). For an IN transfer data has room for wLength
    // bytes and receives the answer; for OUT it holds wLength bytes. Returns the number of data
    // bytes moved (an IN answer may be shorter than wLength) or a negative result above.
    // Standard GET_DESCRIPTOR requests (device, configuration, string) are answered here too.
    // timeoutMs is the pipe's time-out in force, for models that simulate slow answers.
    virtual int controlTransfer(const uint8_t setup[8], uint8_t* data, uint32_t timeoutMs) = 0;

    // One bulk transfer on the endpoint address (bit 7 set: IN). Returns bytes moved or a
    // negative result above.
    virtual int bulkTransfer(uint8_t endpoint, uint8_t* data, uint32_t length, uint32_t timeoutMs) = 0;

    // False once the device has been unplugged: its interface path disappears from the
    // enumeration and open handles fail.
    virtual bool attached() const = 0;

    // True while another process holds the device: opening its path is denied.
    virtual bool busy() const = 0;

    // The 18-byte device descriptor and the full configuration descriptor (with interface
    // and endpoint descriptors), as GET_DESCRIPTOR would return them.
    virtual std::vector<uint8_t> deviceDescriptor() const = 0;
    virtual std::vector<uint8_t> configurationDescriptor() const = 0;
};

}  // namespace standin
