/*
 * Turns a Content into the command list and table blocks of a module image, and supplies the four
 * DACs that its commands address. Two shared lists steer the work: dacChannels ties each code to a
 * device and channel, and tableTags fixes which tables are written and in what order. writeImage
 * builds every table first, then picks them by tag. Names are per curve, numbered 1 and 2, while
 * the arrays behind them are indexed from 0.
 */
#include <sim/modules/pfx_model.h>

#include <map>
#include <memory>

namespace sim::pfx {

namespace {

constexpr uint8_t kTiming1 = 0x1C, kTiming2 = 0x1E, kDelay1 = 0x18, kDelay2 = 0x1A;

// Low byte first, for table payloads; command data uses word16, which puts the high byte first.
void put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

// The block's count is in values, not bytes. Signed values keep their bit pattern, so -1 is stored
// as FF FF.
template <class T>
TaggedBlock wordsBlock(const std::string& tag, const std::vector<T>& values) {
    TaggedBlock b{tag, {}, static_cast<uint16_t>(values.size())};
    for (T v : values) put16(b.payload, static_cast<uint16_t>(v));
    return b;
}

// Each point takes four bytes but counts once: {1000, 0xF00} becomes E8 03 00 0F.
TaggedBlock pointsBlock(const std::string& tag, const std::vector<Point>& points) {
    TaggedBlock b{tag, {}, static_cast<uint16_t>(points.size())};
    for (const Point& p : points) {
        put16(b.payload, p.user);
        put16(b.payload, p.code);
    }
    return b;
}

std::vector<uint8_t> word16(uint16_t v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }

// Every table of the content by tag.
std::map<std::string, TaggedBlock> tables(const Content& c) {
    std::map<std::string, TaggedBlock> t;
    // The key is copied from the tag before the block is moved, because emplace takes both by
    // reference and the pair builds its key first.
    auto add = [&](TaggedBlock b) { t.emplace(b.tag, std::move(b)); };
    for (int r = 0; r < 3; ++r) add(wordsBlock("TaPmlDly" + std::to_string(r), c.delayPoints[r]));
    for (int k = 0; k < 2; ++k) {
        const Curve& cv = c.curves[k];
        const std::string w = "TaW" + std::to_string(k + 1);
        add(wordsBlock(w + "TRng", cv.rangeNs));
        add(wordsBlock(w + "TStw", cv.startValue));
        add(wordsBlock(w + "TSlr", cv.slewRate));
        add(pointsBlock(w + "PAmp", cv.amplitude));
        add(pointsBlock(w + "PDyn", cv.dynamics));
        add(pointsBlock(w + "RSlr", cv.rampSlew));
        for (int r = 0; r < 3; ++r) {
            const std::string n = std::to_string(r);
            add(wordsBlock(w + "PDly" + n, cv.pulseDelay[r]));
            add(wordsBlock(w + "RDly" + n, cv.rampDelay[r]));
            add(wordsBlock(w + "SDly" + n, cv.stopDelay[r]));
        }
    }
    return t;
}

}  // namespace

// The position in this list is also the index into a curve's codes, so reordering the rows would
// send codes to the wrong channels. Of the two devices in a row, the first serves curve 1 and the
// second curve 2.
const std::array<DacChannel, 8>& dacChannels() {
    static const std::array<DacChannel, 8> k = {{
        {"W#TStw", {kTiming1, kTiming2}, 0},
        {"W#TSlr", {kTiming1, kTiming2}, 1},
        {"W#PAmp", {kTiming1, kTiming2}, 2},
        {"W#RSlr", {kTiming1, kTiming2}, 3},
        {"W#PDyn", {kDelay1, kDelay2}, 0},
        {"W#PDly", {kDelay1, kDelay2}, 1},
        {"W#RDly", {kDelay1, kDelay2}, 2},
        {"W#SDly", {kDelay1, kDelay2}, 3},
    }};
    return k;
}

// Fits a single digit only: "W#TStw" with curve 2 gives "W2TStw".
std::string curveName(const char* pattern, int curve) {
    std::string s = pattern;
    for (char& ch : s)
        if (ch == '#') ch = static_cast<char>('0' + curve);
    return s;
}

// 33 tags: 6 tables for 2 curves, 3 delay point tables, and 3 delay kinds for 2 curves and 3
// ranges (12 + 3 + 18). Each must match a name made in tables(), since writeImage looks them up
// with at(), which throws on an unknown tag.
const std::array<std::string, 33>& tableTags() {
    static const std::array<std::string, 33> k = [] {
        std::array<std::string, 33> a;
        size_t i = 0;
        for (const char* base : {"TRng", "TStw", "TSlr", "PAmp", "PDyn", "RSlr"})
            for (int c = 1; c <= 2; ++c) a[i++] = "TaW" + std::to_string(c) + base;
        for (int r = 0; r < 3; ++r) a[i++] = "TaPmlDly" + std::to_string(r);
        for (const char* base : {"PDly", "RDly", "SDly"})
            for (int c = 1; c <= 2; ++c)
                for (int r = 0; r < 3; ++r) a[i++] = "TaW" + std::to_string(c) + base + std::to_string(r);
        return a;
    }();
    return k;
}

Content demoContent() {
    Content c;
    for (auto& p : c.delayPoints) p = {0, 500, 1000};
    for (int k = 0; k < 2; ++k) {
        Curve& cv = c.curves[k];
        // Shifts the second curve's start values and slew rates by 8, so 0x100 becomes 0x108; the
        // delays below shift likewise. The ranges and point tables are equal in both curves.
        const auto d = static_cast<uint16_t>(8 * k);
        cv.rangeNs = {10, 50, 200};
        cv.startValue = {static_cast<uint16_t>(0x100 + d), static_cast<uint16_t>(0x200 + d), static_cast<uint16_t>(0x300 + d)};
        cv.slewRate = {static_cast<uint16_t>(0x400 + d), static_cast<uint16_t>(0x500 + d), static_cast<uint16_t>(0x600 + d)};
        cv.amplitude = {{0, 0x100}, {1000, 0xF00}};
        cv.dynamics = {{0, 0}, {500, 0x400}, {1000, 0xC00}};
        cv.rampSlew = {{0, 0x200}, {1000, 0xE00}};
        for (int r = 0; r < 3; ++r) {
            const auto s = static_cast<int16_t>(8 * k);
            cv.pulseDelay[r] = {static_cast<int16_t>(100 + s), static_cast<int16_t>(300 + s), static_cast<int16_t>(900 + s)};
            cv.rampDelay[r] = {static_cast<int16_t>(200 + s), static_cast<int16_t>(400 + s), static_cast<int16_t>(600 + s)};
            cv.stopDelay[r] = {s, static_cast<int16_t>(1000 + s), static_cast<int16_t>(2000 + s)};
        }
    }
    return c;
}

void writeImage(ImageBuilder& builder, const Content& c) {
    std::vector<CommandEntry> list;
    for (int k = 0; k < 2; ++k) {
        const Curve& cv = c.curves[k];
        const int curve = k + 1;
        list.push_back({0, {cv.range}, curveName("TB#Idx", curve)});
        const char* users[5] = {"P#APml", "R#RPml", "P#SPml", "R#SPml", "W#SPml"};
        for (int u = 0; u < 5; ++u) list.push_back({0, word16(cv.userValues[u]), curveName(users[u], curve)});
        for (size_t ch = 0; ch < dacChannels().size(); ++ch) {
            const DacChannel& dc = dacChannels()[ch];
            // The top nibble is fixed at 7 and the code is cut to 12 bits, so 0x1ABC gives 0x7ABC.
            // The byte sent ahead of it has one bit set for the channel: channel 2 is 0x04.
            const uint16_t word = static_cast<uint16_t>(0x7000 | (cv.codes[ch] & 0x0FFF));
            list.push_back({dc.device[k],
                            {static_cast<uint8_t>(1u << dc.channel), static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)},
                            curveName(dc.name, curve)});
        }
    }
    if (c.extAtt) list.push_back({0, {*c.extAtt}, "ExtAtt"});
    // The builder still receives a list, only an empty one.
    if (!c.withCommands) list.clear();
    builder.commands(std::move(list));

