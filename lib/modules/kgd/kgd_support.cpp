// The controller's lines of the support request: its temperature and the supply voltages
// against their calibrated ranges (a laser-head driver tester shows the voltages only).
#include "kgd_worker.h"

#include <cstdio>
#include <cstring>

#include "core/error_codes.h"
#include "core/support_dumps.h"

namespace kgd {

namespace {

using namespace support;

int AppendController(Text& t, int dev, int m, int slot, uint8_t type) {
    const char* e = t.eol();
    T_KGD_VoltageRanges cal{};
    // Puts back the path that was active before it, so the module has to be selected again below
    // before anything is measured.
    if (int r = KGD_LoadVoltageCalibration(dev, slot, &cal)) return r;
    const map::Module* mod = map::ModuleAt(dev, m);
    if (!mod) return err::kLibIllegalParameter;
    // The readers talk to the devices of the active path.
    if (int r = map::SelectModule(dev, *mod)) return r;
    // Just this type has its temperature read; the other prints a notice instead.
    if (type == 0x40) {
        float celsius = 0;
        if (int r = KGD_GetTemperature(dev, &celsius)) return r;
        if (int r = t.Format("    Temperature:    %4.1f" CP1252_DEG "C  = %5.1f" CP1252_DEG "F%s", celsius, Fahrenheit(celsius), e)) return r;
    } else {
        if (int r = t.Format("%s    !!! HDT - modules need to run in VM-internal environment !!!%s%s", e, e, e)) return r;
    }
    if (int r = t.Format("    Int. Voltages:                        min.      cur.      max.%s", e)) return r;
    for (int j = 0; j < kInputs; ++j) {
        uint16_t raw = 0;
        // The mean of four readings, rounded to a multiple of 16 because the scaling drops the low
        // four bits. An input that fails ends the report with its code.
        if (int r = KGD_GetVoltage(dev, j, cal.wADCControl, &raw)) return r;
        // Reading and limits pass through the same factor and offset, so they compare in volts.
        const float cur = KGD_ScaleAdcValue(cal, j, raw);
        const float min = KGD_ScaleAdcValue(cal, j, cal.wMinVoltage[j]);
        const float max = KGD_ScaleAdcValue(cal, j, cal.wMaxVoltage[j]);
        const char* mark = "";
        if (min <= cur && cur > max) mark = "  too high!";
        else if (cur < min && (j != 5 || cur > 4480.0f)) mark = "  too low!";
        // One byte more than the field, so the name ends even when its characters fill the field.
        char name[sizeof cal.cADCInpNam[j] + 1];
        std::memcpy(name, cal.cADCInpNam[j], sizeof cal.cADCInpNam[j]);
        name[sizeof cal.cADCInpNam[j]] = '\0';
        // Room for the 22 columns printed below plus the terminator. A name of up to 20 characters
        // keeps its closing parenthesis; a longer one is cut.
        char label[23];
        std::snprintf(label, sizeof label, "(%s)", name);
        if (int r = t.Format("      line %1d %*s:    %5.2fV    %5.2fV    %5.2fV%s%s", j, 22, label, min, cur, max, mark, e))
            return r;
    }
    return 0;
}

}  // namespace

int AppendSupportDump(support::Text& t, int dev, int m, int slot, uint8_t type, bool) { return AppendController(t, dev, m, slot, type); }

}  // namespace kgd
