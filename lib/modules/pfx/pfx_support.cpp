// The pulse-waveform module's lines of the support request: its time bases and every
// calibration table of both waves.
#include "pfx_worker.h"

#include <cstdio>
#include <string>

#include "core/support_dumps.h"

namespace pfx {

namespace {

using namespace support;

// The read's result code is dropped, so one unreadable value does not end the dump; v starts at 0
// for that case. Rows beyond 255 also give 0, because the cast to a byte would wrap row 256 round
// to row 0. Going through uint16_t shows a stored -1 as 65535, or as 0xFFFF in the hex column.
unsigned CalValue(int dev, int m, const char* tag, int row, int field) {
    int16_t v = 0;
    if (row >= 0 && row <= 0xFF) GetCalTableVal(dev, m, tag, uint8_t(row), uint8_t(field), &v);
    return uint16_t(v);
}

// Each column is 13 characters wide, which the rows fill with an 11-digit field and a blank on
// either side.
constexpr const char* kSep4 = "      +-------------+-------------+-------------+-------------+";
constexpr const char* kSep2 = "      +-------------+-------------+";

// Field 0 of a row is the user value and field 1 the DAC value. With no rows only the heading and
// frame appear. A nonzero result from the text ends the table at once and is passed up.
int AppendPointTable(Text& t, int dev, int m, const char* tag, unsigned rows) {
    const char* e = t.eol();
    if (int r = t.Format("%s%s      |  User Value |   DAC Value |%s      |         [" CP1252_PERMILLE "] |          [] |%s%s%s",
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
    // The row counts come from "UI_Consts" and are shared by both waves. A count that reads as 0
    // leaves the tables it governs without rows.
    const unsigned ranges = CalValue(dev, m, "UI_Consts", kRangeCount, 0);
    for (int w = 1; w <= 2; ++w) {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "    Wave %d: ", w);
        // Position 3 holds the placeholder, so for wave 2 "TaW?PAmp" becomes "TaW2PAmp". The
        // string is returned by value, and the temporary lives until the end of the calling
        // statement's expression, so c_str() may be passed straight into a call.
        auto tag = [w](const char* pattern) {  // "TaW?xxx" with the wave's digit
            std::string s(pattern);
            s[3] = char('0' + w);
            return s;
        };
        if (int r = t.Format("%s%sGeneral Timebase Related Values%s%s%s", e, prefix, e, kSep4, e)) return r;
        if (int r = t.Format("      | TimeBaseIdx | Upper Range | Start Value |   Slew Rate |%s"
                             "      |          [] |        [ns] |        [mV] |     [mV/" CP1252_MICRO "s] |%s%s%s",
                             e, e, kSep4, e))
            return r;
        for (unsigned i = 0; i < ranges; ++i)
            if (int r = t.Format("      | %11d | %11d | %11d | %11d |%s", int(i),
                                 int(CalValue(dev, m, tag("TaW?TRng").c_str(), int(i), 0)),
                                 int(CalValue(dev, m, tag("TaW?TStw").c_str(), int(i), 0)),
                                 int(CalValue(dev, m, tag("TaW?TSlr").c_str(), int(i), 0)), e))
                return r;
        if (int r = t.Format("%s%s%s", kSep4, e, e)) return r;
        // This one count sizes both the amplitude and the dynamics table; the slew table has its
        // own.
        const unsigned amplitudes = CalValue(dev, m, "UI_Consts", kAmplitudePoints, 0);
        const unsigned slews = CalValue(dev, m, "UI_Consts", kSlewPoints, 0);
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
                                 "      |         [" CP1252_PERMILLE "] |          [] |          [] |          [] |%s%s%s",
                                 e, e, kSep4, e))
                return r;
            // Delay tables are named by one digit: higher indexes have none.
            const unsigned rows = i < 10 ? CalValue(dev, m, "UI_Consts", kDelayPoints0 + int(i), 0) : 0;
            // The modulo keeps the character a digit for indexes from 10 on, where rows is 0 and
            // the tags go unused.
            const std::string digit(1, char('0' + (i % 10)));
            // For wave 1 and index 3 these are "TaPmlDly3", "TaW1PDly3", "TaW1RDly3" and
            // "TaW1SDly3". The first has no wave digit, so both waves list the same user values.
            const std::string tags[4] = {"TaPmlDly" + digit, tag("TaW?PDly") + digit, tag("TaW?RDly") + digit,
                                         tag("TaW?SDly") + digit};
            // One printed line joins the same row of four separate tables, field 0 of each, so the
            // tables must be in step row by row.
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

}  // namespace

// Slot, type and the decoded flag are ignored: the dump depends on the device and map entry alone.
int AppendSupportDump(support::Text& t, int dev, int m, int, uint8_t, bool) { return AppendPulseWaveform(t, dev, m); }

}  // namespace pfx
