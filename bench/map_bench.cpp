// Open the demo device, read its module map (which reads every module's working image), close:
// the library's cost per round on the in-process front, and the transfers it makes against the
// least the protocol needs for the images (one offset write and a read per 62 bytes each).
#include <benchmark/benchmark.h>

#include <string>

#include <sim/device.h>
#include <sim/standin_front.h>

#include "core/module_image.h"
#include "core/module_map.h"
#include "orvex2_lib.h"
#include "usb/standin/standin.h"
#include "usb/usb_layer.h"
#include "usb/winusb_slots.h"

namespace {

void BM_OpenMapClose(benchmark::State& state) {
    SkipBridgeHandOver();
    sim::Device device(sim::DeviceDescription::demo());
    sim::StandinFront front(device);
    standin::AddDevice(front);
    size_t transfers = 0, images = 0;
    for (auto _ : state) {
        device.log().clear();
        char product[ORVEX2_PRODUCT_TEXT_SIZE] = "", serial[ORVEX2_SERIAL_TEXT_SIZE] = "";
        int count = 0;
        const int opened = ORVEX2_USB_OpenDevice(0, product, serial);
        const int mapped = opened == 0 ? ORVEX2_FWR_GetModuleMap(0, 0, &count) : opened;
        if (mapped != 0) {
            state.SkipWithError(("device did not open or map: " + std::to_string(mapped)).c_str());
            break;
        }
        images = 0;
        for (const map::Module& m : map::Of(0).modules) images += m.image ? 1 : 0;
        ORVEX2_FWR_FreeModuleMap(0);
        ORVEX2_USB_CloseDevice(0);
        transfers = device.log().vendor().size();
    }
    const size_t perImage = 1 + (image::kBlockSize + 61) / 62;
    state.counters["transfers"] = double(transfers);
    state.counters["image_transfers_min"] = double(images * perImage);
    state.counters["images"] = double(images);
    // The next run of the benchmark registers its device anew.
    winusb::ForgetDevices();
    standin::RemoveAllDevices();
}
BENCHMARK(BM_OpenMapClose)->Unit(benchmark::kMicrosecond);

}  // namespace
