#include "family_write.h"

#include <algorithm>
#include <cstring>

#include "core/error_codes.h"
#include "core/module_image.h"
#include "core/vendor_requests.h"
#include "core/working_mode.h"

namespace family_write {

int FindCommand(const map::Module& mod, uint8_t device, uint8_t minData) {
    const auto& list = mod.cmds.current;
    for (size_t k = 0; k < list.size(); ++k)
        if (list[k].device == device) return list[k].dataLength >= minData ? int(k) : -1;
    return -1;
}

// The bridge's failed vendor command (-211 moved by -3000).
constexpr int16_t kUsbVendorCommand = -3211;

bool NotAcknowledged(int16_t result) { return result == err::kUsbIoctl || result == kUsbVendorCommand; }

WriteSet::WriteSet(int dev, int m) : dev_(dev), m_(m) {}

int16_t WriteSet::Note(int16_t result) {
    if (result != 0 && failure_ == 0) failure_ = result;
    return result;
}

int16_t WriteSet::Select() {
    const map::Module* mod = map::ModuleAt(dev_, m_);
    return Note(mod ? map::SelectModule(dev_, *mod) : err::kLibIllegalParameter);
}

// The cached entry k of the set's module when data fits it, else null.
static cmdlist::PowerUpEntry* EntryFor(int dev, int m, size_t k, std::span<const uint8_t> data) {
    map::Module* mod = map::ModuleAt(dev, m);
    if (!mod || k >= mod->cmds.current.size()) return nullptr;
    cmdlist::PowerUpEntry& e = mod->cmds.current[k];
    return data.size() == e.dataLength ? &e : nullptr;
}

// Command entry's data to its device, behind the guard when there is one.
static int16_t SendEntry(int dev, const map::Module& mod, uint8_t device, std::span<const uint8_t> data,
                         std::span<const uint8_t> guard) {
    if (int16_t r = map::SelectModule(dev, mod)) return r;
    if (!guard.empty())
        if (int16_t r = I2C_Write(dev, device, guard.data(), uint8_t(guard.size()))) return r;
    return I2C_Write(dev, device, data.data(), uint8_t(data.size()));
}

// Command k of entry m takes old again, in the cache and in the working image.
static void TakeBack(map::Module& mod, size_t k, const std::vector<uint8_t>& old) {
    cmdlist::PowerUpEntry& e = mod.cmds.current[k];
    std::copy(old.begin(), old.end(), e.data);
    if (mod.image) image::ApplyCommand(*mod.image, e);
}

int16_t WriteSet::Write(size_t k, std::span<const uint8_t> data, std::span<const uint8_t> guard) {
    cmdlist::PowerUpEntry* e = EntryFor(dev_, m_, k, data);
    if (!e || e->device == 0) return Note(err::kLibIllegalParameter);
    if (int16_t r = Select()) return r;
    // Registered before the write: a write whose acknowledge got lost may still have reached
    // the device, so it is put back too.
    undo_.push_back([this, k, old = std::vector<uint8_t>(e->data, e->data + e->dataLength),
                     guard = std::vector<uint8_t>(guard.begin(), guard.end())]() -> int16_t {
        map::Module* mod = map::ModuleAt(dev_, m_);
        if (!mod) return err::kLibIllegalParameter;
        cmdlist::PowerUpEntry& entry = mod->cmds.current[k];
        const int16_t r = SendEntry(dev_, *mod, entry.device, old, guard);
        // Where the device did not take the earlier bytes back, the cache stays with what it
        // last accepted.
        if (r == 0) TakeBack(*mod, k, old);
        return r;
    });
    const map::Module* mod = map::ModuleAt(dev_, m_);
    if (int16_t r = Note(SendEntry(dev_, *mod, e->device, data, guard))) return r;
    std::copy(data.begin(), data.end(), e->data);
    changed_ = true;
    return 0;
}

int16_t WriteSet::Put(size_t k, std::span<const uint8_t> data) {
    cmdlist::PowerUpEntry* e = EntryFor(dev_, m_, k, data);
    if (!e || e->device == 0) return Note(err::kLibIllegalParameter);
    if (std::equal(data.begin(), data.end(), e->data)) return 0;
    return Write(k, data, {});
}

int16_t WriteSet::Send(size_t k, std::span<const uint8_t> data, std::span<const uint8_t> guard) {
    return Write(k, data, guard);
}

void WriteSet::OnUndo(std::function<int16_t()> undo) { undo_.push_back(std::move(undo)); }

void WriteSet::Keep(size_t k, std::span<const uint8_t> data) {
    cmdlist::PowerUpEntry* e = EntryFor(dev_, m_, k, data);
    if (!e || e->device != 0) {
        Note(err::kLibIllegalParameter);
        return;
    }
    if (!std::equal(data.begin(), data.end(), e->data)) kept_.push_back({k, {data.begin(), data.end()}});
}

void WriteSet::Take(size_t k, std::span<const uint8_t> data) {
    cmdlist::PowerUpEntry* e = EntryFor(dev_, m_, k, data);
    if (!e || e->device != 0) {
        Note(err::kLibIllegalParameter);
        return;
    }
    if (std::equal(data.begin(), data.end(), e->data)) return;
    undo_.push_back([this, k, old = std::vector<uint8_t>(e->data, e->data + e->dataLength)]() -> int16_t {
        if (map::Module* mod = map::ModuleAt(dev_, m_)) TakeBack(*mod, k, old);
        return 0;
    });
    std::copy(data.begin(), data.end(), e->data);
    changed_ = true;
}

int16_t WriteSet::Finish() {
    if (failure_ == 0) {
        for (const Kept& kept : kept_) Take(kept.k, kept.data);
        kept_.clear();
        failure_ = wmode::StoreIfStayPermanent(dev_, m_);
        if (failure_ == 0) return 0;
    }
    Undo();
    return failure_;
}

void WriteSet::Undo() {
    if (undo_.empty()) return;
    // The last change first; each step's failure is left to the first failure of the set.
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) (*it)();
    undo_.clear();
    // The module memory takes back what the failed store may have left in it.
    wmode::StoreIfStayPermanent(dev_, m_);
}

}  // namespace family_write
