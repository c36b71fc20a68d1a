/*
 * Formats data that has already been fetched as text on the given stream. The map and timer
 * printers pick their fields straight out of the firmware's raw byte records, while the voltage
 * table takes decoded readings and turns each into volts with the calibration stored beside them.
 * That calibration must therefore be complete before PrintVoltageTable runs. Nothing is kept
 * between calls, so the caller alone decides the order of the blocks.
 */
#include "listing.h"

#include <cstdarg>
#include <cstring>

#include "core/byte_order.h"
#include "modules/kgd/kgd_worker.h"

namespace slotlister {

namespace {

constexpr int kNameWidth = 21;

// The index is the bit number: entry 7 belongs to 0x80 and entry 5 to 0x20, the two masks below.
constexpr const char* kConstraintNames[8] = {
    "ObjectNotEssential", "ObjectMayDiffer",  "DaughterNotEssential", "DaughterMayDiffer",
    "IsSecurity",         "HasUpTimeCounter", "IsDaughter",           "IsBackplane",
};

constexpr uint8_t kIsBackplane = 0x80;
constexpr uint8_t kHasUpTimeCounter = 0x20;

constexpr const char* kUsage[] = {
    "\nUsage:  Slotlister [-HELP] [-INST=<i>] [-RESTART] [-NOWAIT] [-OUTERR]\n\n",
    "\t-HELP   presents this text and quits  (no map data is processed at all),\n",
    "\t-INST=  selects the instance to list: 0..7 or all  (default: all),\n",
    "\tSlotlister then\n",
    "\t+ lists Orvex II family devices (and OpenErrors, if switch -OUTERR set),\n",
    "\t+ optionally restarts FW        (engageable by switch -RESTART),\n",
    "\t+ lists internal FW data:\n",
    "\t    *   FW  version\n",
    "\t    *   last  error\n",
    "\t    *   voltages at last power-on\n",
    "\t    *   module  map\n",
    "\t    *   uptimer map\n",
    "\t+ prompts for a <RETURN> (default; disengageable by switch -NOWAIT)\n",
};

}  // namespace

void MarkSignedInputs(T_KGD_VoltageRanges& cal) {
    // Run this after the control bytes are filled: 0x04 and 0x0C give 1, 0x03 gives 0. It covers
    // eight entries, one more than the table lists.
    for (int i = 0; i < 8; ++i) cal.bIsBipolar[i] = (cal.wADCControl[i] & 0x04) ? 1 : 0;
}

void PrintVoltageTable(std::FILE* out, const SupplyTables& t) {
    // The heading widths mirror the rows: a reading takes 4 + 3 + 5 + 1 characters plus 2 blanks,
    // which is 15, and a scale 12 + 1 plus 1 blank, which is 14. Change both together.
    std::fprintf(out, "\t     %-5s%-*s%-15s%-15s%-15s%-14s%-14s\n", "ctrl", kNameWidth, "loc.", "min.", "act.", "max.",
                 "ADCScale [V]", "ADCOffset [V]");
    std::fprintf(out, "\t   %s\n", std::string(102, '-').c_str());
    for (int i = 0; i < kListedInputs; ++i) {
        const T_KGD_VoltageRanges& c = t.cal;
        // One byte longer than the stored name and zeroed, so a name that fills its field still
        // ends in a null.
        char name[sizeof c.cADCInpNam[i] + 1] = {};
        std::memcpy(name, c.cADCInpNam[i], sizeof c.cADCInpNam[i]);
        const uint16_t low = c.wMinVoltage[i], now = t.actual[i], high = c.wMaxVoltage[i];
        std::fprintf(out, "\t     %2.2X   %-*s%4.4X = %5.2fV  %4.4X = %5.2fV  %4.4X = %5.2fV %12.5eV %12.5eV\n",
                     unsigned(c.wADCControl[i] & 0xFF), kNameWidth, name, unsigned(low),
                     double(kgd::KGD_ScaleAdcValue(c, i, low)), unsigned(now),
                     double(kgd::KGD_ScaleAdcValue(c, i, now)), unsigned(high),
                     double(kgd::KGD_ScaleAdcValue(c, i, high)), double(c.fADCScale[i]), double(c.fADCOffset[i]));
    }
}

TimerEntry DecodeTimerEntry(const uint8_t* raw) {
    // The braces fill the struct in declaration order, so reordering its members would swap
    // values. Two increment bytes come first, then the 4-byte values at 2, 6 and 10 and the index
    // at 14; bytes 00 00 01 00 give 256.
    return TimerEntry{raw[0], raw[1], byte_order::U32Be(raw + 2), byte_order::U32Be(raw + 6), byte_order::U32Be(raw + 10), byte_order::U16Be(raw + 14)};
}

std::string ConstraintNames(uint8_t constraints) {
    std::string names;
    for (int bit = 7; bit >= 0; --bit) {
        if (!(constraints & (1 << bit))) continue;
        // The prefix goes before the first name only: 0x81 gives "i.e.: IsBackplane,
        // ObjectNotEssential".
        names += names.empty() ? "i.e.: " : ", ";
        names += kConstraintNames[bit];
    }
    return names;
}

void PrintMapEntry(std::FILE* out, const EntryInfo& info, const uint8_t* raw) {
    // Layout of the 17 bytes: path in 0 to 2, constraints in 3, serial number in 4 to 15, timer
    // index in 16.
    const uint8_t constraints = raw[3];
    // A format word of 0x0203 prints as 2.03.
    const unsigned major = info.formatWord >> 8, minor = info.formatWord & 0xFF;
    if (constraints & kIsBackplane)
        std::fprintf(out, "\n\tBackplane    (NoSlotNr; FRAM-Frmt.: %X.%2.2X):\n", major, minor);
    else
        std::fprintf(out, "\n\tModule %3.3d   (Slot %3.3d; FRAM-Frmt.: %X.%2.2X):\n", info.index, info.slot, major,
                     minor);
    // The thirteenth byte stays zero and ends a serial number that uses all 12 characters.
    char serial[13] = {};
    std::memcpy(serial, raw + 4, 12);
    std::fprintf(out, "\t   Module ID    = '%s'\n", info.moduleId);
    std::fprintf(out, "\t   SerNum       = '%s'\n", serial);
    std::fprintf(out, "\t   MuxPath      = '%2.2X,%2.2X,%2.2X'\n", unsigned(raw[0]), unsigned(raw[1]), unsigned(raw[2]));
    std::fprintf(out, "\t   Constraints  = 0x%2.2X     %s\n", unsigned(constraints), ConstraintNames(constraints).c_str());
    // The timer index is shown only for entries whose constraint bits announce an uptime counter.
    if (constraints & kHasUpTimeCounter) std::fprintf(out, "\t<- Timer-Index  = %3.3u\n", unsigned(raw[16]));
}

void PrintTimerList(std::FILE* out, const uint8_t* raw, unsigned count) {
    if (count == 0) {
        std::fputs("\t   <empty>\n", out);
        return;
    }
    for (unsigned t = 0; t < count; ++t) {
        // The raw data must hold count times 16 bytes, since the entries lie back to back.
        const TimerEntry e = DecodeTimerEntry(raw + t * kTimerEntrySize);
        std::fprintf(out, "\n\tTimer %3.3u:\n", t);
        std::fprintf(out, "\t-> Module-Index = %3.3u\n", unsigned(e.moduleIndex));
        std::fprintf(out, "\t   Timer-Val 0  = 0x%8.8X;      (def.) Timer-Inc 0  = 0xFF\n", unsigned(e.val0));
        std::fprintf(out, "\t   Timer-Val 1  = 0x%8.8X;      (max.) Timer-Inc 1  = 0x%2.2X\n", unsigned(e.val1),
                     unsigned(e.inc1));
        std::fprintf(out, "\t   Timer-Val 2  = 0x%8.8X;      (max.) Timer-Inc 2  = 0x%2.2X\n", unsigned(e.val2),
                     unsigned(e.inc2));
    }
}

void PrintErrorTrace(std::FILE* out, int code, size_t site, const char* format, ...) {
    // Leaving here on success lets callers pass on a result without testing it first.
    if (code == 0) return;
    char text[256] = "";
    ORVEX2_LIB_DecodeError(code, text);
    // The site is a number the caller picks, not one taken from the source position.
    std::fprintf(out, "\n  Error in line: %zu, error code: %d, msg: %s. Additional Msg.: ", site, code, text);
    va_list args;
    va_start(args, format);
    std::vfprintf(out, format, args);
    va_end(args);
}

void PrintUsage(std::FILE* out) {
    for (const char* line : kUsage) std::fputs(line, out);
}

}  // namespace slotlister
