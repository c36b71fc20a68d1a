// The supercontinuum pump's lines of the support request: firmware, timers, currents,
// control records, sensors and operating times; its identity and operating-time block for
// the request's product lines.
#include "agx_worker.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/byte_order.h"
#include "core/support_dumps.h"

namespace agx {

namespace {

using namespace support;

// Thermistor value to degrees Celsius.
double PumpCelsius(unsigned v) {
    // The formula needs v above 0 and below 614.4 (1536 / 2.5), or the logarithm gets no positive
    // argument; the callers admit 1 to 497. The first constant in the next line is 1 / 298.15 K,
    // so r = 4700 means 25 degrees. A lower value is hotter: v = 418 gives r of about 4699 and
    // 25.0 degrees, v = 307 gives about 10013 and 42.9 degrees.
    const double r = (1536.0 / (2.5 * v) - 1) * 10000;
    return 1 / (0.0033540164346805303 + std::log(4700 / r) * 0.00025075225677031093) - 273.15;
}

// The group is emptied even when appending failed, so the work buffer only ever has to hold the
// lines gathered since the last flush.
int Flush(Text& t, Text& group) {
    const int r = t.Append(group.data());
    group.Truncate(0);
    return r;
}

// Builds the dump in small groups in a local buffer and moves each into t. The first non-zero
// formatting result stops the rest and is returned; groups already moved stay in t. With decoded
// false only the raw values are printed.
int AppendPump(Text& t, int dev, int m, bool decoded) {
    const char* e = t.eol();
    // Everything starts at zero because the results of the reads below are not looked at: a module
    // that answers only some commands still gets its full set of lines.
    uint32_t version = 0, timers[4] = {}, photo[3] = {}, pump[3] = {};
    uint8_t failed = 0, mode = 0;
    uint16_t manual[3] = {};
    T_AGX_SensorData sensors{};
    T_AGX_TemperatureAdjust adjust{};
    uint8_t control[2][kControlRecordSize] = {};
    uint32_t times[2][kOperatingTimes] = {};
    ReadWord32(dev, m, kCmdFirmwareVersion, &version);
    GetOperationTimers(dev, m, timers);
    GetFiberAmplifierFail(dev, m, &failed);
    AGX_ReadCmdByte(dev, m, kCmdControlMode, &mode);
    AGX_ReadCmd03(dev, m, manual);
    AGX_ReadCmd08(dev, m, pump);
    GetSensorData(dev, m, &sensors);
    GetTemperatureAdjust(dev, m, &adjust);
    AGX_ReadCmd07(dev, m, photo);
    for (uint8_t r = 0; r < 2; ++r) {
        AGX_ReadCmd05(dev, m, r, control[r]);
        AGX_ReadCmd0D(dev, m, r, times[r]);
    }

    char work[kWorkSize];
    Text g(work, sizeof work, e);
    // The version word holds two single bytes and a 16-bit number: 0x0102000A prints as 1.2.10.
    int r = g.Format("    FW Version:     %hhd.%hhd.%hd%s", char(version >> 24), char(version >> 16), short(version), e);
    if (!r) r = decoded ? g.Format("    PSCnt:          0x%8.8X   => %10d times switched power on%s", timers[0], int(timers[0]), e)
                        : g.Format("    PSCnt:          0x%8.8X%s", timers[0], e);
    static constexpr const char* kTimerNames[3][2] = {{"UT_OA:  ", "uptime over all"},
                                                      {"UT_SD:  ", "uptime since first delivery"},
                                                      {"UT_SFC: ", "uptime since last fiber change"}};
    for (int k = 0; k < 3 && !r; ++k) {
        // timers[0] is the power-on count, so the three uptimes start at index 1. They count
        // seconds: 7384 gives 2 hours and (7384 - 7200) / 60 = 3 minutes, printed as 2:03h.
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
                // A record holds four arrays one after the other, each of six 16-bit words, high
                // byte first. Array 2 with k = 3 starts at byte 12 * 2 + 2 * 2 = 28.
                const uint8_t* p = control[rec] + 12 * a + 2 * (k - 1);
                r = g.Format("    %s[%1d,%1d]: %8u%s", kArrays[a], rec, k, unsigned(byte_order::U16Be(p)), e);
            }
            // Flushed for each k, so a group here is four lines, one from each array.
            if (r || (r = Flush(t, g))) return r;
        }

