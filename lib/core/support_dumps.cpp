// The module dumps of the support-request text. Each family's values come from its own
// readers; only the controller's failures end the text.
#include "support_dumps.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "error_codes.h"
#include "export_frame.h"
#include "module_map.h"
#include "modules/agx/agx_worker.h"
#include "modules/bpx/bpx_worker.h"
#include "modules/kgd/kgd_worker.h"
#include "modules/kyr_dov/kyr_dov_worker.h"
#include "modules/pfx/pfx_worker.h"
#include "modules/slv/slv_worker.h"
#include "modules/tbx/tbx_worker.h"
#include "orvex2_lib.h"

namespace support {

namespace {

// Code page 1252: degree, micro and per-mille signs.
#define DEG "\xB0"
#define MICRO "\xB5"
#define PERMILLE "\x89"

double Fahrenheit(double celsius) { return celsius * 1.8 + 32; }

std::string ErrorText(int code) {
    char text[ORVEX2_ERROR_TEXT_SIZE] = "";
    ORVEX2_LIB_DecodeError(code, text);
    return text;
}

// --- controller ---------------------------------------------------------------------------

int AppendController(Text& t, int dev, int m, int slot, uint8_t type) {
    const char* e = t.eol();
    T_KGD_VoltageRanges cal{};
    if (int r = kgd::KGD_LoadVoltageCalibration(dev, slot, &cal)) return r;
    const map::Module* mod = map::ModuleAt(dev, m);
    if (!mod) return err::kLibIllegalParameter;
    // The readers talk to the devices of the active path.
    if (int r = map::SelectModule(dev, *mod)) return r;
    if (type == 0x40) {
        float celsius = 0;
        if (int r = kgd::KGD_GetTemperature(dev, &celsius)) return r;
        if (int r = t.Format("    Temperature:    %4.1f" DEG "C  = %5.1f" DEG "F%s", celsius, Fahrenheit(celsius), e)) return r;
    } else {
        if (int r = t.Format("%s    !!! HDT - modules need to run in VM-internal environment !!!%s%s", e, e, e)) return r;
    }
    if (int r = t.Format("    Int. Voltages:                        min.      cur.      max.%s", e)) return r;
    for (int j = 0; j < kgd::kInputs; ++j) {
        uint16_t raw = 0;
        if (int r = kgd::KGD_GetVoltage(dev, j, cal.wADCControl, &raw)) return r;
        const float cur = kgd::KGD_ScaleAdcValue(cal, j, raw);
        const float min = kgd::KGD_ScaleAdcValue(cal, j, cal.wMinVoltage[j]);
        const float max = kgd::KGD_ScaleAdcValue(cal, j, cal.wMaxVoltage[j]);
        const char* mark = "";
        if (min <= cur && cur > max) mark = "  too high!";
        else if (cur < min && (j != 5 || cur > 4480.0f)) mark = "  too low!";
        char name[sizeof cal.cADCInpNam[j] + 1];
        std::memcpy(name, cal.cADCInpNam[j], sizeof cal.cADCInpNam[j]);
        name[sizeof cal.cADCInpNam[j]] = '\0';
        char label[23];
        std::snprintf(label, sizeof label, "(%s)", name);
        if (int r = t.Format("      line %1d %*s:    %5.2fV    %5.2fV    %5.2fV%s%s", j, 22, label, min, cur, max, mark, e))
            return r;
    }
    return 0;
}

// --- pulse waveform --------------------------------------------------------------------------

unsigned CalValue(int dev, int m, const char* tag, int row, int field) {
    int16_t v = 0;
    if (row >= 0 && row <= 0xFF) pfx::GetCalTableVal(dev, m, tag, uint8_t(row), uint8_t(field), &v);
    return uint16_t(v);
}

constexpr const char* kSep4 = "      +-------------+-------------+-------------+-------------+";
constexpr const char* kSep2 = "      +-------------+-------------+";

int AppendPointTable(Text& t, int dev, int m, const char* tag, unsigned rows) {
    const char* e = t.eol();
    if (int r = t.Format("%s%s      |  User Value |   DAC Value |%s      |         [" PERMILLE "] |          [] |%s%s%s",
                         kSep2, e, e, e, kSep2, e))
        return r;
    for (unsigned i = 0; i < rows; ++i)
        if (int r = t.Format("      | %11d |      0x%4.4X |%s", int(CalValue(dev, m, tag, int(i), 0)),
                             CalValue(dev, m, tag, int(i), 1), e))
            return r;
    return t.Format("%s%s%s", kSep2, e, e);
}

int AppendPulseWaveform(Text& t, int dev, int m) {
    const char* e = t.eol();
    const unsigned ranges = CalValue(dev, m, "UI_Consts", pfx::kRangeCount, 0);
    for (int w = 1; w <= 2; ++w) {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "    Wave %d: ", w);
        auto tag = [w](const char* pattern) {  // "TaW?xxx" with the wave's digit
            std::string s(pattern);
            s[3] = char('0' + w);
            return s;
        };
        if (int r = t.Format("%s%sGeneral Timebase Related Values%s%s%s", e, prefix, e, kSep4, e)) return r;
        if (int r = t.Format("      | TimeBaseIdx | Upper Range | Start Value |   Slew Rate |%s"
                             "      |          [] |        [ns] |        [mV] |     [mV/" MICRO "s] |%s%s%s",
                             e, e, kSep4, e))
            return r;
        for (unsigned i = 0; i < ranges; ++i)
            if (int r = t.Format("      | %11d | %11d | %11d | %11d |%s", int(i),
                                 int(CalValue(dev, m, tag("TaW?TRng").c_str(), int(i), 0)),
                                 int(CalValue(dev, m, tag("TaW?TStw").c_str(), int(i), 0)),
                                 int(CalValue(dev, m, tag("TaW?TSlr").c_str(), int(i), 0)), e))
                return r;
        if (int r = t.Format("%s%s%s", kSep4, e, e)) return r;
        const unsigned amplitudes = CalValue(dev, m, "UI_Consts", pfx::kAmplitudePoints, 0);
        const unsigned slews = CalValue(dev, m, "UI_Consts", pfx::kSlewPoints, 0);
        if (int r = t.Format("%sDAC Calibration points (Pulse Amplitude)%s", prefix, e)) return r;
        if (int r = AppendPointTable(t, dev, m, tag("TaW?PAmp").c_str(), amplitudes)) return r;
        if (int r = t.Format("%sDAC Calibration points (Pulse Dynamics)%s", prefix, e)) return r;
        if (int r = AppendPointTable(t, dev, m, tag("TaW?PDyn").c_str(), amplitudes)) return r;
        // This table has no title: the prefix runs into its separator.
        if (int r = t.Append(prefix)) return r;
        if (int r = AppendPointTable(t, dev, m, tag("TaW?RSlr").c_str(), slews)) return r;
        for (unsigned i = 0; i < ranges; ++i) {
            if (int r = t.Format("%sDelay Calibration Points (Time Base Index = %d)%s%s%s", prefix, int(i), e, kSep4, e))
                return r;
            if (int r = t.Format("      |  User Value | Pulse Delay |  Ramp Delay |  Stop Delay |%s"
                                 "      |         [" PERMILLE "] |          [] |          [] |          [] |%s%s%s",
                                 e, e, kSep4, e))
                return r;
            // Delay tables are named by one digit: higher indexes have none.
            const unsigned rows = i < 10 ? CalValue(dev, m, "UI_Consts", pfx::kDelayPoints0 + int(i), 0) : 0;
            const std::string digit(1, char('0' + (i % 10)));
            const std::string tags[4] = {"TaPmlDly" + digit, tag("TaW?PDly") + digit, tag("TaW?RDly") + digit,
                                         tag("TaW?SDly") + digit};
            for (unsigned row = 0; row < rows; ++row)
                if (int r = t.Format("      | %11d | %11d | %11d | %11d |%s", int(CalValue(dev, m, tags[0].c_str(), int(row), 0)),
                                     int(CalValue(dev, m, tags[1].c_str(), int(row), 0)),
                                     int(CalValue(dev, m, tags[2].c_str(), int(row), 0)),
                                     int(CalValue(dev, m, tags[3].c_str(), int(row), 0)), e))
                    return r;
            if (int r = t.Format("%s%s%s", kSep4, e, e)) return r;
        }
        if (int r = t.Eol()) return r;
    }
    return 0;
}

// --- wavelength selector ----------------------------------------------------------------------

int AppendSelector(Text& t, int dev, int m) {
    const char* e = t.eol();
    uint32_t v = 0;
    bpx::GetFWVersion(dev, m, &v);
    int o[10] = {};
    int* const outs[10] = {&o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6], &o[7], &o[8], &o[9]};
    bpx::GetParamRanges(dev, m, outs);
    uint16_t nw = 0, nb = 0;
    bpx::GetCalTableSize(dev, m, &nw, &nb);
    if (int r = t.Format("    FW Version:     %hhd.%hhd.%hd%s    Range WL [pm]: %7u <= WL <= %7u; dWL =%6u; Boost Mode <%7u;%s"
                         "    Range BW [pm]: %7u <= BW <= %7u; dBW =%6u;%s    Range CS:      %7d <= CS <= %7d; dCS =%6d;%s%s"
                         "    CalTab [i=0..%hu|j=0..%hu] :  VPos;HPos <- f(WL(i)|BW(j)):%s%s",
                         char(v >> 24), char(v >> 16), short(v), e, unsigned(o[1]), unsigned(o[0]), unsigned(o[2]),
                         unsigned(o[3]), e, unsigned(o[5]), unsigned(o[4]), unsigned(o[6]), e, o[8], o[7], o[9], e, e,
                         (unsigned short)(nw - 1), (unsigned short)(nb - 1), e, e))
        return r;
    // Separator, head and rows are limited to 255 characters.
    constexpr size_t kRoom = 256;
    for (int i = 0; i < nw; ++i) {
        std::string row, separator = "      +---------+", head = "      | WL \\ BW |";
        for (int j = 0; j < nb; ++j) {
            uint32_t wl = 0, bw = 0;
            int16_t vp = 0, hp = 0;
            bpx::GetCalPointInfo(dev, m, int16_t(i), int16_t(j), &wl, &bw, &vp, &hp);
            char cell[64];
            if (j == 0) {
                std::snprintf(cell, sizeof cell, "      | %7d |", int(wl / 1000));
                row = cell;
            }
            std::snprintf(cell, sizeof cell, " %4d;%-4d |", vp, hp);
            row += cell;
            if (i == 0) {
                separator += "-----------+";
                std::snprintf(cell, sizeof cell, " %6d    |", int(bw / 1000));
                head += cell;
            }
            if (row.size() >= kRoom || separator.size() >= kRoom || head.size() >= kRoom) return err::kRamSecureHandling;
        }
        if (i == 0)
            if (int r = t.Format("%s%s%s%s%s%s", separator.c_str(), e, head.c_str(), e, separator.c_str(), e)) return r;
        if (int r = t.Format("%s%s", row.c_str(), e)) return r;
        if (i == nw - 1) {
            if (int r = t.Format("%s%s%s", separator.c_str(), e, e)) return r;
        }
    }
    uint32_t wl = 0, bw = 0;
    int16_t vp = 0, hp = 0;
    bpx::GetCalPointInfo(dev, m, -1, -1, &wl, &bw, &vp, &hp);
    return t.Format("      CalTab [-1|-1] : VPos;HPos <- f(WL=0|BW=0) (i.e. \"white\") = %4d;%-4d%s%s", vp, hp, e, e);
}