    std::vector<TaggedBlock> blocks;
    if (c.withUiConsts) {
        const Curve& c1 = c.curves[0];
        std::vector<uint16_t> rows(c.ui.begin(), c.ui.end());
        // Appends six table lengths after the ui values; demoContent gives 3, 2, 2, 3, 3, 3. The
        // curve lengths come from curve 1 alone, so curve 2 needs tables of equal size for the
        // counts to hold for both.
        for (size_t n : {c1.rangeNs.size(), c1.amplitude.size(), c1.rampSlew.size(), c.delayPoints[0].size(),
                         c.delayPoints[1].size(), c.delayPoints[2].size()})
            rows.push_back(static_cast<uint16_t>(n));
        blocks.push_back(wordsBlock("UI_Consts", rows));
    }
    const auto all = tables(c);
    // Follows the order of tableTags, not the map's alphabetical order.
    for (const std::string& tag : tableTags())
        if (!c.omitTags.count(tag)) blocks.push_back(all.at(tag));
    builder.taggedBlocks(std::move(blocks));
}

ModuleFamily family(const Content& content) {
    // The content is captured by value, so the family may outlive the caller's object. The DACs
    // are created without it and learn codes only from writes.
    return {
        [content](const Plugin&, ImageBuilder& b) { writeImage(b, content); },
        [](const Plugin&) {
            return DeviceList{{kDelay1, std::make_shared<Dac>()},
                              {kDelay2, std::make_shared<Dac>()},
                              {kTiming1, std::make_shared<Dac>()},
                              {kTiming2, std::make_shared<Dac>()}};
        },
    };
}

}  // namespace sim::pfx
