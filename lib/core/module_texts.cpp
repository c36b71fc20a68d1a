#include "module_texts.h"

#include <cstdio>
#include <cstring>

#include "error_codes.h"
#include "text_tidy.h"

namespace modtext {

namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A field as text: up to its first zero byte, cut at "//", trimmed at both ends, then its
// first 8 characters.
void ShortText(const char* field, size_t fieldLength, char* out) {
    char text[kSupplementarySize + 1] = {};
    std::memcpy(text, field, fieldLength);
    TidyText(text, true);
    std::snprintf(out, kShortTextSize, "%.8s", text);
}

// Digit tables; 0xFF marks the entries that depend on the frame.
constexpr uint8_t kHundreds[10] = {0x01, 0x02, 0xFF, 0xFF, 0x23, 0x24, 0x31, 0x32, 0x33, 0x34};
constexpr uint8_t kTens[10] = {0x00, 0x11, 0x12, 0x13, 0x14, 0x51, 0x52, 0x53, 0x54, 0x00};
constexpr uint8_t kUnits[10] = {0x00, 0x42, 0xFF, 0xFF, 0x63, 0x64, 0x71, 0x72, 0x73, 0x74};

}  // namespace

void SerialText(const uint8_t raw[12], char* serial) {
    char text[14] = {};
    std::memcpy(text, raw, 12);
    const char* start = text;
    while (*start && IsSpace(*start)) ++start;
    size_t n = std::strlen(start);
    while (n > 0 && IsSpace(start[n - 1])) --n;
    std::memcpy(serial, start, n);
    serial[n] = 0;
}

void SupplementaryTexts(const uint8_t raw[kSupplementarySize], char* label, char* releaseDate, char* revision) {
    const char* bytes = reinterpret_cast<const char*>(raw);
    // The label runs on through the following fields up to the first zero byte.
    ShortText(bytes, kSupplementarySize, label);
    std::snprintf(releaseDate, kShortTextSize, "%.8s", bytes + 20);
    ShortText(bytes + 28, 8, revision);
}

int16_t SlotToPathBytes(int slot, char frameType, uint8_t path[3]) {
    if (!SlotInPathTables(slot)) return err::kLibIllegalSlot;
    const bool small = frameType == 'S';
    const int h = slot / 100, t = (slot % 100) / 10, u = slot % 10;
    path[0] = kHundreds[h] != 0xFF ? kHundreds[h] : uint8_t(h + (small ? 0x01 : 0x1F));
    path[1] = kTens[t];
    path[2] = kUnits[u] != 0xFF ? kUnits[u] : uint8_t(u + (small ? 0x41 : 0x5F));
    return 0;
}

int16_t SlotToPathText(int slot, char frameType, char* text) {
    uint8_t path[3];
    if (int16_t r = SlotToPathBytes(slot, frameType, path)) return r;
    std::snprintf(text, kSlotPathTextSize, "%02X,%02X,%02X", path[0], path[1], path[2]);
    return 0;
}

}  // namespace modtext
