/*
 * Moves command lists between the blocks of a module's memory and puts a recalled list into
 * effect. Saving writes the comment and then copies block 0 to the preset. Recalling copies the
 * other way, reads the lists and the working image again, replays them, and finally selects the
 * path that was active before. Modules come from the map, so a module it does not hold is refused.
 * The replay can be replaced per module type through a small table that has to be filled before
 * the recall.
 */
#include "presets.h"

#include <array>
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "device_state.h"
#include "clock.h"
#include "command_lists.h"
#include "firmware_info.h"
#include "module_codes.h"
#include "module_image.h"
#include "module_map.h"
#include "module_types.h"
#include "paths.h"
#include "vendor_requests.h"
#include "working_mode.h"

namespace preset {

namespace {

struct HookRow {
    uint8_t type;
    ReplayHooks hooks;
};
// A row without a replay function counts as free, which is how all four start.
std::array<HookRow, 4> gHooks{};

const ReplayHooks* HooksFor(uint8_t type) {
    for (const HookRow& row : gHooks)
        if (row.type == type && row.hooks.replay) return &row.hooks;
    return nullptr;
}

// Covers the default block too; callers that must not write to it check their target separately.
bool ValidBlock(int b) { return b >= -1 && b <= 2; }

// Count and length of the list head of a block.
struct ListHead {
    uint8_t count;
    uint16_t length;
};

// Takes the count from the second byte and the length from the next two, low byte first: 00 05 2C
// 01 gives count 5 and length 0x012C = 300.
int16_t ReadListHead(DeviceMemoryPort& port, uint16_t block, ListHead* head) {
    uint8_t b[4];
    if (int16_t r = port.Seek(cmdlist::HeadOf(block))) return r;
    if (int16_t r = port.Read(b, sizeof b)) return r;
    *head = {b[1], byte_order::U16Le(b + 2)};
    return 0;
}

uint16_t CommentOffset(int block) { return uint16_t(BlockOffset(block) + image::kComment); }

// The controller (firmware above 2.00) keeps two words in its device 0xB0 that a replay of its
// list would overwrite: they are read before and written back after.
constexpr uint8_t kWordDevice = 0xB0;

// Each word is fetched by writing its selector and then reading two bytes, with a 60 ms pause
// before each transfer, 240 ms in all. words[0] belongs to 0xF1 and words[1] to 0xF2. False on the
// first failure, when the words must not be used.
bool ReadControllerWords(int dev, std::array<uint8_t, 2> words[2]) {
    const uint8_t selectors[2] = {0xF1, 0xF2};
    for (int i = 0; i < 2; ++i) {
        clk::SleepMs(60);
        if (I2C_WriteRaw(dev, kWordDevice, &selectors[i], 1) != 0) return false;
        clk::SleepMs(60);
        if (I2C_Receive(dev, kWordDevice, words[i].data(), 2) != 0) return false;
    }
    return true;
}

int16_t WriteControllerWord(int dev, const std::array<uint8_t, 2>& word) {
    // Keeps bits 2 to 11 of the word, high byte first, and sets the top two bits: 0x1ABF becomes
    // 0x0ABC, then 0xCABC, sent as CA BC.
    const uint16_t w = uint16_t(byte_order::U16Be(word.data()) & 0x0FFC) | 0xC000;
    const uint8_t out[2] = {uint8_t(w >> 8), uint8_t(w)};
    clk::SleepMs(120);
    return I2C_WriteRaw(dev, kWordDevice, out, sizeof out);
}

bool ControllerKeepsWords(int dev, const map::Module& mod) {
    // Other module types skip the version query and the pauses of reading the words.
    if (mod.type != modtype::kKgd) return false;
    // The version the map reading's refresh read is the firmware's until it restarts.
    if (const uint16_t held = wmode::Of(dev).version) return held > 0x0200;
    uint16_t version = 0, build = 0;
    // A version that cannot be read counts as 2.00 or older.
    return GetFwVersion(dev, &version, &build) == 0 && version > 0x0200;
}

// Reads the main block back into the working image, as map reading does, so later stores
// start from what the module now holds.
int16_t ReloadImage(int dev, map::Module& mod) {
    // A module without a working image has nothing to refresh, which is no error.
    if (!mod.image) return 0;
    image::WorkingImage fresh;
    if (int16_t r = I2C_ReadMem(dev, mod.storedAddress, image::kMainBlock, fresh.work.data(), image::kBlockSize))
        return r;
    // Work and shadow start out equal. The module's image is replaced after the read has
    // succeeded, so a failed read leaves the old one in place.
    fresh.shadow = fresh.work;
    *mod.image = fresh;
    return 0;
}

}  // namespace

// Any number other than -1, 1 and 2 gives the main block, so the range has to be checked before
// the call.
uint16_t BlockOffset(int block) {
    switch (block) {
    case -1: return image::kDefaultBlock;
    case 1: return image::kPreset1Block;
    case 2: return image::kPreset2Block;
    default: return image::kMainBlock;
    }
}

// Registering a type again replaces its hooks. When other types hold all four rows, the call
// changes nothing.
void SetReplayHooks(uint8_t moduleType, ReplayHooks hooks) {
    for (HookRow& row : gHooks) {
        if (row.type == moduleType || !row.hooks.replay) {
            row = {moduleType, hooks};
            return;
        }
    }
}

// Both list heads are read and compared before the first write, so a refused copy leaves the
// target untouched. After that, an error returns at once and the steps already done stay done.
int16_t CopyPresetBlock(int dev, int m, int s, int t) {
    const map::Module* mod = map::ModuleAt(dev, m);
    if (!mod || !ValidBlock(s) || t < 0 || t > 2 || s == t) return err::kLibIllegalParameter;
    if (int16_t r = map::SelectModule(dev, *mod)) return r;
    const uint8_t address = mod->storedAddress;
    DeviceMemoryPort port(dev, address);
    const uint16_t source = BlockOffset(s), target = BlockOffset(t);

    ListHead from{}, to{};
    if (int16_t r = ReadListHead(port, source, &from)) return r;
    // Bounds the length read from the module before it sizes the buffer.
    if (from.length > cmdlist::kMaxPowerUpList) return err::kI2cFetchInitCommands;
    std::vector<uint8_t> list(from.length);
    // The list bytes start 0x14 after the block's start; an empty list needs no transfer.
    if (from.length)
        if (int16_t r = I2C_ReadMem(dev, address, uint16_t(source + 0x14), list.data(), from.length)) return r;
    if (int16_t r = ReadListHead(port, target, &to)) return r;
    // A block only takes a list of its own layout: the head is not copied.
    if (to.length != from.length || to.count != from.count) return err::kFramBlockWrite;
    if (from.length)
        if (int16_t r = I2C_WriteMem(dev, address, uint16_t(target + 0x14), list.data(), from.length)) return r;
    if (t != 0) {
        // A preset filled from the default block is marked 0, one filled from the main block or
        // the other preset 1. The main block's flag is not touched.
        const uint8_t valid = s != -1 ? 1 : 0;
        if (int16_t r = I2C_WriteMem(dev, address, uint16_t(target + image::kValidFlag), &valid, 1)) return r;
    }
    // Comes after the list and the flag are written, so the CRC is made from the final contents.
    if (int16_t r = image::BlockCRC(dev, address, target, 0xFFFF, image::kBlockCrc, true)) return r;
    if (t == 0) {
        std::vector<uint8_t> block(image::kBlockSize);
        // The back-up is taken from the module after the CRC was rewritten, so it carries the new
        // list and the new CRC together. It is then checked in its own place.
        if (int16_t r = I2C_ReadMem(dev, address, image::kMainBlock, block.data(), image::kBlockSize)) return r;
        if (int16_t r = I2C_WriteMem(dev, address, image::kBackupBlock, block.data(), image::kBlockSize)) return r;
        if (image::BlockCRC(dev, address, image::kBackupBlock, 0xFFFF, image::kBlockSize, false) != 0)
            return err::kFramCrcCheck;
    }
    return 0;
}

int16_t WritePresetComment(int dev, int m, int b, const char* text) {
    const map::Module* mod = map::ModuleAt(dev, m);
    if (!mod || b < 0 || b > 2 || !text) return err::kLibIllegalParameter;
    if (int16_t r = map::SelectModule(dev, *mod)) return r;
    uint8_t comment[image::kCommentSize] = {};
    // Text of 64 characters or more fills the field without a terminating zero: of 70 characters
    // the first 64 are stored. Shorter text leaves zeros behind it, which also erase the rest of a
    // longer old comment.
    std::memcpy(comment, text, strnlen(text, sizeof comment));
    return I2C_WriteMem(dev, mod->storedAddress, CommentOffset(b), comment, sizeof comment);
}

int16_t GetModulePresetInfo(int dev, int m, int b, uint8_t* valid, char* comment) {
    const map::Module* mod = map::ModuleAt(dev, m);
    if (!mod || !ValidBlock(b) || !valid || !comment) return err::kLibIllegalParameter;
    if (int16_t r = map::SelectModule(dev, *mod)) return r;
    DeviceMemoryPort port(dev, mod->storedAddress);
    uint8_t flag = 0;
    if (int16_t r = port.Seek(uint16_t(BlockOffset(b) + image::kValidFlag))) return r;
    if (int16_t r = port.Read(&flag, 1)) return r;
    *valid = flag;
    // One byte more than the stored field, so a comment of full length still ends in a zero.
    char text[image::kCommentSize + 1] = {};
    int16_t r = port.Seek(CommentOffset(b));
    if (r == 0) r = port.Read(reinterpret_cast<uint8_t*>(text), image::kCommentSize);
    // Done even when the comment could not be read: the caller then gets a terminated string along
    // with the error, and the valid flag is already set.
    std::memcpy(comment, text, std::strlen(text) + 1);
    return r;
}

int16_t SaveAsPreset(int dev, int m, int presetIdx, const char* comment) {
    // Checked before anything is written: the main block's comment is not a preset's.
    if (presetIdx < 1 || presetIdx > 2 || !comment) return err::kLibIllegalParameter;
    // The comment goes first, so the CRC that the copy writes is made after it.
    if (int16_t r = WritePresetComment(dev, m, presetIdx, comment)) return r;
    return CopyPresetBlock(dev, m, 0, presetIdx);
}

// Whatever the replay would disturb is read before the copy, and the lists are fetched again after
// it, so the replay follows the recalled list. RecallPreset has checked the arguments and restores
// the path.
static int16_t Recall(int dev, map::Module& mod, int m, int presetIdx) {
    if (int16_t r = map::SelectModule(dev, mod)) return r;
    std::array<uint8_t, 2> words[2] = {};
    // If the words cannot be read, the recall still goes on, but nothing is written back.
    const bool keepWords = ControllerKeepsWords(dev, mod) && ReadControllerWords(dev, words);
    const ReplayHooks* hooks = HooksFor(mod.type);
    if (hooks && hooks->readStatus) hooks->readStatus(dev, m);

    if (int16_t r = CopyPresetBlock(dev, m, presetIdx, 0)) return r;
    if (int16_t r = cmdlist::ReadI2CCmdLists(dev, m, false)) return r;
    if (int16_t r = ReloadImage(dev, mod)) return r;
    const int16_t replayed = hooks ? hooks->replay(dev, m) : cmdlist::DoI2CCmds(dev, m);
    // After a failed replay the words are not written back, and the replay's error is returned.
    if (replayed != 0 || !keepWords) return replayed;
    int16_t r = WriteControllerWord(dev, words[1]);
    if (r == 0) r = WriteControllerWord(dev, words[0]);
    return r;
}

int16_t RecallPreset(int dev, int m, int presetIdx) {
    map::Module* mod = map::ModuleAt(dev, m);
    // Block 0 is refused because it is the target of the recall; -1 is allowed and brings back the
    // default list.
    if (!mod || !ValidBlock(presetIdx) || presetIdx == 0) return err::kLibIllegalParameter;
    // The path to select again: the one the library selected last, when it knows it.
    uint8_t active[kPathLength] = {};
    const DeviceState& state = DeviceStates[dev];
    // Copied now, because selecting the module changes the current path. Without a known path the
    // multiplexers are asked.
    if (state.CurrentPathKnown)
        std::memcpy(active, state.CurrentPath, kPathLength);
    else
        GetActivePath(dev, active);
    const int16_t r = Recall(dev, *mod, m, presetIdx);
    // Runs after a failed recall as well. Its own result is dropped, so the caller sees how the
    // recall went.
    SetPath(dev, active);
    return r;
}

}  // namespace preset