// --- supercontinuum pump -----------------------------------------------------------------------

// Thermistor value to degrees Celsius.
double PumpCelsius(unsigned v) {
    const double r = (1536.0 / (2.5 * v) - 1) * 10000;
    return 1 / (0.0033540164346805303 + std::log(4700 / r) * 0.00025075225677031093) - 273.15;
}

int Flush(Text& t, Text& group) {
    const int r = t.Append(group.data());
    group.Truncate(0);
    return r;
}

int AppendPump(Text& t, int dev, int m, bool decoded) {
    const char* e = t.eol();
    uint32_t version = 0, timers[4] = {}, photo[3] = {}, pump[3] = {};
    uint8_t failed = 0, mode = 0;
    uint16_t manual[3] = {};
    T_AGX_SensorData sensors{};
    T_AGX_TemperatureAdjust adjust{};
    uint8_t control[2][agx::kControlRecordSize] = {};
    uint32_t times[2][agx::kOperatingTimes] = {};
    agx::ReadWord32(dev, m, agx::kCmdFirmwareVersion, &version);
    agx::GetOperationTimers(dev, m, timers);
    agx::GetFiberAmplifierFail(dev, m, &failed);
    agx::AGX_ReadCmdByte(dev, m, agx::kCmdControlMode, &mode);
    agx::AGX_ReadCmd03(dev, m, manual);
    agx::AGX_ReadCmd08(dev, m, pump);
    agx::GetSensorData(dev, m, &sensors);
    agx::GetTemperatureAdjust(dev, m, &adjust);
    agx::AGX_ReadCmd07(dev, m, photo);
    for (uint8_t r = 0; r < 2; ++r) {
        agx::AGX_ReadCmd05(dev, m, r, control[r]);
        agx::AGX_ReadCmd0D(dev, m, r, times[r]);
    }

    char work[kWorkSize];
    Text g(work, sizeof work, e);
    int r = g.Format("    FW Version:     %hhd.%hhd.%hd%s", char(version >> 24), char(version >> 16), short(version), e);
    if (!r) r = decoded ? g.Format("    PSCnt:          0x%8.8X   => %10d times switched power on%s", timers[0], int(timers[0]), e)
                        : g.Format("    PSCnt:          0x%8.8X%s", timers[0], e);
    static constexpr const char* kTimerNames[3][2] = {{"UT_OA:  ", "uptime over all"},
                                                      {"UT_SD:  ", "uptime since first delivery"},
                                                      {"UT_SFC: ", "uptime since last fiber change"}};
    for (int k = 0; k < 3 && !r; ++k) {
        const uint32_t v = timers[k + 1];
        const unsigned hours = v / 3600, minutes = (v - hours * 3600) / 60;
        r = decoded ? g.Format("    %s        0x%8.8X   => %10d units = %5d:%2.2dh %s%s", kTimerNames[k][0], v, int(v),
                               int(hours), int(minutes), kTimerNames[k][1], e)
                    : g.Format("    %s        0x%8.8X%s", kTimerNames[k][0], v, e);
    }
    if (!r) r = g.Format("    FiberAmpFail:   %s%s    ControlMode:    %s%s", decoded ? (failed ? "true" : "false") : (failed ? "yes" : "no"),
                         e, decoded ? (mode ? "manual" : "auto") : (mode ? "yes" : "no"), e);
    if (!r) r = g.Format("    ManPumpCur1:    %8hu%s    ManPumpCur2:    %8hu%s    ManPumpCur3:    %8hu%s", manual[0], e, manual[1], e,
                         manual[2], e);
    if (!r) r = g.Format("    PhotoCur1:      %8d%s    PhotoCur2:      %8d%s    PhotoCur3:      %8d%s", int(photo[0]), e,
                         int(photo[1]), e, int(photo[2]), e);
    if (!r) r = g.Format("    PumpCur1:       %8d%s    PumpCur2:       %8d%s    PumpCur3:       %8d%s", int(pump[0]), e, int(pump[1]),
                         e, int(pump[2]), e);
    if (r || (r = Flush(t, g))) return r;

    static constexpr const char* kArrays[4] = {"CtrlFqADC", "CtrlPCur1", "CtrlPCur2", "CtrlPCur3"};
    for (int rec = 0; rec < 2; ++rec)
        for (int k = 1; k <= 6; ++k) {
            for (int a = 0; a < 4 && !r; ++a) {
                const uint8_t* p = control[rec] + 12 * a + 2 * (k - 1);
                r = g.Format("    %s[%1d,%1d]: %8u%s", kArrays[a], rec, k, unsigned(p[0] << 8 | p[1]), e);
            }
            if (r || (r = Flush(t, g))) return r;
        }

    // A sensor of 0 or from 498 on is not connected.
    auto sensor = [&](const char* label, unsigned v) {
        if (!decoded) return g.Format("    %s%8u%s", label, v, e);
        if (v > 0 && v < 498)
            return g.Format("    %s%8u   => %5.1f " DEG "C = %5.1f " DEG "F%s", label, v, PumpCelsius(v), Fahrenheit(PumpCelsius(v)), e);
        return g.Format("    %s%8u   => sensor n.c.%s", label, v, e);
    };
    for (int k = 0; k < 6 && !r; ++k) {
        char label[24];
        std::snprintf(label, sizeof label, "SensTemp[%1d]:    ", k + 1);
        r = sensor(label, uint16_t(sensors.SensTemp[k]));
    }
    if (r || (r = Flush(t, g))) return r;
    const unsigned total = sensors.SensTotCur;
    r = decoded ? g.Format("    SensTotCur:     %8u   => %10d units = %5.1f A%s", total, int(total), total * 25 * 0.0009765625, e)
                : g.Format("    SensTotCur:     %8u%s", total, e);
    if (!r) r = sensor("SensOpt1:       ", sensors.SensOpt1);
    if (!r) r = sensor("SensOpt2:       ", sensors.SensOpt2);
    if (r || (r = Flush(t, g))) return r;
    for (int k = 0; k < 6 && !r; ++k) {
        const unsigned v = uint16_t(adjust.AdjTemp[k]);
        if (!decoded) r = g.Format("    AdjTemp[%1d]:     %8u%s", k + 1, v, e);
        else if (v > 0 && v < 498)
            r = g.Format("    AdjTemp[%1d]:     %8u   => %5.1f " DEG "C = %5.1f " DEG "F%s", k + 1, v, PumpCelsius(v),
                         Fahrenheit(PumpCelsius(v)), e);
        else r = g.Format("    AdjTemp[%1d]:     %8u   => %s%s", k + 1, v, v == 0 ? "upper limit" : "lower limit", e);
    }
    if (r || (r = Flush(t, g))) return r;
    for (int rec = 0; rec < 2; ++rec) {
        for (int k = 1; k <= 10 && !r; ++k) {
            const uint32_t x = times[rec][k - 1];
            r = decoded ? g.Format("    UTPC[%1d,%2.2d]:     %8u   =>  %5d:%2.2d:%2.2d h  %s triggered with %2d to %2d MHz%s", rec, k,
                                   x, int(x / 3600), int(x % 3600 / 60), int(x % 60),
                                   rec == 0 ? "in Boost-Mode, " : "in Eco-Mode,   ", 4 * (k - 1), 4 * k, e)
                        : g.Format("    UTPC[%1d,%2.2d]:     %8u%s", rec, k, x, e);
        }
        if (r || (r = Flush(t, g))) return r;
    }
    return t.Eol();
}

