// Vendor requests and I2C transfers against the simulator: exact traffic of the block read
// and write at the piece boundaries, range checks, result conversion, restart time-outs.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "core/error_codes.h"
#include "core/vendor_requests.h"
#include "core_fixture.h"

namespace {

using coretest::CoreDeviceTest;
using sim::Transfer;

// These tests send single requests and block transfers to a simulated device and compare the
// recorded traffic with an exact expected list. SetUp plugs and opens a unit and empties the
// record, so each test starts with its own transfers. Blocks go to the backplane memory, whose
// content is also read directly, beside the bus, to confirm what arrived. Where a failure is
// wanted, a fault is set on the device first, and its count runs over the transfers that follow.
constexpr uint8_t kMem = 0xA4;  // the backplane's memory sits on the root segment: no path
constexpr uint16_t kOffset = 0x0100;

// High byte first, as the memory expects its offset: 0x013E becomes 01 3E. Anything above 16 bits
// is cut off.
std::vector<uint8_t> offsetBytes(uint32_t offset) {
    return {static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset)};
}

// Steps of 3 modulo 256 repeat only after 256 bytes, so in the blocks used here no two bytes are
// equal and a shifted or swapped piece shows up.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 3);
    return v;
}

// Does no range check: from plus n must not exceed the size of v.
std::vector<uint8_t> slice(const std::vector<uint8_t>& v, size_t from, size_t n) {
    return {v.begin() + from, v.begin() + from + n};
}

class VendorRequestTest : public CoreDeviceTest {
protected:
    void SetUp() override {
        unit = &Plug();
        ASSERT_EQ(Open(0), 0);
        Traffic(*unit);
    }
    // Looks into the simulated memory directly, so it adds nothing to the recorded traffic. Slot
    // -1 is the backplane.
    std::vector<uint8_t> memoryAt(uint16_t offset, size_t n) {
        auto bytes = unit->device.memory(-1)->bytes();
        return {bytes.begin() + offset, bytes.begin() + offset + n};
    }
    coretest::SimUnit* unit = nullptr;
};

// The pieces a block moves in: offset writes and reads, in order.
struct Piece {
    enum Kind { Offset, Read } kind;
    size_t dataFrom;  // Offset: the data position the offset names; Read: first byte read
    size_t length;    // Read only
};

// A block length and the transfers it must break into.
struct BlockReadCase {
    uint16_t length;
    std::vector<Piece> pieces;
};

// Up to 63 bytes go in a single read, with the offset written twice before it. From 64 on the
// offset is written once and reads of 62 follow while more than 63 bytes remain: 125 gives 62 and
// 63, but 126 gives 62, 62 and 2. Later reads carry on where the last one stopped, without a new
// offset.
const BlockReadCase kBlockReads[] = {
    {61, {{Piece::Offset, 0, 0}, {Piece::Offset, 0, 0}, {Piece::Read, 0, 61}}},
    {62, {{Piece::Offset, 0, 0}, {Piece::Offset, 0, 0}, {Piece::Read, 0, 62}}},
    {63, {{Piece::Offset, 0, 0}, {Piece::Offset, 0, 0}, {Piece::Read, 0, 63}}},
    {64, {{Piece::Offset, 0, 0}, {Piece::Read, 0, 62}, {Piece::Read, 62, 2}}},
    {124, {{Piece::Offset, 0, 0}, {Piece::Read, 0, 62}, {Piece::Read, 62, 62}}},
    {125, {{Piece::Offset, 0, 0}, {Piece::Read, 0, 62}, {Piece::Read, 62, 63}}},
    {126, {{Piece::Offset, 0, 0}, {Piece::Read, 0, 62}, {Piece::Read, 62, 62}, {Piece::Read, 124, 2}}},
};

TEST_F(VendorRequestTest, BlockReadPiecesAtTheBoundaries) {
    const std::vector<uint8_t> content = pattern(200, 0x11);
    unit->device.memory(-1)->load(std::vector<uint8_t>(kOffset, 0));
    std::copy(content.begin(), content.end(), unit->device.memory(-1)->bytes().begin() + kOffset);
    for (const BlockReadCase& c : kBlockReads) {
        SCOPED_TRACE(testing::Message() << "length " << c.length);
        std::vector<Transfer> expected;
        // Turns the pieces into transfers. An offset piece becomes a two-byte write, a read piece
        // the matching part of the content.
        for (const Piece& p : c.pieces)
            expected.push_back(p.kind == Piece::Offset ? Transfer::i2cWrite(kMem, offsetBytes(kOffset + p.dataFrom))
                                                       : Transfer::i2cRead(kMem, slice(content, p.dataFrom, p.length)));
        std::vector<uint8_t> data(c.length, 0);
        EXPECT_EQ(I2C_ReadMem(0, kMem, kOffset, data.data(), c.length), 0);
        EXPECT_EQ(data, slice(content, 0, c.length));
        EXPECT_TRUE(coretest::SameTraffic(expected, Traffic(*unit)));
    }
}

