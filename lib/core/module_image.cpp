/*
 * Prepares module memory contents as byte images. Commands that differ from their permanent
 * counterparts are laid over a working image, a checksum seals a block, and the differences from
 * the shadow copy are gathered into runs. A full image can also be loaded from a file.
 */
#include "module_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#if defined(_WIN32)
#include <share.h>
#endif

#include "crc.h"
#include "module_codes.h"
#include "vendor_requests.h"

namespace image {

std::vector<Run> ChangedRuns(const WorkingImage& img) {
    std::vector<Run> runs;
    // A byte marked unsure counts as changed even when both copies agree.
    auto changed = [&](unsigned i) { return img.work[i] != img.shadow[i] || img.unsure[i]; };
    unsigned p = 0;
    while (p < kBlockSize) {
        if (!changed(p)) {
            ++p;
            continue;
        }
        // A run starts at a changed byte, spans at most one piece and is trimmed back to its last
        // changed byte. Changes at 10 and 14 within one piece give one run at 10 of length 5,
        // unchanged bytes included.
        unsigned length = std::min<unsigned>(kMemPiece, kBlockSize - p);
        while (!changed(p + length - 1)) --length;
        runs.push_back({uint16_t(p), uint16_t(length)});
        p += length;
    }
    return runs;
}

bool InImage(const cmdlist::PowerUpEntry& e) {
    // The data must end before the block's checksum, so a command cannot overwrite it.
    return e.dataOffset() + e.dataLength <= kBlockCrc;
}

void ApplyCommand(WorkingImage& img, const cmdlist::PowerUpEntry& e) {
    if (InImage(e)) std::memcpy(img.work.data() + e.dataOffset(), e.data, e.dataLength);
}

bool ApplyCommands(WorkingImage& img, const std::vector<cmdlist::PowerUpEntry>& current,
                   const std::vector<cmdlist::PowerUpEntry>& permanent, unsigned* outside) {
    bool changed = false;
    // The lists are paired by position; entries beyond the shorter one are ignored.
    const size_t count = std::min(current.size(), permanent.size());
    for (size_t k = 0; k < count; ++k) {
        const auto& cur = current[k];
        if (std::memcmp(cur.data, permanent[k].data, cur.dataLength) == 0) continue;
        if (!InImage(cur)) {
            // The list of a module that powers up from its default block: the store covers
            // the main block only and leaves the module's defaults as they are.
            if (cur.offset() < kDefaultBlock) ++*outside;
            continue;
        }
        ApplyCommand(img, cur);
        changed = true;
    }
    return changed;
}

void SealBlock(uint8_t* block) {
    // The checksum covers everything before its own two bytes and is stored high byte first, so it
    // must be computed after the last change to the block.
    const uint16_t crc = CalcCRC16(0, 0xFFFF, block, kBlockCrc);
    block[kBlockCrc] = uint8_t(crc >> 8);
    block[kBlockCrc + 1] = uint8_t(crc);
}

int16_t ReadModuleDataFile(const char* fileName, std::array<uint8_t, kModuleMemorySize>& data) {
    if (!fileName) return err::kDclFileOpen;
#if defined(_WIN32)
    // Other programs cannot open the file for writing while it is being read.
    std::FILE* f = _fsopen(fileName, "rb", _SH_DENYWR);
#else
    std::FILE* f = std::fopen(fileName, "rb");
#endif
    if (!f) return err::kDclFileOpen;
    int16_t r = 0;
    // Stays -1 when the seek fails, which then counts as a wrong length.
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size != long(kModuleMemorySize)) {
        r = err::kDclFileLength;
    } else {
        // A file of the wrong length leaves data untouched, while a short read may leave it partly
        // filled; use it only when the result is 0.
        data.fill(0);
        std::rewind(f);
        // A file that shrinks after the length check must not leave zeros in the upload.
        if (std::fread(data.data(), 1, data.size(), f) != data.size()) r = err::kDclFileRead;
    }
    std::fclose(f);
    return r;
}

}  // namespace image
