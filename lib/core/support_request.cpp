// ORVEX2_FWR_CreateSupportRequestText: the frame of the text and every section but the module
// dumps (support_dumps.cpp) and the computer (support_computer.cpp).
#include "support_request.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "crc.h"
#include "device_open.h"
#include "device_state.h"
#include "error_codes.h"
#include "export_frame.h"
#include "module_map.h"
#include "orvex2_lib.h"
#include "orvex2_settings.h"
#include "support_computer.h"
#include "support_dumps.h"
#include "working_mode.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/time.h>
#endif

namespace support {

// Bits 0 to 3 count in every case, bits 8 to 15 only when the upper half holds the marker, and
// bits 4 to 7 are dropped either way. A lower half of 0x1FF5 thus becomes 0x1F05 with the marker
// and 0x0005 without it.
unsigned DecodeOptions(unsigned word) {
    const unsigned always = word & 0x000F;
    if ((word >> 16) != ORVEX2_SUPPORT_INTERNAL_MARKER) return always;
    return always | (word & 0xFF00);
}

Text::Text(char* buffer, size_t size, const char* eol) : buffer_(buffer), size_(size), eol_(eol) {
    if (size_ > 0) buffer_[0] = '\0';
}

// Writes all n characters or none. One byte is reserved for the terminator: with a size of 10 and
// 4 characters written, 5 more fit. The size test comes first because size_ - 1 would wrap for 0,
// and comparing n with the free room avoids a sum that could overflow.
int Text::AppendN(const char* s, size_t n) {
    if (size_ == 0 || n > size_ - 1 - length_) return err::kRamSecureHandling;
    std::memcpy(buffer_ + length_, s, n);
    length_ += n;
    buffer_[length_] = '\0';
    return 0;
}

int Text::Append(const char* s) { return AppendN(s, std::strlen(s)); }

namespace {
// Common part of Format and FormatIn. The piece is built in a local buffer first, so one that is
// refused leaves the text unchanged. room counts the terminator: a room of 36 allows 35
// characters.
int FormatV(Text& t, size_t room, const char* format, va_list args) {
    char work[kWorkSize];
    if (room > sizeof work) room = sizeof work;
    const int n = std::vsnprintf(work, room, format, args);
    // vsnprintf returns the length the full piece would have had, so a value of room or more means
    // it was cut. A cut piece is refused, not appended.
    if (n < 0 || size_t(n) >= room) return err::kRamSecureHandling;
    return t.AppendN(work, size_t(n));
}
}  // namespace

int Text::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int r = FormatV(*this, kWorkSize, format, args);
    va_end(args);
    return r;
}

int Text::FormatIn(size_t room, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int r = FormatV(*this, room, format, args);
    va_end(args);
    return r;
}

// Can only shorten; a position beyond the end is ignored. CloseText uses it to take back its
// template line.
void Text::Truncate(size_t n) {
    if (n > length_) return;
    length_ = n;
    if (size_ > 0) buffer_[length_] = '\0';
}

// Gives the first non-empty line the prefix first and the others further. Empty lines vanish: "a",
// an empty line and "b" come out as two lines. An empty text writes nothing.
int AppendSplitLines(Text& t, const char* text, const char* first, const char* further) {
    // With "\n" as the line end a carriage return is ordinary text and stays in the line;
    // otherwise either character ends a line.
    const char* breaks = std::strcmp(t.eol(), "\n") == 0 ? "\n" : "\r\n";
    bool isFirst = true;
    const char* p = text;
    while (*p) {
        const size_t n = std::strcspn(p, breaks);
        if (n > 0) {
            if (int r = t.Append(isFirst ? first : further)) return r;
            if (int r = t.AppendN(p, n)) return r;
            if (int r = t.Eol()) return r;
            isFirst = false;
        }
        // Steps over a single break character. The second one of a "\r\n" pair then gives a piece
        // of length 0, which the test above leaves out.
        p += n;
        if (*p) ++p;
    }
    return 0;
}

