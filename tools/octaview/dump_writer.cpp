#include "dump_writer.h"

namespace octaview {

namespace {

constexpr uint32_t kLineBytes = 16;

bool StartsGroup(uint32_t k) { return k % 4 == 0; }

}  // namespace

char DumpCharacter(uint8_t byte) {
    // Control characters and the bytes that some consoles take as commands show as dots.
    if (byte < 0x20 || byte == 0x7F || byte == 0x8F || byte == 0xFF) return '.';
    return char(byte);
}

bool WriteDumpLine(std::FILE* out, uint32_t start, uint32_t count, const uint8_t* bytes) {
    char text[kLineBytes + 1] = {};
    // The stream's error flag stays set once a write failed: every line checks it, so a full
    // disk ends the dump at the line it failed on.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t k = i % kLineBytes;
        if (k == 0) std::fprintf(out, " 0x%8.8X :", unsigned(start + i));
        if (StartsGroup(k)) std::fputs("   ", out);
        std::fprintf(out, "%2.2X", unsigned(bytes[i]));
        text[k] = DumpCharacter(bytes[i]);
        if (k == kLineBytes - 1) {
            text[kLineBytes] = 0;
            std::fprintf(out, " :  !%s!\n", text);
            if (std::ferror(out)) return false;
        }
    }
    const uint32_t present = count % kLineBytes;
    if (present != 0) {
        for (uint32_t m = present; m < kLineBytes; ++m) std::fputs(StartsGroup(m) ? "     " : "  ", out);
        text[present] = 0;
        std::fprintf(out, " :  !%s!\n", text);
    }
    return std::fflush(out) == 0 && !std::ferror(out);
}

}  // namespace octaview
