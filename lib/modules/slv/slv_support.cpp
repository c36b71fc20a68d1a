// The three-wavelength laser's lines of the support request: its control registers, decoded.
#include "slv_worker.h"

#include <cstdio>
#include <cstring>

#include "core/byte_order.h"
#include "core/support_dumps.h"

namespace slv {

namespace {

using namespace support;

// The code is the top nibble of the on-time register, one bit per unit: 1 gives ns, 2
// microseconds, 4 ms. 8 falls through to no prefix, which means plain seconds.
const char* UnitPrefix(unsigned code) { return code == 1 ? "n" : code == 2 ? CP1252_MICRO : code == 4 ? "m" : ""; }

// The list entry whose command byte (masked) equals the value; -1 and "unknown" for none.
int ListEntry(Consts* c, size_t commands, size_t texts, uint8_t value, uint8_t mask, size_t textSize, char* text) {
    // Filled in first so that the null and the no-match return both leave a printable text. The
    // buffer needs at least 8 bytes for it, and textSize + 1 for a match.
    std::strcpy(text, "unknown");
    if (!c) return -1;
    for (int i = 0; i < c->lists.count(commands); ++i)
        if ((c->lists.number(commands, i) & mask) == value) {
            // The precision ends the read after textSize characters, so a list text that fills its
            // field without a terminator is not overrun.
            std::snprintf(text, textSize + 1, "%.*s", int(textSize), c->lists.text(texts, i));
            Trim(text);
            return i;
        }
    return -1;
}

int AppendSlvRegister(Text& t, int dev, int m, uint8_t reg, Consts* consts) {
    const char* e = t.eol();
    const unsigned w = SLV_GetRegisterWidth(reg);
    uint8_t b[8] = {};
    // A register missing from the table (width 0) or a failed read adds no line and still returns
    // 0, so the dump goes on with the next one.
    if (w == 0 || SLV_ReadRegister(dev, m, reg, b) != 0) return 0;
    char name[24];
    SLV_GetRegisterName(reg, name, sizeof name);
    const char* label = "      - Reg ";
    const unsigned short r16 = reg;
    const uint32_t v32 = byte_order::U32Le(b);
    const uint16_t v16 = byte_order::U16Le(b);
    if (w == 6) {
        char text[7];
        for (int i = 0; i < 6; ++i) text[i] = Printable(b[i]);
        text[6] = '\0';
        return t.Format("%s0x%2.2hX    %s =   '%s'%s", label, r16, name, text, e);
    }
    if (w == 5)
        return t.Format("%s0x%2.2hX    %s = 0x%2.2X%2.2X%2.2X%2.2X%2.2X%s", label, r16, name, b[0], b[1], b[2], b[3], b[4], e);
    if (w == 4 && reg == 0x01)
        return t.Format("%s0x%2.2hX    %s = 0x%8.8X ==> V%hu.%hu.%hu.%hu%s", label, r16, name, v32, (unsigned short)b[0],
                        (unsigned short)b[1], (unsigned short)b[2], (unsigned short)b[3], e);
    if (w == 4 && reg == 0x15) {
        // Bit 24 wins over bit 25. For example 0x20000019 has neither and prints 2.5 microseconds,
        // enabled: 0x19 is 25 tenths, and the top nibble 2 selects the unit.
        const char* mode = (v32 & 0x01000000) ? "disabled" : (v32 & 0x02000000) ? "invers" : "enabled";
        return t.Format("%s0x%2.2hX    %s = 0x%8.8X = %5.1f %ss (%s)%s", label, r16, name, v32, double(float(v32 & 0x3FFF) * 0.1f),
                        UnitPrefix(v32 >> 28), mode, e);
    }
    if (w == 4) return t.Format("%s0x%2.2hX    %s = 0x%8.8X = %u%s", label, r16, name, v32, v32, e);
    if (w == 2) {
        const unsigned short v = v16;
        switch (reg) {
        case 0x06: return t.Format("%s0x%2.2hX    %s =     0x%4.4hX ==> Class %s Laser%s", label, r16, name, v, (v & 1) ? "IV" : "3b", e);
        case 0x08: return t.Format("%s0x%2.2hX    %s =     0x%4.4hX ==> %6.3f " CP1252_DEG "C%s", label, r16, name, v, double(float(v) * 0.001f), e);
        case 0x13: {
            // The top three bits count factors of 1000: 0x4050 has 2 there and 0x50 = 80 below, so
            // it prints 80 MHz.
            const unsigned p = v >> 13;
            return t.Format("%s0x%2.2hX    %s =     0x%4.4hX = %3d %sHz%s", label, r16, name, v, int(v & 0x3FF),
                            p == 1 ? "k" : p == 2 ? "M" : "", e);
        }
        case 0x14: {
            // Bit 15 without bit 14 marks a magnitude in the low 15 bits, so 0x83E8 is -1.000 V.
            // Other words are read as two's complement, where 0xFC18 is -1.000 V as well.
            const int level = (v & 0x8000) && !(v & 0x4000) ? -int(v & 0x7FFF) : int(int16_t(v));
            return t.Format("%s0x%2.2hX    %s =     0x%4.4hX = %7.3f V%s", label, r16, name, v, level * 0.001, e);
        }
        case 0x21: case 0x22: case 0x23:
            return t.Format("%s0x%2.2hX    %s =     0x%4.4hX = %.1f %%%s", label, r16, name, v, v * 0.1, e);
        default: return t.Format("%s0x%2.2hX    %s =     0x%4.4hX = %hu%s", label, r16, name, v, v, e);
        }
    }
    if (w == 1 && reg == 0x02) {
        int nm = 0;
        // The register holds one bit per wavelength, so shifting 1, 2 or 4 right gives index 0, 1
        // or 2. A failed lookup prints 0 nm instead of ending the dump.
        if (SLV_DecodeWavelength(dev, m, b[0] >> 1, &nm) != 0) nm = 0;
        return t.Format("%s0x%2.2hX    %s =       0x%2.2hhX ==> Idx=%d: %d nm%s", label, r16, name, b[0], b[0] >> 1, nm, e);
    }
    if (w == 1 && (reg == 0x11 || reg == 0x12)) {
        char text[kSourceTextSize + 1];
        // The mode is compared as a whole byte. For the source, bit 7 (the gate impedance) is
        // masked off on both sides, so it cannot hide a match.
        const int index = reg == 0x11 ? ListEntry(consts, kModeCommands, kModeTexts, b[0], 0xFF, kModeTextSize, text)
                                      : ListEntry(consts, kSourceCommands, kSourceTexts, b[0] & 0x7F, 0x7F,
                                                  kSourceTextSize, text);
        return t.Format("%s0x%2.2hX    %s =       0x%2.2hhX ==> Idx=%d: '%s'%s", label, r16, name, b[0], index, text, e);
    }
    return t.Format("%s0x%2.2hX    %s =       0x%2.2hhX%s", label, r16, name, b[0], e);
}

int AppendThreeWavelength(Text& t, int dev, int m) {
    if (int r = t.Format("    Ctrl Registers:%s", t.eol())) return r;
    Consts* consts = nullptr;
    // Without the constants the registers are still dumped; mode and source then show as
    // "unknown".
    if (SLV_ReadUIConsts(dev, m, &consts) != 0) consts = nullptr;
    for (int reg = 0x00; reg <= 0x6F; ++reg) {
        if (reg == 0x24) reg = 0x60;  // 0x24..0x5F are not dumped
        if (int r = AppendSlvRegister(t, dev, m, uint8_t(reg), consts)) return r;
    }
    return 0;
}

}  // namespace

int AppendSupportDump(support::Text& t, int dev, int m, int, uint8_t, bool) { return AppendThreeWavelength(t, dev, m); }

}  // namespace slv
