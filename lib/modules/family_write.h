// What every module family shares: its record in the map entry's cache slot, finding the
// cached power-up command that carries a setting, and writing settings through the cache.
//
// The rules of a set call, kept here once:
//   - a setting is sent only when its bytes differ from the cached command's;
//   - the cached command takes the new bytes only after the device accepted them, so a failed
//     write leaves cache, image and module as they were, and repeating the call sends again;
//   - a set made of several writes reports its first failure and stores nothing when any
//     write failed; otherwise, in working mode 0, a changed module is stored at once.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/module_map.h"

namespace family_write {

// The family's record of map entry mod, created empty at the family's first call for it and
// released with the map.
template <class Record>
Record& RecordOf(map::Module& mod) {
    auto* record = dynamic_cast<Record*>(mod.family.get());
    if (!record) {
        auto made = std::make_unique<Record>();
        record = made.get();
        mod.family = std::move(made);
    }
    return *record;
}

// The family's command for device (8-bit address; 0 for the entries that no device receives):
// the first power-up entry addressed to it. -1 when there is none or when it carries fewer
// than minData data bytes (a list that does not fit the family's layout).
int FindCommand(const map::Module& mod, uint8_t device, uint8_t minData);

// True for the result of a transfer that nobody acknowledged. Both USB paths report it, each
// with its own code: the WinUSB implementation as a failed control transfer, the bridge onto
// libusb as a failed vendor command.
bool NotAcknowledged(int16_t result);

// The writes of one set call to map entry m.
class WriteSet {
public:
    WriteSet(int dev, int m);

    // Selects the module's path. Its failure counts as the set's and is returned.
    int16_t Select();
    // Command k takes data (exactly its n data bytes). When they differ from the cached bytes
    // they go to the command's device in one write; the cache takes them once the device
    // accepted them. Returns this write's result (0 when nothing had to be sent).
    int16_t Put(size_t k, std::span<const uint8_t> data);
    // Command k, which no device receives, takes data when the set ends without failure.
    void Keep(size_t k, std::span<const uint8_t> data);
    // Any other transfer of the set (a laser head): its failure counts as the set's.
    int16_t Note(int16_t result);

    int16_t failure() const { return failure_; }
    // True once a command of the set took new data.
    bool changed() const { return changed_; }
    // Ends the set: the first failure; else the kept commands take their bytes and, in
    // working mode 0, the module is stored (the store's result). The store also takes what
    // an earlier set could not store; with nothing to store it costs no transfer.
    int16_t Finish();

private:
    struct Kept {
        size_t k;
        std::vector<uint8_t> data;
    };
    int dev_;
    int m_;
    int16_t failure_ = 0;
    bool changed_ = false;
    std::vector<Kept> kept_;
};

}  // namespace family_write
