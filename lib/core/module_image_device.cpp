#include "module_image.h"

#include <algorithm>
#include <cstring>

#include "byte_order.h"
#include "crc.h"
#include "module_codes.h"
#include "module_map.h"
#include "vendor_requests.h"

namespace image {

static void MarkUnsure(WorkingImage& img, const Run& run, bool on) {
    std::fill_n(img.unsure.begin() + run.offset, run.length, on);
}

// The store of one entry. Returns the first failure; moves into the shadow and the permanent
// data only what reached the module. A run whose write failed, in the main or the back-up
// block, stays unsure until a later store wrote it to both.
static int16_t StoreEntry(int dev, map::Module& mod) {
    if (!mod.image) return 0;
    WorkingImage& img = *mod.image;
    auto& cmds = mod.cmds;
    unsigned outside = 0;
    ApplyCommands(img, cmds.current, cmds.permanent, &outside);
    int16_t result = outside ? err::kI2cAddress : 0;
    const bool anyUnsure = std::find(img.unsure.begin(), img.unsure.end(), true) != img.unsure.end();
    if (img.work == img.shadow && !anyUnsure) return result;  // nothing new, nothing left over

    if (int16_t r = map::SelectModule(dev, mod)) return result ? result : r;
    SealBlock(img.work.data());
    const std::vector<Run> runs = ChangedRuns(img);
    size_t written = 0;
    for (; written < runs.size(); ++written) {
        const Run& run = runs[written];
        if (int16_t r = I2C_WriteMem(dev, mod.storedAddress, run.offset, img.work.data() + run.offset, run.length)) {
            if (!result) result = r;
            MarkUnsure(img, run, true);
            break;
        }
    }
    // The back-up block mirrors what the main block now holds.
    size_t mirrored = 0;
    for (; mirrored < written; ++mirrored) {
        const Run& run = runs[mirrored];
        if (int16_t r = I2C_WriteMem(dev, mod.storedAddress, uint16_t(run.offset + kBackupDistance),
                                     img.work.data() + run.offset, run.length)) {
            if (!result) result = r;
            break;
        }
    }
    for (size_t i = 0; i < written; ++i) {
        std::copy_n(img.work.begin() + runs[i].offset, runs[i].length, img.shadow.begin() + runs[i].offset);
        MarkUnsure(img, runs[i], i >= mirrored);
    }
    // A command is permanent once its bytes in module memory are its current data.
    const size_t count = std::min(cmds.current.size(), cmds.permanent.size());
    for (size_t k = 0; k < count; ++k) {
        const auto& cur = cmds.current[k];
        if (InImage(cur) && std::memcmp(img.shadow.data() + cur.dataOffset(), cur.data, cur.dataLength) == 0)
            cmds.permanent[k] = cur;
    }
    return result;
}

int16_t UpdateFRAMImage(int dev, int m) {
    map::ModuleMap& mm = map::Of(dev);
    int16_t result = 0;
    for (size_t k = 0; k < mm.modules.size(); ++k) {
        if (m >= 0 && size_t(m) != k) continue;
        const int16_t r = StoreEntry(dev, mm.modules[k]);
        if (!result) result = r;
    }
    return result;
}

// CRC of the pieces as the block read moves them: 62 bytes while at least 64 remain, then the
// rest. The start value is carried from piece to piece (and replaced again when it is 0xFFFF).
static uint16_t PieceCrc(uint16_t start, const uint8_t* data, uint16_t length) {
    uint16_t crc = start;
    uint16_t pos = 0;
    while (length - pos >= 64) {
        crc = CalcCRC16(0, crc, data + pos, kMemPiece);
        pos += kMemPiece;
    }
    return CalcCRC16(0, crc, data + pos, uint16_t(length - pos));
}

int16_t BlockCRC(int dev, uint8_t address8, uint16_t offset, uint16_t start, uint16_t length, bool write) {
    if (length == 0) return err::kFramBlockRead;
    std::vector<uint8_t> data(length);
    if (I2C_ReadMem(dev, address8, offset, data.data(), length) != 0) return err::kFramBlockRead;
    uint16_t crc = PieceCrc(start, data.data(), length);
    if (!write) return crc == 0 ? 0 : err::kFramCrcCheck;
    crc = CalcCRC16(0, crc, nullptr, 0);
    const uint16_t at = uint16_t(offset + length);
    const uint8_t frame[4] = {uint8_t(at >> 8), uint8_t(at), uint8_t(crc >> 8), uint8_t(crc)};
    return I2C_Write(dev, address8, frame, sizeof frame);
}

int16_t CopyFRAMBlock(int dev, uint8_t address8, uint16_t source, uint16_t target, uint16_t start,
                      uint16_t length) {
    std::vector<uint8_t> data(length);
    if (int16_t r = I2C_ReadMem(dev, address8, source, data.data(), length)) return r;
    if (int16_t r = I2C_WriteMem(dev, address8, target, data.data(), length)) return r;
    return BlockCRC(dev, address8, target, start, length, false) ? err::kFramCrcCheck : 0;
}

int16_t IsWritableModuleFRAM(int dev, int m, bool* writable) {
    map::Module* mod = map::ModuleAt(dev, m);
    if (!mod || !writable || mod->entry.isBackplane()) return err::kLibIllegalParameter;
    if (int16_t r = map::SelectModule(dev, *mod)) return r;
    // A protected memory takes the write and keeps its content, so only a byte that differs
    // from what is stored can show it: the marker's first byte inverted, then put back.
    const uint8_t address = mod->headerAddress();
    uint8_t stored = 0;
    if (int16_t r = I2C_ReadMem(dev, address, kHeaderMarker, &stored, 1)) return r;
    const uint8_t probe = uint8_t(~stored);
    const int16_t r = I2C_WriteMem(dev, address, kHeaderMarker, &probe, 1);
    *writable = r == 0;
    if (r == err::kFramBlockWrite) return 0;  // every failure of the write means write-protected
    if (r != 0) return r;
    return I2C_WriteMem(dev, address, kHeaderMarker, &stored, 1);
}

int16_t UpdateModuleDataFromFile(int dev, int m, const char* fileName) {
    map::Module* mod = map::ModuleAt(dev, m);
    if (!mod || mod->entry.isBackplane()) return err::kLibIllegalParameter;
    std::array<uint8_t, kModuleMemorySize> file;
    if (int16_t r = ReadModuleDataFile(fileName, file)) return r;
    if (int16_t r = map::SelectModule(dev, *mod)) return r;
    bool writable = false;
    if (int16_t r = IsWritableModuleFRAM(dev, m, &writable)) return r;
    if (!writable) return err::kFramWriteProtected;

    const uint8_t address = mod->headerAddress();
    uint8_t type[4];
    if (I2C_ReadMem(dev, address, kTypeAbbreviation, type, sizeof type)) return err::kFramBlockRead;
    if (std::memcmp(type, file.data() + kTypeAbbreviation, sizeof type) != 0) return err::kDclOtherModuleType;
    uint8_t serial[kSerialSize];
    if (I2C_ReadMem(dev, address, kSerialNumber, serial, sizeof serial)) return err::kFramBlockRead;
    if (std::memcmp(serial, file.data() + kSerialNumber, sizeof serial) != 0) return err::kDclOtherSerial;
    if (mod->entry.hasUptimeCounter()) {
        // The module's uptime counters survive the upload.
        uint8_t uptime[kKeptUptimeSize];
        if (I2C_ReadMem(dev, address, kModuleUptime, uptime, sizeof uptime)) return err::kFramBlockRead;
        std::memcpy(file.data() + kModuleUptime, uptime, sizeof uptime);
        std::memcpy(file.data() + kKeptUptimeBackup, uptime, sizeof uptime);
    }
    return I2C_WriteMem(dev, address, 0, file.data(), uint16_t(file.size()));
}

int16_t ReadFormatVersionWord(int dev, int m, uint16_t* version) {
    map::Module* mod = map::ModuleAt(dev, m);
    if (!mod || !version) return err::kLibIllegalParameter;
    uint8_t word[2];
    if (int16_t r = map::ReadHeader(dev, *mod, kFormatVersion, word, sizeof word)) return r;
    *version = byte_order::U16Be(word);
    return 0;
}

}  // namespace image
