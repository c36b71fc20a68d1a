// Path selection against the simulator: every module reached without a bus clash, the cache,
// a failed selection retried, closing rules, reading the selection back, the frame probe.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/error_codes.h"
#include "core/paths.h"
#include "core/vendor_requests.h"
#include "core_fixture.h"

namespace {

using coretest::CoreDeviceTest;
using coretest::SameTraffic;
using sim::Transfer;

// These tests drive path selection against a simulated device and judge it by the bus transfers it
// causes. A path is three bytes, one for each multiplexer level; Start plugs a frame, opens it,
// marks its multiplexers as present and empties the traffic record. A test then selects a path and
// compares the recorded transfers, the cached path or a module's serial with what it expects.
// Traffic hands over what was recorded since the last call, so a call whose result is dropped
// marks where the next comparison begins.
constexpr uint16_t kSerialOffset = 0x1818;

// The demo frame and a group of modules behind second-level multiplexers: slots 310 to 350
// behind 0xE0 channel 4 in a small frame, 610 to 686 behind 0xE6 channel 1 in a large one.
sim::DeviceDescription withGroup(char frame) {
    sim::DeviceDescription d = coretest::Demo(frame);
    const int base = frame == 'S' ? 300 : 600;
    int n = 0;
    for (int slot : {10, 21, 24, 50, 86}) {
        if (frame == 'S' && slot == 86) continue;
        sim::ModuleDescription m;
        m.slot = base + slot;
        m.type = "TBX";
        // Seven zeros and one digit give exactly the 12 characters that serialOf and the bus read
        // compare, so the counter has to stay below 10. Each module gets a serial of its own
        // within the group, which lets a read tell which module answered.
        m.serial = "TBX-0000000" + std::to_string(n++);
        d.modules.push_back(m);
    }
    return d;
}

class PathTest : public CoreDeviceTest {
protected:
    // Brings the device to a known start for either frame. An ASSERT that fails in here leaves
    // only this helper, not the test that called it.
    void Start(char frame) {
        unit = &Plug(withGroup(frame));
        ASSERT_EQ(Open(0), 0);
        // Set by hand, as no frame probe runs here. The loop below takes the multiplexer number
        // from the upper half of a path byte: 0x42 gives 4, which is address 0xE8. Zero bytes are
        // skipped because they would otherwise mark 0xE0.
        DeviceStates[0].FrameType = frame;
        // As a module map of the device marks them.
        for (const sim::ModuleSite& site : unit->device.sites())
            for (uint8_t b : site.path)
                if (b) DeviceStates[0].MuxPresent[(b >> 4) & 7] = 1;
        // Drops the transfers of opening, so that a test sees only its own.
        Traffic(*unit);
    }
    // Takes the serial straight from the simulated memory without using the bus, so the expected
    // value does not depend on the path selection under test.
    std::vector<uint8_t> serialOf(const sim::ModuleSite& site) {
        auto bytes = site.memory->bytes();
        return {bytes.begin() + kSerialOffset, bytes.begin() + kSerialOffset + 12};
    }
    coretest::SimUnit* unit = nullptr;
};

// Each module is selected and its serial read over the bus; a wrong or missing branch shows as a
// different serial. The fixture is torn down by hand between the frames because Start plugs a new
// unit each time, and the framework calls TearDown once more after the body, so it must bear being
// repeated.
TEST_F(PathTest, EveryModuleIsReachedAloneInBothFrames) {
    for (char frame : {'L', 'S'}) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        Start(frame);
        // Twice round, so every selection also follows one of another branch.
        for (int round = 0; round < 2; ++round)
            for (const sim::ModuleSite& site : unit->device.sites()) {
                SCOPED_TRACE(testing::Message() << "slot " << site.slot << " path " << sim::formatPath(site.path));
                ASSERT_EQ(SetPath(0, site.path.data()), 0);
                std::vector<uint8_t> serial(12);
                ASSERT_EQ(I2C_ReadMem(0, site.memoryAddress, kSerialOffset, serial.data(), 12), 0);
                EXPECT_EQ(serial, serialOf(site));
            }
        // Looked at once for each frame, after both rounds, so a clash at any step of the walk
        // counts even if the serial came out right.
        EXPECT_TRUE(unit->device.bus().clashes().empty()) << "two modules answered one transfer";
        TearDown();
    }
}

