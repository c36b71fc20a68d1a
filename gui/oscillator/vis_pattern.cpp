/*
 * Calculates the traces of the two timing diagrams: the names, colours and level of each sample,
 * from the edited record and the frame's state. Both diagrams walk the samples from left to right
 * and keep two counts apart, the slot on the screen and the real pulse number, which runs ahead
 * once a break has skipped pulses. Levels follow from the real number, so the picture stays true
 * after a break. For the bursts, the steps share a BurstsDiagram; the naming steps also prepare
 * data that the sample loop reads, so they must run first.
 */
#include "vis_pattern.h"

#include "core/number_rules.h"
#include "osc_text.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Every call of the diagrams has the blank and the fixed number format on.
QString SI(double value, int digits, const char* unit, int width, int decimals) {
    return FormatSIValue(value, digits, QString::fromLatin1(unit), width, decimals, true, true);
}

// asprintf reads %s as UTF-8, which matters for the micro prefix. The temporary array lives until
// the call's full expression ends, so its constData() stays valid there.
QByteArray U8(const QString& s) { return s.toUtf8(); }

struct ColourPair {
    TColor dark, light;
    TColor in(bool darkStyle) const { return darkStyle ? dark : light; }
};
// Byte order is blue, green, red, so 0x0000FF further down is pure red.
constexpr ColourPair Blue{0xFF4020, 0xFF4040};
constexpr ColourPair Green{0x00FF00, 0x008000};
constexpr ColourPair Red{0x0000FF, 0x0000B0};
constexpr ColourPair SlopeBlue{0xFF7070, 0xA00000};

void ResetTraces(TVisPatternArray& vpa, size_t count, int n) {
    // Clearing first drops names, masks and skip legends of an earlier calculation, which resize
    // alone would keep.
    vpa.clear();
    vpa.resize(count);
    for (auto& vp : vpa)
        vp.Pattern.assign(size_t(n), sigHigh);
}

// A break at sample i: traces [0, upto) get the legend entry and the mark.
void MarkBreak(TVisPatternArray& vpa, size_t upto, int i, int value) {
    for (size_t t = 0; t < upto && t < vpa.size(); ++t) {
        auto& vp = vpa[t];
        vp.SkipLegend.push_back({i, value});
        // Replaces the level at i, so the sample's levels must be stored before a break is marked.
        vp.Pattern[size_t(i)] = sigBreak;
        // Traces without a mask have an empty one and are passed over.
        if (vp.Mask.size() > size_t(i))
            vp.Mask[size_t(i)] = sigBreak;
    }
}

// Main-clock diagram levels by place in the 14-sample slot.
constexpr std::array<TSignalLevel, 14> BaseOscLevels = {
    sigLow, sigLow, sigLow, sigLow, sigHigh, sigHigh, sigHigh,
    sigHigh, sigHigh, sigHigh, sigHigh, sigLow, sigLow, sigLow};
// The dip starts at place 4, where the base oscillator rises; sigMed gives its end a slanted
// flank.
constexpr std::array<TSignalLevel, 14> RisingSlopeLevels = {
    sigHigh, sigHigh, sigHigh, sigHigh, sigLow, sigLow, sigMed,
    sigHigh, sigHigh, sigHigh, sigHigh, sigHigh, sigHigh, sigHigh};
// Here the dip starts at place 11, where the base oscillator falls.
constexpr std::array<TSignalLevel, 14> FallingSlopeLevels = {
    sigHigh, sigHigh, sigHigh, sigHigh, sigHigh, sigHigh, sigHigh,
    sigHigh, sigHigh, sigHigh, sigHigh, sigLow, sigLow, sigMed};

// Output-burst diagram: the main clock by place in the 8-sample slot, and the AUX dip.
constexpr std::array<TSignalLevel, 8> MainClockLevels = {
    sigHigh, sigHigh, sigHigh, sigLow, sigLow, sigMed, sigHigh, sigHigh};
