// The visible laser's lines of the support request: device type, options and the pump
// controller's registers.
#include "kyr_dov_worker.h"

#include <cstdio>
#include <cstring>

#include "core/error_codes.h"
#include "core/support_dumps.h"
#include "orvex2_lib.h"

namespace kyr_dov {

namespace {

using namespace support;

struct PumpRegister {
    uint8_t reg;
    const char* label;
};
// Lines are printed in this order. A register that PumpRegisterWidth does not accept would show an
// error text in place of its value. The labels share one width so that the values line up.
constexpr PumpRegister kPumpRegisters[] = {
    {0x00, "      - ID:         "}, {0x01, "      - FW Version: "}, {0x02, "      - State:      "},
    {0x06, "      - Intensity:  "}, {0x07, "      - Seed-Trig.: "}, {0x08, "      - Fan-PWM:    "},
    {0x10, "      - Temp. C1:   "}, {0x11, "      - Temp. C2:   "}, {0x12, "      - Temp. C3:   "},
    {0x13, "      - Temp. P1:   "}, {0x14, "      - Curr. P1:   "}, {0x15, "      - Temp. P2:   "},
    {0x16, "      - Curr. P2:   "}, {0x17, "      - Temp. P3:   "}, {0x19, "      - PRF/U(frq): "},
    {0x1A, "      - Temp. Sys:  "}, {0x1B, "      - Curr. VIN:  "}, {0x1C, "      - Vltg. VIN:  "},
};

int AppendVisibleLaser(Text& t, int dev, int m) {
    const char* e = t.eol();
    char type[ORVEX2_KYR_DOV_DEVICE_TYPE_TEXT_SIZE + 1] = "";
    uint8_t cw = 0, fan = 0;
    // On failure the outputs keep their initial values, and the dump then shows an empty type and
    // both options as no.
    KYR_DOV_GetDeviceType(dev, m, type, &cw, &fan);
    // The type arrives as a fixed-size block that may have no terminator of its own, so the last
    // byte is forced to zero.
    type[sizeof type - 1] = '\0';
    if (int r = t.Format("    Device-Type:    %s%s    Options:%s      - CW:         %s%s      - FanSwitch:  %s%s    Pump-Registers:%s",
                         type, e, e, cw ? "yes" : "no", e, fan ? "yes" : "no", e, e))
        return r;
    for (const PumpRegister& pr : kPumpRegisters) {
        uint32_t v = 0;
        // A failed read puts its error text on the register's line, and the dump goes on with the
        // next register.
        const int rr = KYR_DOV_ReadPumpRegister(dev, m, pr.reg, &v);
        const uint16_t w = uint16_t(v);
        int r = 0;
        if (rr != 0) {
            r = t.Format("%s%s%s", pr.label, ErrorText(rr).c_str(), e);
        } else if (pr.reg == 0x00) {
            // The identity's bytes as characters; non-printing ones as dots, so the text stays a text.
            r = t.Format("%s0x%8.8X = %c%c%c%c%s", pr.label, v, Printable(v & 0xFF), Printable(v >> 8 & 0xFF),
                         Printable(v >> 16 & 0xFF), Printable(v >> 24), e);
        } else if (pr.reg == 0x01) {
            // High byte first, then low byte: 0x0103 is shown as 1.3.
            r = t.Format("%s0x%4.4hX     = %d.%d%s", pr.label, w, w >> 8, w & 0xFF, e);
        } else if (pr.reg == 0x02) {
            char lines[2048] = "";
            r = t.Format("%s0x%4.4hX     = decoded:%s", pr.label, w, e);
            // The indent of 20 label characters plus 12 puts the bullets under the word "decoded".
            // The nine lines have at most 60 characters each, well within the buffer.
            if (r == 0 && KYR_DOV_FormatPumpState(w, lines, sizeof lines, int(std::strlen(pr.label)) + 12) != 0)
                r = err::kRamSecureHandling;
            if (r == 0) r = t.Append(lines);
        } else if (pr.reg == 0x06) {
            // Signed tenths of a percent: 0x02EE is 750 and is shown as 75.0%.
            r = t.Format("%s0x%4.4hX     = %.1f%%%s", pr.label, w, int16_t(w) * 0.1, e);
        } else if (pr.reg == 0x07) {
            r = t.Format("%s0x%4.4hX     = %striggered%s", pr.label, w, w == 0 ? "not " : "", e);
        } else if (pr.reg == 0x08) {
            r = t.Format("%s0x%4.4hX     = fan switched %s%s", pr.label, w, w ? "on" : "off", e);
        } else {
            // The remaining registers are shown as signed decimals, so 0xFFF6 reads -10.
            r = t.Format("%s0x%4.4hX     =%5hd%s", pr.label, w, int16_t(w), e);
        }
        // Reached with an error when text could not be formatted or added, not when a register
        // read failed.
        if (r) return r;
    }
    return 0;
}

}  // namespace

// Slot, type and the decoded flag make no difference to these lines.
int AppendSupportDump(support::Text& t, int dev, int m, int, uint8_t, bool) { return AppendVisibleLaser(t, dev, m); }

}  // namespace kyr_dov