TEST_F(PathTest, RepeatedSelectionSendsNothing) {
    Start('L');
    // 0x31 is 0xE6 channel 1 (600), 0x12 is 0xE2 channel 2 (20) and 0x42 is 0xE8 channel 2 (1),
    // together 621.
    const uint8_t path[3] = {0x31, 0x12, 0x42};  // slot 621
    ASSERT_EQ(SetPath(0, path), 0);
    // The first selection must have sent something, or the silence after the second would prove
    // nothing.
    EXPECT_FALSE(Traffic(*unit).empty());
    ASSERT_EQ(SetPath(0, path), 0);
    EXPECT_TRUE(SameTraffic({}, Traffic(*unit)));
}

// A multiplexer is not written with what the library last wrote there, until a failed transfer
// or a reopening makes its state unknown.
TEST_F(PathTest, MultiplexersKeepWhatTheyWereLastWritten) {
    Start('L');
    // Replaces the marks made by Start with three level-one multiplexers, which keeps the expected
    // traffic to three writes. The index is half the distance from 0xE0, so 0xE6 is entry 3.
    std::memset(DeviceStates[0].MuxPresent, 0, sizeof DeviceStates[0].MuxPresent);
    for (uint8_t mux : {0xE0, 0xE4, 0xE6}) DeviceStates[0].MuxPresent[(mux - 0xE0) / 2] = 1;
    const uint8_t first[3] = {0x01, 0x00, 0x00}, second[3] = {0x02, 0x00, 0x00};
    // What a selection sends when no multiplexer state is known: the siblings are closed first,
    // then 0xE0 is opened. The control byte is 4 plus the channel less one, so channel 1 is 0x04
    // and channel 2 is 0x05.
    const std::vector<Transfer> fresh = {Transfer::i2cWrite(0xE4, {0x00}), Transfer::i2cWrite(0xE6, {0x00}),
                                         Transfer::i2cWrite(0xE0, {0x04})};
    ASSERT_EQ(SetPath(0, first), 0);
    EXPECT_TRUE(SameTraffic(fresh, Traffic(*unit)));
    ASSERT_EQ(SetPath(0, second), 0);
    // The siblings are known to be closed by now, so only 0xE0 is written.
    EXPECT_TRUE(SameTraffic({Transfer::i2cWrite(0xE0, {0x05})}, Traffic(*unit)));

    // The stalled request is a firmware memory read that has nothing to do with multiplexers. It
    // still makes their state unknown, so the next selection writes all three again.
    unit->device.faults().stallNth(1, sim::RequestMatch::request(0xA3));
    uint8_t b[2];
    EXPECT_NE(VReqReadFwMem(0, 0xD000, b, 2), 0);
    Traffic(*unit);
    ASSERT_EQ(SetPath(0, first), 0);
    EXPECT_TRUE(SameTraffic(fresh, Traffic(*unit)));

    ORVEX2_USB_CloseDevice(0);
    ASSERT_EQ(Open(0), 0);
    Traffic(*unit);
    // With the old state kept, only 0xE0 would be written, going from 0x04 to 0x05. The two
    // closing writes show that reopening dropped it.
    ASSERT_EQ(SetPath(0, second), 0);
    EXPECT_TRUE(SameTraffic({Transfer::i2cWrite(0xE4, {0x00}), Transfer::i2cWrite(0xE6, {0x00}),
                             Transfer::i2cWrite(0xE0, {0x05})},
                            Traffic(*unit)));
}

