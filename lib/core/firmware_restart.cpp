#include "firmware_restart.h"

#include <algorithm>

#include "clock.h"
#include "error_codes.h"
#include "firmware_info.h"
#include "usb/usb_layer.h"
#include "vendor_requests.h"

int16_t RestartFirmwareAndWait(int dev) {
    int16_t r = VReqRestartFirmware(dev);
    if (r != err::kOk && r != err::kUsbIoctl) return r;
    // While the firmware restarts, every transfer may fail in whatever way the USB path
    // reports it (a refused request, a time-out); only a device that is gone ends the wait early.
    const uint64_t deadline = clk::NowMs() + kRestartWaitMs;
    Usb.UsbSetPipeTimeout(dev, 0, kRestartPollTimeoutMs);
    do {
        const uint64_t now = clk::NowMs();
        clk::SleepMs(uint32_t(std::min<uint64_t>(kRestartPollMs, deadline > now ? deadline - now : 0)));
        uint16_t version = 0, build = 0;
        r = GetFwVersion(dev, &version, &build);
    } while (r != err::kOk && r != err::kUsbNoDevice && clk::NowMs() < deadline);
    Usb.UsbSetPipeTimeout(dev, 0, kDefaultTimeoutMs);
    return r;
}
