// The wavelength selector's lines of the support request: firmware, parameter ranges and its
// calibration table.
#include "bpx_worker.h"

#include <cstdio>
#include <string>

#include "core/error_codes.h"
#include "core/support_dumps.h"

namespace bpx {

namespace {

using namespace support;

// Failures of the reads are not returned: the zero-initialised values are printed instead, so one
// silent command does not suppress the rest of the request. Only formatting failures and an
// oversized table line end it early.
int AppendSelector(Text& t, int dev, int m) {
    const char* e = t.eol();
    uint32_t v = 0;
    GetFWVersion(dev, m, &v);
    int o[10] = {};
    int* const outs[10] = {&o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6], &o[7], &o[8], &o[9]};
    GetParamRanges(dev, m, outs);
    uint16_t nw = 0, nb = 0;
    GetCalTableSize(dev, m, &nw, &nb);
    // The array o follows the order of GetParamRanges, upper before lower, hence o[1] is printed
    // before o[0]. The version word splits into two bytes and a 16-bit number: 0x01020003 prints
    // as 1.2.3.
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
        // Each cell costs one command to the module, so the time taken grows with rows times
        // columns.
        for (int j = 0; j < nb; ++j) {
            uint32_t wl = 0, bw = 0;
            int16_t vp = 0, hp = 0;
            GetCalPointInfo(dev, m, int16_t(i), int16_t(j), &wl, &bw, &vp, &hp);
            char cell[64];
            // The row label comes from the first point of the row; picometres become nanometres,
            // 532000 giving 532.
            if (j == 0) {
                std::snprintf(cell, sizeof cell, "      | %7d |", int(wl / 1000));
                row = cell;
            }
            std::snprintf(cell, sizeof cell, " %4d;%-4d |", vp, hp);
            row += cell;
            // Separator and head grow only during the first row, where the bandwidths of the
            // columns are collected.
            if (i == 0) {
                separator += "-----------+";
                std::snprintf(cell, sizeof cell, " %6d    |", int(bw / 1000));
                head += cell;
            }
            // Each line starts with 17 characters and gains 12 per column at normal widths: 19
            // columns make 245 and fit, 20 make 257 and end the dump with an error.
            if (row.size() >= kRoom || separator.size() >= kRoom || head.size() >= kRoom) return err::kRamSecureHandling;
        }
        if (i == 0)
            if (int r = t.Format("%s%s%s%s%s%s", separator.c_str(), e, head.c_str(), e, separator.c_str(), e)) return r;
        if (int r = t.Format("%s%s", row.c_str(), e)) return r;
        // The closing separator needs its columns, which exist only when this is also the first
        // row; otherwise just the initial piece is printed.
        if (i == nw - 1) {
            if (int r = t.Format("%s%s%s", separator.c_str(), e, e)) return r;
        }
    }
    uint32_t wl = 0, bw = 0;
    int16_t vp = 0, hp = 0;
    GetCalPointInfo(dev, m, -1, -1, &wl, &bw, &vp, &hp);
    return t.Format("      CalTab [-1|-1] : VPos;HPos <- f(WL=0|BW=0) (i.e. \"white\") = %4d;%-4d%s%s", vp, hp, e, e);
}

}  // namespace

// Slot, type and the last flag are ignored; they are there to match the signature that the pump's
// dump function has too.
int AppendSupportDump(support::Text& t, int dev, int m, int, uint8_t, bool) { return AppendSelector(t, dev, m); }

}  // namespace bpx
