// The delay oscillator's lines of the support request: state, firmware, the descriptor and
// calibration pages and the hardware parameters.
#include "ckgx_worker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/byte_order.h"
#include "core/support_dumps.h"
#include "orvex2_lib.h"

namespace ckgx {

namespace {

using namespace support;

// A text field of a page, bounded by the next field.
std::string PageText(const uint8_t* page, size_t at, size_t end) {
    const char* p = reinterpret_cast<const char*>(page + at);
    // A text that fills its field has no terminating zero, so the search stops at the start of the
    // next field.
    return std::string(p, strnlen(p, end - at));
}

// Reads a page and checks its tag; false with the line written when it is not usable.
int ReadTaggedPage(Text& t, int dev, int slot, int page, const char* tag, const char* label, uint8_t* data, bool* ok) {
    // The returned value is only the result of writing to the text, and nonzero ends the dump.
    // Whether the page can be used is told through ok alone.
    const char* e = t.eol();
    *ok = false;
    T_CKGX_FW_PAGE p{};
    // A failed read becomes a line of the dump instead of its result, so the sections after it are
    // still written.
    if (int r = ORVEX2_CKGX_FWReadPage(dev, slot, page, &p))
        return t.Format("    %s  error %d on reading: \"%s\"%s", label, r, ErrorText(r).c_str(), e);
    // Exactly eight bytes are compared, without a terminator, so each tag passed in has to be
    // eight characters long.
    if (std::memcmp(p.data, tag, 8) != 0) return t.Format("    %s  <not found>%s", label, e);
    std::memcpy(data, p.data, sizeof p.data);
    *ok = true;
    return t.Format("    %s%s", label, e);
}

// Both descriptor pages share this layout from byte 32 on: file name to 95, file date to 119, burn
// date to 143, name of the burner to 175, then the length as four bytes, low byte first.
int AppendDescriptorFields(Text& t, const uint8_t* d) {
    const char* e = t.eol();
    return t.Format("      from file:    \"%s\"%s      dated:        %s%s      length:       %d bytes%s      burned:       %s%s"
                    "      by:           %s%s",
                    PageText(d, 32, 96).c_str(), e, PageText(d, 96, 120).c_str(), e,
                    int(byte_order::U32Le(d + 176)), e,
                    PageText(d, 120, 144).c_str(), e, PageText(d, 144, 176).c_str(), e);
}

int AppendOscillator(Text& t, int dev, int slot) {
    const char* e = t.eol();
    uint16_t state = 0;
    int16_t error = 0;
    ORVEX2_CKGX_GetStatusError(dev, slot, &state, &error);
    char stateText[ORVEX2_CKGX_STATE_TEXT_SIZE] = "";
    ORVEX2_CKGX_DecodeModuleState(state, stateText);
    stateText[sizeof stateText - 1] = '\0';
    if (int r = t.Format("    CKGX-State:     \"%s\"%s", stateText, e)) return r;
    if (state & 0x10)
        if (int r = t.Format("    Last HW error:  %d%s             i.e.:  \"%s\"%s", int(error), e, ErrorText(error).c_str(), e))
            return r;
    uint32_t v = 0;
    ORVEX2_CKGX_GetFWVersion(dev, slot, &v);
    // The version word is split as 8, 8 and 16 bits: 0x01020003 prints as 1.2.3.
    if (int r = t.Format("    FW Build-Info:  %hhd.%hhd.%hd%s", char(v >> 24), char(v >> 16), short(v), e)) return r;

    uint8_t d[256];
    bool ok = false;
    if (int r = ReadTaggedPage(t, dev, slot, 0x3F00, "VMHWCKGX", "HW Descriptor:", d, &ok)) return r;
    if (ok) {
        // The version is stored low byte first, so 0x0100 means d[9] = 1 and d[8] = 0, printed as
        // 1.0. The fields behind it are interpreted only for this version; with another one only
        // its number is shown.
        int r = byte_order::U16Le(d + 8) == 0x0100
                    ? t.Format("      with PCB:     %hhd.%hhd%s      initial FW:   %hhd.%hhd%s      calibr.table: %hhd.%hhd%s", d[11],
                               d[10], e, d[13], d[12], e, d[15], d[14], e)
                    : t.Format("    Descr.-Vers.:   unknown version (%hhd.%hhd)%s", d[9], d[8], e);
        if (r == 0 && byte_order::U16Le(d + 8) == 0x0100) r = AppendDescriptorFields(t, d);
        if (r) return r;
    }
    if (int r = ReadTaggedPage(t, dev, slot, 0x3F01, "CKGXCALT", "Calibr. Table:", d, &ok)) return r;
    if (ok) {
        if (byte_order::U16Le(d + 8) == 0x0100) {
            if (int r = t.Format("      table vers.:  %d.%d%s", 1, 0, e)) return r;
            // Rows of 16 bytes from byte 12: the page holds 15 of them.
            const unsigned rows = std::min<unsigned>(d[10], (256 - 12) / 16), bytes = std::min<unsigned>(d[11], 16);
            // Row count and row width come from the page and are therefore capped: a count of 20
            // gives 15 rows, the last of which covers bytes 236 to 251 and stays inside the page.
            for (unsigned row = 0; row < rows; ++row) {
                // Each row is put together in its own buffer and appended in one go, so the text
                // receives whole rows.
                char work[kWorkSize];
                Text line(work, sizeof work, e);
                int r = line.Append("                    ");
                for (unsigned b = 0; b < bytes && r == 0; ++b) r = line.Format("%2.2X ", d[12 + 16 * row + b]);
                if (r == 0) r = line.Eol();
                if (r || (r = t.Append(work))) return r;
            }
        } else if (int r = t.Format("    table vers.:    unknown version (%hhd.%hhd)%s", d[9], d[8], e)) {
            return r;
        }
    }
    if (int r = ReadTaggedPage(t, dev, slot, 0, "VMFWCKGX", "FW Descriptor:", d, &ok)) return r;
    if (ok) {
        int r = byte_order::U16Le(d + 8) == 0x0100
                    ? t.Format("      for PCB:      %hhd.%hhd%s      current FW:   %hhd.%hhd%s", d[11], d[10], e, d[13], d[12], e)
                    : t.Format("    Descr.-Vers.:   unknown version (%hhd.%hhd)%s", d[9], d[8], e);
        if (r == 0 && byte_order::U16Le(d + 8) == 0x0100) r = AppendDescriptorFields(t, d);
        if (r) return r;
    }

    uint16_t hw[8] = {};
    // The parameters are the last part of the section, so a failed read can end it here with the
    // error line as its result.
    if (int r = ORVEX2_CKGX_GetHWParams(dev, slot, hw))
        return t.Format("    HW Parameters:  error %d on reading: \"%s\"%s", r, ErrorText(r).c_str(), e);
    if (int r = t.Format("    HW Parameters:%s", e)) return r;
    for (int k = 0; k < 3; ++k) {
        // Readings above 500 are shown as not connected instead of as a temperature.
        int r = hw[k] > 500 ? t.Format("      Temperature %d:   <n.c.>%s", k + 1, e)
                            : t.Format("      Temperature %d: %4.1f" CP1252_DEG "C  = %5.1f" CP1252_DEG "F%s", k + 1, double(hw[k]),
                                       Fahrenheit(hw[k]), e);
        if (r) return r;
    }
    // The four voltages arrive in millivolts, so 3300 prints as 3.30 V; the AUX reading is printed
    // as the plain number.
    return t.Format("      Voltage     1:   %7.2f V%s      Voltage     2:   %7.2f V%s      Voltage     3:   %7.2f V%s"
                    "      Voltage     4:   %7.2f V%s      AUX          :  %5d%s",
                    hw[3] * 0.001, e, hw[4] * 0.001, e, hw[5] * 0.001, e, hw[6] * 0.001, e, int(hw[7]), e);
}

}  // namespace

// Device and slot are enough, since the section obtains its data through the module's exports; the
// other arguments are ignored.
int AppendSupportDump(support::Text& t, int dev, int, int slot, uint8_t, bool) { return AppendOscillator(t, dev, slot); }

}  // namespace ckgx