// A block length and how its data is spread over the frames.
struct BlockWriteCase {
    uint16_t length;
    std::vector<size_t> frames;  // data bytes of each frame
};

// A frame holds two offset bytes and at most 62 data bytes, 64 in all. The tail does not stretch
// to 63 as it does in reading, so 63 bytes already need two frames.
const BlockWriteCase kBlockWrites[] = {
    {61, {61}}, {62, {62}}, {63, {62, 1}}, {64, {62, 2}}, {124, {62, 62}}, {125, {62, 62, 1}},
};

TEST_F(VendorRequestTest, BlockWriteFramesAtTheBoundariesEachReadBack) {
    for (const BlockWriteCase& c : kBlockWrites) {
        SCOPED_TRACE(testing::Message() << "length " << c.length);
        // The seed is the length, so data left in the memory by the case before cannot pass for
        // this one.
        const std::vector<uint8_t> data = pattern(c.length, static_cast<uint8_t>(c.length));
        std::vector<Transfer> expected;
        size_t pos = 0;
        for (size_t n : c.frames) {
            // Every frame carries its own offset and costs three transfers: the write, the offset
            // again, and a read of the same bytes to compare. For 63 bytes the second frame goes
            // to 0x0100 + 62 = 0x013E.
            std::vector<uint8_t> frame = offsetBytes(kOffset + pos);
            frame.insert(frame.end(), data.begin() + pos, data.begin() + pos + n);
            expected.push_back(Transfer::i2cWrite(kMem, frame));
            expected.push_back(Transfer::i2cWrite(kMem, offsetBytes(kOffset + pos)));
            expected.push_back(Transfer::i2cRead(kMem, slice(data, pos, n)));
            pos += n;
        }
        EXPECT_EQ(I2C_WriteMem(0, kMem, kOffset, data.data(), c.length), 0);
        EXPECT_EQ(memoryAt(kOffset, c.length), data);
        EXPECT_TRUE(coretest::SameTraffic(expected, Traffic(*unit)));
    }
}

// A length of zero is an error with the code of the block function, not an empty success, and it
// is caught before any transfer.
TEST_F(VendorRequestTest, BlocksOfLengthZeroFailWithoutTraffic) {
    uint8_t data[1] = {0};
    EXPECT_EQ(I2C_ReadMem(0, kMem, kOffset, data, 0), err::kFramBlockRead);
    EXPECT_EQ(I2C_WriteMem(0, kMem, kOffset, data, 0), err::kFramBlockWrite);
    EXPECT_TRUE(coretest::SameTraffic({}, Traffic(*unit)));
}

TEST_F(VendorRequestTest, ReadBackDifferenceFailsTheWrite) {
    unit->device.memory(-1)->setWriteProtected(true);
    const std::vector<uint8_t> data = pattern(10, 0x5A);
    EXPECT_EQ(I2C_WriteMem(0, kMem, kOffset, data.data(), 10), err::kFramBlockWrite);
}

TEST_F(VendorRequestTest, AFailedPieceFoldsIntoTheBlockCode) {
    std::vector<uint8_t> data(125);
    // Transfer 1 is the offset write, 2 the first read. The caller gets the code of the whole
    // block, not that of the failed piece.
    unit->device.faults().stallNth(2, sim::RequestMatch::i2c(kMem));  // the first 62-byte read
    EXPECT_EQ(I2C_ReadMem(0, kMem, kOffset, data.data(), 125), err::kFramBlockRead);
    // The first frame takes three transfers with its read-back, so the fourth is the write of the
    // second frame.
    unit->device.faults().stallNth(4, sim::RequestMatch::i2c(kMem));  // the second frame
    EXPECT_EQ(I2C_WriteMem(0, kMem, kOffset, data.data(), 125), err::kFramBlockWrite);
}

TEST_F(VendorRequestTest, BlockWriteBeyondTheMemoryIsRefusedBeforeAnyFrame) {
    // The first frame would fit; the tail would not. Nothing may be written.
    const std::vector<uint8_t> data = pattern(100, 1);
    const std::vector<uint8_t> before = memoryAt(0x1FC0, 0x40);
    // 0x1FC0 plus 100 is 0x2024, past the end at 0x2000, though the first 62 bytes would end at
    // 0x1FFE. The check must therefore cover the whole block before the first frame, or a part of
    // it would be written.
    EXPECT_EQ(I2C_WriteMem(0, kMem, 0x1FC0, data.data(), 100), err::kFramBlockWrite);
    EXPECT_TRUE(coretest::SameTraffic({}, Traffic(*unit)));
    EXPECT_EQ(memoryAt(0x1FC0, 0x40), before);
    EXPECT_EQ(I2C_WriteMem(0, kMem, 0x1FC0, data.data(), 0x40), 0);  // up to the last byte
}

