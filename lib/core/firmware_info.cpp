/*
 * Reads the firmware's version, build number and last-error record from controller memory and
 * turns them into fields and text. Both version readers run through one shared routine and differ
 * only in where a word comes from: a request to the device, or a block of words read earlier. The
 * error record takes two steps: GetLastFwError fetches it and converts its words to host order,
 * then DecodeLastFwError picks the fields out. The second step therefore needs a record the first
 * one delivered, not raw controller bytes.
 */
#include "firmware_info.h"

#include <cstdio>
#include <cstring>

#include "byte_order.h"
#include "error_codes.h"
#include "paths.h"
#include "text_tidy.h"
#include "usb/usb_layer.h"
#include "vendor_requests.h"

namespace {

constexpr uint16_t kFirstVersionWithBuildWord = 0x0106;
constexpr uint16_t kVersionWithBuildWordFrom419 = 0x0105;
constexpr uint8_t kFirmwareDescriptorIndex = 3;
// The string-descriptor slot writes at most this many bytes.
constexpr int kDescriptorTextSize = 40;

struct PhaseName {
    int phase;
    const char* text;
};

// The longest name has 23 characters, which with the terminating zero fills kPhaseNameSize
// exactly; a longer one would be cut on output.
constexpr PhaseName kPhaseNames[] = {
    {0, "preliminaries"},         {10, "initialise mapping"},   {20, "mapping devices"},
    {30, "checking frame"},       {40, "checking modules"},     {50, "checking config"},
    {60, "module's calibration"}, {70, "module's initialisation"}, {80, "free running"},
};

}  // namespace

uint16_t BuildFromDescriptorText(const char* text) {
    uint16_t build = 0;
    if (!text || std::strlen(text) <= 5) return 0;
    // Starting behind "V1.04" keeps the version's digits out of the number: "V1.04 Build 0388"
    // leaves " Build 0388", which grows through 0, 3 and 38 to 388.
    for (const char* c = text + 5; *c; ++c)
        if (*c >= '0' && *c <= '9') build = static_cast<uint16_t>(build * 10 + (*c - '0'));
    return build;
}

void FormatFwVersionText(char* text, uint16_t version, uint16_t build) {
    // The minor number is padded to two digits: version 0x0106 with build 12 prints as "1.06.12".
    std::snprintf(text, kFwVersionTextSize, "%d.%2.2d.%u", version >> 8, version & 0xFF, unsigned{build});
}

namespace {

// The version and build as GetFwVersion hands them out, each word from readWord(address, &w).
template <class ReadWord>
int16_t FwVersionWith(int dev, ReadWord readWord, uint16_t* version, uint16_t* build) {
    uint16_t v = 0;
    int16_t r = readWord(kFwVersionAddress, &v);
    if (r != err::kOk) return r;
    uint16_t b = 0;
    // With the major number in the high byte, a plain comparison orders versions correctly: 0x0200
    // counts as newer than 0x0106.
    if (v >= kFirstVersionWithBuildWord) {
        r = readWord(kFwBuildAddress, &b);
    } else {
        // Older firmware names its build in the firmware descriptor text ("V1.04 Build 0388").
        char text[kDescriptorTextSize + 1] = {};
        r = ConvertTransferResult(Usb.UsbGetStringDescr(dev, kFirmwareDescriptorIndex, text));
        // A text that fills all 40 bytes brings no terminator, so the extra byte ends it for the
        // searches below.
        text[kDescriptorTextSize] = '\0';
        if (r != err::kOk) return r;
        // Version 1.05 alone does not tell where the build number is; the descriptor text decides.
        // With "Build 0419" the build is read from its own word, and any other 1.05 takes it from
        // the text.
        if (v == kVersionWithBuildWordFrom419 && std::strstr(text, "Build 0419"))
            r = readWord(kFwBuildAddress, &b);
        else
            b = BuildFromDescriptorText(text);
    }
    if (r != err::kOk) return r;
    // Outputs are written only after both values are in, so a failed build read does not leave the
    // caller with a new version and an old build.
    if (version) *version = v;
    if (build) *build = b;
    return err::kOk;
}

}  // namespace

