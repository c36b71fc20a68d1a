// Simulated devices behind the WinUSB stand-in for the core's device tests, opened through the
// library's exports, with traffic checks against the simulator's log.
#pragma once

#include <initializer_list>

#include "standin_fixture.h"

namespace coretest {

using testsupport::SameTraffic;
using testsupport::SimUnit;

inline sim::DeviceDescription Demo(char frame = 'L') {
    sim::DeviceDescription d = sim::DeviceDescription::demo();
    d.frame = frame;
    d.backplane.type = frame == 'S' ? "BKPS" : "BKPL";
    return d;
}

class CoreDeviceTest : public testsupport::LibraryTest {
protected:
    // Opens index dev without filters.
    int Open(int dev) {
        product[0] = serial[0] = '\0';
        return ORVEX2_USB_OpenDevice(dev, product, serial);
    }

    // Marks multiplexers present as a module map of the device would.
    static void MarkPresent(int dev, std::initializer_list<uint8_t> muxes) {
        for (uint8_t mux : muxes) DeviceStates[dev].MuxPresent[(mux - 0xE0) / 2] = 1;
    }

    char product[kProductTextSize] = {};
    char serial[kSerialTextSize] = {};
};

}  // namespace coretest
