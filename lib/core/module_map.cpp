#include "module_map.h"

#include <array>
#include <cstring>

#include "byte_order.h"
#include "device_state.h"
#include "firmware_info.h"
#include "module_codes.h"
#include "module_types.h"
#include "paths.h"
#include "vendor_requests.h"

namespace map {

namespace {

std::array<ModuleMap, 8> gMaps;
CalibrationLoader gCalibrationLoader = nullptr;

// A controller table: pieces of 64 bytes from its start, then the rest at its end.
int16_t ReadFwTable(int dev, uint16_t start, uint16_t length, uint8_t* out) {
    if (uint32_t(start) + length > 0x10000) return err::kFwMapSize;
    const uint16_t rest = length % kFwMemPiece;
    uint16_t pos = 0;
    for (; pos + kFwMemPiece <= length; pos += kFwMemPiece)
        if (int16_t r = VReqReadFwMem(dev, uint16_t(start + pos), out + pos, kFwMemPiece)) return r;
    if (rest) return VReqReadFwMem(dev, uint16_t(start + length - rest), out + length - rest, uint8_t(rest));
    return 0;
}

// Lengths and start addresses of the controller's map and timer tables.
struct TableWords {
    uint16_t mapLength = 0, timerLength = 0, mapStart = 0, timerStart = 0;
};

int16_t ReadTablePointers(int dev, TableWords& t) {
    // Both table pointers in one read.
    static_assert(kTimerTablePointer == kMapTablePointer + 2);
    uint8_t pointers[4];
    if (int16_t r = VReqReadFwMem(dev, kMapTablePointer, pointers, sizeof pointers)) return r;
    t.mapStart = byte_order::U16Be(pointers);
    t.timerStart = byte_order::U16Be(pointers + 2);
    return 0;
}

int16_t ReadTables(int dev, const TableWords& t, uint8_t* mapTable, uint8_t* timerTable) {
    if (int16_t r = ReadFwTable(dev, t.mapStart, t.mapLength, mapTable)) return r;
    return ReadFwTable(dev, t.timerStart, t.timerLength, timerTable);
}

// The table words as words holds them, or read from the controller.
int16_t GetTableWords(int dev, const FwWords* words, TableWords& t) {
    static_assert(FwWords::kFirst <= kMapTablePointer && kTimerLength + 2 <= FwWords::kEnd);
    if (words) {
        t = {words->at(kMapLength), words->at(kTimerLength), words->at(kMapTablePointer), words->at(kTimerTablePointer)};
        return 0;
    }
    if (int16_t r = GetFwMapSizes(dev, &t.mapLength, &t.timerLength)) return r;
    return ReadTablePointers(dev, t);
}

TimerRecord TimerFrom(const uint8_t* p) {
    return TimerRecord{p[0], p[1], byte_order::U32Be(p + 2), byte_order::U32Be(p + 6), byte_order::U32Be(p + 10), byte_order::U16Be(p + 14)};
}

int SlotLimit(int dev) { return DeviceStates[dev].FrameType == 'S' ? 389 : 989; }

// The header from the format word on, as far as map reading needs it: format word and type
// abbreviation, and for a memory that holds the lists as well, power-up mode, calibration head
// and list, read on without a seek. Empty when the first read fails.
std::vector<uint8_t> ReadHeaderForMap(int dev, const Module& mod) {
    static_assert(image::kTypeAbbreviation == image::kFormatVersion + 2 * sizeof(uint16_t));
    constexpr uint16_t kIdentity = 8;  // format word, 2 bytes not used, abbreviation
    constexpr uint16_t kToCalibration = cmdlist::kCalibrationHead + 4 - image::kFormatVersion;
    const bool withLists = !mod.entry.isBackplane() && mod.headerAddress() == mod.storedAddress;
    std::vector<uint8_t> header(withLists ? kToCalibration : kIdentity);
    if (ReadHeader(dev, mod, image::kFormatVersion, header.data(), uint16_t(header.size())) != 0) return {};
    if (!withLists) return header;
    const uint8_t* head = header.data() + (cmdlist::kCalibrationHead - image::kFormatVersion);
    const uint16_t listLength = byte_order::U16Le(head + 2);
    // A list too long for the header is left to the list reader to refuse.
    if (listLength == 0 || listLength > cmdlist::kMaxCalibrationList) return header;
    std::vector<uint8_t> list(listLength);
    DeviceMemoryPort port(dev, mod.headerAddress());
    if (port.Read(list.data(), listLength) == 0) header.insert(header.end(), list.begin(), list.end());
    return header;
}

// What the entry's header tells: type abbreviation and type byte, slot.
void Identify(int dev, size_t k, Module& mod, std::span<const uint8_t> header) {
    DeviceState& st = DeviceStates[dev];
    // An unreadable abbreviation leaves the type unknown; the map reading goes on.
    if (!header.empty()) {
        mod.formatVersion = byte_order::U16Be(header.data());
        mod.identified = true;
        std::memcpy(mod.abbreviation, header.data() + 4, 4);
        mod.type = modtype::FromAbbreviation(mod.abbreviation);
        st.ModuleTypes[k] = mod.type;
    }
    // A damaged path can name a slot beyond the tables or the frame: such an entry is
    // reachable by map index only.
    const int slot = PathToSlotId(mod.entry.bPath);
    if (slot < 0 || slot > SlotLimit(dev)) return;
    int16_t* table = mod.entry.isDaughter() ? st.SecondarySlotTable : st.PrimarySlotTable;
    table[slot] = int16_t(k);
}

// The entry's lists and, unless it is a backplane, its working image.
int16_t ReadContents(int dev, size_t k, Module& mod, std::span<const uint8_t> header) {
    if (mod.entry.isBackplane())
        return cmdlist::ReadI2CCmdLists(dev, int(k), true) != 0 ? err::kI2cFetchInitCommands : 0;
    // The working image first: the power-up list lies inside it and is taken from there.
    auto img = std::make_unique<image::WorkingImage>();
    if (SelectModule(dev, mod) != 0) return err::kI2cFetchInitCommands;
    if (int16_t r = I2C_ReadMem(dev, mod.storedAddress, image::kMainBlock, img->work.data(), image::kBlockSize)) {
        // As when the lists come first: lists that cannot be read either are what is reported.
        return cmdlist::ReadI2CCmdLists(dev, int(k), true) != 0 ? err::kI2cFetchInitCommands : r;
    }
    if (cmdlist::ReadI2CCmdLists(dev, int(k), true, img->work, image::kFormatVersion, header) != 0)
        return err::kI2cFetchInitCommands;
    img->shadow = img->work;
    mod.image = std::move(img);
    return 0;
}

}  // namespace

void SetControllerCalibrationLoader(CalibrationLoader load) { gCalibrationLoader = load; }

int16_t LoadControllerCalibration(int dev, int m) { return gCalibrationLoader ? gCalibrationLoader(dev, m) : 0; }

int16_t GetFwMapSizes(int dev, uint16_t* mapLength, uint16_t* timerLength) {
    if (int16_t r = VReqReadFwWord(dev, kMapLength, mapLength)) return r;
    return VReqReadFwWord(dev, kTimerLength, timerLength);
}

int16_t ReadFwMapTables(int dev, uint16_t mapLength, uint16_t timerLength, uint8_t* mapTable, uint8_t* timerTable) {
    TableWords t{mapLength, timerLength};
    if (int16_t r = ReadTablePointers(dev, t)) return r;
    return ReadTables(dev, t, mapTable, timerTable);
}

uint8_t StoredAddressOf(const ModuleMapEntry& e) {
    if (e.isBackplane()) return e.isDaughter() ? 0xA8 : 0xA4;
    return e.isDaughter() && !e.isSecurity() ? 0xAE : 0xAC;
}

uint8_t HeaderAddressOf(const ModuleMapEntry& e) {
    if (e.isBackplane()) return e.isDaughter() ? 0xA8 : 0xA4;
    return e.isDaughter() ? 0xAE : 0xAC;
}

uint8_t Module::headerAddress() const { return HeaderAddressOf(entry); }

ModuleMap& Of(int dev) { return gMaps.at(size_t(dev)); }

Module* ModuleAt(int dev, int m) {
    if (dev < 0 || dev >= int(gMaps.size())) return nullptr;
    auto& modules = gMaps[size_t(dev)].modules;
    return m >= 0 && size_t(m) < modules.size() ? &modules[size_t(m)] : nullptr;
}

void FreeModuleMap(int dev) {
    // Family records go first: they may own buffers tied to their entry.
    ModuleMap& mm = Of(dev);
    for (Module& mod : mm.modules) mod.family.reset();
    mm.modules.clear();
    mm.modules.shrink_to_fit();
    mm.timers.clear();
    mm.mapTable.clear();
    mm.timerTable.clear();
}

int16_t SelectModule(int dev, const Module& module) { return SetPath(dev, module.entry.bPath); }

CachingMemoryPort HeldImagePort(int dev, const Module& module, uint8_t address8) {
    // The image is of the entry's stored address only.
    std::span<const uint8_t> held;
    if (module.image && address8 == module.storedAddress) held = module.image->shadow;
    return CachingMemoryPort(dev, address8, held);
}

int16_t ReadHeader(int dev, const Module& module, uint16_t offset, uint8_t* data, uint16_t length) {
    if (int16_t r = SelectModule(dev, module)) return r;
    DeviceMemoryPort port(dev, module.headerAddress());
    if (int16_t r = port.Seek(offset)) return r;
    return port.Read(data, length);
}

static int16_t Build(int dev, ModuleMap& mm, const FwWords* words, uint16_t* count) {
    TableWords t;
    if (int16_t r = GetTableWords(dev, words, t)) return r;
    const size_t entries = t.mapLength / kEntrySize;

    DeviceState& st = DeviceStates[dev];
    st.ClearMap();

    std::vector<uint8_t> mapBytes(t.mapLength), timerBytes(t.timerLength);
    if (int16_t r = ReadTables(dev, t, mapBytes.data(), timerBytes.data())) return r;

    mm.modules.resize(entries);
    for (size_t k = 0; k < entries; ++k) {
        std::memcpy(&mm.modules[k].entry, mapBytes.data() + k * kEntrySize, kEntrySize);
        NoteMapPath(dev, mm.modules[k].entry.bPath);
    }
    for (size_t t = 0; t + kTimerRecordSize <= timerBytes.size(); t += kTimerRecordSize)
        mm.timers.push_back(TimerFrom(timerBytes.data() + t));

    // One visit per entry: its path is selected once for all it needs.
    st.ModuleTypes.assign(entries, modtype::kUnknown);
    for (size_t k = 0; k < entries; ++k) {
        Module& mod = mm.modules[k];
        mod.storedAddress = StoredAddressOf(mod.entry);
        const std::vector<uint8_t> header = ReadHeaderForMap(dev, mod);
        Identify(dev, k, mod, header);
        if (int16_t r = ReadContents(dev, k, mod, header)) return r;
    }
    mm.mapTable = std::move(mapBytes);
    mm.timerTable = std::move(timerBytes);
    *count = uint16_t(entries);
    return 0;
}

int16_t BuildModuleMap(int dev, uint16_t* count, const FwWords* words) {
    FreeModuleMap(dev);
    ModuleMap& mm = Of(dev);
    uint16_t n = 0;
    const int16_t r = Build(dev, mm, words, &n);
    if (r != 0) {
        // Nothing of a partly read map stays: no slot leads to it.
        FreeModuleMap(dev);
        DeviceStates[dev].ClearMap();
        return r;
    }
    if (count) *count = n;
    return 0;
}

int16_t GetModuleUptimeInfo(int dev, int m, uint32_t* total, uint32_t* active, uint32_t* scaled) {
    *total = *active = *scaled = 0;
    const Module* mod = ModuleAt(dev, m);
    if (!mod) return err::kLibIllegalParameter;
    uint8_t flag = 0;
    if (int16_t r = ReadHeader(dev, *mod, image::kUptimeFlag, &flag, 1)) return r;
    if (flag == 0) return err::kFramNoUptimeCounter;
    const uint8_t address = mod->headerAddress();
    const uint16_t at = address == 0xA4 || address == 0xA8 ? image::kBackplaneUptime : image::kModuleUptime;
    uint8_t counters[14];
    if (int16_t r = ReadHeader(dev, *mod, at, counters, sizeof counters)) return r;
    *total = byte_order::U32Be(counters + 10);
    *active = byte_order::U32Be(counters + 6);
    *scaled = byte_order::U32Be(counters + 2);
    return 0;
}

}  // namespace map