// One write and its verdict; dataBytes leaves out the two offset bytes, and a result of 0 means
// the range check lets the write through.
struct WriteRangeCase {
    uint8_t address;
    uint16_t offset;
    uint8_t dataBytes;
    int16_t result;
};

// The offset plus the data bytes may reach the end of the memory but not pass it: 0x1FC0 + 64 is
// exactly 0x2000, and 0xFFC1 + 63 is exactly 0x10000.
const WriteRangeCase kWriteRanges[] = {
    {0xAC, 0x1FC0, 64, 0},
    {0xAC, 0x1FC0, 65, err::kI2cAddress},
    {0xAD, 0x1FC0, 65, err::kI2cAddress},  // the read address names the same memory
    {0xA4, 0x2000, 0, 0},                  // the offset alone, at the end
    {0xA4, 0x2001, 0, err::kI2cAddress},
    {0xA2, 0xFFC1, 63, 0},                 // the boot memory reaches its 64 KB
    {0xA2, 0xFFC1, 64, err::kI2cAddress},
};

TEST_F(VendorRequestTest, WriteRangeOfMemories) {
    for (const WriteRangeCase& c : kWriteRanges) {
        SCOPED_TRACE(testing::Message() << std::hex << "address 0x" << int{c.address} << " offset 0x" << c.offset
                                        << std::dec << " bytes " << int{c.dataBytes});
        std::vector<uint8_t> frame = offsetBytes(c.offset);
        frame.resize(2 + c.dataBytes, 0x33);
        unit->device.faults().nakAddress(c.address & 0xFE);  // the range alone decides
        // The address is made to refuse, so a write that passes the check still fails on the bus
        // with kUsbIoctl, while one out of range gives kI2cAddress without a transfer. The two
        // cannot be confused, and no memory is changed.
        EXPECT_EQ(I2C_Write(0, c.address, frame.data(), static_cast<uint8_t>(frame.size())),
                  c.result == 0 ? int16_t(err::kUsbIoctl) : c.result);
        unit->device.faults().nakAddress(c.address & 0xFE, false);
        EXPECT_EQ(Traffic(*unit).size(), c.result == 0 ? 1u : 0u);
    }
}

TEST_F(VendorRequestTest, WritesToOtherDevicesAreNotChecked) {
    const std::vector<uint8_t> frame(200, 0xFF);  // offset 0xFFFF and far beyond
    for (uint8_t address : {uint8_t{0x18}, uint8_t{0x70}, uint8_t{0xE4}}) {
        // The result is ignored, since it depends on the device at that address. What counts is
        // that one transfer goes out, carrying the address without its lowest bit: 0xE4 is sent as
        // 0x72.
        I2C_Write(0, address, frame.data(), static_cast<uint8_t>(frame.size()));
        const std::vector<Transfer> t = Traffic(*unit);
        ASSERT_EQ(t.size(), 1u) << "address " << int{address};
        EXPECT_EQ(t[0].wValue, address >> 1);
    }
}

// A memory write must bring both offset bytes. One byte alone, or none at all, is refused before
// anything is sent.
TEST_F(VendorRequestTest, MemoryWriteWithoutItsOffsetIsRefused) {
    const uint8_t one = 0x12;
    EXPECT_EQ(I2C_Write(0, 0xAC, &one, 1), err::kI2cAddress);
    EXPECT_EQ(I2C_Write(0, 0xAC, nullptr, 0), err::kI2cAddress);
    EXPECT_TRUE(coretest::SameTraffic({}, Traffic(*unit)));
}