// Both dips are read from the start of the AUX window, not from the start of a slot.
constexpr std::array<TSignalLevel, 7> AuxDipDelayVariant = {
    sigHigh, sigHigh, sigHigh, sigLow, sigLow, sigMed, sigHigh};
constexpr std::array<TSignalLevel, 7> AuxDipPlain = {
    sigHigh, sigMed, sigLow, sigLow, sigLow, sigLow, sigMed};

// Pulse slots a phase or burst part is shown with: a long one as 3 pulses, a break, 4 pulses.
int ShownSlots(int64_t pulses) { return pulses >= 9 ? 7 : int(pulses); }

} // namespace

void CalculateMainClockPattern(TVisPatternArray& vpa, int min_len, const TCKG614Params& p,
                               const TOscFrameState& f) {
    // The frame keeps D >= 1 and P <= D; a record that breaks that must not divide by zero.
    const int D = std::max<int>(1, p.wOscDiv);
    const int P = std::min<int>(p.bytePreSync, D);
    // A phase of more than 9 pulses takes 7 slots: D = 20 and P = 4 give A = 4 and B = 7.
    const int A = P > 9 ? 7 : P;
    const int B = D - P > 9 ? 7 : D - P;
    // 39.2 is 2.8 times the 14 samples of a slot, so about 2.8 main-clock periods are shown: 11
    // slots give 431 samples.
    const int N = std::max(RoundHalfEven((A + B) * 39.2), min_len);

    // Stays -1 when no frequency is known, and the names then carry no frequencies or times. Type
    // 81 is 0x51, the delay variant, which alone falls back on TrigSyncFreq.
    double f0 = -1;
    if (f.ModuleType == 81 && f.BaseClock <= 0 && f.TrigSyncFreq > 0)
        f0 = f.TrigSyncFreq;
    else if (f.BaseClock > 0)
        f0 = f.BaseClock;
    const bool haveF = f0 > 0;

    ResetTraces(vpa, 4, std::max(N, 0));
    auto& base = vpa[0];
    base.strName1 = QString::fromLatin1(f.BaseClock > 0 ? "Base Osc" : "Ext.Trig");
    if (haveF) {
        base.strName1 += QStringLiteral(";              f0 = ") + SI(f0, 6, "Hz", 11, 3);
        base.strName2 = QStringLiteral("pulse to pulse time    t0 = ") + SI(1 / f0, 5, "s", 10, 3);
    }
    base.clPattern = clSysWindowText;
    base.bStartsLow = true;

    const bool falling = p.iTrigSrc == 1;
    auto& slope = vpa[1];
    slope.strName1 = QStringLiteral("Active Slope on        ") +
                     QString::fromLatin1(falling ? "falling" : "rising") + QStringLiteral(" edge");
    slope.clPattern = SlopeBlue.in(f.Dark);

    auto& mc = vpa[2];
    mc.strName1 = QStringLiteral("Main Clock");
    if (haveF) {
        // For f0 = 80 MHz and D = 4 the names show fm = 20.000 MHz and tm = 50.000 ns.
        mc.strName1 += QString::asprintf("; %8s = fm = ", QByteArray("f0/" + QByteArray::number(D)).constData()) +
                       SI(f0 / D, 6, "Hz", 11, 3);
        mc.strName2 = QStringLiteral("pulse to pulse time    tm = ") + SI(D / f0, 5, "s", 10, 3);
    }
    mc.clPattern = Blue.in(f.Dark);

    auto& sync = vpa[3];
    sync.strName1 = QString::asprintf("Sync Out leading by    %d pulse%s ", P, P > 1 ? "s," : ", ");
    if (P > 0 && haveF)
        sync.strName2 = QString::asprintf("PreSync time           tp = %s", U8(SI(P / f0, 5, "s", 10, 3)).constData());
    sync.clPattern = P > 0 ? Green.in(f.Dark) : Blue.in(f.Dark);

    const auto& slopeLevels = falling ? FallingSlopeLevels : RisingSlopeLevels;
    // The walk alternates between two phases: D - P pulses from a main-clock pulse to the sync
    // pulse, then P pulses to the next main-clock pulse. With P = D the first has no length and is
    // left out.
    bool mainPhase = D - P > 0;
    int64_t phaseStart = 0, S = 0;
    for (int i = 0; i < N; ++i) {
        const int q = i / MainClockSlotSamples, r = i % MainClockSlotSamples;
        // S holds the pulses skipped so far, which makes n the real pulse number of the slot.
        const int64_t n = q + S;
        const TSignalLevel slopeLvl = slopeLevels[size_t(r)];
        vpa[0].Pattern[size_t(i)] = BaseOscLevels[size_t(r)];
        vpa[1].Pattern[size_t(i)] = slopeLvl;
        vpa[2].Pattern[size_t(i)] = n % D == 0 ? slopeLvl : sigHigh;
        // Fires P pulses before the main clock: with D = 4 and P = 1 the clock comes at n = 0, 4,
        // 8 and the sync at 3, 7, 11.
        vpa[3].Pattern[size_t(i)] = (n + P) % D == 0 ? slopeLvl : sigHigh;
        // Breaks and phase changes are decided once per slot, after its first sample is stored.
        if (r != 0)
            continue;
        const int L = mainPhase ? D - P : P;
        int64_t k = n - phaseStart;
        // For L = 16 the slots show pulses 0 to 3, skip 9 and go on with 13, 14 and 15, so the
        // next phase starts in slot 7.
        if (L > 9 && k == 3) {
            S += L - 7;
            MarkBreak(vpa, vpa.size(), i, L - 7);
            // Stays below L, so the phase does not end in the break's own slot.
            k = L - 5;
        }
        if (k >= L) {
            phaseStart += k;
            mainPhase = !mainPhase && D - P > 0;
        }
    }
}

