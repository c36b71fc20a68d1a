// The control transfers of the library's everyday jobs against the simulator behind the real
// libusb (umockdev test bed, the bridge onto libusb), counted from the simulator's own log and
// printed beside the fewest a plain libusb program needs to move the same data.
//
// Counters per job: `transfers` (every control transfer the device saw), `refused` (those it
// stalled), `needed` and `ratio`. The restart job counts seconds instead. With ORVEX2_BENCH_LOG
// set in the environment each job's transfers of its last run go to stderr. The program restarts
// itself with the umockdev preload when it runs without it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sim/device.h>
#include <sim/umockdev_bed.h>

#include "core/firmware_restart.h"
#include "core/paths.h"
#include "core/vendor_requests.h"
#include "orvex2_lib.h"
#include "slotlister/slotlister.h"

namespace {

// The fewest control transfers for the data each job moves (a plain libusb program that reads
// each range once and writes what changes).
constexpr double kOpenNeeded = 2;
constexpr double kMapDemoNeeded = 160;
constexpr double kMapFullNeeded = 429;
constexpr double kModuleMemoryNeeded = 135;
constexpr double kSlotlisterDemoNeeded = 247;
constexpr double kSlotlisterFullNeeded = 550;
constexpr double kFineStepNeeded = 12;
constexpr auto kRestartWindow = std::chrono::milliseconds(1500);

// The demo and the full device, both in one test bed for the life of the program; the library
// opens them by the index libusb's device list gives them.
struct Bed {
    sim::Device demo{sim::DeviceDescription::demo()};
    sim::Device full{sim::DeviceDescription::full()};
    sim::UmockdevBed bed;
    int demoIndex = -1;
    int fullIndex = -1;

