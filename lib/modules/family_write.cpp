#include "family_write.h"

#include <algorithm>
#include <cstring>

#include "core/error_codes.h"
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

int16_t WriteSet::Put(size_t k, std::span<const uint8_t> data) {
    cmdlist::PowerUpEntry* e = EntryFor(dev_, m_, k, data);
    if (!e || e->device == 0) return Note(err::kLibIllegalParameter);
    if (std::equal(data.begin(), data.end(), e->data)) return 0;
    if (int16_t r = Select()) return r;
    if (int16_t r = Note(I2C_Write(dev_, e->device, data.data(), uint8_t(data.size())))) return r;
    std::copy(data.begin(), data.end(), e->data);
    changed_ = true;
    return 0;
}

void WriteSet::Keep(size_t k, std::span<const uint8_t> data) {
    cmdlist::PowerUpEntry* e = EntryFor(dev_, m_, k, data);
    if (!e || e->device != 0) {
        Note(err::kLibIllegalParameter);
        return;
    }
    if (!std::equal(data.begin(), data.end(), e->data)) kept_.push_back({k, {data.begin(), data.end()}});
}

int16_t WriteSet::Finish() {
    if (failure_ != 0) return failure_;
    map::Module* mod = map::ModuleAt(dev_, m_);
    if (!mod) return err::kLibIllegalParameter;
    for (const Kept& kept : kept_) {
        std::copy(kept.data.begin(), kept.data.end(), mod->cmds.current[kept.k].data);
        changed_ = true;
    }
    kept_.clear();
    return wmode::StoreIfStayPermanent(dev_, m_);
}

}  // namespace family_write
