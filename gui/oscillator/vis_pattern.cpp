#include "vis_pattern.h"

#include "osc_text.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Every call of the diagrams has the blank and the fixed number format on.
QString SI(double value, int digits, const char* unit, int width, int decimals)
{
    return FormatSIValue(value, digits, QString::fromLatin1(unit), width, decimals, true, true);
}

QByteArray U8(const QString& s) { return s.toUtf8(); }

struct ColourPair {
    TColor dark, light;
    TColor in(bool darkStyle) const { return darkStyle ? dark : light; }
};
constexpr ColourPair Blue{0xFF4020, 0xFF4040};
constexpr ColourPair Green{0x00FF00, 0x008000};
constexpr ColourPair Red{0x0000FF, 0x0000B0};
constexpr ColourPair SlopeBlue{0xFF7070, 0xA00000};

void ResetTraces(TVisPatternArray& vpa, size_t count, int n)
{
    vpa.clear();
    vpa.resize(count);
    for (auto& vp : vpa)
        vp.Pattern.assign(size_t(n), sigHigh);
}

// A break at sample i: traces [0, upto) get the legend entry and the mark.
void MarkBreak(TVisPatternArray& vpa, size_t upto, int i, int value)
{
    for (size_t t = 0; t < upto && t < vpa.size(); ++t) {
        auto& vp = vpa[t];
        vp.SkipLegend.push_back({i, value});
        vp.Pattern[size_t(i)] = sigBreak;
        if (vp.Mask.size() > size_t(i))
            vp.Mask[size_t(i)] = sigBreak;
    }
}

// Main-clock diagram levels by place in the 14-sample slot.
constexpr std::array<TSignalLevel, 14> BaseOscLevels = {
    sigLow, sigLow, sigLow, sigLow, sigHigh, sigHigh, sigHigh,
    sigHigh, sigHigh, sigHigh, sigHigh, sigLow, sigLow, sigLow};
constexpr std::array<TSignalLevel, 14> RisingSlopeLevels = {
    sigHigh, sigHigh, sigHigh, sigHigh, sigLow, sigLow, sigMed,
    sigHigh, sigHigh, sigHigh, sigHigh, sigHigh, sigHigh, sigHigh};
constexpr std::array<TSignalLevel, 14> FallingSlopeLevels = {
    sigHigh, sigHigh, sigHigh, sigHigh, sigHigh, sigHigh, sigHigh,
    sigHigh, sigHigh, sigHigh, sigHigh, sigLow, sigLow, sigMed};

// Output-burst diagram: the main clock by place in the 8-sample slot, and the AUX dip.
constexpr std::array<TSignalLevel, 8> MainClockLevels = {
    sigHigh, sigHigh, sigHigh, sigLow, sigLow, sigMed, sigHigh, sigHigh};
constexpr std::array<TSignalLevel, 7> AuxDipDelayVariant = {
    sigHigh, sigHigh, sigHigh, sigLow, sigLow, sigMed, sigHigh};
constexpr std::array<TSignalLevel, 7> AuxDipPlain = {
    sigHigh, sigMed, sigLow, sigLow, sigLow, sigLow, sigMed};

// Pulse slots a phase or burst part is shown with: a long one as 3 pulses, a break, 4 pulses.
int ShownSlots(int64_t pulses) { return pulses >= 9 ? 7 : int(pulses); }

} // namespace

