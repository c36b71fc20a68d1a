/*
 * Hands control and bulk transfers to the device model and returns its results untranslated, which
 * is why the result codes must be equal at compile time.
 */
#include <sim/standin_front.h>

namespace sim {

static_assert(kStall == standin::UsbDeviceModel::kStall && kTimeout == standin::UsbDeviceModel::kTimeout &&
                  kNoDevice == standin::UsbDeviceModel::kNoDevice,
              "the model's results are the stand-in's");

int StandinFront::controlTransfer(const uint8_t setup[8], uint8_t* data, uint32_t) {
    return device_.control(setup, data);
}

int StandinFront::bulkTransfer(uint8_t endpoint, uint8_t* data, uint32_t length, uint32_t) {
    return device_.bulk(endpoint, data, length);
}

}  // namespace sim