TEST_F(VendorRequestTest, MultiplexerControlRegister) {
    uint8_t channel = 0xEE;
    uint8_t high = 0xEE;
    // Bit 2 enables the multiplexer and the bits below choose the channel. When bit 2 is clear the
    // read gives channel 0, whatever the lower bits hold.
    ASSERT_EQ(VReqWriteMuxCtrl(0, 0xE0, 0x06), 0);
    EXPECT_EQ(VReqReadMuxCtrl(0, 0xE0, &channel, &high), 0);
    EXPECT_EQ(channel, 6);  // enabled, channel number 3
    EXPECT_EQ(high, 0);
    ASSERT_EQ(VReqWriteMuxCtrl(0, 0xE0, 0x02), 0);
    EXPECT_EQ(VReqReadMuxCtrl(0, 0xE0, &channel, &high), 0);
    EXPECT_EQ(channel, 0);  // not enabled
    EXPECT_TRUE(coretest::SameTraffic((std::vector<Transfer>{Transfer::i2cWrite(0xE0, {0x06}), Transfer::i2cRead(0xE0, {0x06}),
                                          Transfer::i2cWrite(0xE0, {0x02}), Transfer::i2cRead(0xE0, {0x02})}),
                   Traffic(*unit)));

    unit->device.faults().nakAddress(0xE2);
    // Known values in both outputs show that a failed read leaves them untouched.
    channel = high = 0x77;
    EXPECT_EQ(VReqReadMuxCtrl(0, 0xE2, &channel, &high), err::kI2cRead);
    EXPECT_EQ(channel, 0x77);
    EXPECT_EQ(high, 0x77);
    EXPECT_EQ(VReqWriteMuxCtrl(0, 0xE2, 0x04), err::kI2cWrite);
}

// A negative code of the transfer layer is moved down by 3000, so -211 becomes -3211, while 0
// stays 0.
TEST_F(VendorRequestTest, FailedTransfersComeBackAsLayerCodeMinus3000) {
    uint8_t word[2];
    unit->device.faults().stallNth(1);
    EXPECT_EQ(VReqReadFwMem(0, 0xD000, word, 2), err::kUsbIoctl);  // -210 from the layer
    EXPECT_EQ(ConvertTransferResult(0), 0);
    EXPECT_EQ(ConvertTransferResult(-211), -3211);
    EXPECT_EQ(ConvertTransferResult(-260), -3260);
}

TEST_F(VendorRequestTest, StatusByteIsWrittenOnlyOnSuccess) {
    // A marker value: the failed call must leave it alone and the good one must replace it.
    uint8_t value = 0x5A;
    unit->device.faults().stallNth(1);
    EXPECT_EQ(VReqGetStatusByte(0, &value), err::kUsbIoctl);
    EXPECT_EQ(value, 0x5A);
    EXPECT_EQ(VReqGetStatusByte(0, &value), 0);
    EXPECT_NE(value, 0x5A);
}

TEST_F(VendorRequestTest, SoftLockRoundTrip) {
    uint8_t value = 0;
    ASSERT_EQ(SetLaserSoftLockByte(0, 0x2A), 0);
    ASSERT_EQ(GetLaserSoftLockByte(0, &value), 0);
    EXPECT_EQ(value, 0x2A);
    // Checked on the device as well, so a value merely remembered by the library would not pass.
    EXPECT_EQ(unit->device.softLock(), 0x2A);
    EXPECT_TRUE(coretest::SameTraffic((std::vector<Transfer>{Transfer::vendorOut(0xAE, 0x2A), Transfer::vendorIn(0xAE, 0, {0x2A})}),
                   Traffic(*unit)));
}

TEST_F(VendorRequestTest, RestartRunsUnderTheLongTimeOutAndSetsItBack) {
    // Forgets the time-outs set while opening, so the list holds only those of the restart.
    unit->model.vendorTimeouts.clear();
    unit->device.setRestartWindow(std::chrono::milliseconds(0));
    EXPECT_EQ(VReqRestartFirmware(0), 0);
    uint8_t word[2];
    VReqReadFwMem(0, 0xD000, word, 2);
    // The list is compared after one more request, so exactly two time-outs may have been set by
    // then: the long one for the restart and the normal one after it.
    EXPECT_EQ(unit->model.vendorTimeouts, (std::vector<uint32_t>{20000, 5000}));
}

// A failed restart request is not passed on to the caller, and the normal time-out must come back
// in this case too.
TEST_F(VendorRequestTest, RestartThatFailsStillGivesZero) {
    unit->model.vendorTimeouts.clear();
    unit->device.faults().stallNth(1, sim::RequestMatch::request(0xAD));
    EXPECT_EQ(VReqRestartFirmware(0), 0);
    uint8_t word[2];
    unit->device.setRestartWindow(std::chrono::milliseconds(0));
    VReqReadFwMem(0, 0xD000, word, 2);
    EXPECT_EQ(unit->model.vendorTimeouts, (std::vector<uint32_t>{20000, 5000}));
}

TEST_F(VendorRequestTest, RestartReportsAFailedTimeOutReset) {
    // Makes setting the time-out fail, which, unlike a stalled restart request, is reported. The
    // flag is not tied to this call, so it has to be cleared again before anything else sets a
    // time-out.
    standin::Failures().pipePolicy = true;
    EXPECT_EQ(VReqRestartFirmware(0), err::kUsbIoctl);
    standin::Failures().pipePolicy = false;
}

}  // namespace
