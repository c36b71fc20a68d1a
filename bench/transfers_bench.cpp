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

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <sim/device.h>
#include <sim/umockdev_bed.h>

#include "core/firmware_restart.h"
#include "core/paths.h"
#include "core/vendor_requests.h"
#include "orvex2_lib.h"
#include "slotlister/slotlister.h"

namespace {

// The fewest control transfers for the data each job moves: what a plain libusb program needs
// that reads each range once, writes what changes and keeps what it read (counted
// independently from the simulator's log and compared byte for byte with the library's).
constexpr double kOpenNeeded = 2;
// Slotlister beyond its map reading: the two string descriptors, the last-error record, the
// supply tables in one read, seven inputs of four readings of two transfers each.
constexpr double kSlotlisterOwnNeeded = 60;
// The fine step of the first laser-head driver, set and read back. With the value held: the
// path, the head's intensity and reference bytes (offset, read). A new value adds the DAC
// write and the two store runs (data, CRC) in the main and the back-up block; a head byte that
// changes adds its write and the head block's seal (offset and 2 CRC bytes read, the CRC
// written, its copy written).
constexpr double kFineStepHeldNeeded = 3;
constexpr double kFineStepNewNeeded = 7;
constexpr double kFineStepHeadNeeded = 12;
constexpr auto kRestartWindow = std::chrono::milliseconds(1500);

// Transfers of an I2C memory read of n bytes: pieces of 62, the last up to 63.
double MemoryReads(uint32_t n) { return n <= 63 ? 1 : 1 + MemoryReads(n - 62); }

// The fewest multiplexer writes a plain program makes to reach each path in turn: a
// multiplexer is written only when it is not known to hold what the path needs. At a level,
// every multiplexer behind the same channel other than the path's is closed.
class FewestSelections {
public:
    explicit FewestSelections(const std::vector<sim::ModuleSite>& sites) {
        muxes_.insert({{}, 0xE0});
        for (const sim::ModuleSite& s : sites)
            for (size_t level = 0; level < 3 && s.path[level]; ++level)
                muxes_.insert({Prefix(s.path, level), uint8_t(0xE0 + 2 * ((s.path[level] >> 4) & 7))});
    }
    double select(const sim::Path& path) {
        double writes = 0;
        for (size_t level = 0; level < 3; ++level) {
            const std::vector<uint8_t> prefix = Prefix(path, level);
            const uint8_t b = path[level];
            const uint8_t target = b ? uint8_t(0xE0 + 2 * ((b >> 4) & 7)) : 0;
            for (const auto& [at, mux] : muxes_) {
                if (at != prefix) continue;
                const uint8_t control = mux == target ? uint8_t((((b & 0x0F) - 1) & 3) | 4) : 0;
                auto held = state_.find({at, mux});
                if (held != state_.end() && held->second == control) continue;
                state_[{at, mux}] = control;
                ++writes;
            }
            if (!b) break;
        }
        return writes;
    }

private:
    using Mux = std::pair<std::vector<uint8_t>, uint8_t>;
    static std::vector<uint8_t> Prefix(const sim::Path& path, size_t level) { return {path.begin(), path.begin() + level}; }
    std::set<Mux> muxes_;
    std::map<Mux, uint8_t> state_;
};

// Bytes of the controller's calibration chain from its directory (default block + 0x10) to the
// end of the last of its six tables.
uint32_t CalibrationChainBytes(std::span<const uint8_t> memory) {
    constexpr uint32_t kDirectory = 0x1A10;
    const uint32_t count = memory[kDirectory];
    uint32_t at = kDirectory + 4 + (memory[kDirectory + 2] | memory[kDirectory + 3] << 8), end = at;
    for (uint32_t k = 0; k < count && at + 16 <= memory.size(); ++k) {
        const uint32_t size = memory[at] | memory[at + 1] << 8 | memory[at + 2] << 16 | uint32_t(memory[at + 3]) << 24;
        if (size < 16) break;
        at += size;
        end = at;
    }
    return end - kDirectory;
}

// A map reading by a plain program: the controller words in one read (and the descriptor text
// of firmware up to 1.05), the frame probe, both tables in 64-byte pieces; per entry its path,
// the header from the format word to the end of the calibration list in one offset and one read
// on, the main block (offset and 25 reads), the default block's list where the module powers up
// from it, and for the controller its calibration chain (offset and reads on).
double FewestMapReading(const sim::Device& d) {
    const std::vector<sim::MapEntry> entries = d.moduleMap();
    const auto timers = std::count_if(entries.begin(), entries.end(), [](const sim::MapEntry& e) { return e.constraints & 0x20; });
    // Firmware up to 1.05 tells its build in its descriptor text only.
    double n = (d.description().firmwareVersion > 0x0105 ? 2 : 3) + std::ceil(17.0 * double(entries.size()) / 64.0) + std::ceil(16.0 * double(timers) / 64.0);
    FewestSelections paths(d.sites());
    for (const sim::ModuleSite& site : d.sites()) {
        n += paths.select(site.path);
        const std::span<const uint8_t> memory = site.memory->bytes();
        if (site.role == sim::ModuleSite::Role::Backplane) {
            n += 2;
            continue;
        }
        const uint32_t calibration = memory[0x1836] | memory[0x1837] << 8;
        n += 1 + MemoryReads(0x1838 - 0x1804 + calibration) + 1 + MemoryReads(0x5DE);
        // A module powering up from its default block: that block's list head and list.
        if (memory[0x1834] != 0) n += 1 + MemoryReads(4 + (memory[0x1A12] | memory[0x1A13] << 8));
        if (site.plugin.type == "KGD") n += 1 + MemoryReads(CalibrationChainBytes(memory));
    }
    return n;
}

double FewestSlotlister(const sim::Device& d) {
    return FewestMapReading(d) + kSlotlisterOwnNeeded;
}

// The largest map the firmware holds: the controller and 58 modules behind the second-level
// multiplexers of eight first-level channels.
sim::DeviceDescription FiftyNineModules() {
    sim::DeviceDescription d = sim::DeviceDescription::demo();
    d.serial = "OX2-0059";
    d.modules.clear();
    d.modules.push_back({});
    d.modules.back().slot = 0;
    d.modules.back().type = "KGD";
    d.modules.back().serial = "KGD-59000000";
    const char* types[] = {"HDX", "TBX", "NHX", "CKG", "PFX", "TRX"};
    int n = 0;
    for (int hundreds = 1; hundreds <= 8; ++hundreds)
        for (int tens = 1; tens <= 8 && n < 58; ++tens) {
            sim::ModuleDescription m;
            m.slot = hundreds * 100 + tens * 10;
            m.type = types[n % 6];
            m.serial = std::string(m.type) + "-59" + std::to_string(100000 + n);
            d.modules.push_back(m);
            ++n;
        }
    return d;
}

// The demo, the full, the small-frame and the 59-module device, all in one test bed for the
// life of the program; the library opens them by the index libusb's device list gives them.
struct Bed {
    sim::Device demo{sim::DeviceDescription::demo()};
    sim::Device full{sim::DeviceDescription::full()};
    sim::Device small{sim::DeviceDescription::fromFile(SIM_EXAMPLES_DIR "/small_frame.json")};
    sim::Device large{FiftyNineModules()};
    sim::UmockdevBed bed;
    std::map<const sim::Device*, int> index;