QString OutputBurstsCaption(int auxInIndex, const QString& current) {
    static const char* const captions[] = {
        "   Output Burst Pattern  (free running)", "   Output Burst Pattern  on  AUX IN = High",
        "   Output Burst Pattern  on  AUX IN = Low", "   Output Burst Pattern  disabled!"};
    // -1, no selection, is shown as free running; other indexes outside the list leave the caption
    // as it is.
    if (auxInIndex == -1)
        auxInIndex = 0;
    if (auxInIndex < 0 || auxInIndex > 3)
        return current;
    return QString::fromLatin1(captions[auxInIndex]);
}

namespace {

// What the steps of the output-burst diagram share: the parameters, the shown size and the clock.
struct BurstsDiagram {
    BurstsDiagram(const TCKG614Params& params, const TOscFrameState& frame, int min_len);

    int64_t L(TBurstIndex j) const { return p.Burst(j).BurstLen; }
    TBurstIndex G(TBurstIndex j) const { return GetIdxOfNonZeroBurstLength(p, j); }

    // Held by reference, so the record and the state must outlive this object.
    const TCKG614Params& p;
    const TOscFrameState& f;
    int D, P, M;             // divider, pre-sync, sync mask
    int64_t S = 0, T = 0;    // shown pulse slots, pulses per period
    int w = 1, N = 0;        // decimal digits of T, samples
    double c, tau, taub;     // main clock, its period, the burst clock's period
    bool delayVariant;
    // Set by SetUpAux; AuxLevel divides by P8 and relies on that step.
    int64_t P8 = 0, a0 = 0, a1 = 0;  // samples per shown period, AUX window
};

// Steps 1 and 2: the shown size and the clock.
BurstsDiagram::BurstsDiagram(const TCKG614Params& params, const TOscFrameState& frame, int min_len)
    : p(params), f(frame), D(std::max<int>(1, params.wOscDiv)), P(params.bytePreSync), M(params.byteSyncMask),
      delayVariant(frame.ModuleType == 81) {
    for (int j = 1; j <= BurstCount; ++j) {
        // A burst is split at the sync mask, and each part is shortened by itself: L = 20 with M =
        // 5 gives 5 + 7 = 12 slots, while T grows by the full 20.
        const int64_t a = std::min<int64_t>(M, L(j)), b = std::max<int64_t>(L(j) - M, 0);
        S += ShownSlots(a) + ShownSlots(b);
        T += L(j);
    }
    w = int(QString::number(std::max<int64_t>(T, 1)).size());
    // 22.4 is 2.8 times the 8 samples of a slot; 12 slots give 269 samples.
    N = std::max(RoundHalfEven(double(S) * 22.4), min_len);
    // Without a known main clock the times are worked out for 80 MHz.
    c = f.MainClock > 0 ? f.MainClock : 80000000.0;
    tau = 1 / c;
    taub = tau / D;
}

// Step 5: output j's names, the bursts it shows and its colour.
void NameOutput(TVisPattern& vp, TBurstIndex j, const BurstsDiagram& d) {
    const TBurstData& bd = d.p.Burst(j);
    const int w = d.w;
    int64_t C = 0;
    // A delayed output shows one burst and ignores OutCombi. The set stored here is what
    // DrawSamples later compares with the running burst.
    if (bd.Delayed) {
        vp.PatIdxSet = BurstBit(d.G(j));
        C = d.L(d.G(j));
    } else {
        for (int k = 1; k <= BurstCount; ++k)
            if (BurstInSet(bd.OutCombi, k)) {
                vp.PatIdxSet |= BurstBit(d.G(k));
                // A masked burst counts as one pulse: bursts of 4 and 6 pulses combine to 10, or
                // to 2 when masked.
                C += bd.MaskedCombi ? 1 : d.L(d.G(k));
            }
        // An empty combination falls back on the output's own burst; the text further down uses
        // the same fallback.
        if (vp.PatIdxSet == 0) {
            vp.PatIdxSet = BurstBit(d.G(j));
            C += bd.MaskedCombi ? 1 : d.L(d.G(j));
        }
    }
    const int64_t lg = d.L(d.G(j));
    vp.strName1 = QString::asprintf("Burst  %d =   %*lld pulse%s  (i.e. %s)", j, w, (long long)lg,
                                    lg > 1 ? "s" : " ", U8(SI(d.tau * double(lg), 5, "s", -1, -1)).constData());
    if (d.L(j) > 0) {
        if (bd.SyncEnable)
            vp.strName1 += QStringLiteral("  sync-enabled");
    } else {
        // A burst without length has no pulses of its own, so the name gives the burst that G
        // finds for it.
        vp.strName1 += QString::asprintf("  splitting burst %d", d.G(j));
    }
    const char* plural = C > 1 ? "s" : " ";
    vp.strName2 = QStringLiteral("Output ") + QString::number(j);
    if (bd.OutEnable)
        vp.strName2 += QString::asprintf(" =  %*s%*lld pulse%s", 1, " ", w, (long long)C, plural);
    else
        vp.strName2 += QString::asprintf("  %*sdisabled; prepared to show %*lld pulse%s", w + 2, " ", 1,
                                         (long long)C, plural);
    vp.strName2 += QLatin1Char(' ');
    if (bd.Delayed) {
        vp.strName2 += QStringLiteral(" ") + QString::fromLatin1(bd.CoarseDelay >= 0 ? "delayed" : "leading") +
                       QStringLiteral(" by ") + QString::number(bd.CoarseDelay, 'f', 1) +
                       QStringLiteral(" ns + ") + QString::number(bd.FineDelay) + QStringLiteral(" fine units");
    } else {
        const QString masked = bd.MaskedCombi ? QStringLiteral("masked ") : QString();
        const QString desc = CountSetBits(bd.OutCombi) > 1 ? QStringLiteral("combining ") + masked + QStringLiteral("bursts")
                                                           : QStringLiteral("from ") + masked + QStringLiteral("burst");
        const int bits = bd.OutCombi ? bd.OutCombi : BurstBit(d.G(j));
        vp.strName2 += QStringLiteral(" ") + desc + QStringLiteral(" ") + BurstIdxSetToStr(bits, 8, false, true);
    }
    vp.clPattern = bd.Delayed ? Green.in(d.f.Dark) : Blue.in(d.f.Dark);
}

// Step 6: the sync output and its mask.
void NameSync(TVisPattern& sync, const BurstsDiagram& d) {
    const int w = d.w, M = d.M, P = d.P;
    sync.strName1 = QString::asprintf("Sync Mask   %*s [red]    sync-enabled bursts", w, " ");
    if (M > 0)
        sync.strName1 += QString::asprintf("; %d pulse%s masked %s", M, M > 1 ? "s" : "", d.p.bInvertSyncMask ? "in" : "out");
    // The lead counts undivided clock periods: at 20 MHz with D = 4, taub is 12.5 ns and P = 2
    // leads by 25.000 ns.
    if (P > 0)
        sync.strName2 = QString::asprintf("Sync Out    %*s [green]  leading by %s (PreSync not shown)", w, " ",
                                          U8(SI(d.taub * P, 5, "s", -1, -1)).constData());
    else
        sync.strName2 = QString::asprintf("Sync Out    %*s [blue]", w, " ");
    sync.clPattern = P > 0 ? Green.in(d.f.Dark) : Blue.in(d.f.Dark);
    sync.clMask = Red.in(d.f.Dark);
}

// Step 7: the AUX output and its window within one shown period.
void SetUpAux(TVisPattern& aux, BurstsDiagram& d) {
    const int w = d.w;
    const double tau = d.tau, taus = tau * double(d.T);
    // The plain oscillator leads by one main-clock period, the delay variant by four base-clock
    // periods. A lead of a whole sequence or more is reduced to its remainder, and lambda0 keeps
    // the full value for the name.
    double lambda0 = tau, lambda = tau;
    if (d.delayVariant) {
        const double fb = d.f.BaseClock > 0 ? d.f.BaseClock : d.f.TrigSyncFreq > 0 ? double(d.f.TrigSyncFreq) : 80000000.0;
        lambda0 = lambda = 4 / fb;
        if (taus > 0 && lambda >= taus)
            lambda = std::fmod(lambda, taus);
    }
    d.P8 = 8 * d.S;
    if (d.P8 > 0) {
        // Kept inside the period: a lead longer than the shown period wraps round.
        const int64_t e = d.delayVariant ? 0 : 4;
        // C++ remainders keep the sign, so P8 is added and the remainder taken again. The plain
        // oscillator with S = 12 has P8 = 96 and gets a0 = 96 + 4 - 8 = 92 and a1 = 4.
        d.a0 = (((d.P8 + e) - int64_t(std::nearbyint(lambda * 8 / tau))) % d.P8 + d.P8) % d.P8;
        d.a1 = (d.a0 + 8) % d.P8;
    }
    aux.strName1 = QString::asprintf("AUX Out          %*s     preparing for new sequence", w, "");
    if (d.delayVariant) {
        const QString lead0 = lambda0 > lambda ? QStringLiteral(" (i.e. ") + SI(lambda0, 3, "s", -1, -1) + QStringLiteral(")") : QString();
        aux.strName2 = QString::asprintf("                 %*s     falling %s%s before new sequence starts", w, "",
                                         U8(SI(lambda, 3, "s", -1, -1)).constData(), U8(lead0).constData());
    }
    aux.clPattern = clSysWindowText;
    // With a0 >= a1 the window wraps round the period's end and covers sample 0, so the line
    // starts low.
    aux.bStartsLow = d.f.AUXOutEnable && d.a0 >= d.a1;
}

// Step 8: the period marks' trace and its names.
void NamePeriod(TVisPattern& period, const BurstsDiagram& d) {
    std::fill(period.Pattern.begin(), period.Pattern.end(), sigNone);
    // Place 3 is where the main clock falls in its slot, so the mark meets the edge of the first
    // pulse.
    if (period.Pattern.size() > 3)
        period.Pattern[3] = sigPeriod;
    static const char* const seqTexts[] = {"running free", "running on  AUX IN = High", "running on  AUX IN = Low", "disabled"};
    const int seqIdx = d.f.AUXInIndex >= 0 && d.f.AUXInIndex <= 3 ? d.f.AUXInIndex : 0;
    period.strName1 = QString::asprintf("Period   =   %*lld pulse%s  (i.e. %s)", d.w, (long long)d.T, d.T > 1 ? "s" : " ",
                                        U8(SI(d.tau * double(d.T), 5, "s", -1, -1)).constData());
    period.strName2 = QString::asprintf("                 %*s     sequencer %s", d.w, "", seqTexts[seqIdx]);
}

// Step 9, for sample i: the AUX output's level.
TSignalLevel AuxLevel(const BurstsDiagram& d, int i) {
    if (!d.f.AUXOutEnable)
        return sigHigh;
    // With one slot per period the dips would follow each other without a gap. Returning here also
    // keeps P8 = 0 away from the remainder below.
    if (d.S <= 1)
        return sigLow;
    const int64_t m = i % d.P8;
    // A wrapped window is two pieces: for a0 = 92 and a1 = 4 it takes m from 92 to 95 and from 0
    // to 4.
    const bool inside = d.a0 < d.a1 ? (d.a0 <= m && m <= d.a1) : (m >= d.a0 || m <= d.a1);
    if (!inside)
        return sigHigh;
    // Distance from the window's start, counted across the wrap: m = 2 with a0 = 92 and P8 = 96
    // gives h = 6, the dip's last entry.
    const int64_t h = (d.P8 + m - d.a0) % d.P8;
    const auto& dip = d.delayVariant ? AuxDipDelayVariant : AuxDipPlain;
    return h < int64_t(dip.size()) ? dip[size_t(h)] : sigHigh;
}

// Step 9: every sample of every trace, long bursts shortened by a break.
void DrawSamples(TVisPatternArray& vpa, const BurstsDiagram& d) {
    const TCKG614Params& p = d.p;
    const int64_t T = d.T, M = d.M;
    const int N = d.N;
    auto& period = vpa[11];
    // Begins with burst 1; if that is empty, the first sample already ends it and the loop below
    // moves on to a burst in use.
    int cur = 1;
    int64_t B0 = 0, O = 0;
    for (int i = 0; i < N; ++i) {
        const int q = i / OutputBurstSlotSamples, r = i % OutputBurstSlotSamples;
        // O holds the skipped pulses, so n is the real pulse number, and k counts from the start
        // of the current burst.
        const int64_t n = q + O;
        const bool first = T > 0 && n % T == 0;
        int64_t k = n - B0;
        const size_t si = size_t(i);

        vpa[10].Pattern[si] = AuxLevel(d, i);

        const TSignalLevel mcLvl = MainClockLevels[size_t(r)];
        vpa[0].Pattern[si] = mcLvl;

        for (int j = 1; j <= BurstCount; ++j) {
            const TBurstData& bd = p.Burst(j);
            TSignalLevel lvl = sigHigh;
            // On the delay variant a masked combination lets just the first pulse of a burst
            // through.
            if (d.delayVariant && !bd.Delayed && bd.MaskedCombi && k > 0)
                lvl = sigHigh;
            else if (bd.OutEnable && BurstInSet(vpa[size_t(j)].PatIdxSet, cur))
                lvl = mcLvl;
            vpa[size_t(j)].Pattern[si] = lvl;
        }

        // With M = 2 and no inversion, pulses 0 and 1 of a sync-enabled burst are masked and the
        // level is low from pulse 2 on; inversion swaps the two parts.
        const TSignalLevel maskLvl = p.Burst(cur).SyncEnable && ((k >= M) != p.bInvertSyncMask) ? sigLow : sigHigh;
        vpa[9].Mask[si] = maskLvl;
        // A low mask lets the clock pulses through and a high one hides them. This needs sigLow <
        // sigMed < sigHigh.
        vpa[9].Pattern[si] = std::max(mcLvl, maskLvl);

        // T == 0 must leave here, as the search for the next used burst would never end.
        if (r != 0 || T == 0)
            continue;
        const int64_t Lc = d.L(cur), a = std::min<int64_t>(M, Lc), b = Lc - a;
        // M = 10 and L = 30 give a = 10 and b = 20: after pulse 3 the count jumps to 7, after
        // pulse 13 to 27. Trace 11 gets no break, because it holds marks instead of levels.
        if (a >= 9 && k == 3) {
            O += a - 7;
            MarkBreak(vpa, 11, i, int(a - 7));
            k = a - 5;
        }
        if (b >= 9 && k == a + 3) {
            O += b - 7;
            MarkBreak(vpa, 11, i, int(b - 7));
            // Below Lc, so the burst cannot end in the slot that holds its break.
            k = Lc - 5;
        }
        if (k >= Lc) {
            // Three samples on, at the falling edge of the new burst's first pulse. The burst that
            // begins at a multiple of T opens a new period.
            if (i + 3 < N)
                period.Pattern[size_t(i + 3)] = first ? sigPeriod : sigBurst;
            B0 += k;
            // T > 0, so a used burst is found within eight steps.
            do
                cur = cur % BurstCount + 1;
            while (d.L(cur) <= 0);
        }
    }
}

// Step 10: the mask loses single-sample deviations.
void SmoothMask(std::vector<TSignalLevel>& mask) {
    // A slot's first sample is stored before the burst changes. With M = 1, a sync-enabled burst
    // of one pulse gives k = 1 there and a stray low sample. Breaks are kept so that they stay in
    // line with the pattern's.
    for (size_t v = 0; v + 2 < mask.size(); ++v)
        if (mask[v] == mask[v + 2] && mask[v + 1] != mask[v] && mask[v + 1] != sigBreak)
            mask[v + 1] = mask[v];
}

} // namespace

