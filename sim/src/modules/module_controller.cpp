#include <sim/modules/module_controller.h>

#include <algorithm>

namespace sim {

bool SettingsRegister::write(std::span<const uint8_t> data) {
    if (data.size() != 1) return false;
    settings_ = data[0];
    ++writes_;
    return true;
}

bool SettingsRegister::read(std::span<uint8_t> out) {
    // Bytes beyond the register read as the idle bus.
    std::fill(out.begin(), out.end(), 0xFF);
    if (!out.empty()) out[0] = static_cast<uint8_t>((settings_ & ~kHeadTypeMask) | headType_ << 5);
    return true;
}

}  // namespace sim