TEST_F(PathTest, FailedSelectionIsSentAgainOnRetry) {
    Start('S');
    const uint8_t path[3] = {0x02, 0x00, 0x00};  // 0xE0 channel 2
    // Stalls only the first transfer to 0xE0. The failed path must not be taken as selected, or
    // the retry would be treated as a repeat and send nothing.
    unit->device.faults().stallNth(1, sim::RequestMatch::i2c(0xE0));
    EXPECT_EQ(SetPath(0, path), err::kI2cWrite);
    Traffic(*unit);
    ASSERT_EQ(SetPath(0, path), 0);
    // The closing writes to the group behind channel 4 find nobody listening; they do not count.
    const int stall = sim::kStall;
    EXPECT_TRUE(SameTraffic({Transfer::i2cWrite(0xE0, {0x05}), Transfer::i2cWrite(0xE2, {0x00}).failed(stall),
                             Transfer::i2cWrite(0xEA, {0x00}).failed(stall), Transfer::i2cWrite(0xE8, {0x00}).failed(stall),
                             Transfer::i2cWrite(0xEC, {0x00}).failed(stall)},
                            Traffic(*unit)));
    // Asks the multiplexer itself, not the cache: 5 is the enable bit 4 plus 1, which stands for
    // channel 2.
    uint8_t channel = 0;
    ASSERT_EQ(VReqReadMuxCtrl(0, 0xE0, &channel, nullptr), 0);
    EXPECT_EQ(channel, 5);
}

// The empty path matches the state right after opening, so it costs no transfer. Once a path has
// been selected, the same call writes zero to all three level-one multiplexers, not only to the
// 0xE4 that was open.
TEST_F(PathTest, EmptyPathAtStartSendsNothingAndLaterClosesLevelOne) {
    Start('L');
    const uint8_t none[3] = {0, 0, 0};
    const uint8_t path[3] = {0x21, 0x00, 0x00};
    ASSERT_EQ(SetPath(0, none), 0);
    EXPECT_TRUE(SameTraffic({}, Traffic(*unit)));
    ASSERT_EQ(SetPath(0, path), 0);
    Traffic(*unit);
    ASSERT_EQ(SetPath(0, none), 0);
    EXPECT_TRUE(SameTraffic({Transfer::i2cWrite(0xE0, {0x00}), Transfer::i2cWrite(0xE4, {0x00}),
                             Transfer::i2cWrite(0xE6, {0x00})},
                            Traffic(*unit)));
}

// One selection on a freshly opened device: the multiplexers marked present, the path asked for,
// the exact transfers in order, and the path the library holds afterwards. That stored path can be
// shorter than the one asked for.
struct ClosingCase {
    const char* what;
    char frame;
    std::vector<uint8_t> present;
    uint8_t path[3];
    std::vector<Transfer> traffic;
    uint8_t stored[3];
};

// Within a level the siblings close before the wanted channel opens, so two branches are not
// connected together. Levels go from the root outwards, because a deeper multiplexer answers only
// through the open channel above it. A path ends at the first byte without a channel: {0x04, 0x50,
// 0x33} is stored as {0x04, 0x50, 0x00}, and {0x04, 0x00, 0x44} as {0x04, 0x00, 0x00}.
const std::vector<ClosingCase>& closingCases() {
    static const std::vector<ClosingCase> cases = {
        {"large frame: a level-1 channel closes its siblings", 'L', {0xE0, 0xE4, 0xE6}, {0x01, 0x00, 0x00},
         {Transfer::i2cWrite(0xE4, {0x00}), Transfer::i2cWrite(0xE6, {0x00}), Transfer::i2cWrite(0xE0, {0x04})},
         {0x01, 0x00, 0x00}},
        {"small frame: 0xE4 and 0xE6 are left alone", 'S', {0xE0, 0xE4, 0xE6}, {0x01, 0x00, 0x00},
         {Transfer::i2cWrite(0xE0, {0x04})}, {0x01, 0x00, 0x00}},
        {"0xE4 closes 0xE0 always, 0xE6 when present", 'L', {0xE4}, {0x23, 0x00, 0x00},
         {Transfer::i2cWrite(0xE0, {0x00}), Transfer::i2cWrite(0xE4, {0x06})}, {0x23, 0x00, 0x00}},
        {"a multiplexer without channel ends the path", 'S', {0xE0, 0xE2, 0xEA}, {0x04, 0x50, 0x33},
         {Transfer::i2cWrite(0xE0, {0x07}), Transfer::i2cWrite(0xE2, {0x00}), Transfer::i2cWrite(0xEA, {0x00})},
         {0x04, 0x50, 0x00}},
        {"level 2 ends: every present level-2 multiplexer closes", 'S', {0xE0, 0xE2, 0xEA, 0xE8, 0xEC}, {0x04, 0x00, 0x44},
         {Transfer::i2cWrite(0xE0, {0x07}), Transfer::i2cWrite(0xE2, {0x00}), Transfer::i2cWrite(0xEA, {0x00}),
          // behind the 0xE2 just closed
          Transfer::i2cWrite(0xE8, {0x00}).failed(sim::kStall), Transfer::i2cWrite(0xEC, {0x00}).failed(sim::kStall)},
         {0x04, 0x00, 0x00}},
        {"level 3 ends behind 0xE2: the level-3 multiplexers close", 'S', {0xE0, 0xE2, 0xEA, 0xE8, 0xEC}, {0x04, 0x12, 0x00},
         {Transfer::i2cWrite(0xE0, {0x07}), Transfer::i2cWrite(0xEA, {0x00}), Transfer::i2cWrite(0xE2, {0x05}),
          Transfer::i2cWrite(0xE8, {0x00}), Transfer::i2cWrite(0xEC, {0x00})},
         {0x04, 0x12, 0x00}},
        {"a units multiplexer closes its siblings", 'S', {0xE0, 0xE2, 0xEA, 0xE8, 0xEC}, {0x04, 0x12, 0x42},
         {Transfer::i2cWrite(0xE0, {0x07}), Transfer::i2cWrite(0xEA, {0x00}), Transfer::i2cWrite(0xE2, {0x05}),
          Transfer::i2cWrite(0xEC, {0x00}), Transfer::i2cWrite(0xE8, {0x05})},
         {0x04, 0x12, 0x42}},
        {"a multiplexer not present is neither closed nor opened", 'S', {0xE0}, {0x04, 0x43, 0x00},
         {Transfer::i2cWrite(0xE0, {0x07})}, {0x04, 0x43, 0x00}},
    };
    return cases;
}