void CalculateMainClockPattern(TVisPatternArray& vpa, int min_len, const TCKG614Params& p,
                               const TOscFrameState& f)
{
    // The frame keeps D >= 1 and P <= D; a record that breaks that must not divide by zero.
    const int D = std::max<int>(1, p.wOscDiv);
    const int P = std::min<int>(p.bytePreSync, D);
    const int A = P > 9 ? 7 : P;
    const int B = D - P > 9 ? 7 : D - P;
    const int N = std::max(RoundHalfEven((A + B) * 39.2), min_len);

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
    base.clPattern = clWindowText;
    base.bStartsLow = true;

    const bool falling = p.iTrigSrc == 1;
    auto& slope = vpa[1];
    slope.strName1 = QStringLiteral("Active Slope on        ") +
                     QString::fromLatin1(falling ? "falling" : "rising") + QStringLiteral(" edge");
    slope.clPattern = SlopeBlue.in(f.Dark);

    auto& mc = vpa[2];
    mc.strName1 = QStringLiteral("Main Clock");
    if (haveF) {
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
    bool mainPhase = D - P > 0;
    int64_t phaseStart = 0, S = 0;
    for (int i = 0; i < N; ++i) {
        const int q = i / MainClockSlotSamples, r = i % MainClockSlotSamples;
        const int64_t n = q + S;
        const TSignalLevel slopeLvl = slopeLevels[size_t(r)];
        vpa[0].Pattern[size_t(i)] = BaseOscLevels[size_t(r)];
        vpa[1].Pattern[size_t(i)] = slopeLvl;
        vpa[2].Pattern[size_t(i)] = n % D == 0 ? slopeLvl : sigHigh;
        vpa[3].Pattern[size_t(i)] = (n + P) % D == 0 ? slopeLvl : sigHigh;
        if (r != 0)
            continue;
        const int L = mainPhase ? D - P : P;
        int64_t k = n - phaseStart;
        if (L > 9 && k == 3) {
            S += L - 7;
            MarkBreak(vpa, vpa.size(), i, L - 7);
            k = L - 5;
        }
        if (k >= L) {
            phaseStart += k;
            mainPhase = !mainPhase && D - P > 0;
        }
    }
}

QString OutputBurstsCaption(int auxInIndex, const QString& current)
{
    static const char* const captions[] = {
        "   Output Burst Pattern  (free running)", "   Output Burst Pattern  on  AUX IN = High",
        "   Output Burst Pattern  on  AUX IN = Low", "   Output Burst Pattern  disabled!"};
    if (auxInIndex == -1)
        auxInIndex = 0;
    if (auxInIndex < 0 || auxInIndex > 3)
        return current;
    return QString::fromLatin1(captions[auxInIndex]);
}

void CalculateOutputBurstsPattern(TVisPatternArray& vpa, int min_len, const TCKG614Params& p,
                                  const TOscFrameState& f)
{
    const int D = std::max<int>(1, p.wOscDiv);
    const int P = p.bytePreSync;
    const int M = p.byteSyncMask;
    auto L = [&](TBurstIndex j) -> int64_t { return p.Burst(j).BurstLen; };
    auto G = [&](TBurstIndex j) { return GetIdxOfNonZeroBurstLength(p, j); };

    // 1. Shown size.
    int64_t S = 0, T = 0;
    for (int j = 1; j <= BurstCount; ++j) {
        const int64_t a = std::min<int64_t>(M, L(j)), b = std::max<int64_t>(L(j) - M, 0);
        S += ShownSlots(a) + ShownSlots(b);
        T += L(j);
    }
    const int w = int(QString::number(std::max<int64_t>(T, 1)).size()); // decimal digits of T
    const int N = std::max(RoundHalfEven(double(S) * 22.4), min_len);

    // 2. Clock.
    const double c = f.MainClock > 0 ? f.MainClock : 80000000.0;
    const double tau = 1 / c, taub = tau / D;

    // 3. Traces.
    ResetTraces(vpa, 12, std::max(N, 0));
    vpa[9].Mask.assign(vpa[9].Pattern.size(), sigHigh);

    // 4. Main clock.
    vpa[0].strName1 = QStringLiteral("Main Clock ") + SI(c, 6, "Hz", w + 10, 3) +
                      QStringLiteral(" (pulse to pulse time = ") + SI(tau, 5, "s", -1, -1) + QStringLiteral(")");
    vpa[0].clPattern = clWindowText;

    // 5. Outputs.
    for (int j = 1; j <= BurstCount; ++j) {
        const TBurstData& bd = p.Burst(j);
        auto& vp = vpa[size_t(j)];
        int64_t C = 0;
        if (bd.Delayed) {
            vp.PatIdxSet = BurstBit(G(j));
            C = L(G(j));
        } else {
            for (int k = 1; k <= BurstCount; ++k)
                if (BurstInSet(bd.OutCombi, k)) {
                    vp.PatIdxSet |= BurstBit(G(k));
                    C += bd.MaskedCombi ? 1 : L(G(k));
                }
            if (vp.PatIdxSet == 0) {
                vp.PatIdxSet = BurstBit(G(j));
                C += bd.MaskedCombi ? 1 : L(G(j));
            }
        }
        const int64_t lg = L(G(j));
        vp.strName1 = QString::asprintf("Burst  %d =   %*lld pulse%s  (i.e. %s)", j, w, (long long)lg,
                                        lg > 1 ? "s" : " ", U8(SI(tau * double(lg), 5, "s", -1, -1)).constData());
        if (L(j) > 0) {
            if (bd.SyncEnable)
                vp.strName1 += QStringLiteral("  sync-enabled");
        } else {
            vp.strName1 += QString::asprintf("  splitting burst %d", G(j));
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
            const int bits = bd.OutCombi ? bd.OutCombi : BurstBit(G(j));
            vp.strName2 += QStringLiteral(" ") + desc + QStringLiteral(" ") + BurstIdxSetToStr(bits, 8, false, true);
        }
        vp.clPattern = bd.Delayed ? Green.in(f.Dark) : Blue.in(f.Dark);
    }

    // 6. Sync output and its mask.
    auto& sync = vpa[9];
    sync.strName1 = QString::asprintf("Sync Mask   %*s [red]    sync-enabled bursts", w, " ");
    if (M > 0)
        sync.strName1 += QString::asprintf("; %d pulse%s masked %s", M, M > 1 ? "s" : "", p.bInvertSyncMask ? "in" : "out");
    if (P > 0)
        sync.strName2 = QString::asprintf("Sync Out    %*s [green]  leading by %s (PreSync not shown)", w, " ",
                                          U8(SI(taub * P, 5, "s", -1, -1)).constData());
    else
        sync.strName2 = QString::asprintf("Sync Out    %*s [blue]", w, " ");
    sync.clPattern = P > 0 ? Green.in(f.Dark) : Blue.in(f.Dark);
    sync.clMask = Red.in(f.Dark);

    // 7. AUX output and its window within one shown period.
    const bool delayVariant = f.ModuleType == 81;
    const double taus = tau * double(T);
    double lambda0 = tau, lambda = tau;
    if (delayVariant) {
        const double fb = f.BaseClock > 0 ? f.BaseClock : f.TrigSyncFreq > 0 ? double(f.TrigSyncFreq) : 80000000.0;
        lambda0 = lambda = 4 / fb;
        if (taus > 0 && lambda >= taus)
            lambda = std::fmod(lambda, taus);
    }
    const int64_t P8 = 8 * S;
    int64_t a0 = 0, a1 = 0;
    if (P8 > 0) {
        // Kept inside the period: a lead longer than the shown period wraps round.
        const int64_t e = delayVariant ? 0 : 4;
        a0 = (((P8 + e) - int64_t(std::nearbyint(lambda * 8 / tau))) % P8 + P8) % P8;
        a1 = (a0 + 8) % P8;
    }
    auto& aux = vpa[10];
    aux.strName1 = QString::asprintf("AUX Out          %*s     preparing for new sequence", w, "");
    if (delayVariant) {
        const QString lead0 = lambda0 > lambda ? QStringLiteral(" (i.e. ") + SI(lambda0, 3, "s", -1, -1) + QStringLiteral(")") : QString();
        aux.strName2 = QString::asprintf("                 %*s     falling %s%s before new sequence starts", w, "",
                                         U8(SI(lambda, 3, "s", -1, -1)).constData(), U8(lead0).constData());
    }
    aux.clPattern = clWindowText;
    aux.bStartsLow = f.AUXOutEnable && a0 >= a1;

    // 8. Period marks.
    auto& period = vpa[11];
    std::fill(period.Pattern.begin(), period.Pattern.end(), sigNone);
    if (period.Pattern.size() > 3)
        period.Pattern[3] = sigPeriod;
    static const char* const seqTexts[] = {"running free", "running on  AUX IN = High", "running on  AUX IN = Low", "disabled"};
    const int seqIdx = f.AUXInIndex >= 0 && f.AUXInIndex <= 3 ? f.AUXInIndex : 0;
    period.strName1 = QString::asprintf("Period   =   %*lld pulse%s  (i.e. %s)", w, (long long)T, T > 1 ? "s" : " ",
                                        U8(SI(tau * double(T), 5, "s", -1, -1)).constData());
    period.strName2 = QString::asprintf("                 %*s     sequencer %s", w, "", seqTexts[seqIdx]);

    // 9. Samples.
    int cur = 1;
    int64_t B0 = 0, O = 0;
    for (int i = 0; i < N; ++i) {
        const int q = i / OutputBurstSlotSamples, r = i % OutputBurstSlotSamples;
        const int64_t n = q + O;
        const bool first = T > 0 && n % T == 0;
        int64_t k = n - B0;
        const size_t si = size_t(i);

        TSignalLevel auxLvl = sigHigh;
        if (f.AUXOutEnable) {
            if (S <= 1)
                auxLvl = sigLow;
            else {
                const int64_t m = i % P8;
                const bool inside = a0 < a1 ? (a0 <= m && m <= a1) : (m >= a0 || m <= a1);
                if (inside) {
                    const int64_t h = (P8 + m - a0) % P8;
                    const auto& dip = delayVariant ? AuxDipDelayVariant : AuxDipPlain;
                    auxLvl = h < int64_t(dip.size()) ? dip[size_t(h)] : sigHigh;
                }
            }
        }
        vpa[10].Pattern[si] = auxLvl;

        const TSignalLevel mcLvl = MainClockLevels[size_t(r)];
        vpa[0].Pattern[si] = mcLvl;

        for (int j = 1; j <= BurstCount; ++j) {
            const TBurstData& bd = p.Burst(j);
            TSignalLevel lvl = sigHigh;
            if (delayVariant && !bd.Delayed && bd.MaskedCombi && k > 0)
                lvl = sigHigh;
            else if (bd.OutEnable && BurstInSet(vpa[size_t(j)].PatIdxSet, cur))
                lvl = mcLvl;
            vpa[size_t(j)].Pattern[si] = lvl;
        }

        const TSignalLevel maskLvl = p.Burst(cur).SyncEnable && ((k >= M) != p.bInvertSyncMask) ? sigLow : sigHigh;
        vpa[9].Mask[si] = maskLvl;
        vpa[9].Pattern[si] = std::max(mcLvl, maskLvl);

        if (r != 0 || T == 0)
            continue;
        const int64_t Lc = L(cur), a = std::min<int64_t>(M, Lc), b = Lc - a;
        if (a >= 9 && k == 3) {
            O += a - 7;
            MarkBreak(vpa, 11, i, int(a - 7));
            k = a - 5;
        }
        if (b >= 9 && k == a + 3) {
            O += b - 7;
            MarkBreak(vpa, 11, i, int(b - 7));
            k = Lc - 5;
        }
        if (k >= Lc) {
            if (i + 3 < N)
                period.Pattern[size_t(i + 3)] = first ? sigPeriod : sigBurst;
            B0 += k;
            // T > 0, so a used burst is found within eight steps.
            do
                cur = cur % BurstCount + 1;
            while (L(cur) <= 0);
        }
    }

    // 10. The mask loses single-sample deviations.
    auto& mask = vpa[9].Mask;
    for (size_t v = 0; v + 2 < mask.size(); ++v)
        if (mask[v] == mask[v + 2] && mask[v + 1] != mask[v] && mask[v + 1] != sigBreak)
            mask[v + 1] = mask[v];
}
