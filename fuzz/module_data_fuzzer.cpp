// libFuzzer target: the module-data file check. The input is laid into a file of the one size
// the check takes; with its first byte odd the harness seals the header's and the blocks'
// checksums first, so that the checks behind them are reached too.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <QByteArray>

#include "core/crc.h"
#include "core/crc_unit.h"

namespace {

// Writes the CRC of `length - 2` bytes at `offset` behind them, high byte first: the range then
// sums to 0 as the check wants.
void Seal(QByteArray& image, int offset, int length) {
    auto* p = reinterpret_cast<uint8_t*>(image.data()) + offset;
    const uint16_t crc = CalcCRC16(1, 0xFFFF, p, uint32_t(length - 2));
    p[length - 2] = uint8_t(crc >> 8);
    p[length - 1] = uint8_t(crc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QString message;
    // Any other size is refused unread.
    DCL_FRAM::CheckDCLFRAMImage(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size % 64)), "HDX", message);
    if (message.isEmpty()) __builtin_trap();

    QByteArray image(DCL_FRAM::kImageSize, '\0');
    std::memcpy(image.data(), data, std::min<size_t>(size, size_t(image.size())));
    if (size > 0 && (data[0] & 1)) {
        Seal(image, 0x1800, 512);
        for (int block : {0x0000, 0x0600, 0x0C00, 0x1200, 0x1A00}) Seal(image, block, 0x5DE);
    }
    const bool sound = DCL_FRAM::CheckDCLFRAMImage(image, "HDX", message);
    if (sound != message.isEmpty()) __builtin_trap();
    return 0;
}
