/*
 * Simulates a controller for motors, wavelength, bandwidth and a table of calibration points, and
 * writes the matching memory image. Controller::write picks the command by its first byte, updates
 * the state and leaves any reply in answer_ for a later read. Motor positions feed the simulated
 * intensity when a peak is configured, so a client that scans the motors can find a maximum.
 * Firmware frames are taken out before the command switch sees them.
 */
#include <sim/modules/bpx_model.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace sim::bpx {

namespace {

using agx::putBe;
using agx::putLe;

// Reads high byte first, so 01 2C gives 300. There is no bounds check: callers verify the length
// of d before they call.
uint32_t be(std::span<const uint8_t> d, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | d[at + static_cast<size_t>(i)];
    return v;
}

}  // namespace

Controller::Controller(const Content& c)
    : state(c.state), peak(c.peak), wavelength(c.wavelength), bandwidth(c.bandwidth) {
    for (const Motor& m : c.motors) {
        // Each listed motor starts at 0. The two beamshift motors are found by exact name, and
        // rawIntensity() later looks up their positions through these keys.
        positions[{m.module, m.motor}] = 0;
        if (m.name == "Horiz. Beamshift") horizontal_ = {m.module, m.motor};
        if (m.name == "Vert. Beamshift") vertical_ = {m.module, m.motor};
    }
    points[{-1, -1}] = {0, 0, 11, -11};
    // Fills a grid of 3 by 2 points beside the extra one at {-1, -1}. Point {2, 1} gets 600000,
    // 10000, 21 and -21.
    for (int16_t i = 0; i < 3; ++i)
        for (int16_t j = 0; j < 2; ++j)
            points[{i, j}] = {static_cast<uint32_t>(400000 + 100000 * i), static_cast<uint32_t>(5000 + 5000 * j),
                              static_cast<int16_t>(10 * i + j), static_cast<int16_t>(-10 * i - j)};
}

uint32_t Controller::rawIntensity() const {
    if (!peak) return intensity;
    const auto at = [this](std::pair<int, int> motor) {
        const auto it = positions.find(motor);
        return it == positions.end() ? 0.0 : double(it->second);
    };
    const double dh = at(horizontal_) - peak->horizontal, dv = at(vertical_) - peak->vertical;
    // A width of zero or less is replaced by 1, which keeps the division below defined.
    const double w = peak->width > 0 ? peak->width : 1;
    // One width away from the peak x is 0.5: the paraboloid falls to half of top, the exponential
    // curve to about 61% of its height above the floor.
    const double x = (dh * dh + dv * dv) / (2 * w * w);
    const double power = peak->paraboloid ? std::max(peak->floor, peak->top * (1 - x))
                                          : peak->floor + (peak->top - peak->floor) * std::exp(-x);
    // The detector counts logarithmically: power = 0.1 x 10^(raw x 82 / 6400 / 115).
    const double raw = power > 0.1 ? std::log10(power / 0.1) * 6400.0 * 115.0 / 82.0 : 0.0;
    return uint32_t(std::min(std::lround(raw), long(UINT32_MAX)));
}