    // A sensor of 0 or from 498 on is not connected.
    auto sensor = [&](const char* label, unsigned v) {
        if (!decoded) return g.Format("    %s%8u%s", label, v, e);
        // The limit also keeps PumpCelsius within the range where its logarithm is defined.
        if (v > 0 && v < 498)
            return g.Format("    %s%8u   => %5.1f " CP1252_DEG "C = %5.1f " CP1252_DEG "F%s", label, v, PumpCelsius(v), Fahrenheit(PumpCelsius(v)), e);
        return g.Format("    %s%8u   => sensor n.c.%s", label, v, e);
    };
    for (int k = 0; k < 6 && !r; ++k) {
        char label[24];
        std::snprintf(label, sizeof label, "SensTemp[%1d]:    ", k + 1);
        // The field is signed; the cast turns a negative reading into a large number, -1 into
        // 65535, which is then shown as not connected.
        r = sensor(label, uint16_t(sensors.SensTemp[k]));
    }
    if (r || (r = Flush(t, g))) return r;
    const unsigned total = sensors.SensTotCur;
    // One unit is 25 / 1024 A: a total of 400 gives 9.765625 and prints as 9.8 A.
    r = decoded ? g.Format("    SensTotCur:     %8u   => %10d units = %5.1f A%s", total, int(total), total * 25 * 0.0009765625, e)
                : g.Format("    SensTotCur:     %8u%s", total, e);
    if (!r) r = sensor("SensOpt1:       ", sensors.SensOpt1);
    if (!r) r = sensor("SensOpt2:       ", sensors.SensOpt2);
    if (r || (r = Flush(t, g))) return r;
    for (int k = 0; k < 6 && !r; ++k) {
        const unsigned v = uint16_t(adjust.AdjTemp[k]);
        // The end values are named the opposite way to their size, because a lower value means a
        // higher temperature: 0 is the upper limit, 498 and above the lower one.
        if (!decoded) r = g.Format("    AdjTemp[%1d]:     %8u%s", k + 1, v, e);
        else if (v > 0 && v < 498)
            r = g.Format("    AdjTemp[%1d]:     %8u   => %5.1f " CP1252_DEG "C = %5.1f " CP1252_DEG "F%s", k + 1, v, PumpCelsius(v),
                         Fahrenheit(PumpCelsius(v)), e);
        else r = g.Format("    AdjTemp[%1d]:     %8u   => %s%s", k + 1, v, v == 0 ? "upper limit" : "lower limit", e);
    }
    if (r || (r = Flush(t, g))) return r;
    for (int rec = 0; rec < 2; ++rec) {
        for (int k = 1; k <= 10 && !r; ++k) {
            const uint32_t x = times[rec][k - 1];
            // Each entry is the time in seconds spent in a 4 MHz wide band of trigger rates: k = 3
            // covers 8 to 12 MHz, and 3725 prints as 1:02:05.
            r = decoded ? g.Format("    UTPC[%1d,%2.2d]:     %8u   =>  %5d:%2.2d:%2.2d h  %s triggered with %2d to %2d MHz%s", rec, k,
                                   x, int(x / 3600), int(x % 3600 / 60), int(x % 60),
                                   rec == 0 ? "in Boost-Mode, " : "in Eco-Mode,   ", 4 * (k - 1), 4 * k, e)
                        : g.Format("    UTPC[%1d,%2.2d]:     %8u%s", rec, k, x, e);
        }
        if (r || (r = Flush(t, g))) return r;
    }
    return t.Eol();
}

}  // namespace

// The two unnamed parameters have no influence on this family's dump.
int AppendSupportDump(support::Text& t, int dev, int m, int, uint8_t, bool decoded) { return AppendPump(t, dev, m, decoded); }

// The text is written only after a successful read and is cut to kPumpIdentitySize, terminator
// included.
int ReadSupportIdentity(int dev, int m, char* text) {
    char description[kDescriptionSize + 1] = "";
    if (int r = ReadDescription(dev, m, description)) return r;
    std::snprintf(text, support::kPumpIdentitySize, "%s", description);
    return 0;
}

// Unlike the dump, this gives up at the first failed read and returns its code. All reads come
// before the formatting, so a failure leaves t without a partial block.
int AppendOperatingTime(support::Text& t, int dev, int m) {
    const char* e = t.eol();
    uint32_t timers[4] = {}, times[2][kOperatingTimes] = {};
    if (int r = GetOperationTimers(dev, m, timers)) return r;
    for (uint8_t rec = 0; rec < 2; ++rec)
        if (int r = AGX_ReadCmd0D(dev, m, rec, times[rec])) return r;
    // Summed in 64 bits, since the 32-bit counters of both records could overflow together. The
    // boosted time is record 0 alone, the one the dump labels as Boost-Mode.
    uint64_t total = 0, boosted = 0;
    for (int k = 0; k < kOperatingTimes; ++k) {
        total += uint64_t(times[0][k]) + times[1][k];
        boosted += times[0][k];
    }
    struct HoursMinutes {
        long long hours;
        int minutes;
    };
    // Left-over seconds are dropped, not rounded: 3725 s is 62 whole minutes, so 1 hour and 2
    // minutes.
    auto split = [](uint64_t seconds) {
        const uint64_t m = seconds / 60;
        return HoursMinutes{(long long)(m / 60), int(m % 60)};
    };
    const HoursMinutes delivery = split(timers[2]), pcf = split(timers[3]), all = split(total), boost = split(boosted);
    // The width of the delivery hours aligns all four lines: with 1234 hours, a value of 56 gets
    // two leading blanks. It is a minimum width, so a longer number is printed in full and only
    // shifts its line.
    const int width = int(std::to_string(delivery.hours).size());
    return t.Format("%s    Operating Time%s    - since delivery:     %*lld:%2.2d h%s    - since PCF change:   %*lld:%2.2d h%s"
                    "    - laser (total):      %*lld:%2.2d h%s    - laser (boosted):    %*lld:%2.2d h%s",
                    e, e, width, delivery.hours, delivery.minutes, e, width, pcf.hours, pcf.minutes, e, width, all.hours,
                    all.minutes, e, width, boost.hours, boost.minutes, e);
}

}  // namespace agx
