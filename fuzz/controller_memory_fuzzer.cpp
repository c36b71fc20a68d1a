// libFuzzer target: the library's readers of controller memory (the firmware version and its
// words, the last-error record, the module map with its timer table, the uptime counters and
// the support-request text built from them), run against a simulated device whose controller
// memory the input damages. The first 0x18 bytes of the input replace the controller words
// from 0xD000 (version, last-error pointer, table pointers, lengths, build, working mode), the
// rest the memory from 0xD100 on (last-error record, supply tables, map and timer tables).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include <sim/device.h>
#include <sim/standin_front.h>

#include "core/clock.h"
#include "core/module_map.h"
#include "orvex2_lib.h"
#include "usb/standin/standin.h"
#include "usb/usb_layer.h"

namespace {

constexpr uint16_t kWords = 0xD000;
constexpr size_t kWordBytes = 0x18;
constexpr uint16_t kTables = 0xD100;
constexpr size_t kTableBytes = 0x800;

// The library waits on a virtual clock and the firmware restarts at once, so a restart the map
// reading asks for costs no time.
struct Bench {
    clk::VirtualClock clock;
    clk::ScopedClock scoped{clock};
    sim::Device device;
    sim::StandinFront front{device};
    Bench() {
        device.setRestartWindow(std::chrono::milliseconds(0));
        SkipBridgeHandOver();
        standin::AddDevice(front);
    }
};

Bench& TheBench() {
    static Bench* bench = new Bench;  // lives as long as the run
    return *bench;
}

void CheckText(const char* text, size_t size) {
    if (strnlen(text, size) >= size) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bench& b = TheBench();
    b.device.powerUp();  // the firmware's own memory, then the damage
    const std::span<const uint8_t> input(data, size);
    b.device.pokeControllerMemory(kWords, input.first(std::min(size, kWordBytes)));
    if (size > kWordBytes) b.device.pokeControllerMemory(kTables, input.subspan(kWordBytes).first(std::min(size - kWordBytes, kTableBytes)));

    char product[ORVEX2_PRODUCT_TEXT_SIZE] = "", serial[ORVEX2_SERIAL_TEXT_SIZE] = "";
    if (ORVEX2_USB_OpenDevice(0, product, serial) != 0) return 0;

    char version[ORVEX2_FW_VERSION_TEXT_SIZE];
    if (ORVEX2_FWR_GetVersion(0, version) == 0) CheckText(version, sizeof version);

    int code = 0, phase = 0, location = 0, slot = 0;
    char condition[ORVEX2_FW_CONDITION_TEXT_SIZE];
    if (ORVEX2_FWR_GetLastError(0, &code, &phase, &location, &slot, condition) == 0) {
        CheckText(condition, sizeof condition);
        char name[ORVEX2_FW_PHASE_NAME_SIZE];
        ORVEX2_FWR_DecodeErrPhaseName(phase, name);
        CheckText(name, sizeof name);
    }

    uint16_t mapLength = 0, timerLength = 0;
    if (map::GetFwMapSizes(0, &mapLength, &timerLength) == 0) {
        std::vector<uint8_t> mapTable(mapLength), timerTable(timerLength);
        map::ReadFwMapTables(0, mapLength, timerLength, mapTable.data(), timerTable.data());
    }

    int count = 0;
    const int mapResult = ORVEX2_FWR_GetModuleMap(0, 0, &count);
    if (mapResult == 0 || mapResult == -9007) {
        if (count < 0 || size_t(count) * map::kEntrySize > 0xFFFF) __builtin_trap();
        for (int m = 0; m < count; ++m) {
            int at = 0;
            uint8_t primary = 0, backplane = 0, uptime = 0;
            ORVEX2_FWR_GetModuleInfoByMapIdx(0, m, &at, &primary, &backplane, &uptime);
            uint32_t total = 0, active = 0, scaled = 0;
            ORVEX2_FWR_GetUptimeInfoByMapIdx(0, m, &total, &active, &scaled);
        }
        int mode = 0;
        ORVEX2_FWR_GetWorkingMode(0, &mode);
        static std::vector<char> text(0x40001);
        if (ORVEX2_FWR_CreateSupportRequestText(0, "preamble\r\n", "fuzz\r\n", 0, int(text.size()), text.data()) == 0)
            CheckText(text.data(), text.size());
    }
    ORVEX2_FWR_FreeModuleMap(0);
    ORVEX2_USB_CloseDevice(0);
    return 0;
}
