/*
 * Connects the command lists to a real module: one path fills the cache from module memory, one
 * replays the power-up list straight from that memory, and one sends a single cached entry. The
 * power-up mode byte picks the default block when nonzero and the main block otherwise. Each path
 * selects the module before it addresses it, since the ports and I2C writes do not do so
 * themselves.
 */
#include "command_lists.h"

#include "byte_order.h"
#include "module_codes.h"
#include "module_image.h"
#include "module_map.h"
#include "vendor_requests.h"

namespace cmdlist {

int16_t GetPwrUpMode(int dev, int m, uint8_t* mode) {
    const map::Module* mod = map::ModuleAt(dev, m);
    if (!mod || !mode) return err::kLibIllegalParameter;
    return map::ReadHeader(dev, *mod, kPowerUpModeOffset, mode, 1);
}

static uint16_t PowerUpBlock(uint8_t mode) { return mode ? image::kDefaultBlock : image::kMainBlock; }

int16_t ReadI2CCmdLists(int dev, int m, bool withCalibration, std::span<const uint8_t> mainBlock,
                        uint16_t headerOffset, std::span<const uint8_t> header) {
    map::Module* mod = map::ModuleAt(dev, m);
    if (!mod) return err::kLibIllegalParameter;
    // Success without touching the cache: whatever lists the entry held before remain.
    if (mod->storedAddress != 0xAC && mod->storedAddress != 0xAE) return 0;
    if (int16_t r = map::SelectModule(dev, *mod)) return r;
    CachingMemoryPort port(dev, mod->storedAddress, mainBlock);
    uint8_t mode = 0;
    // Held header bytes may serve this port only if header and stored address are the same device;
    // otherwise the mode is read through the header address.
    if (mod->headerAddress() == mod->storedAddress) {
        port.Hold(headerOffset, header);
        // The power-up mode is the first byte of the calibration list's head: one read serves both.
        uint8_t head[4];
        int16_t r = port.Seek(kCalibrationHead);
        if (r == 0) r = port.Read(head, withCalibration ? sizeof head : 1);
        if (r != 0) return r;
        mode = head[0];
    } else if (int16_t r = GetPwrUpMode(dev, m, &mode)) {
        return r;
    }
    // The default block's list is in no image: its entries, one behind the other, are read on
    // in whole pieces.
    if (mode != 0) port.ReadAheadTo(image::kDefaultBlock + image::kBlockSize);
    // Both lists are read into locals first, so a failure in either leaves the cached ones intact.
    std::vector<PowerUpEntry> list;
    if (int16_t r = ReadPowerUpList(port, PowerUpBlock(mode), list)) return r;
    std::vector<CalibrationEntry> calibration;
    if (withCalibration)
        if (int16_t r = ReadCalibrationList(port, calibration)) return r;
    // Only a completely read set of lists replaces the cache.
    mod->cmds.current = list;
    mod->cmds.permanent = std::move(list);
    if (withCalibration) mod->cmds.calibration = std::move(calibration);
    return 0;
}

// Runs from module memory, not from the cache, and stops at the first failure; commands already
// sent stay in effect.
int16_t DoI2CCmds(int dev, int m) {
    const map::Module* mod = map::ModuleAt(dev, m);
    if (!mod) return err::kLibIllegalParameter;
    if (int16_t r = map::SelectModule(dev, *mod)) return r;
    uint8_t mode = 0;
    if (int16_t r = GetPwrUpMode(dev, m, &mode)) return r;
    const uint16_t block = PowerUpBlock(mode);
    DeviceMemoryPort port(dev, mod->storedAddress);
    uint8_t head[4];
    if (int16_t r = port.Seek(HeadOf(block))) return r;
    if (int16_t r = port.Read(head, sizeof head)) return r;
    const unsigned count = head[1];
    const uint32_t listLength = byte_order::U16Le(head + 2);
    if (listLength > kMaxPowerUpList) return err::kI2cFetchInitCommands;

    uint32_t at = 0;
    for (unsigned k = 0; k < count; ++k) {
        uint8_t entry[kMaxEntry] = {};
        // Seeks for each entry, because a skipped entry leaves its data and name unread. The
        // entries begin 0x14 into the block, behind the 4-byte head at 0x10; after a first entry
        // of 12 bytes the next seek goes to block + 0x20.
        if (int16_t r = port.Seek(uint16_t(block + 0x14 + at))) return r;
        if (int16_t r = port.Read(entry, 3)) return r;
        const uint8_t length = entry[0], device = entry[1], n = entry[2];
        if (!EntryHeadValid(length, n, kMaxPowerUpName, at, listLength)) return err::kI2cFetchInitCommands;
        if (device != 0) {
            if (n != 0)
                if (int16_t r = port.Read(entry + 3, uint8_t(length - 3))) return r;
            // The name was read along with the data, but only the n data bytes go out. The code
            // carries the entry's index: a failure at k = 2 gives -2102.
            if (I2C_Write(dev, device, entry + 3, n) != 0) return int16_t(err::kI2cInitCommandExecution - int(k));
        }
        at += length;
    }
    return 0;
}

// Sends the bytes the cached entry holds at this moment; module memory is neither read nor
// written.
int16_t SendEntry(int dev, int m, size_t k) {
    const map::Module* mod = map::ModuleAt(dev, m);
    if (!mod || k >= mod->cmds.current.size()) return err::kLibIllegalParameter;
    const PowerUpEntry& e = mod->cmds.current[k];
    if (e.device == 0) return 0;
    if (int16_t r = map::SelectModule(dev, *mod)) return r;
    return I2C_Write(dev, e.device, e.data, e.dataLength);
}

}  // namespace cmdlist