TEST_F(PathTest, ClosingRules) {
    for (const ClosingCase& c : closingCases()) {
        SCOPED_TRACE(c.what);
        // Every case gets a new device, so no multiplexer state from the case before can suppress
        // a write that this one expects.
        Start(c.frame);
        std::memset(DeviceStates[0].MuxPresent, 0, sizeof DeviceStates[0].MuxPresent);
        MarkPresent(0, {});
        // Only the multiplexers of the case are marked, in place of those Start found in the
        // frame.
        for (uint8_t mux : c.present) DeviceStates[0].MuxPresent[(mux - 0xE0) / 2] = 1;
        ASSERT_EQ(SetPath(0, c.path), 0);
        EXPECT_TRUE(SameTraffic(c.traffic, Traffic(*unit)));
        EXPECT_EQ(std::vector<uint8_t>(DeviceStates[0].CurrentPath, DeviceStates[0].CurrentPath + 3),
                  std::vector<uint8_t>(c.stored, c.stored + 3));
        TearDown();
    }
}

TEST_F(PathTest, ActivePathReadsTheSelectionBack) {
    Start('L');
    for (const sim::ModuleSite& site : unit->device.sites()) {
        SCOPED_TRACE(testing::Message() << "path " << sim::formatPath(site.path));
        ASSERT_EQ(SetPath(0, site.path.data()), 0);
        DeviceStates[0].CurrentPath[0] = 0x77;  // the read must replace the cache
        // Filled with 0xFF so that a byte the call leaves unwritten cannot pass for an empty
        // level.
        uint8_t path[3] = {0xFF, 0xFF, 0xFF};
        EXPECT_EQ(GetActivePath(0, path), 0);
        EXPECT_EQ(sim::Path({path[0], path[1], path[2]}), site.path);
        // The path read from the device is stored in the cache as well, replacing the planted
        // 0x77.
        EXPECT_EQ(std::memcmp(DeviceStates[0].CurrentPath, path, 3), 0);
    }
}