    Bed() {
        demo.setRestartWindow(std::chrono::milliseconds(0));
        full.setRestartWindow(std::chrono::milliseconds(0));
        bed.add(demo);
        bed.add(full);
        const std::string demoSerial = demo.description().serial;
        for (int dev = 0; dev < 2; ++dev) {
            char product[ORVEX2_PRODUCT_TEXT_SIZE] = "", serial[ORVEX2_SERIAL_TEXT_SIZE] = "";
            if (ORVEX2_USB_OpenDevice(dev, product, serial) != 0) continue;
            (demoSerial == serial ? demoIndex : fullIndex) = dev;
            ORVEX2_USB_CloseDevice(dev);
        }
    }
    static Bed& instance() {
        static Bed b;
        return b;
    }
    int indexOf(const sim::Device& d) const { return &d == &demo ? demoIndex : fullIndex; }
};

size_t Refused(const sim::TransferLog& log) {
    size_t n = 0;
    for (const sim::Transfer& t : log.all()) n += t.result == sim::kStall ? 1 : 0;
    return n;
}

// Runs job once per iteration with the device's log cleared before it; the counters describe
// the last run. The job returns 0 or the code that failed.
template <class Job>
void CountTransfers(benchmark::State& state, sim::Device& device, double needed, Job job) {
    Bed& b = Bed::instance();
    const int dev = b.indexOf(device);
    if (dev < 0) return state.SkipWithError("the device did not open");
    size_t transfers = 0, refused = 0;
    for (auto _ : state) {
        device.log().clear();
        if (const int r = job(dev)) {
            state.SkipWithError(("the job failed with " + std::to_string(r)).c_str());
            return;
        }
        transfers = device.log().size();
        refused = Refused(device.log());
    }
    if (std::getenv("ORVEX2_BENCH_LOG"))
        std::fprintf(stderr, "the last run's transfers:\n%s", sim::describe(device.log().all()).c_str());
    state.counters["transfers"] = double(transfers);
    state.counters["refused"] = double(refused);
    state.counters["needed"] = needed;
    state.counters["ratio"] = double(transfers) / needed;
}

int Open(int dev) {
    char product[ORVEX2_PRODUCT_TEXT_SIZE] = "", serial[ORVEX2_SERIAL_TEXT_SIZE] = "";
    return ORVEX2_USB_OpenDevice(dev, product, serial);
}

int ReadMap(int dev) {
    int count = 0;
    return ORVEX2_FWR_GetModuleMap(dev, 0, &count);
}

// Opens the device (and reads its map when mapped), runs part, frees the map and closes: the
// transfers of part alone stay in the log. 0 or the first code that failed.
template <class Part>
int Around(sim::Device& device, int dev, bool mapped, Part part) {
    int r = Open(dev);
    if (r == 0 && mapped) r = ReadMap(dev);
    device.log().clear();
    if (r == 0) r = part();
    std::vector<sim::Transfer> counted = device.log().all();
    ORVEX2_FWR_FreeModuleMap(dev);
    ORVEX2_USB_CloseDevice(dev);
    device.log().clear();
    for (sim::Transfer& t : counted) device.log().record(std::move(t));
    return r;
}

using DeviceOfBed = sim::Device Bed::*;

// A Slotlister run; its exit code is the listing's result (not 0 for the demo's last error), so
// the job itself counts as done.
int Listing(int dev, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"-INST=" + std::to_string(dev), "-NOWAIT"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::FILE* out = std::fopen("/dev/null", "w");
    tools::Console con{out, stdin};
    slotlister::RunSlotlister(args, con);
    std::fclose(out);
    return 0;
}

void BM_Open(benchmark::State& state) {
    CountTransfers(state, Bed::instance().demo, kOpenNeeded, [](int dev) {
        const int r = Open(dev);
        ORVEX2_USB_CloseDevice(dev);
        return r;
    });
}

void BM_ModuleMap(benchmark::State& state, DeviceOfBed which, double needed) {
    sim::Device& d = Bed::instance().*which;
    CountTransfers(state, d, needed, [&](int dev) { return Around(d, dev, false, [&] { return ReadMap(dev); }); });
}

// The whole 8 KB memory of the demo device's controller in one read, its path selected.
void BM_ModuleMemory8K(benchmark::State& state) {
    sim::Device& d = Bed::instance().demo;
    CountTransfers(state, d, kModuleMemoryNeeded, [&](int dev) {
        return Around(d, dev, true, [&] {
            std::vector<uint8_t> memory(8192);
            const uint8_t controller[3] = {0x01, 0x00, 0x00};
            int r = SetPath(dev, controller);
            if (r == 0) r = I2C_ReadMem(dev, 0xAC, 0, memory.data(), uint16_t(memory.size()));
            return r;
        });
    });
}

void BM_Slotlister(benchmark::State& state, DeviceOfBed which, double needed) {
    CountTransfers(state, Bed::instance().*which, needed, [](int dev) { return Listing(dev); });
}

// The first laser-head driver of the demo device: a fine step set and read back. With
// newValue each run sets the other of two values, so that the driver's DAC and the module's
// store change every time; else the value it holds is set again.
void BM_FineStep(benchmark::State& state, bool newValue) {
    sim::Device& d = Bed::instance().demo;
    uint16_t wanted = 300;
    CountTransfers(state, d, kFineStepNeeded, [&](int dev) {
        if (newValue) wanted = wanted == 700 ? 300 : 700;
        return Around(d, dev, true, [&] {
            uint16_t step = 0;
            int r = ORVEX2_HDX_SetIntensityFineStep(dev, 100, wanted);
            if (r == 0) r = ORVEX2_HDX_GetIntensityFineStep(dev, 100, &step);
            return r == 0 && step != wanted ? -1 : r;
        });
    });
}

// Slotlister -RESTART on a device whose firmware answers nothing for 1.5 s after the restart
// request: the run's seconds against the window plus one poll interval.
void BM_SlotlisterRestart(benchmark::State& state) {
    Bed& b = Bed::instance();
    sim::Device& d = b.demo;
    d.setRestartWindow(kRestartWindow);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Listing(b.demoIndex, {"-RESTART"});
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    d.setRestartWindow(std::chrono::milliseconds(0));
    const double bound = std::chrono::duration<double>(kRestartWindow).count() + kRestartPollMs / 1000.0;
    state.counters["seconds"] = seconds;
    state.counters["window"] = std::chrono::duration<double>(kRestartWindow).count();
    state.counters["bound"] = bound;
    state.counters["ratio"] = seconds / bound;
}

BENCHMARK(BM_Open)->Iterations(3);
BENCHMARK_CAPTURE(BM_ModuleMap, demo, &Bed::demo, kMapDemoNeeded)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ModuleMap, full, &Bed::full, kMapFullNeeded)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModuleMemory8K)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Slotlister, demo, &Bed::demo, kSlotlisterDemoNeeded)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Slotlister, full, &Bed::full, kSlotlisterFullNeeded)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FineStep, again, false)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FineStep, new_value, true)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlotlisterRestart)->Iterations(1)->Unit(benchmark::kMillisecond);

// The test bed needs the umockdev preload from the process start on: without it the program
// runs itself again with it.
void EnsurePreload(char** argv) {
    const char* kPreload = "libumockdev-preload.so.0";
    const char* old = std::getenv("LD_PRELOAD");
    if (old && std::strstr(old, "libumockdev-preload")) return;
    const std::string preload = old && *old ? std::string(old) + ":" + kPreload : kPreload;
    setenv("LD_PRELOAD", preload.c_str(), 1);
    execv("/proc/self/exe", argv);
    std::perror("transfers benchmark: cannot run itself with the umockdev preload");
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    EnsurePreload(argv);
    if (Bed::instance(); !sim::UmockdevBed::inMockEnvironment()) {
        std::fprintf(stderr, "transfers benchmark: the umockdev preload did not take\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
