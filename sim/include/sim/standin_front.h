// The in-process front: a sim::Device as a device of the WinUSB stand-in. A test registers
// the front with the stand-in; the library's WinUSB code then finds and talks to the model.
// The front keeps a reference: the device must outlive it.
#pragma once

#include <orvex2_standin/usb_device_model.h>

#include <sim/device.h>

namespace sim {

class StandinFront final : public standin::UsbDeviceModel {
public:
    explicit StandinFront(Device& device) : device_(device) {}

    // Time-outs are reported at once: the model never makes the caller wait.
    int controlTransfer(const uint8_t setup[8], uint8_t* data, uint32_t timeoutMs) override;
    int bulkTransfer(uint8_t endpoint, uint8_t* data, uint32_t length, uint32_t timeoutMs) override;
    bool attached() const override { return device_.attached(); }
    bool busy() const override { return device_.busy(); }
    std::vector<uint8_t> deviceDescriptor() const override { return device_.deviceDescriptor(); }
    std::vector<uint8_t> configurationDescriptor() const override { return device_.configurationDescriptor(); }

    Device& device() { return device_; }

private:
    Device& device_;
};

}  // namespace sim