// Works in place: the end is found first, then the start, and the rest is moved to the front. For
// "  ab " the end is 4 and the start 2, leaving "ab"; a text of blanks becomes empty.
void Trim(char* text) {
    size_t n = std::strlen(text);
    while (n > 0 && std::isspace(static_cast<unsigned char>(text[n - 1]))) --n;
    size_t s = 0;
    while (s < n && std::isspace(static_cast<unsigned char>(text[s]))) ++s;
    // Source and target overlap, which memcpy would not allow.
    std::memmove(text, text + s, n - s);
    text[n - s] = '\0';
}

// Ends the text with "<snap>" and, when asked, a line holding the length and CRC of everything
// from snipPos on. The block is written twice: once with a placeholder to compute over, once with
// the numbers.
int CloseText(Text& t, size_t snipPos, bool withBlock) {
    size_t templatePos = 0;
    if (withBlock) {
        if (int r = t.Format("%sBlockProtection:%s----------------%s%s", t.eol(), t.eol(), t.eol(), t.eol())) return r;
        templatePos = t.length();
        // The doubled percent signs put the literal characters (%5.5d|%4.4X) into the text. A
        // program that checks the CRC has to restore exactly this line first, so changing it
        // breaks such checks.
        if (int r = t.Format("  Support Info CRC: (%%5.5d|%%4.4X)%s", t.eol())) return r;
    }
    if (int r = t.Format("%s<snap>", t.eol())) return r;
    if (!withBlock) return 0;
    // The CRC covers the text with the template line as written; the filled line replaces it.
    const size_t length = t.length() - snipPos;
    // Starts at "<snip>", so a preamble before that mark is not covered, while the "<snap>" just
    // written is.
    const uint16_t crc = BlockCRC16(0, 0xFFFF, reinterpret_cast<const uint8_t*>(t.data() + snipPos),
                                    static_cast<uint32_t>(length));
    t.Truncate(templatePos);
    // A length of 1234 and a CRC of 0xBEEF give (01234|BEEF). That is 12 characters against the
    // placeholder's 13, so with up to six digits of length the new line fits wherever the template
    // did.
    if (int r = t.Format("  Support Info CRC: (%5.5d|%4.4X)%s", int(length), unsigned(crc), t.eol())) return r;
    return t.Format("%s<snap>", t.eol());
}

}  // namespace support