// --- oscillator with delay ----------------------------------------------------------------------

// A text field of a page, bounded by the next field.
std::string PageText(const uint8_t* page, size_t at, size_t end) {
    const char* p = reinterpret_cast<const char*>(page + at);
    return std::string(p, strnlen(p, end - at));
}

// Reads a page and checks its tag; false with the line written when it is not usable.
int ReadTaggedPage(Text& t, int dev, int slot, int page, const char* tag, const char* label, uint8_t* data, bool* ok) {
    const char* e = t.eol();
    *ok = false;
    T_CKGX_FW_PAGE p{};
    if (int r = ORVEX2_CKGX_FWReadPage(dev, slot, page, &p))
        return t.Format("    %s  error %d on reading: \"%s\"%s", label, r, ErrorText(r).c_str(), e);
    if (std::memcmp(p.data, tag, 8) != 0) return t.Format("    %s  <not found>%s", label, e);
    std::memcpy(data, p.data, sizeof p.data);
    *ok = true;
    return t.Format("    %s%s", label, e);
}

int AppendDescriptorFields(Text& t, const uint8_t* d) {
    const char* e = t.eol();
    return t.Format("      from file:    \"%s\"%s      dated:        %s%s      length:       %d bytes%s      burned:       %s%s"
                    "      by:           %s%s",
                    PageText(d, 32, 96).c_str(), e, PageText(d, 96, 120).c_str(), e,
                    int(uint32_t(d[176] | d[177] << 8 | d[178] << 16 | uint32_t(d[179]) << 24)), e,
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
    if (int r = t.Format("    FW Build-Info:  %hhd.%hhd.%hd%s", char(v >> 24), char(v >> 16), short(v), e)) return r;

    uint8_t d[256];
    bool ok = false;
    if (int r = ReadTaggedPage(t, dev, slot, 0x3F00, "VMHWCKGX", "HW Descriptor:", d, &ok)) return r;
    if (ok) {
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
            if (int r = t.Format("      table vers.:  %hhd.%hhd%s", 1, 0, e)) return r;
            // Rows of 16 bytes from byte 12: the page holds 15 of them.
            const unsigned rows = std::min<unsigned>(d[10], (256 - 12) / 16), bytes = std::min<unsigned>(d[11], 16);
            for (unsigned row = 0; row < rows; ++row) {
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
    if (int r = ORVEX2_CKGX_GetHWParams(dev, slot, hw))
        return t.Format("    HW Parameters:  error %d on reading: \"%s\"%s", r, ErrorText(r).c_str(), e);
    if (int r = t.Format("    HW Parameters:%s", e)) return r;
    for (int k = 0; k < 3; ++k) {
        int r = hw[k] > 500 ? t.Format("      Temperature %d:   <n.c.>%s", k + 1, e)
                            : t.Format("      Temperature %d: %4.1f" DEG "C  = %5.1f" DEG "F%s", k + 1, double(hw[k]),
                                       Fahrenheit(hw[k]), e);
        if (r) return r;
    }
    return t.Format("      Voltage     1:   %7.2f V%s      Voltage     2:   %7.2f V%s      Voltage     3:   %7.2f V%s"
                    "      Voltage     4:   %7.2f V%s      AUX          :  %5d%s",
                    hw[3] * 0.001, e, hw[4] * 0.001, e, hw[5] * 0.001, e, hw[6] * 0.001, e, int(hw[7]), e);
}

// --- temperature and bias --------------------------------------------------------------------

int AppendTemperatureBias(Text& t, int dev, int m) {
    int16_t temperature = 0, bias = 0;
    tbx::GetTemperature(dev, m, &temperature);
    tbx::GetBiasVoltage(dev, m, &bias);
    return t.Format("    Thermal Adjust: %4.1f" DEG "C  = %5.1f" DEG "F%s    Voltage Bias:   %d" PERMILLE "%s", temperature * 0.1,
                    temperature * 0.18 + 32, t.eol(), int(bias), t.eol());
}

// --- visible lasers ---------------------------------------------------------------------------

struct PumpRegister {
    uint8_t reg;
    const char* label;
};
constexpr PumpRegister kPumpRegisters[] = {
    {0x00, "      - ID:         "}, {0x01, "      - FW Version: "}, {0x02, "      - State:      "},
    {0x06, "      - Intensity:  "}, {0x07, "      - Seed-Trig.: "}, {0x08, "      - Fan-PWM:    "},
    {0x10, "      - Temp. C1:   "}, {0x11, "      - Temp. C2:   "}, {0x12, "      - Temp. C3:   "},
    {0x13, "      - Temp. P1:   "}, {0x14, "      - Curr. P1:   "}, {0x15, "      - Temp. P2:   "},
    {0x16, "      - Curr. P2:   "}, {0x17, "      - Temp. P3:   "}, {0x19, "      - PRF/U(frq): "},
    {0x1A, "      - Temp. Sys:  "}, {0x1B, "      - Curr. VIN:  "}, {0x1C, "      - Vltg. VIN:  "},
};

char Printable(uint32_t byte) { return byte >= 0x20 && byte < 0x7F ? char(byte) : '.'; }

int AppendVisibleLaser(Text& t, int dev, int m) {
    const char* e = t.eol();
    char type[ORVEX2_KYR_DOV_DEVICE_TYPE_TEXT_SIZE + 1] = "";
    uint8_t cw = 0, fan = 0;
    kyr_dov::KYR_DOV_GetDeviceType(dev, m, type, &cw, &fan);
    type[sizeof type - 1] = '\0';
    if (int r = t.Format("    Device-Type:    %s%s    Options:%s      - CW:         %s%s      - FanSwitch:  %s%s    Pump-Registers:%s",
                         type, e, e, cw ? "yes" : "no", e, fan ? "yes" : "no", e, e))
        return r;
    for (const PumpRegister& pr : kPumpRegisters) {
        uint32_t v = 0;
        const int rr = kyr_dov::KYR_DOV_ReadPumpRegister(dev, m, pr.reg, &v);
        const uint16_t w = uint16_t(v);
        int r = 0;
        if (rr != 0) {
            r = t.Format("%s%s%s", pr.label, ErrorText(rr).c_str(), e);
        } else if (pr.reg == 0x00) {
            // The identity's bytes as characters; non-printing ones as dots, so the text stays a text.
            r = t.Format("%s0x%8.8X = %c%c%c%c%s", pr.label, v, Printable(v & 0xFF), Printable(v >> 8 & 0xFF),
                         Printable(v >> 16 & 0xFF), Printable(v >> 24), e);
        } else if (pr.reg == 0x01) {
            r = t.Format("%s0x%4.4hX     = %d.%d%s", pr.label, w, w >> 8, w & 0xFF, e);
        } else if (pr.reg == 0x02) {
            char lines[2048] = "";
            r = t.Format("%s0x%4.4hX     = decoded:%s", pr.label, w, e);
            if (r == 0 && kyr_dov::KYR_DOV_FormatPumpState(w, lines, sizeof lines, int(std::strlen(pr.label)) + 12) != 0)
                r = err::kRamSecureHandling;
            if (r == 0) r = t.Append(lines);
        } else if (pr.reg == 0x06) {
            r = t.Format("%s0x%4.4hX     = %.1f%%%s", pr.label, w, int16_t(w) * 0.1, e);
        } else if (pr.reg == 0x07) {
            r = t.Format("%s0x%4.4hX     = %striggered%s", pr.label, w, w == 0 ? "not " : "", e);
        } else if (pr.reg == 0x08) {
            r = t.Format("%s0x%4.4hX     = fan switched %s%s", pr.label, w, w ? "on" : "off", e);
        } else {
            r = t.Format("%s0x%4.4hX     =%5hd%s", pr.label, w, int16_t(w), e);
        }
        if (r) return r;
    }
    return 0;
}

// --- three-wavelength laser --------------------------------------------------------------------

const char* UnitPrefix(unsigned code) { return code == 1 ? "n" : code == 2 ? MICRO : code == 4 ? "m" : ""; }

// The list entry whose command byte (masked) equals the value; -1 and "unknown" for none.
int ListEntry(slv::Consts* c, size_t commands, size_t texts, uint8_t value, uint8_t mask, size_t textSize, char* text) {
    std::strcpy(text, "unknown");
    if (!c) return -1;
    for (int i = 0; i < c->lists.count(commands); ++i)
        if ((c->lists.number(commands, i) & mask) == value) {
            std::snprintf(text, textSize + 1, "%.*s", int(textSize), c->lists.text(texts, i));
            Trim(text);
            return i;
        }
    return -1;
}

int AppendSlvRegister(Text& t, int dev, int m, uint8_t reg, slv::Consts* consts) {
    const char* e = t.eol();
    const unsigned w = slv::SLV_GetRegisterWidth(reg);
    uint8_t b[8] = {};
    if (w == 0 || slv::SLV_ReadRegister(dev, m, reg, b) != 0) return 0;
    char name[24];
    slv::SLV_GetRegisterName(reg, name, sizeof name);
    const char* label = "      - Reg ";
    const unsigned short r16 = reg;
    const uint32_t v32 = uint32_t(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24);
    const uint16_t v16 = uint16_t(b[0] | b[1] << 8);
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
        const char* mode = (v32 & 0x01000000) ? "disabled" : (v32 & 0x02000000) ? "invers" : "enabled";
        return t.Format("%s0x%2.2hX    %s = 0x%8.8X = %5.1f %ss (%s)%s", label, r16, name, v32, double(float(v32 & 0x3FFF) * 0.1f),
                        UnitPrefix(v32 >> 28), mode, e);
    }
    if (w == 4) return t.Format("%s0x%2.2hX    %s = 0x%8.8X = %u%s", label, r16, name, v32, v32, e);
    if (w == 2) {
        const unsigned short v = v16;
        switch (reg) {
        case 0x06: return t.Format("%s0x%2.2hX    %s =     0x%4.4hX ==> Class %s Laser%s", label, r16, name, v, (v & 1) ? "IV" : "3b", e);
        case 0x08: return t.Format("%s0x%2.2hX    %s =     0x%4.4hX ==> %6.3f " DEG "C%s", label, r16, name, v, double(float(v) * 0.001f), e);
        case 0x13: {
            const unsigned p = v >> 13;
            return t.Format("%s0x%2.2hX    %s =     0x%4.4hX = %3d %sHz%s", label, r16, name, v, int(v & 0x3FF),
                            p == 1 ? "k" : p == 2 ? "M" : "", e);
        }
        case 0x14: {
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
        if (slv::SLV_DecodeWavelength(dev, m, b[0] >> 1, &nm) != 0) nm = 0;
        return t.Format("%s0x%2.2hX    %s =       0x%2.2hhX ==> Idx=%d: %d nm%s", label, r16, name, b[0], b[0] >> 1, nm, e);
    }
    if (w == 1 && (reg == 0x11 || reg == 0x12)) {
        char text[slv::kSourceTextSize + 1];
        const int index = reg == 0x11 ? ListEntry(consts, slv::kModeCommands, slv::kModeTexts, b[0], 0xFF, slv::kModeTextSize, text)
                                      : ListEntry(consts, slv::kSourceCommands, slv::kSourceTexts, b[0] & 0x7F, 0x7F,
                                                  slv::kSourceTextSize, text);
        return t.Format("%s0x%2.2hX    %s =       0x%2.2hhX ==> Idx=%d: '%s'%s", label, r16, name, b[0], index, text, e);
    }
    return t.Format("%s0x%2.2hX    %s =       0x%2.2hhX%s", label, r16, name, b[0], e);
}

int AppendThreeWavelength(Text& t, int dev, int m) {
    if (int r = t.Format("    Ctrl Registers:%s", t.eol())) return r;
    slv::Consts* consts = nullptr;
    if (slv::SLV_ReadUIConsts(dev, m, &consts) != 0) consts = nullptr;
    for (int reg = 0x00; reg <= 0x6F; ++reg) {
        if (reg == 0x24) reg = 0x60;  // 0x24..0x5F are not dumped
        if (int r = AppendSlvRegister(t, dev, m, uint8_t(reg), consts)) return r;
    }
    return 0;
}

}  // namespace

int ReadPumpIdentity(int dev, int m, char* text) {
    char description[agx::kDescriptionSize + 1] = "";
    if (int r = agx::ReadDescription(dev, m, description)) return r;
    std::snprintf(text, kPumpIdentitySize, "%s", description);
    return 0;
}

int AppendPumpOperatingTime(Text& t, int dev, int m) {
    const char* e = t.eol();
    uint32_t timers[4] = {}, times[2][agx::kOperatingTimes] = {};
    if (int r = agx::GetOperationTimers(dev, m, timers)) return r;
    for (uint8_t rec = 0; rec < 2; ++rec)
        if (int r = agx::AGX_ReadCmd0D(dev, m, rec, times[rec])) return r;
    uint64_t total = 0, boosted = 0;
    for (int k = 0; k < agx::kOperatingTimes; ++k) {
        total += uint64_t(times[0][k]) + times[1][k];
        boosted += times[0][k];
    }
    struct HoursMinutes {
        long long hours;
        int minutes;
    };
    auto split = [](uint64_t seconds) {
        const uint64_t m = seconds / 60;
        return HoursMinutes{(long long)(m / 60), int(m % 60)};
    };
    const HoursMinutes delivery = split(timers[2]), pcf = split(timers[3]), all = split(total), boost = split(boosted);
    const int width = int(std::to_string(delivery.hours).size());
    return t.Format("%s    Operating Time%s    - since delivery:     %*lld:%2.2d h%s    - since PCF change:   %*lld:%2.2d h%s"
                    "    - laser (total):      %*lld:%2.2d h%s    - laser (boosted):    %*lld:%2.2d h%s",
                    e, e, width, delivery.hours, delivery.minutes, e, width, pcf.hours, pcf.minutes, e, width, all.hours,
                    all.minutes, e, width, boost.hours, boost.minutes, e);
}

int AppendModuleDump(Text& t, int dev, int m, int slot, uint8_t type, bool decoded) {
    switch (type) {
    case 0x40: case 0x42: return AppendController(t, dev, m, slot, type);
    case 0x43: return AppendPulseWaveform(t, dev, m);
    case 0x44: return AppendSelector(t, dev, m);
    case 0x45: return AppendPump(t, dev, m, decoded);
    case 0x51: return AppendOscillator(t, dev, slot);
    case 0x61: return AppendTemperatureBias(t, dev, m);
    case 0x72: case 0x73: return AppendVisibleLaser(t, dev, m);
    case 0x74: return AppendThreeWavelength(t, dev, m);
    default: return 0;
    }
}

}  // namespace support
