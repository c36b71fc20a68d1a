// The delay oscillator's firmware image files as the update checks them before anything is
// written: a raw image (payload only) or a header file (a 188-byte record, then the payload).
// Plain C++ over the file's bytes; the CRC comes from the caller.
#pragma once

#include <cstdint>

namespace ckgx_image {

constexpr int kRecordSize = 188;
constexpr int kPageSize = 256;
// The image must end below the descriptor's sector (page 0x3F00).
constexpr int64_t kMaxImageBytes = int64_t(0x3F00) * kPageSize;
constexpr uint16_t kFormatWord = 0x0100;

// CRC-32 (reflected, 0xEDB88320) whose register starts at the complement of `start`.
using Crc32Fn = uint32_t (*)(uint32_t start, const uint8_t* data, uint32_t count);

enum class TRefusal {
    None,
    Empty,          // nothing to write
    TooLarge,       // the image would reach the descriptor's sector
    ShortHeader,    // begins with the header's tag but cannot hold the header
    UnknownFormat,  // the header's format word
    SizeMismatch,   // file size is not payload size + header
    HeaderCrc,      // the header's check field
    PayloadCrc,     // the payload's CRC in the header
    PcbMismatch,    // the header's PCB version is not the one of the file's name
    FwMismatch,     // the same for the firmware version
};

struct TImageCheck {
    TRefusal refusal = TRefusal::None;
    bool headerFile = false;
    int64_t fileBytes = 0;
    int64_t imageBytes = 0;  // header and payload as written from page 0
    // A header file's own fields (read only once it holds a whole header).
    uint16_t format = 0, pcb = 0, fw = 0;
    int64_t payloadBytes = 0;
};

// Every count is checked before use; sizes compare in 64 bits.
TImageCheck CheckImageFile(const uint8_t* data, int64_t size, uint16_t namePcb, uint16_t nameFw, Crc32Fn crc);

}  // namespace ckgx_image