int16_t GetFwVersion(int dev, uint16_t* version, uint16_t* build) {
    auto read = [dev](uint16_t address, uint16_t* word) { return VReqReadFwWord(dev, address, word); };
    return FwVersionWith(dev, read, version, build);
}

// The address is turned into an offset from the first word held: 0xD014 reads bytes 0x14 and 0x15
// of raw.
uint16_t FwWords::at(uint16_t address) const { return byte_order::U16Be(raw + (address - kFirst)); }

int16_t ReadFwWords(int dev, FwWords* words) { return VReqReadFwMem(dev, FwWords::kFirst, words->raw, sizeof words->raw); }

int16_t GetFwVersionFrom(int dev, const FwWords& words, uint16_t* version, uint16_t* build) {
    // Stands in for the device read with the same signature; it cannot fail, so only the
    // descriptor request can still return an error.
    auto held = [&words](uint16_t address, uint16_t* word) {
        *word = words.at(address);
        return err::kOk;
    };
    return FwVersionWith(dev, held, version, build);
}

int16_t GetLastFwError(int dev, uint8_t record[kFwErrorRecordSize], uint16_t* slot) {
    uint16_t address = 0;
    // This word holds the address of the record, not the record itself, so two reads are needed.
    int16_t r = VReqReadFwWord(dev, kFwLastErrorPointerAddress, &address);
    if (r != err::kOk) return r;
    // The record is built in a local buffer so that a failed read leaves the caller's record
    // untouched.
    uint8_t raw[kFwErrorRecordSize];
    r = VReqReadFwMem(dev, address, raw, sizeof raw);
    if (r != err::kOk) return r;
    // Each word is rewritten in host order at its own place: bytes FF FE become the value -2. The
    // condition text and the path are byte fields and stay as read.
    for (int offset : {kFwErrorPhaseOffset, kFwErrorLocationOffset, kFwErrorCodeOffset}) {
        const int16_t word = static_cast<int16_t>(byte_order::U16Be(raw + offset));
        std::memcpy(raw + offset, &word, sizeof word);
    }
    if (record) std::memcpy(record, raw, sizeof raw);
    // The path takes the record's last three bytes, 0x3D to 0x3F, right behind the 55-byte
    // condition text.
    if (slot) *slot = static_cast<uint16_t>(PathToSlotId(raw + kFwErrorPathOffset));
    return err::kOk;
}

void DecodeLastFwError(const uint8_t record[kFwErrorRecordSize], uint16_t recordSlot, int* code, int* phase,
                       int* location, int* slot, char* condition) {
    // The copy avoids any alignment demand on record, and going through int16_t keeps negative
    // codes negative when widened to int.
    auto word = [&](int offset) {
        int16_t w;
        std::memcpy(&w, record + offset, sizeof w);
        return int{w};
    };
    if (code) *code = word(kFwErrorCodeOffset);
    if (phase) *phase = word(kFwErrorPhaseOffset);
    if (location) *location = word(kFwErrorLocationOffset);
    if (slot) *slot = recordSlot;
    if (condition)
        CopyBounded(condition, reinterpret_cast<const char*>(record + kFwErrorConditionOffset),
                    kFwErrorConditionSize - 1);
}

int16_t DecodeErrPhaseName(int phase, char* text) {
    const char* name = "unknown phase!";
    int16_t r = err::kFwUnknownPhase;
    // Only exact matches count: phase 45 lies between two listed phases and still keeps the
    // "unknown phase!" preset.
    for (const PhaseName& p : kPhaseNames)
        if (p.phase == phase) {
            name = p.text;
            r = err::kOk;
        }
    if (text) std::snprintf(text, kPhaseNameSize, "%s", name);
    return r;
}
