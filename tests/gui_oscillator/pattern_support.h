// Reading traces of the timing-pattern model in the tests.
#pragma once

#include "qstring_print.h"
#include "oscillator/vis_pattern.h"

#include <set>
#include <vector>

namespace osctest {

// Slots (of slotSamples samples) in which the trace goes low at least once.
inline std::vector<int> DipSlots(const TVisPattern& vp, int slotSamples, size_t limit = 100)
{
    std::set<int> dipSlots;
    for (size_t i = 0; i < vp.Pattern.size(); ++i)
        if (vp.Pattern[i] == sigLow)
            dipSlots.insert(int(i) / slotSamples);
    std::vector<int> out(dipSlots.begin(), dipSlots.end());
    if (out.size() > limit)
        out.resize(limit);
    return out;
}

inline std::vector<int> SamplesWith(const std::vector<TSignalLevel>& levels, TSignalLevel lvl)
{
    std::vector<int> out;
    for (size_t i = 0; i < levels.size(); ++i)
        if (levels[i] == lvl)
            out.push_back(int(i));
    return out;
}

inline std::vector<int> Breaks(const TVisPattern& vp) { return SamplesWith(vp.Pattern, sigBreak); }

inline std::vector<int> SkipValues(const TVisPattern& vp)
{
    std::vector<int> out;
    for (const auto& e : vp.SkipLegend)
        out.push_back(e.iValue);
    return out;
}

inline std::vector<int> First(std::vector<int> v, size_t n)
{
    if (v.size() > n)
        v.resize(n);
    return v;
}

} // namespace osctest