namespace {

using support::Text;
namespace opt = support::opt;

constexpr const char* kNoDevice = "    Currently no Orvex II Family device opened!";

int AppendHeaderBox(Text& t) {
    static constexpr const char* kTop[] = {
        "*********************************************************************",
        "***                                                               ***",
        "***                        Service Request                        ***",
        "***                     launched by a call to                     ***",
        "***                    Velmora Laserdriver DLL                    ***",
        "***                                                               ***",
    };
    // Both branches below fill the same local-time fields. The fixed digit counts in the "Created"
    // line keep it at 69 columns, in line with the frame.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milli = 0;
#ifdef _WIN32
    SYSTEMTIME st;
    GetLocalTime(&st);
    year = st.wYear, month = st.wMonth, day = st.wDay;
    hour = st.wHour, minute = st.wMinute, second = st.wSecond, milli = st.wMilliseconds;
#else
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm lt{};
    const time_t secs = tv.tv_sec;
    localtime_r(&secs, &lt);
    // tm counts years from 1900 and months from 0, and the microseconds are cut to milliseconds:
    // 987654 becomes 987.
    year = lt.tm_year + 1900, month = lt.tm_mon + 1, day = lt.tm_mday;
    hour = lt.tm_hour, minute = lt.tm_min, second = lt.tm_sec, milli = int(tv.tv_usec / 1000);
#endif
    for (const char* line : kTop) {
        if (int r = t.Append(line)) return r;
        if (int r = t.Eol()) return r;
    }
    if (int r = t.Format("***               Created: %4.4d-%2.2d-%2.2d; %2.2d:%2.2d:%2.2d.%3.3d               ***%s", year,
                         month, day, hour, minute, second, milli, t.eol()))
        return r;
    // Closes the box by repeating its blank row and its row of stars, in this order.
    for (const char* line : {kTop[1], kTop[0]}) {
        if (int r = t.Append(line)) return r;
        if (int r = t.Eol()) return r;
    }
    return t.Format("%sComprehensive System Info:%s==========================%s%s", t.eol(), t.eol(), t.eol(),
                    t.eol());
}

// Lists the calling program's text, then this library's name and versions. In verbatim mode the
// caller's text goes in unchanged and no bullets or indents are added; otherwise it is split into
// lines with a bullet before the first.
int AppendCallingSoftware(Text& t, const char* caller, unsigned options) {
    const char* e = t.eol();
    if (int r = t.Format("Calling Software:%s-----------------%s%s", e, e, e)) return r;
    const bool verbatim = options & opt::kCallerVerbatim;
    if (caller && *caller) {
        // The caller's text with its prefixes must fit the work buffer.
        char work[support::kWorkSize];
        // Building the caller's part here caps it at kWorkSize - 1 characters, however much room
        // the final text has. A longer one ends the report with a code.
        Text w(work, sizeof work, e);
        int r = verbatim ? w.Append(caller) : support::AppendSplitLines(w, caller, "  * ", "    ");
        if (r == 0 && verbatim) r = w.Eol();
        if (r) return r;
        if (int r2 = t.Append(work)) return r2;
        if (int r2 = t.Eol()) return r2;
        if (!verbatim)
            if (int r2 = t.Append("  * ")) return r2;
    }
    if (int r = t.Format("DLL:            Orvex2_Lib.dll%s", e)) return r;
    if (!verbatim)
        if (int r = t.Append("    ")) return r;
    return t.Format("Vers/USB-Lib:   %s/%s%s%s", support::kLibVersion, support::kUsbLibVersion, e, e);
}

// Step 6: the table of the family's devices in the work buffer. currentIdx receives the index
// of the row marked as the current device (-1 for none), rows the number of rows.
int CollectDeviceList(Text& list, const char* currentSerial, int* currentIdx, int* rows) {
    const char* e = list.eol();
    static constexpr const char* kSeparator = " +---------+---------------+------------+------------------------------+";
    *currentIdx = -1;
    *rows = 0;
    if (int r = list.Format("%sList of Velmora Laser Devices:%s--------------------------------%s%s", e, e, e, e))
        return r;
    if (int r = list.Format("%s%s | USB-Idx | Product/Model | Serial No. | State                        |%s%s%s",
                            kSeparator, e, e, kSeparator, e))
        return r;
    // Tries each device index. An open device is read through its string descriptors, any other
    // one through ProbeDeviceState; both paths end in a state code, which decides whether the
    // index gets a row and with which word.
    for (int i = 0; i < kDeviceCount; ++i) {
        char product[ORVEX2_DESCRIPTOR_TEXT_SIZE] = "";
        char serial[ORVEX2_DESCRIPTOR_TEXT_SIZE] = "";
        int state = 0;
        uint8_t open = 0;
        ORVEX2_USB_IsOpenDevice(i, &open);
        if (open) {
            const int rs = GetUsbStringDescr(i, 4, serial);
            const int rp = GetUsbStringDescr(i, 2, product);
            // If either descriptor cannot be read, the state becomes one that has no word below,
            // and the index gets no row.
            state = rs == 0 && rp == 0 ? err::kLibAlreadyOpen : err::kLibOpenError;
            serial[sizeof serial - 1] = product[sizeof product - 1] = '\0';
            support::Trim(serial);
        } else {
            char p[ORVEX2_PRODUCT_TEXT_SIZE] = "";
            char s[ORVEX2_SERIAL_TEXT_SIZE] = "";
            state = ProbeDeviceState(i, ORVEX2_PRODUCT_ID, p, s);
            std::snprintf(product, sizeof product, "%s", p);
            std::snprintf(serial, sizeof serial, "%s", s);
        }
        const char* word = state == err::kLibBusy        ? "busy"
                           : state == err::kLibAlreadyOpen ? "open"
                           : state == 0                    ? "ready"
                                                           : nullptr;
        if (!word) {
            // The other codes without a word concern this index alone, so the search goes on with
            // the next one.
            if (state == err::kLibUnknownProbe) break;  // a device of another kind: no higher index
            continue;
        }
        char stateText[40];
        std::snprintf(stateText, sizeof stateText, "%s", word);
        // The row is marked either by its serial number, compared with the one CreateText has read
        // and trimmed, or by being open. The longest mark, "current device (ready)", has 22
        // characters and fits the 28-character column.
        if (std::strcmp(serial, currentSerial) == 0 || state == err::kLibAlreadyOpen) {
            std::snprintf(stateText, sizeof stateText, "current device (%s)", word);
            *currentIdx = i;
        }
        // The widths are minimums: a longer product or serial widens its row, and a row of 128
        // characters or more ends the list with a code.
        if (int r = list.FormatIn(128, " |    %d    | %-13s | %-10s | %-28s |%s", i, product, serial, stateText, e))
            return r;
        ++*rows;
    }
    return list.Format("%s%s%s", kSeparator, e, e);
}

struct NameRule {
    const char* substring;
    const char* name;
};
// Searched from the top, and the first substring found in the descriptor text decides, so the
// order matters if a text contains two of them.
constexpr NameRule kProductNames[] = {
    {"Fennic", "Fennic"},     {"Quenra", "Quenra"},   {"QTL 250", "QTL 250"},
    {"Kyrel/IR", "Kyrel/IR"}, {"Selvin", "Selvin"},   {"Zantor", "Zantor"},
    {"KLD 630", "Orvex KLD 630"}, {"VMintLTS", "VM Inhouse Laser Test Site"},
};

// The product name by its descriptor text, else by the modules of the map.
const char* ProductName(int dev, const char* product) {
    for (const NameRule& rule : kProductNames)
        if (std::strstr(product, rule.substring)) return rule.name;
    // Some module types settle the name at once; 0x71 and 0x45 may only set a provisional one, and
    // the search goes on. A map with 0x71 followed by 0x41 gives "Quenra", one with 0x71 alone
    // ends as "Fennic", and one with none of the listed types stays "Orvex II".
    const char* name = "Orvex II";
    const size_t count = map::Of(dev).modules.size();
    for (size_t m = 0; m < count; ++m) {
        switch (MapModuleType(dev, int16_t(m))) {
        case 0x41: case 0x44: return "Quenra";
        case 0x43: case 0x61: return "QTL 250";
        case 0x72: case 0x73: return "Orvex II with Kyrel/IR";
        case 0x74: return "Selvin or Zantor";
        case 0x42: case 0x46: case 0x4E: return "VM Inhouse Test Site";
        case 0x71: name = "Quenra or Fennic"; break;
        case 0x45: {
            name = "Quenra or Fennic";
            char identity[support::kPumpIdentitySize];
            // The pump's own identity settles the question. If it cannot be read, or no pump
            // reader is registered, the provisional name stands and later modules may still
            // decide.
            if (support::ReadPumpIdentity(dev, int(m), identity) == 0)
                return std::strcmp(identity, "Velmora QUENRA") == 0 ? "Quenra" : "Fennic";
            break;
        }
        default: break;
        }
    }
    // Nothing has settled the provisional name, so it is resolved to "Fennic" here and never
    // reaches the text.
    return std::strcmp(name, "Quenra or Fennic") == 0 ? "Fennic" : name;
}

// Compares whole names: "Orvex II with Kyrel/IR" and "Selvin or Zantor" do not count, so such
// devices still get the "Frametype" line.
bool IsLaserProduct(const char* name) {
    for (const char* n : {"Quenra", "Fennic", "Kyrel/IR", "Selvin", "Zantor"})
        if (std::strcmp(name, n) == 0) return true;
    return false;
}

// Steps 9 to 11: the current device, its last firmware error, driver and operating time.
int AppendCurrentDevice(Text& t, int dev, const char* currentSerial) {
    const char* e = t.eol();
    char product[ORVEX2_DESCRIPTOR_TEXT_SIZE] = "";
    // Here, unlike in the device list, a failed read ends the whole text with its code.
    if (int r = ORVEX2_USB_GetStrDescrByIdx(dev, 2, product)) return r;
    product[sizeof product - 1] = '\0';
    const char* name = ProductName(dev, product);
    char fw[ORVEX2_FW_VERSION_TEXT_SIZE] = "";
    if (int r = t.Format("  * %s%s    USB-Idx.:       %d%s    SerNo.:         %s%s", name, e, dev, e, currentSerial, e))
        return r;
    if (int r = ORVEX2_FWR_GetVersion(dev, fw)) return r;
    if (int r = t.Format("    FW-Version:     %s%s", fw, e)) return r;
    int mode = 0;
    if (int r = ORVEX2_FWR_GetWorkingMode(dev, &mode)) return r;
    const char* modeName = wmode::ModeName(mode);
    if (int r = t.Format("    Working Mode:   \"%s\"%s", *modeName ? modeName : "unknown", e)) return r;
    if (!IsLaserProduct(name)) {
        // The frame is told by the type of map entry 0, the entry AppendModule shows as the
        // backplane.
        const uint8_t frame = MapModuleType(dev, 0);
        const char* frameText = frame == 0xC0 ? "Small Frame" : frame == 0xC8 ? "Large Frame" : "unknown";
        if (int r = t.Format("    Frametype:      %s%s", frameText, e)) return r;
    }

    int code = 0, phase = 0, location = 0, slot = 0;
    // One byte longer than the call's text size, so the terminator set after the call cuts off
    // none of its characters.
    char condition[ORVEX2_FW_CONDITION_TEXT_SIZE + 1] = "";
    if (int r = ORVEX2_FWR_GetLastError(dev, &code, &phase, &location, &slot, condition)) return r;
    condition[ORVEX2_FW_CONDITION_TEXT_SIZE] = '\0';
    if (int r = t.Format("    Last FW Error:  %d (%s)%s", code, support::ErrorText(code).c_str(), e)) return r;
    // Phase, location, slot and condition are shown only with an error; a code of 0 leaves just
    // the line above.
    if (code != 0) {
        // An unknown phase still has its text ("unknown phase!"): the report goes on.
        char phaseText[ORVEX2_FW_PHASE_NAME_SIZE] = "";
        ORVEX2_FWR_DecodeErrPhaseName(phase, phaseText);
        support::Trim(condition);
        if (int r = t.Format("      in Phase:     %d (%s)%s      at Location:  %d%s      in Slot:      %d%s      Condition:    %s%s",
                             phase, phaseText, e, location, e, slot, e, *condition ? condition : "n/a", e))
            return r;
    }
    if (int r = t.Eol()) return r;

    char version[ORVEX2_DRIVER_VERSION_TEXT_SIZE] = "", date[ORVEX2_DRIVER_DATE_TEXT_SIZE] = "";
    char service[ORVEX2_DRIVER_SERVICE_TEXT_SIZE] = "", descriptors[ORVEX2_STR_DESCRIPTOR_TEXT_SIZE] = "";
    if (int r = ORVEX2_USB_GetDriverInfo(dev, version, date, service)) return r;
    // Current firmware has no descriptor 3: the descriptors read before a missing one are shown.
    ORVEX2_USB_GetStrDescriptor(dev, descriptors);
    version[sizeof version - 1] = date[sizeof date - 1] = '\0';
    service[sizeof service - 1] = descriptors[sizeof descriptors - 1] = '\0';
    if (int r = t.Format("    USB Drv.-Vers.: %s [%s]%s    USB Drv.-Srvc.: \"%s\"%s    USB Descriptor: \"%s\"%s", version,
                         date, e, service, e, descriptors, e))
        return r;

    // The last pump in the map wins. The test for > 0 leaves out both "none found" (-1) and entry
    // 0, the backplane.
    int pump = -1;
    const size_t count = map::Of(dev).modules.size();
    for (size_t m = 0; m < count; ++m)
        if (MapModuleType(dev, int16_t(m)) == 0x45) pump = int(m);
    if (pump > 0)
        if (int r = support::AppendPumpOperatingTime(t, dev, pump)) return r;
    return t.Format("%s%s", e, e);
}

// Shows up to three counters, as plain hexadecimal or with their meaning. The loop stops at the
// first one of 255 or less, so UT_3 appears only if UT_1 and UT_2 were both above that.
int AppendUptime(Text& t, int dev, int m, bool decoded) {
    uint32_t ut[3] = {};
    if (int r = ORVEX2_FWR_GetUptimeInfoByMapIdx(dev, m, &ut[0], &ut[1], &ut[2])) return r;
    const char* e = t.eol();
    for (int k = 1; k <= 3 && ut[k - 1] > 255; ++k) {
        const uint32_t v = ut[k - 1];
        int r = 0;
        if (!decoded) {
            r = t.Format("    UT_%1d:           0x%8.8X%s", k, unsigned(v), e);
        } else if (k < 3) {
            // 51 units make one minute, and adding 127 before dividing by 255 rounds to the
            // nearest: 5100 units give 25627 / 255 = 100.5, cut to 100 minutes and shown as 1:40h.
            // The product is formed as a double because five times a large 32-bit counter would
            // wrap.
            const double minutesD = (double(v) * 5 + 127) / 255;
            const long long minutes = (long long)minutesD;
            r = t.Format("    UT_%1d:           0x%8.8X   => %10d units = %5d:%2.2dh %s%s", k, unsigned(v), int(v),
                         int(minutes / 60), int(minutes % 60), k == 1 ? "total  uptime" : "active uptime", e);
        } else {
            // A module without active time would divide by zero; its load factor is 0.
            const double load = ut[1] ? 100.0 * double(ut[2]) / double(ut[1]) : 0.0;
            // With 2000 active units and a UT_3 of 500 the line shows 25.00%.
            r = t.Format("    UT_%1d:           0x%8.8X   => %10d units = %8.2f%% power load factor (100%%*ut_3/ut_2)%s", 3,
                         unsigned(v), int(v), load, e);
        }
        if (r) return r;
    }
    return 0;
}

// Step 12 for one map entry; secondary modules are skipped.
int AppendModule(Text& t, int dev, int m, unsigned options) {
    const char* e = t.eol();
    int slot = 0;
    uint8_t primary = 0, backplane = 0, hasUptime = 0;
    // The slot number, the primary mark and the uptime flag come from this one call; a failure
    // ends the text, whereas a module that is not primary returns 0 and the caller goes on.
    if (int r = ORVEX2_FWR_GetModuleInfoByMapIdx(dev, m, &slot, &primary, &backplane, &hasUptime)) return r;
    if (!primary) return 0;
    // Slot -1 always names map entry 0, so it serves that entry alone.
    const int slotArg = m == 0 ? -1 : slot;
    const uint8_t type = MapModuleType(dev, int16_t(m));
    uint16_t format = 0;
    char abbreviation[ORVEX2_MODULE_ABBR_SIZE] = "";
    char serial[ORVEX2_SERIAL_TEXT_SIZE] = "";
    if (int r = ORVEX2_COM_GetFormatVersion(dev, slotArg, 1, &format)) return r;
    ORVEX2_COM_DecodeModuleTypeAbbr(type, abbreviation);
    if (int r = ORVEX2_COM_GetSerialNumber(dev, slotArg, 1, serial)) return r;
    support::Trim(serial);

    int r = m == 0 ? t.FormatIn(36, "%s  * Backplane:%s", e, e) : t.FormatIn(36, "%s  * Slot %3.3d:%s", e, slot, e);
    // The high byte is printed without a leading zero and the low byte with two digits, both
    // hexadecimal: 0x0123 becomes "1.23" and 0x0A05 becomes "A.05".
    if (r == 0) r = t.FormatIn(36, "    Format Vers.:   %hhX.%2.2hhX%s", uint8_t(format >> 8), uint8_t(format), e);
    if (r) return r;
    if (options & opt::kMuxPath) {
        // The backplane has no slot to translate, so it keeps this fixed path.
        char path[ORVEX2_SLOT_PATH_TEXT_SIZE] = "00,00,00";
        if (m != 0)
            if (int r2 = ORVEX2_COM_Slot2PathString(dev, slot, path)) return r2;
        if (int r2 = t.Format("    Mux-Path:       %s%s", path, e)) return r2;
    }
    char label[ORVEX2_SHORT_INFO_SIZE] = "", release[ORVEX2_SHORT_INFO_SIZE] = "", revision[ORVEX2_SHORT_INFO_SIZE] = "";
    char memo[ORVEX2_MEMO_SIZE] = "";
    if (int r2 = ORVEX2_COM_GetSupplementaryInfos(dev, slotArg, 1, label, release, revision, memo)) return r2;
    memo[sizeof memo - 1] = '\0';
    if (int r2 = t.Format("    Type:           %s%s    SerNo.:         %s%s", abbreviation, e, serial, e)) return r2;
    // An overview entry ends here, after the type and serial number; label, memo, pump descriptor,
    // uptime and module dump are left out. The supplementary read above has already been made, so
    // its failure ends an overview too.
    if (options & opt::kOverview) return 0;
    support::Trim(label);
    if (int r2 = t.Format("    Label:          %s%s    Release:        %s%s    Revision:       %s%s", label, e, release, e,
                          revision, e))
        return r2;
    {
        char work[support::kWorkSize];
        Text w(work, sizeof work, e);
        // The memo's line breaks become rows with the bar aligned under the first; an empty memo
        // adds nothing.
        if (int r2 = support::AppendSplitLines(w, memo, "    Memo:           |  ", "                    |  ")) return r2;
        if (int r2 = t.Append(work)) return r2;
    }
    if (type == 0x45) {
        char identity[support::kPumpIdentitySize];
        // A failed read only drops this line and the entry goes on. The width passed equals the
        // text's own length, so nothing is padded.
        if (support::ReadPumpIdentity(dev, m, identity) == 0)
            if (int r2 = t.Format("    Descriptor:     AGX for %*s%s", int(std::strlen(identity)), identity, e)) return r2;
    }
    if (hasUptime)
        if (int r2 = AppendUptime(t, dev, m, options & opt::kDecodeUptime)) return r2;
    // The module's own lines come last, and the option that decodes the uptime also decides
    // whether they are decoded.
    return support::AppendModuleDump(t, dev, m, slot, type, options & opt::kDecodeUptime);
}

// Puts the sections together in their fixed order, each one subject to its option bit. The first
// non-zero code ends the work, with the text so far left in t.
int CreateText(int dev, const char* preamble, const char* caller, unsigned options, Text& t) {
    const char* e = t.eol();
    size_t snipPos = 0;
    if (!(options & opt::kNoPreamble) && preamble && *preamble) {
        if (int r = t.Append(preamble)) return r;
        if (int r = t.Eol()) return r;
    }
    if (!(options & opt::kNoMarks)) {
        // Remembered after the preamble, so that CloseText computes its CRC from the "<snip>" mark
        // on.
        snipPos = t.length();
        if (int r = t.Format("<snip>%s%s", e, e)) return r;
    }
    if (!(options & opt::kNoHeader))
        if (int r = AppendHeaderBox(t)) return r;
    if (!(options & opt::kNoCallingSoftware))
        if (int r = AppendCallingSoftware(t, caller, options)) return r;

    char currentSerial[ORVEX2_SERIAL_TEXT_SIZE] = "";
    // A failed read does not end the report: the zeros stand in, and the value is used both to
    // mark the list's row and in the device section.
    if (ORVEX2_COM_GetSerialNumber(dev, -1, 1, currentSerial) != 0) std::strcpy(currentSerial, "00000000");
    support::Trim(currentSerial);
    // The table is built aside because the number of rows is known only afterwards: with none it
    // is dropped for a single line, and with more than one the heading that follows it differs.
    char work[support::kWorkSize];
    Text list(work, sizeof work, e);
    int currentIdx = -1, rows = 0;
    if (int r = CollectDeviceList(list, currentSerial, &currentIdx, &rows)) return r;

    bool withDevice = false;
    if (rows == 0) {
        if (int r = t.Format("%s%s", kNoDevice, e)) return r;
    } else {
        if (int r = t.Append(work)) return r;
        if (int r = t.Eol()) return r;
        int r = rows > 1 ? t.Format("Current Device:%s---------------%s%s", e, e, e)
                         : t.Format("Velmora Laser Device:%s-----------------------%s%s", e, e, e);
        if (r) return r;
        // The device sections need the list's current row to be the very index the caller asked
        // for; otherwise the text says that no device is opened and goes on with the computer
        // section.
        withDevice = currentIdx >= 0 && currentIdx == dev;
        if (!withDevice)
            if (int r2 = t.Format("%s%s", kNoDevice, e)) return r2;
    }
    if (withDevice) {
        if (int r = AppendCurrentDevice(t, dev, currentSerial)) return r;
        const bool overview = options & opt::kOverview;
        if (int r = t.Format(overview ? "  Installed Modules (Overview):%s  -----------------------------%s"
                                      : "  Installed Modules:%s  ------------------%s",
                             e, e))
            return r;
        const int count = int(map::Of(dev).modules.size());
        for (int m = 0; m < count; ++m)
            if (int r = AppendModule(t, dev, m, options)) return r;
        if (int r = t.Eol()) return r;
    }
    // CreateText receives no Wine flag; the "\n" line end, which the export chooses only under
    // Wine, carries that information.
    if (!(options & opt::kNoComputer))
        if (int r = support::AppendComputer(t, std::strcmp(e, "\n") == 0)) return r;
    // Without marks there is no "<snap>" and no CRC block either, whatever the option for the
    // closing block says.
    if (options & opt::kNoMarks) return 0;
    return support::CloseText(t, snipPos, !(options & opt::kNoClosingBlock));
}

}  // namespace

// Checks its arguments, picks the line end and hands the caller's buffer to CreateText. When a
// later step fails, the buffer keeps the terminated part written so far, so the return code has to
// be checked before the text is taken as complete.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_FWR_CreateSupportRequestText(int dev, const char* preamble, const char* callingSoftware,
                                                                 unsigned int options, int bufferLength, char* buffer) {
    if (int r = EnterDeviceExport(dev)) return r;
    if (!buffer) return err::kLibIllegalParameter;
    if (bufferLength < 1) return err::kRamSecureHandling;
    // Done before the map check, so a device without a map leaves an empty string and not the
    // buffer's old content.
    buffer[0] = '\0';
    if (!DeviceStates[dev].MapPresent) return err::kLibNoMap;
    const unsigned o = support::DecodeOptions(options);
    uint8_t wine = 0;
    if (int r = ORVEX2_LIB_IsRunningOnWine(&wine)) return r;
    const char* eol = wine ? "\n" : "\r\n";
    Text t(buffer, size_t(bufferLength), eol);
    return CreateText(dev, preamble, callingSoftware, o, t);
}
