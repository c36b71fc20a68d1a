// What every module family shares: its record in the map entry's cache slot, finding the
// cached power-up command that carries a setting, and writing settings through the cache.
//
// The rules of a set call, kept here once:
//   - a setting is sent only when its bytes differ from the cached command's (unless the
//     module must see it on every set);
//   - the cached command takes the new bytes only after the device accepted them;
//   - without failure, in working mode 0, a changed module is stored at once;
//   - a set that fails anywhere (a write, a read between, the store) is undone: every write
//     it sent, also the failed one (the device may have taken it and lost the acknowledge),
//     is sent again with the earlier bytes, the cache and the working image take them back,
//     and in working mode 0 the store puts them back into module memory. So what the library
//     answers, what the module holds and what it puts out agree, all old. Where putting back
//     an accepted write fails, the cache keeps the new bytes: the answer follows the output.
//     The set returns its first failure.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "core/module_map.h"

namespace family_write {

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
    // As Put, but sent also when the bytes equal the cached ones; a guard, when given, goes to
    // the device in a write of its own just before (also when the write is undone).
    int16_t Send(size_t k, std::span<const uint8_t> data, std::span<const uint8_t> guard = {});
    // Command k, which no device receives, takes data when the set ends without failure.
    void Keep(size_t k, std::span<const uint8_t> data);
    // The same at once, for sets that go on reading their records; undone with the set.
    void Take(size_t k, std::span<const uint8_t> data);
    // Any other transfer of the set (a laser head): its failure counts as the set's.
    int16_t Note(int16_t result);
    // A write of the set beside the cached commands (a laser head's byte), registered before
    // it is sent: undo puts the earlier state back when the set fails.
    void OnUndo(std::function<int16_t()> undo);

    int16_t failure() const { return failure_; }
    // True once a command of the set took new data.
    bool changed() const { return changed_; }
    // Ends the set. Without failure the kept commands take their bytes and, in working mode
    // 0, the module is stored (the store also takes what an earlier set could not store; with
    // nothing to store it costs no transfer). After a failure, of the set or of its store, the
    // set is undone (see above). Returns the first failure, else 0.
    int16_t Finish();

private:
    struct Kept {
        size_t k;
        std::vector<uint8_t> data;
    };
    int16_t Write(size_t k, std::span<const uint8_t> data, std::span<const uint8_t> guard);
    void Undo();

    int dev_;
    int m_;
    int16_t failure_ = 0;
    bool changed_ = false;
    std::vector<Kept> kept_;
    // In the order the set made its changes; undone in the reverse order.
    std::vector<std::function<int16_t()>> undo_;
};

}  // namespace family_write
