// A device library stand-in for the device walks: eight indices with scripted devices. A probe
// with a product or serial that differs from the device's answers -9003 and leaves the index
// open, as a library may; the walks must close it. The test scripts the devices through
// FakeWalk_Setup, one line per index: "serial;product;answer" (answer 0, -9004, -9005 or -9090;
// an empty line: no device), and reads back which indices are open and how many were probed.
//
// For the answers of a module map that no real device gives (a primary entry whose slot the type
// query refuses, a failing entry query), FakeMap_Setup scripts the map of every index, one line
// per entry: "slot;flags;type;type answer;entry answer;uptime answer", flags a string of
// P (primary), B (backplane) and U (uptime counter). Slot -1 names entry 0.
#include "orvex2_lib.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Index {
    bool present = false;
    std::string serial, product;
    int answer = 0;
    bool open = false;
};
std::array<Index, 8> devices;
int probes = 0;

struct Entry {
    int slot = 0;
    bool primary = false, backplane = false, uptime = false;
    int type = 0, typeAnswer = 0, entryAnswer = 0, uptimeAnswer = 0;
};
std::vector<Entry> map;

// The primary entry of a slot; null when the map has none.
const Entry* EntryOf(int slot) {
    if (slot == -1) return map.empty() ? nullptr : &map[0];
    for (const Entry& e : map)
        if (e.primary && !e.backplane && e.slot == slot) return &e;
    return nullptr;
}

void Copy(char* out, const std::string& text, size_t size) { std::snprintf(out, size, "%s", text.c_str()); }

// A filter as the library reads it: up to "//", without trailing blanks.
std::string Tidied(const char* text) {
    std::string s = text ? text : "";
    if (const auto cut = s.find("//"); cut != std::string::npos) s.resize(cut);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void FakeWalk_Setup(const char* script) {
    devices = {};
    probes = 0;
    std::istringstream lines(script);
    std::string line;
    for (Index& d : devices) {
        if (!std::getline(lines, line)) break;
        if (line.empty()) continue;
        std::istringstream fields(line);
        std::string answer;
        std::getline(fields, d.serial, ';');
        std::getline(fields, d.product, ';');
        std::getline(fields, answer, ';');
        d.answer = std::atoi(answer.c_str());
        d.present = true;
    }
}

extern "C" __attribute__((visibility("default"))) void FakeMap_Setup(const char* script) {
    map.clear();
    std::istringstream lines(script);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string f[6];
        for (std::string& field : f) std::getline(fields, field, ';');
        Entry e;
        e.slot = std::atoi(f[0].c_str());
        e.primary = f[1].find('P') != std::string::npos;
        e.backplane = f[1].find('B') != std::string::npos;
        e.uptime = f[1].find('U') != std::string::npos;
        e.type = int(std::strtol(f[2].c_str(), nullptr, 0));
        e.typeAnswer = std::atoi(f[3].c_str());
        e.entryAnswer = std::atoi(f[4].c_str());
        e.uptimeAnswer = std::atoi(f[5].c_str());
        map.push_back(e);
    }
}

extern "C" __attribute__((visibility("default"))) int FakeWalk_OpenMask() {
    int mask = 0;
    for (size_t i = 0; i < devices.size(); ++i)
        if (devices[i].open) mask |= 1 << i;
    return mask;
}

extern "C" __attribute__((visibility("default"))) int FakeWalk_Probes() { return probes; }

ORVEX2_EXPORT int ORVEX2_LIB_GetVersion(char* text) {
    Copy(text, "1.2.64.853", ORVEX2_LIB_VERSION_TEXT_SIZE);
    return 0;
}

ORVEX2_EXPORT int ORVEX2_LIB_GetLibUSBVersion(char* text) {
    Copy(text, "354", ORVEX2_LIB_USB_VERSION_TEXT_SIZE);
    return 0;
}

ORVEX2_EXPORT int ORVEX2_USB_IsOpenDevice(int dev, uint8_t* isOpen) {
    if (dev < 0 || dev > 7) return -3201;
    *isOpen = devices[size_t(dev)].open ? 1 : 0;
    return 0;
}

ORVEX2_EXPORT int ORVEX2_USB_CloseDevice(int dev) {
    if (dev < 0 || dev > 7 || !devices[size_t(dev)].open) return -9006;
    devices[size_t(dev)].open = false;
    return 0;
}

ORVEX2_EXPORT int ORVEX2_USB_OpenGetSerNumAndClose(int dev, char* product, char* serial) {
    if (dev < 0 || dev > 7) return -9003;
    ++probes;
    Index& d = devices[size_t(dev)];
    if (!d.present) return -9003;
    if (d.answer == -9090) return -9090;
    const std::string wantedProduct = Tidied(product), wantedSerial = Tidied(serial);
    Copy(product, d.product, ORVEX2_PRODUCT_TEXT_SIZE);
    Copy(serial, d.serial, ORVEX2_SERIAL_TEXT_SIZE);
    if (d.answer != 0) return d.answer;
    if ((!wantedProduct.empty() && wantedProduct != d.product) || (!wantedSerial.empty() && wantedSerial != d.serial)) {
        d.open = true;
        return -9003;
    }
    return 0;
}

ORVEX2_EXPORT int ORVEX2_LIB_DecodeError(int code, char* text) {
    Copy(text, "scripted error " + std::to_string(code), ORVEX2_ERROR_TEXT_SIZE);
    return 0;
}

ORVEX2_EXPORT int ORVEX2_USB_OpenDevice(int dev, char* product, char* serial) {
    if (dev < 0 || dev > 7 || !devices[size_t(dev)].present) return -9003;
    Index& d = devices[size_t(dev)];
    Copy(product, d.product, ORVEX2_PRODUCT_TEXT_SIZE);
    Copy(serial, d.serial, ORVEX2_SERIAL_TEXT_SIZE);
    d.open = true;
    return 0;
}

ORVEX2_EXPORT int ORVEX2_FWR_GetModuleMap(int, int, int* moduleCount) {
    *moduleCount = int(map.size());
    return 0;
}

ORVEX2_EXPORT int ORVEX2_FWR_GetModuleInfoByMapIdx(int, int mapIdx, int* slot, uint8_t* isPrimary, uint8_t* isBackplane,
                                                   uint8_t* hasUptimeCounter) {
    if (mapIdx < 0 || size_t(mapIdx) >= map.size()) return -9021;
    const Entry& e = map[size_t(mapIdx)];
    *slot = e.slot;
    *isPrimary = e.primary;
    *isBackplane = e.backplane;
    *hasUptimeCounter = e.uptime;
    return e.entryAnswer;
}

ORVEX2_EXPORT int ORVEX2_COM_GetModuleType(int, int slot, int, int* type) {
    const Entry* e = EntryOf(slot);
    if (!e) return -9009;
    *type = e->type;
    return e->typeAnswer;
}

ORVEX2_EXPORT int ORVEX2_COM_HasSecondaryModule(int, int, int* hasSecondary) {
    *hasSecondary = 0;
    return 0;
}

ORVEX2_EXPORT int ORVEX2_FWR_GetUptimeInfoByMapIdx(int, int mapIdx, uint32_t* mainPowerUp, uint32_t* activePowerUp,
                                                   uint32_t* scaledPowerUp) {
    if (mapIdx < 0 || size_t(mapIdx) >= map.size()) return -9021;
    *mainPowerUp = 918000;
    *activePowerUp = *scaledPowerUp = 0;
    return map[size_t(mapIdx)].uptimeAnswer;
}