bool Controller::write(std::span<const uint8_t> d) {
    if (d.empty()) return false;
    if (d[0] == refuseCommand) return false;
    if (firmwareReceiver.take(d)) return true;
    // Cleared only here, after the early returns, so a firmware frame or a refused command leaves
    // the previous answer readable.
    answer_.clear();
    switch (d[0]) {
    case 0x05: {
        uint16_t s = firmwareReceiver.status(state);
        if (busyReads > 0) {
            --busyReads;
            s |= agx::kBusy;
        }
        putBe(answer_, s, 2);
        putBe(answer_, firmwareReceiver.errorPending() ? firmwareReceiver.errorWord : errorWord, 2);
        return d.size() == 1;
    }
    case 0x07: {
        if (d.size() != 3) return false;
        const auto it = positions.find({d[1], d[2]});
        // With echoWrong set, the echoed module byte is one too high, so a client that compares it
        // with its request sees a mismatch. An unknown motor is answered with position 0.
        answer_ = {static_cast<uint8_t>(d[1] + (echoWrong ? 1 : 0)), d[2]};
        putBe(answer_, static_cast<uint16_t>(it == positions.end() ? 0 : it->second), 2);
        return true;
    }
    case 0x08:
    case 0x09: {
        if (d.size() != 5) return false;
        const uint32_t v = be(d, 1, 4);
        (d[0] == 0x08 ? wavelength : bandwidth) = v;
        filterWrites.push_back({d[0], v});
        return true;
    }
    case 0x0E: putBe(answer_, rawIntensity(), 4); return d.size() == 1;
    case 0x0F: putBe(answer_, firmware, 4); return d.size() == 1;
    case 0x10: {
        if (d.size() != 5) return false;
        const auto pos = static_cast<int16_t>(be(d, 3, 2));
        positions[{d[1], d[2]}] = pos;
        moves.push_back({d[1], d[2], pos});
        // Busy reads add up: two moves with busyAfterMove at 3 make the next six status queries
        // report busy.
        busyReads += busyAfterMove;
        return true;
    }
    case 0x12: writeProtect = d.size() == 2 ? d[1] : 0xFF; return d.size() == 2;
    case 0x13:
        if (d.size() != 17) return false;
        guiRanges = std::array<uint32_t, 4>{be(d, 1, 4), be(d, 5, 4), be(d, 9, 4), be(d, 13, 4)};
        state |= 0x100;
        return true;
    case 0x14: putBe(answer_, wlCount, 2); putBe(answer_, bwCount, 2); return d.size() == 1;
    case 0x15:
        if (d.size() != 6) return false;
        lastTableSize.assign(d.begin() + 1, d.end());
        wlCount = static_cast<uint16_t>(be(d, 1, 2));
        bwCount = static_cast<uint16_t>(be(d, 3, 2));
        return true;
    case 0x16: {
        if (d.size() != 5) return false;
        const auto wi = static_cast<int16_t>(be(d, 1, 2)), bi = static_cast<int16_t>(be(d, 3, 2));
        // The count() test comes first because operator[] would insert the missing point; a query
        // for an unknown index returns zeros and leaves the table unchanged.
        const CalPoint p = points.count({wi, bi}) ? points[{wi, bi}] : CalPoint{0, 0, 0, 0};
        putBe(answer_, static_cast<uint16_t>(wi + (echoWrong ? 1 : 0)), 2);
        putBe(answer_, static_cast<uint16_t>(bi), 2);
        putBe(answer_, p.wavelength, 4);
        putBe(answer_, p.bandwidth, 4);
        // Vertical goes out before horizontal here, whereas command 0x17 takes horizontal first.
        putBe(answer_, static_cast<uint16_t>(p.vertical), 2);
        putBe(answer_, static_cast<uint16_t>(p.horizontal), 2);
        return true;
    }
    case 0x17: {
        if (d.size() != 9) return false;
        const auto wi = static_cast<int16_t>(be(d, 1, 2)), bi = static_cast<int16_t>(be(d, 3, 2));
        // operator[] adds the point if the index is new. Only the two offsets are written, so the
        // wavelength and bandwidth of an existing point survive.
        CalPoint& p = points[{wi, bi}];
        p.horizontal = static_cast<int16_t>(be(d, 5, 2));
        p.vertical = static_cast<int16_t>(be(d, 7, 2));
        return true;
    }
    case 0x19:
        calibrationMode = d.size() == 2 ? d[1] : 0xFF;
        // The state word shows the mode.
        if (d.size() == 2) state = uint16_t(d[1] ? (state | kCalibrationModeBit) : (state & ~kCalibrationModeBit));
        return d.size() == 2;
    case 0x1A: ++measurements; return d.size() == 1;
    default: return false;
    }
}

bool Controller::read(std::span<uint8_t> out) {
    std::fill(out.begin(), out.end(), 0);
    std::copy_n(answer_.begin(), std::min(answer_.size(), out.size()), out.begin());
    return true;
}

std::vector<uint8_t> scalingPayload(const std::array<int32_t, 16>& values) {
    std::vector<uint8_t> p;
    for (int32_t v : values) putLe(p, static_cast<uint32_t>(v), 4);
    return p;
}

void writeImage(ImageBuilder& builder, const Content& c) {
    std::vector<uint8_t> wl = {0x08}, bw = {0x09};
    putBe(wl, c.wavelength, 4);
    putBe(bw, c.bandwidth, 4);
    builder.commands({{kAddress, wl, "WL"}, {kAddress, bw, "BW"}});
    builder.calibrationCommands({{kAddress, {0x01, c.hardwareType}, "HWType"}});
    std::vector<TaggedBlock> blocks;
    if (c.scaling) blocks.push_back({"UsrScalOff", scalingPayload(*c.scaling), 16});
    TaggedBlock addresses{"ModMotAdr", {}, static_cast<uint16_t>(c.motors.size())};
    TaggedBlock names{"MotNames", {}, addresses.count};
    for (const Motor& m : c.motors) {
        // The motor byte precedes the module byte, the reverse of the key order in positions.
        addresses.payload.push_back(m.motor);
        addresses.payload.push_back(m.module);
        names.payload.push_back(static_cast<uint8_t>(m.name.size()));
        names.payload.insert(names.payload.end(), m.name.begin(), m.name.end());
    }
    // Names lie back to back, each after its length byte, and the zero padding follows the last
    // one. "Horiz. Beamshift" has 16 characters and so fills 17 bytes; two motors give at least
    // 34. Longer names are not cut.
    names.payload.resize(std::max(names.payload.size(), 17 * c.motors.size()), 0);
    blocks.push_back(addresses);
    blocks.push_back(names);
    builder.taggedBlocks(std::move(blocks));
}

ModuleFamily family(const Content& content) {
    return {
        [content](const Plugin&, ImageBuilder& b) { writeImage(b, content); },
        [content](const Plugin& plugin) {
            // The captured content is const inside the lambda, so a peak from the plugin goes into
            // a copy and affects this one device list only.
            Content c = content;
            if (plugin.intensityPeak) c.peak = plugin.intensityPeak;
            return DeviceList{{kAddress, std::make_shared<Controller>(c)}};
        },
    };
}

}  // namespace sim::bpx