void CalculateOutputBurstsPattern(TVisPatternArray& vpa, int min_len, const TCKG614Params& p,
                                  const TOscFrameState& f) {
    BurstsDiagram d(p, f, min_len);

    // 3. Traces.
    ResetTraces(vpa, 12, std::max(d.N, 0));
    // Only the sync trace has a mask; it needs its full length before DrawSamples writes to it by
    // index.
    vpa[9].Mask.assign(vpa[9].Pattern.size(), sigHigh);

    // 4. Main clock.
    vpa[0].strName1 = QStringLiteral("Main Clock ") + SI(d.c, 6, "Hz", d.w + 10, 3) +
                      QStringLiteral(" (pulse to pulse time = ") + SI(d.tau, 5, "s", -1, -1) + QStringLiteral(")");
    vpa[0].clPattern = clSysWindowText;

    for (int j = 1; j <= BurstCount; ++j)
        NameOutput(vpa[size_t(j)], j, d);
    NameSync(vpa[9], d);
    // Fills P8, a0 and a1 in d, which is why d is not constant here.
    SetUpAux(vpa[10], d);
    // Fills the trace with sigNone, so it has to come before DrawSamples sets the later marks.
    NamePeriod(vpa[11], d);
    DrawSamples(vpa, d);
    SmoothMask(vpa[9].Mask);
}
