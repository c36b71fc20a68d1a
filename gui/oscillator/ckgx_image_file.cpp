/*
 * Judges a firmware file's bytes without changing them: size first, then, for a file beginning
 * with the tag, header fields, both CRCs and the versions from its name. The first failed test
 * decides the refusal.
 */
#include "ckgx_image_file.h"

#include "core/number_rules.h"

#include <cstring>

namespace ckgx_image {
namespace {


}  // namespace

TImageCheck CheckImageFile(const uint8_t* data, int64_t size, uint16_t namePcb, uint16_t nameFw, Crc32Fn crc) {
    TImageCheck c;
    c.fileBytes = size;
    c.headerFile = size >= 8 && std::memcmp(data, "VMFWCKGX", 8) == 0;
    // A raw file of 1000 bytes counts as 1188, because the written image includes a header.
    c.imageBytes = c.headerFile ? size : size + kRecordSize;
    auto refuse = [&c](TRefusal r) {
        c.refusal = r;
        return c;
    };
    if (size <= 0) return refuse(TRefusal::Empty);
    if (c.imageBytes > kMaxImageBytes) return refuse(TRefusal::TooLarge);
    if (!c.headerFile) return c;
    if (size < kRecordSize) return refuse(TRefusal::ShortHeader);
    c.format = Get16(data + 8);
    c.pcb = Get16(data + 10);
    c.fw = Get16(data + 12);
    c.payloadBytes = Get32(data + 176);
    if (c.format != kFormatWord) return refuse(TRefusal::UnknownFormat);
    if (size != c.payloadBytes + kRecordSize) return refuse(TRefusal::SizeMismatch);
    // The 184 bytes include the check field at 180, which brings an intact header to all ones.
    if (crc(0, data, 184) != 0xFFFFFFFFu) return refuse(TRefusal::HeaderCrc);
    if (crc(0, data + kRecordSize, uint32_t(c.payloadBytes)) != Get32(data + 184)) return refuse(TRefusal::PayloadCrc);
    if (c.pcb != namePcb) return refuse(TRefusal::PcbMismatch);
    if (c.fw != nameFw) return refuse(TRefusal::FwMismatch);
    return c;
}

}  // namespace ckgx_image
