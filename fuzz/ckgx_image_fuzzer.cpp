// libFuzzer target: the delay oscillator's firmware-file check. Whatever it accepts fits below
// the descriptor's sector, and a header file it accepts holds exactly its header and payload.
#include <cstddef>
#include <cstdint>

#include "oscillator/ckgx_image_file.h"
#include "core/crc.h"

namespace {

uint32_t Crc32(uint32_t start, const uint8_t* data, uint32_t count) { return CalcCRC32(0, start, data, count); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using ckgx_image::TRefusal;
  const auto c = ckgx_image::CheckImageFile(data, int64_t(size), 0x0103, 0x0205, &Crc32);
  if (c.refusal != TRefusal::None) return 0;
  if (size == 0 || c.imageBytes > ckgx_image::kMaxImageBytes) __builtin_trap();
  if (c.headerFile && (size < size_t(ckgx_image::kRecordSize) ||
                       int64_t(size) != c.payloadBytes + ckgx_image::kRecordSize || c.imageBytes != int64_t(size)))
    __builtin_trap();
  if (!c.headerFile && c.imageBytes != int64_t(size) + ckgx_image::kRecordSize) __builtin_trap();
  return 0;
}
