// The library's own cost per vendor request, with the USB slot replaced by one that does
// nothing, beside the same requests through the WinUSB layer, the stand-in and the simulator;
// and the control transfers of open + firmware version + close against the fewest possible.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <sim/device.h>
#include <sim/standin_front.h>

#include "core/device_state.h"
#include "core/paths.h"
#include "core/vendor_requests.h"
#include "orvex2_lib.h"
#include "usb/standin/standin.h"
#include "usb/usb_layer.h"
#include "usb/winusb_slots.h"

namespace {

// A slot that moves no data and answers at once: what is left is the library's own work.
int ORVEX2_CALL nullVendorCommand(int, uint8_t, uint8_t, uint16_t, uint16_t, uint16_t, void*) { return 0; }

class NullSlot {
public:
    NullSlot() : saved_(Usb.UsbVendorCommand) { Usb.UsbVendorCommand = &nullVendorCommand; }
    ~NullSlot() { Usb.UsbVendorCommand = saved_; }

private:
    UsbVendorCommandFn saved_;
};

// One simulated device open at index 0 for the life of the object.
class OpenDevice {
public:
    OpenDevice() {
        SkipBridgeHandOver();
        standin::AddDevice(front_);
        char product[33] = {}, serial[13] = {};
        ok_ = ORVEX2_USB_OpenDevice(0, product, serial) == 0;
    }
    ~OpenDevice() {
        ORVEX2_USB_CloseDevice(0);
        winusb::ForgetDevices();
        standin::RemoveAllDevices();
    }
    bool ok() const { return ok_; }
    sim::Device& device() { return device_; }

private:
    sim::Device device_{sim::DeviceDescription::demo()};
    sim::StandinFront front_{device_};
    bool ok_ = false;
};

void BM_FwMemoryRead_LibraryOnly(benchmark::State& state) {
    NullSlot slot;
    uint8_t word[2];
    for (auto _ : state) benchmark::DoNotOptimize(VReqReadFwMem(0, 0xD000, word, 2));
    state.counters["requests"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FwMemoryRead_LibraryOnly);

void BM_BlockRead125_LibraryOnly(benchmark::State& state) {
    NullSlot slot;
    uint8_t data[125];
    for (auto _ : state) benchmark::DoNotOptimize(I2C_ReadMem(0, 0xAC, 0x0100, data, sizeof data));
    state.SetLabel("3 requests a block");
}
BENCHMARK(BM_BlockRead125_LibraryOnly);

void BM_BlockWrite125_LibraryOnly(benchmark::State& state) {
    NullSlot slot;
    std::vector<uint8_t> data(125, 0);  // the null slot reads back zeros
    for (auto _ : state) benchmark::DoNotOptimize(I2C_WriteMem(0, 0xAC, 0x0100, data.data(), 125));
    state.SetLabel("9 requests a block");
}
BENCHMARK(BM_BlockWrite125_LibraryOnly);

void BM_SetPath_LibraryOnly(benchmark::State& state) {
    NullSlot slot;
    std::fill(std::begin(DeviceStates[0].MuxPresent), std::end(DeviceStates[0].MuxPresent), uint8_t{1});
    const uint8_t paths[2][3] = {{0x31, 0x12, 0x42}, {0x21, 0x54, 0x74}};
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(SetPath(0, paths[i ^= 1]));
    std::fill(std::begin(DeviceStates[0].MuxPresent), std::end(DeviceStates[0].MuxPresent), uint8_t{0});
    state.SetLabel("alternating paths: every call selects");
}
BENCHMARK(BM_SetPath_LibraryOnly);

void BM_SetPath_Cached(benchmark::State& state) {
    NullSlot slot;
    const uint8_t path[3] = {0x31, 0x12, 0x42};
    SetPath(0, path);
    for (auto _ : state) benchmark::DoNotOptimize(SetPath(0, path));
}
BENCHMARK(BM_SetPath_Cached);

void BM_FwMemoryRead_InProcessFront(benchmark::State& state) {
    OpenDevice open;
    if (!open.ok()) return state.SkipWithError("no simulated device");
    open.device().log().setEnabled(false);
    uint8_t word[2];
    for (auto _ : state) benchmark::DoNotOptimize(VReqReadFwMem(0, 0xD000, word, 2));
}
BENCHMARK(BM_FwMemoryRead_InProcessFront);

void BM_BlockRead125_InProcessFront(benchmark::State& state) {
    OpenDevice open;
    if (!open.ok()) return state.SkipWithError("no simulated device");
    open.device().log().setEnabled(false);
    uint8_t data[125];
    for (auto _ : state) benchmark::DoNotOptimize(I2C_ReadMem(0, 0xA4, 0x0100, data, sizeof data));
}
BENCHMARK(BM_BlockRead125_InProcessFront);

// Control transfers that reach the device for open + firmware version + close, as the
// simulator logs them (the stand-in hands out the device descriptor without a transfer). The
// fewest an implementation can do: the product and serial strings, and the two firmware words
// (version and build) of current firmware.
void BM_OpenVersionClose_Transfers(benchmark::State& state) {
    SkipBridgeHandOver();
    sim::Device device{sim::DeviceDescription::demo()};
    sim::StandinFront front{device};
    standin::AddDevice(front);
    size_t transfers = 0, vendor = 0;
    for (auto _ : state) {
        device.log().clear();
        char product[33] = {}, serial[13] = {}, version[14] = {};
        ORVEX2_USB_OpenDevice(0, product, serial);
        ORVEX2_FWR_GetVersion(0, version);
        ORVEX2_USB_CloseDevice(0);
        transfers = device.log().size();
        vendor = device.log().vendor().size();
    }
    winusb::ForgetDevices();
    standin::RemoveAllDevices();
    state.counters["transfers"] = static_cast<double>(transfers);
    state.counters["vendor"] = static_cast<double>(vendor);
    state.counters["minimum"] = 4;
    state.counters["vendorMinimum"] = 2;
}
BENCHMARK(BM_OpenVersionClose_Transfers);

}  // namespace