// With the tree the module map shows, a multiplexer behind a channel read as closed (or behind
// a sibling of an open one) does not answer, so nobody asks it.
TEST_F(PathTest, ActivePathAsksOnlyMultiplexersOnTheBus) {
    for (char frame : {'L', 'S'}) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        Start(frame);
        // Tells the library which multiplexer sits behind which channel. All paths are noted
        // before the first selection, so each read works with the whole tree.
        for (const sim::ModuleSite& site : unit->device.sites()) NoteMapPath(0, site.path.data());
        for (const sim::ModuleSite& site : unit->device.sites()) {
            SCOPED_TRACE(testing::Message() << "path " << sim::formatPath(site.path));
            ASSERT_EQ(SetPath(0, site.path.data()), 0);
            // The selection's own closing writes may find nobody listening, so they are dropped
            // here. Only the reads of GetActivePath are held to the rule below that no transfer
            // fails.
            Traffic(*unit);
            uint8_t path[3] = {0xFF, 0xFF, 0xFF};
            EXPECT_EQ(GetActivePath(0, path), 0);
            EXPECT_EQ(sim::Path({path[0], path[1], path[2]}), site.path);
            for (const Transfer& t : Traffic(*unit)) EXPECT_GE(t.result, 0) << sim::describe(t);
        }
        TearDown();
    }
}

// A multiplexer that does not answer counts as having no channel open. The call therefore gives 0
// and an empty path, not an error, although channel 2 was selected just before.
TEST_F(PathTest, ActivePathPassesOverSilentMultiplexers) {
    Start('L');
    const uint8_t path[3] = {0x22, 0x00, 0x00};  // 0xE4 channel 2
    ASSERT_EQ(SetPath(0, path), 0);
    unit->device.faults().nakAddress(0xE4);
    uint8_t read[3] = {0xFF, 0xFF, 0xFF};
    EXPECT_EQ(GetActivePath(0, read), 0);
    EXPECT_EQ(sim::Path({read[0], read[1], read[2]}), (sim::Path{0, 0, 0}));
}

// Without any multiplexer marked present there is nobody to ask. The caller's bytes are still set
// to zero, and nothing goes over the bus.
TEST_F(PathTest, ActivePathBeforeAnyMapReadsNothing) {
    Start('L');
    std::memset(DeviceStates[0].MuxPresent, 0, sizeof DeviceStates[0].MuxPresent);
    uint8_t read[3] = {0xFF, 0xFF, 0xFF};
    EXPECT_EQ(GetActivePath(0, read), 0);
    EXPECT_EQ(sim::Path({read[0], read[1], read[2]}), (sim::Path{0, 0, 0}));
    EXPECT_TRUE(SameTraffic({}, Traffic(*unit)));
}

class FrameProbeTest : public CoreDeviceTest {};

// The probe reads one byte from 0xE4. An answer means a large frame; a stall there followed by an
// answer from 0xE0 means a small one.
TEST_F(FrameProbeTest, LargeAndSmallFrames) {
    for (char frame : {'L', 'S'}) {
        coretest::SimUnit& u = Plug(coretest::Demo(frame));
        ASSERT_EQ(Open(0), 0);
        Traffic(u);
        EXPECT_EQ(DetectFrameType(0), 0);
        EXPECT_EQ(GetFrameType(0), frame);
        std::vector<Transfer> expected = {Transfer::i2cRead(0xE4, {0x00})};
        if (frame == 'S') expected = {Transfer::i2cRead(0xE4, {}).failed(sim::kStall), Transfer::i2cRead(0xE0, {0x00})};
        // The expected stalled read is built without data and would have length 0, while the
        // request on the bus asks for one byte.
        expected[0].wLength = 1;
        EXPECT_TRUE(SameTraffic(expected, Traffic(u)));
        TearDown();
    }
}

// A time-out is not the stall that marks a missing 0xE4, so the probe must not conclude a small
// frame from it. It gives the read error and leaves the stored frame type as it was, whether that
// was set or still 0.
TEST_F(FrameProbeTest, DeviceThatDoesNotAnswerIsNoSmallFrame) {
    coretest::SimUnit& u = Plug(coretest::Demo('L'));
    ASSERT_EQ(Open(0), 0);
    DeviceStates[0].FrameType = 'L';
    u.device.faults().timeoutAll(sim::RequestMatch::request(0xAF));
    EXPECT_EQ(DetectFrameType(0), err::kI2cRead);
    EXPECT_EQ(GetFrameType(0), 'L');  // kept
    DeviceStates[0].FrameType = 0;
    EXPECT_EQ(DetectFrameType(0), err::kI2cRead);
    EXPECT_EQ(GetFrameType(0), 0);  // still counts as large
    u.device.faults().clear();
}

}  // namespace
