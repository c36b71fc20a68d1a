// Fault injection, the transfer log and the stand-in front.
#include "sim_test_util.h"

#include <sim/device.h>
#include <sim/standin_front.h>

#include <gtest/gtest.h>

using namespace simtest;
using sim::Transfer;

// Each rule counts only the transfers it matches. The third transfer is the second 0xA3 request,
// so it is the one cut to a single byte, while the rule without a match counts every transfer and
// hits the second.
TEST(SimFaults, TheNthMatchingTransferFailsAndOnlyThatOne) {
    sim::Device d;
    d.faults().stallNth(2);
    d.faults().shortReplyNth(2, 1, sim::RequestMatch::request(0xA3));
    d.faults().timeoutNth(1, sim::RequestMatch::i2c(0x50));
    EXPECT_TRUE(in(d, 0xA3, 0xD000, 2));                                     // 1st transfer, 1st 0xA3
    EXPECT_FALSE(in(d, 0xB0, 0, 1));                                         // 2nd transfer: stall
    EXPECT_EQ(in(d, 0xA3, 0xD000, 2)->size(), 1u);                           // 2nd 0xA3: short
    EXPECT_EQ(in(d, 0xA3, 0xD000, 2)->size(), 2u);
    EXPECT_TRUE(i2cWrite(d, 0xE0, {0x04}));
    uint8_t buf[2];
    // The match takes the 8-bit address 0x50, but the request carries it shifted right by one, as
    // 0x28. The multiplexer write before it does not use up this rule's count.
    EXPECT_EQ(request(d, 0xC0, 0xAF, 0x50 >> 1, 2, buf), sim::kTimeout);   // I2C to 0x50 only
    EXPECT_EQ(request(d, 0xC0, 0xAF, 0x50 >> 1, 2, buf), 2);

    const auto log = d.log().all();
    // Failed transfers are logged too, so all seven calls appear, in order.
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[1].result, sim::kStall);
    EXPECT_EQ(log[2].result, 1);
    EXPECT_EQ(log[5].result, sim::kTimeout);
}

// A fault strikes before the request takes effect: the soft lock stays 0, and the multiplexer
// still reads 0x00 after the write that timed out.
TEST(SimFaults, StalledAndTimedOutRequestsAreNotCarriedOut) {
    sim::Device d;
    d.faults().stallNth(1, sim::RequestMatch::request(0xAE));
    EXPECT_EQ(out(d, 0xAE, 0x80), sim::kStall);
    EXPECT_EQ(d.softLock(), 0);
    d.faults().timeoutNth(1, sim::RequestMatch::i2c(0xE0));
    EXPECT_FALSE(i2cWrite(d, 0xE0, {0x04}));
    EXPECT_EQ(*i2cRead(d, 0xE0, 1), std::vector<uint8_t>{0x00});
}

// These rules have no count and stay in force until clear(), which removes both at once.
TEST(SimFaults, RulesForEveryMatchNakAndClear) {
    sim::Device d;
    d.faults().stallAll(sim::RequestMatch::request(0xB0));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(in(d, 0xB0, 0, 1));
    d.faults().nakAddress(0xE0);
    EXPECT_FALSE(i2cWrite(d, 0xE0, {0x04}));
    EXPECT_TRUE(i2cRead(d, 0xE4, 1)) << "other addresses still answer";
    d.faults().clear();
    EXPECT_TRUE(in(d, 0xB0, 0, 1));
    EXPECT_TRUE(i2cWrite(d, 0xE0, {0x04}));
}

TEST(SimFaults, UnplugAndBusy) {
    sim::Device d;
    sim::StandinFront front(d);
    EXPECT_TRUE(front.attached());
    EXPECT_FALSE(front.busy());
    d.setBusy(true);
    EXPECT_TRUE(front.busy());
    d.unplug();
    EXPECT_FALSE(front.attached());
    // A raw setup packet with its 16-bit fields low byte first: request 0xA3, wValue 0xD000,
    // wIndex 0, wLength 2.
    uint8_t setup[8] = {0xC0, 0xA3, 0x00, 0xD0, 0, 0, 2, 0};
    uint8_t data[2];
    EXPECT_EQ(front.controlTransfer(setup, data, 5000), standin::UsbDeviceModel::kNoDevice);
    EXPECT_EQ(front.bulkTransfer(0x01, data, 2, 100), standin::UsbDeviceModel::kNoDevice);
    d.replug();
    EXPECT_EQ(front.controlTransfer(setup, data, 5000), 2);
    EXPECT_EQ(data[0], 0x02);
    EXPECT_EQ(front.bulkTransfer(0x01, data, 2, 100), 2);
    // Endpoint 0x81 is the IN direction; nothing is waiting there, so the read times out, while
    // the OUT write above is accepted.
    EXPECT_EQ(front.bulkTransfer(0x81, data, 2, 100), standin::UsbDeviceModel::kTimeout);
    EXPECT_EQ(front.deviceDescriptor(), d.deviceDescriptor());
    EXPECT_EQ(front.configurationDescriptor().size(), 32u);
}

TEST(SimTransferLog, RecordsExactTrafficAndPrintsIt) {
    sim::Device d;
    ASSERT_TRUE(i2cWrite(d, 0xE0, {0x04}));
    // One memory read makes two transfers: a write of the address 0x1808, high byte first, and
    // then the read. That is why four calls log five entries.
    ASSERT_TRUE(memRead(d, 0xAC, 0x1808, 4));
    ASSERT_TRUE(in(d, 0xA3, 0xD000, 2));
    // The open channel leads to the controller, which has no head, so nobody answers at 0xAE and
    // the read stalls.
    EXPECT_FALSE(i2cRead(d, 0xAE, 1));
    const std::vector<Transfer> expected = {
        Transfer::i2cWrite(0xE0, {0x04}),
        Transfer::i2cWrite(0xAC, {0x18, 0x08}),
        Transfer::i2cRead(0xAC, {'K', 'G', 'D', ' '}),
        Transfer::vendorIn(0xA3, 0xD000, {0x02, 0x01}),
        Transfer::i2cRead(0xAE, {0x00}).failed(sim::kStall),
    };
    const auto log = d.log().vendor();
    EXPECT_EQ(log, expected) << "expected:\n" << sim::describe(expected) << "actual:\n" << sim::describe(log);
    EXPECT_EQ(sim::describe(log[2]), "IN  C0 AF I2C 0xAC len 4 -> ok 4: 4B 47 44 20");
    EXPECT_EQ(sim::describe(log[4]), "IN  C0 AF I2C 0xAE len 1 -> STALL");
    EXPECT_EQ(sim::describe(log[3]), "IN  C0 A3 fw-memory wValue D000 wIndex 0000 len 2 -> ok 2: 02 01");

    d.log().clear();
    // While the log is off, transfers are still carried out but leave no entry.
    d.log().setEnabled(false);
    ASSERT_TRUE(in(d, 0xA3, 0xD000, 2));
    EXPECT_EQ(d.log().size(), 0u);
}