    Bed() {
        std::map<std::string, const sim::Device*> bySerial;
        for (sim::Device* d : {&demo, &full, &small, &large}) {
            d->setRestartWindow(std::chrono::milliseconds(0));
            bed.add(*d);
            bySerial[d->description().serial] = d;
        }
        for (int dev = 0; dev < 4; ++dev) {
            char product[ORVEX2_PRODUCT_TEXT_SIZE] = "", serial[ORVEX2_SERIAL_TEXT_SIZE] = "";
            if (ORVEX2_USB_OpenDevice(dev, product, serial) != 0) continue;
            if (auto found = bySerial.find(serial); found != bySerial.end()) index[found->second] = dev;
            ORVEX2_USB_CloseDevice(dev);
        }
    }
    static Bed& instance() {
        static Bed b;
        return b;
    }
    int indexOf(const sim::Device& d) const {
        const auto found = index.find(&d);
        return found == index.end() ? -1 : found->second;
    }
};

size_t Refused(const sim::TransferLog& log) {
    size_t n = 0;
    for (const sim::Transfer& t : log.all()) n += t.result == sim::kStall ? 1 : 0;
    return n;
}

// Runs job once per iteration with the device's log cleared before it; the counters describe
// the last run. The job returns 0 or the code that failed.
template <class Job>
void CountTransfers(benchmark::State& state, sim::Device& device, double needed, const char* fewest, Job job) {
    state.SetLabel(std::string("fewest: ") + fewest);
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
    CountTransfers(state, Bed::instance().demo, kOpenNeeded, "the two string descriptors", [](int dev) {
        const int r = Open(dev);
        ORVEX2_USB_CloseDevice(dev);
        return r;
    });
}

constexpr const char* kMapFewest = "controller words, frame probe, tables; per entry its path, header and calibration list, "
                                   "main block; the controller's calibration chain";

void BM_ModuleMap(benchmark::State& state, DeviceOfBed which) {
    sim::Device& d = Bed::instance().*which;
    CountTransfers(state, d, FewestMapReading(d), kMapFewest,
                   [&](int dev) { return Around(d, dev, false, [&] { return ReadMap(dev); }); });
}

// The whole 8 KB memory of the demo device's controller in one read, its path selected.
void BM_ModuleMemory8K(benchmark::State& state) {
    sim::Device& d = Bed::instance().demo;
    CountTransfers(state, d, 1 + MemoryReads(8192), "an offset, 132 reads of 62 bytes and the last 8", [&](int dev) {
        return Around(d, dev, true, [&] {
            std::vector<uint8_t> memory(8192);
            const uint8_t controller[3] = {0x01, 0x00, 0x00};
            int r = SetPath(dev, controller);
            if (r == 0) r = I2C_ReadMem(dev, 0xAC, 0, memory.data(), uint16_t(memory.size()));
            return r;
        });
    });
}

void BM_Slotlister(benchmark::State& state, DeviceOfBed which) {
    sim::Device& d = Bed::instance().*which;
    CountTransfers(state, d, FewestSlotlister(d),
                   "its map reading once, descriptors, last-error record, supply tables, 7 inputs x 4 readings",
                   [](int dev) { return Listing(dev); });
}

// The first laser-head driver of the demo device: a fine step set and read back. kHeld sets the
// value it holds again; kNew sets the other of two values, so that the driver's DAC and the
// module's store change every time, while the head's reference byte keeps its intensity byte;
// kHeadByte does the same with a reference that changes the head's byte too.
enum class Step { kHeld, kNew, kHeadByte };

void BM_FineStep(benchmark::State& state, Step step) {
    sim::Device& d = Bed::instance().demo;
    sim::Memory* head = d.memory(100, false);
    constexpr uint16_t kHeadReference = 0x05F1;
    const uint8_t reference = head->bytes()[kHeadReference];
    if (step == Step::kHeadByte) head->bytes()[kHeadReference] = 0xC8;
    const double needed = step == Step::kHeld ? kFineStepHeldNeeded : step == Step::kNew ? kFineStepNewNeeded : kFineStepHeadNeeded;
    const char* fewest = step == Step::kHeld ? "path, head bytes read"
                         : step == Step::kNew ? "head bytes read, DAC write, two store runs and their back-up copies"
                                              : "as a new value, and the head byte written and its block sealed";
    uint16_t wanted = 300;
    CountTransfers(state, d, needed, fewest, [&](int dev) {
        if (step != Step::kHeld) wanted = wanted == 700 ? 300 : 700;
        return Around(d, dev, true, [&] {
            uint16_t got = 0;
            int r = ORVEX2_HDX_SetIntensityFineStep(dev, 100, wanted);
            if (r == 0) r = ORVEX2_HDX_GetIntensityFineStep(dev, 100, &got);
            return r == 0 && got != wanted ? -1 : r;
        });
    });
    head->bytes()[kHeadReference] = reference;
}

// ORVEX2_COM_RecallPreset of the first preset on one module of the demo device: its transfers
// and its seconds. The controller's recall waits 60 ms four times and 120 ms twice around its
// device 0xB0; the copy, the lists, the image and the replay are transfers only.
void BM_RecallPreset(benchmark::State& state, int slot) {
    sim::Device& d = Bed::instance().demo;
    double seconds = 0;
    CountTransfers(state, d, 0, "not counted: see seconds", [&](int dev) {
        return Around(d, dev, true, [&] {
            const auto start = std::chrono::steady_clock::now();
            const int r = ORVEX2_COM_RecallPreset(dev, slot, 1, 1);
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            return r;
        });
    });
    state.counters["seconds"] = seconds;
    state.counters.erase("needed");
    state.counters.erase("ratio");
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
        Listing(b.indexOf(d), {"-RESTART"});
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
BENCHMARK_CAPTURE(BM_ModuleMap, demo, &Bed::demo)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ModuleMap, full, &Bed::full)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ModuleMap, small, &Bed::small)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ModuleMap, modules59, &Bed::large)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModuleMemory8K)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Slotlister, demo, &Bed::demo)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Slotlister, full, &Bed::full)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Slotlister, small, &Bed::small)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Slotlister, modules59, &Bed::large)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FineStep, value_held, Step::kHeld)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FineStep, new_value, Step::kNew)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FineStep, new_head_byte, Step::kHeadByte)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RecallPreset, controller, 0)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RecallPreset, driver, 100)->Iterations(3)->Unit(benchmark::kMillisecond);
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
