// The controller firmware's side of the USB protocol: descriptors, controller memory, locks,
// request rules.
#include "sim_test_util.h"

#include <sim/controller_devices.h>
#include <sim/device.h>

#include "orvex2_settings.h"

#include <gtest/gtest.h>

using namespace simtest;

namespace {

// A USB string descriptor starts with its length and type byte, then holds two-byte characters,
// low byte first. Only the low bytes are kept, which is enough for plain ASCII text. The bound i +
// 1 drops an odd last byte and makes an empty vector give an empty string.
std::string stringText(const std::vector<uint8_t>& d) {
    std::string s;
    for (size_t i = 2; i + 1 < d.size(); i += 2) s += static_cast<char>(d[i]);
    return s;
}

// Sends the standard GET_DESCRIPTOR request, with the type in the high byte of wValue and the
// index in the low byte: type 3, index 4 becomes 0x0304. The buffer is cut to the count the device
// returned, so size() tells what was really sent and not what was asked for. A negative result,
// such as a stall, becomes nullopt.
std::optional<std::vector<uint8_t>> descriptor(sim::Device& d, uint8_t type, uint8_t index, uint16_t length) {
    std::vector<uint8_t> data(length);
    const int r = request(d, 0x80, 0x06, static_cast<uint16_t>((type << 8) | index), length, data.data());
    if (r < 0) return std::nullopt;
    data.resize(static_cast<size_t>(r));
    return data;
}

}  // namespace

TEST(SimIdentity, DescriptorsNameTheMakerTheFamilyAndTheFirmware) {
    sim::Device d;
    auto dev = descriptor(d, 1, 0, 18);
    ASSERT_TRUE(dev);
    ASSERT_EQ(dev->size(), 18u);
    // Descriptor words come low byte first, unlike the controller memory words further down, which
    // word() joins from the high byte.
    EXPECT_EQ((*dev)[8] | ((*dev)[9] << 8), ORVEX2_VENDOR_ID);
    EXPECT_EQ((*dev)[10] | ((*dev)[11] << 8), 0x0007);
    EXPECT_EQ((*dev)[12] | ((*dev)[13] << 8), 0x0201);  // bcdDevice: firmware 2.01
    EXPECT_EQ((*dev)[15], 2);                           // iProduct
    EXPECT_EQ((*dev)[16], 4);                           // iSerialNumber

    auto config = descriptor(d, 2, 0, 255);
    ASSERT_TRUE(config);
    // The 32 bytes are 9 for the configuration, 9 for the interface and 7 for each of two
    // endpoints. That puts the interface at offset 9, with its endpoint count at 13, and the
    // endpoints at 18 and 25, with their addresses at 20 and 27.
    ASSERT_EQ(config->size(), 32u);
    EXPECT_EQ((*config)[5], 1);     // bConfigurationValue
    EXPECT_EQ((*config)[13], 2);    // two endpoints on interface 0
    // Bit 7 of an endpoint address is the direction: 0x01 is endpoint 1 OUT, 0x81 is endpoint 1
    // IN.
    EXPECT_EQ((*config)[20], 0x01);
    EXPECT_EQ((*config)[27], 0x81);
    // A short read gets the head only.
    EXPECT_EQ(descriptor(d, 2, 0, 9)->size(), 9u);

    // String index 0 is no text but the list of languages. Its one entry is 0x0409, US English,
    // low byte first.
    EXPECT_EQ(*descriptor(d, 3, 0, 255), (std::vector<uint8_t>{4, 3, 0x09, 0x04}));
    EXPECT_EQ(stringText(*descriptor(d, 3, 1, 255)), "Velmora");
    EXPECT_EQ(stringText(*descriptor(d, 3, 2, 255)), "Orvex II");
    EXPECT_EQ(stringText(*descriptor(d, 3, 4, 255)), "OX2-0001");
    EXPECT_EQ(stringText(*descriptor(d, 3, 3, 255)), "V2.01 Build 0112");
    EXPECT_FALSE(descriptor(d, 3, 5, 255));
    EXPECT_FALSE(descriptor(d, 6, 0, 10)) << "no device qualifier";
}

// Every firmware names itself in string descriptor 3; only firmware up to 1.05 build 418 has
// no build word to read instead.
TEST(SimIdentity, FirmwareNamesItsBuildInStringDescriptor3) {
    // Builds 418 and 419 of the same version sit on both sides of the limit, so the version alone
    // can't decide whether the build word exists.
    struct Case {
        uint16_t version, build;
        const char* text;
        bool buildWord;
    } cases[] = {
        {0x0104, 388, "V1.04 Build 0388", false},
        {0x0105, 418, "V1.05 Build 0418", false},
        {0x0105, 419, "V1.05 Build 0419", true},
        {0x0106, 20, "V1.06 Build 0020", true},
    };
    for (const auto& c : cases) {
        auto desc = sim::DeviceDescription::demo();
        desc.firmwareVersion = c.version;
        desc.firmwareBuild = c.build;
        sim::Device d(desc);
        EXPECT_EQ(stringText(*descriptor(d, 3, 3, 255)), c.text) << std::hex << c.version;
        EXPECT_EQ(word(*in(d, 0xA3, sim::fw::kVersion, 2)), c.version);
        // Firmware without the build word still answers the read, with 0. A stall here would leave
        // nothing to dereference.
        EXPECT_EQ(word(*in(d, 0xA3, sim::fw::kBuild, 2)), c.buildWord ? c.build : 0) << std::hex << c.version;
    }
}

TEST(SimControllerMemory, MapAndTimerTablesDescribeTheFrame) {
    sim::Device d;
    // The tables are found through address and length words in controller memory, so the test
    // follows these instead of fixed addresses.
    const uint16_t mapAt = word(*in(d, 0xA3, sim::fw::kMapAddress, 2));
    const uint16_t mapLength = word(*in(d, 0xA3, sim::fw::kMapLength, 2));
    const uint16_t timerAt = word(*in(d, 0xA3, sim::fw::kTimerAddress, 2));
    const uint16_t timerLength = word(*in(d, 0xA3, sim::fw::kTimerLength, 2));
    // A map entry takes 17 bytes: 3 for the path, 1 for the constraints, 12 for the serial number
    // and 1 for the timer index.
    ASSERT_EQ(mapLength, 6 * 17);    // backplane, controller, two drivers, two heads
    ASSERT_EQ(timerLength, 5 * 16);  // everything but the backplane keeps uptime counters

    // Read as the host does: pieces of at most 64 bytes.
    std::vector<uint8_t> map;
    // The 102 bytes arrive as pieces of 64 and 38; a request for 65 would stall.
    for (uint16_t pos = 0; pos < mapLength; pos += 64) {
        auto piece = in(d, 0xA3, static_cast<uint16_t>(mapAt + pos), static_cast<uint16_t>(std::min(64, mapLength - pos)));
        ASSERT_TRUE(piece);
        map.insert(map.end(), piece->begin(), piece->end());
    }
    // The path doesn't identify an entry on its own: a driver and its head share 02,00,00 and
    // differ in the constraints, 0x20 against 0x60.
    struct Entry {
        const char* path;
        uint8_t constraints;
        const char* serial;
    } expected[] = {
        {"00,00,00", 0x80, "BPL-25000001"}, {"01,00,00", 0x30, "KGD-21000042"}, {"02,00,00", 0x20, "HDX-21000317"},
        {"02,00,00", 0x60, "HQA-21000555"}, {"21,00,00", 0x20, "HDX-21000318"}, {"21,00,00", 0x60, "HQA-21000556"},
    };
    for (size_t k = 0; k < 6; ++k) {
        const uint8_t* e = &map[17 * k];
        EXPECT_EQ(sim::formatPath({e[0], e[1], e[2]}), expected[k].path) << k;
        EXPECT_EQ(e[3], expected[k].constraints) << k;
        EXPECT_EQ(std::string(e + 4, e + 16), expected[k].serial) << k;
        // The backplane, entry 0, has no timer record, so its index byte is not checked. The
        // records follow the map order from entry 1 on, which makes entry 1 point to record 0 and
        // entry 5 to record 4.
        if (k > 0) {
            EXPECT_EQ(e[16], k - 1) << "timer index of entry " << k;
        }
    }

    // The controller's timer record: its counters as the module keeps them, high byte first,
    // then its map index.
    auto timer = in(d, 0xA3, timerAt, 16);
    ASSERT_TRUE(timer);
    // Two single bytes come first, then three four-byte counters, then the two-byte map index 1,
    // which is the controller's entry. The first counter is 0x00090240 = 590400.
    const std::vector<uint8_t> want = {1, 1, 0x00, 0x09, 0x02, 0x40, 0x00, 0x09, 0x56, 0xA0,
                                       0x00, 0x0E, 0x01, 0xF0, 0x00, 0x01};  // 590400, 612000, 918000
    EXPECT_EQ(*timer, want);
    EXPECT_EQ(d.moduleMap().size(), 6u);
}

TEST(SimControllerMemory, LastErrorRecordAndSupplyTables) {
    auto desc = sim::DeviceDescription::demo();
    desc.lastError = {40, 17, -1003, "backplane CRC", {0x02, 0x00, 0x00}};
    sim::Device d(desc);
    const uint16_t at = word(*in(d, 0xA3, sim::fw::kLastErrorAddress, 2));
    auto r = in(d, 0xA3, at, 64);
    ASSERT_TRUE(r);
    // Three words lead the record, the text starts at offset 6 and the three path bytes fill 0x3D
    // to 0x3F, so one read of 64 bytes gets it all.
    EXPECT_EQ(word({(*r)[0], (*r)[1]}), 40);
    EXPECT_EQ(word({(*r)[2], (*r)[3]}), 17);
    // The error code is signed: -1003 is stored as 0xFC15, which would read as 64533 without the
    // cast.
    EXPECT_EQ(static_cast<int16_t>(word({(*r)[4], (*r)[5]})), -1003);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->data() + 6)), "backplane CRC");
    EXPECT_EQ((*r)[0x3D], 0x02);

    const uint16_t actual = word(*in(d, 0xA3, sim::fw::kSupplyActualAddress, 2));
    const uint16_t control = word(*in(d, 0xA3, sim::fw::kSupplyControlAddress, 2));
    auto a = in(d, 0xA3, actual, 14);
    auto c = in(d, 0xA3, control, 14);
    ASSERT_TRUE(a && c);
    const auto& inputs = sim::controllerSupplyInputs();
    // Both tables hold two bytes per input, so 14 bytes cover the first seven. In the control
    // table only the first byte of each pair is compared.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(word({(*a)[2 * i], (*a)[2 * i + 1]}), inputs[i].raw) << i;
        EXPECT_EQ((*c)[2 * i], inputs[i].control) << i;
    }
}

TEST(SimControllerMemory, OnlyTheWorkingModeWordIsWritableAndOnlyOnFirmwareThatKeepsIt) {
    struct Case {
        uint16_t version, build;
        bool keeps;
    } cases[] = {{0x0105, 419, false}, {0x0105, 420, true}, {0x0106, 1, true}, {0x0201, 7, true}};
    // Version and build count together: 1.05 needs build 420, while 1.06 build 1 and 2.01 build 7
    // keep the word despite their lower build numbers.
    for (const auto& c : cases) {
        auto desc = sim::DeviceDescription::demo();
        desc.firmwareVersion = c.version;
        desc.firmwareBuild = c.build;
        sim::Device d(desc);
        // An accepted write returns its byte count, 2, which here happens to equal the value
        // written.
        EXPECT_EQ(out(d, 0xA3, sim::fw::kWorkingMode, {0x00, 0x02}), c.keeps ? 2 : sim::kStall) << c.build;
        EXPECT_EQ(d.workingModeWord(), c.keeps ? 2 : 0);
        EXPECT_EQ(out(d, 0xA3, sim::fw::kVersion, {0x09, 0x09}), sim::kStall);
        // The word has to be written whole; a single byte stalls even on firmware that keeps it.
        EXPECT_EQ(out(d, 0xA3, sim::fw::kWorkingMode, {0x01}), sim::kStall);
    }
}

TEST(SimRequests, SoftLockAndLockStatus) {
    sim::Device d;
    EXPECT_EQ(*in(d, 0xAE, 0, 1), std::vector<uint8_t>{0x00});
    EXPECT_EQ(*in(d, 0xB0, 0, 1), std::vector<uint8_t>{0x00});
    // Request 0xAE works both ways: OUT sets the soft lock from wValue and IN reads it back. Bit 7
    // is what locks: 0x85 and 0x80 do, 0x05 doesn't.
    EXPECT_EQ(out(d, 0xAE, 0x85), 0);
    EXPECT_EQ(d.softLock(), 0x85);
    EXPECT_EQ(*in(d, 0xAE, 0, 1), std::vector<uint8_t>{0x85});
    EXPECT_EQ(*in(d, 0xB0, 0, 1), std::vector<uint8_t>{0x01}) << "soft lock set: the laser is locked";
    EXPECT_EQ(out(d, 0xAE, 0x05), 0);
    EXPECT_EQ(*in(d, 0xB0, 0, 1), std::vector<uint8_t>{0x00});
    // The soft lock is open at 0x05 by now, so the status of 1 comes from the key alone.
    d.setKeyLocked(true);
    EXPECT_EQ(*in(d, 0xB0, 0, 1), std::vector<uint8_t>{0x01});
    // While locked the controller keeps the laser supply off; its ADC input shows it.
    auto laserSupply = [&] {
        // Channel 0x04 of the multiplexer leads to the controller's own devices. The control byte
        // written to the ADC then selects the input that the next read returns.
        EXPECT_TRUE(i2cWrite(d, 0xE0, {0x04}));
        EXPECT_TRUE(i2cWrite(d, 0x50, {sim::controllerSupplyInputs()[5].control}));
        return word(*i2cRead(d, 0x50, 2));
    };
    EXPECT_LE(laserSupply(), 0x1180);
    d.setKeyLocked(false);
    EXPECT_EQ(laserSupply(), sim::controllerSupplyInputs()[5].raw);
    EXPECT_EQ(out(d, 0xAE, 0x80), 0);
    EXPECT_LE(laserSupply(), 0x1180);
    EXPECT_EQ(out(d, 0xAE, 0x05, {0x01}), sim::kStall) << "the soft lock travels in wValue, not in data";
}

TEST(SimRequests, WhatTheFirmwareRefusesStalls) {
    sim::Device d;
    uint8_t buf[256] = {};
    // In the type byte, 0x80 means device to host, 0x40 vendor, 0x20 class and 0x01 interface.
    // Several cases differ from an accepted request in just one of these bits.
    struct Case {
        const char* what;
        uint8_t type, request;
        uint16_t value, length;
    } cases[] = {
        {"unknown vendor request", 0xC0, 0xA0, 0, 1},
        {"restart as OUT", 0x40, 0xAD, 0, 0},
        {"lock status as OUT", 0x40, 0xB0, 0, 0},
        {"controller memory beyond 64 bytes", 0xC0, 0xA3, 0xD000, 65},
        {"controller memory beyond its end", 0xC0, 0xA3, 0xFFF0, 32},
        {"I2C beyond 64 bytes", 0xC0, 0xAF, 0x50, 65},
        {"I2C address above 7 bits", 0xC0, 0xAF, 0x80, 1},
        {"I2C to nobody", 0xC0, 0xAF, 0x10, 1},
        {"vendor request to the interface", 0xC1, 0xA3, 0xD000, 2},
        {"class request", 0xA1, 0x01, 0, 1},
        {"SET_CONFIGURATION 2", 0x00, 0x09, 2, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(request(d, c.type, c.request, c.value, c.length, buf), sim::kStall) << c.what;
    // The same device must go on working after all the refusals, and 64 bytes is still accepted
    // where 65 stalled.
    EXPECT_EQ(request(d, 0xC0, 0xA3, 0xD000, 64, buf), 64);
    EXPECT_EQ(request(d, 0x00, 0x09, 1, 0, buf), 0);
    EXPECT_EQ(request(d, 0x80, 0x00, 0, 2, buf), 2);  // GET_STATUS
}

TEST(SimControllerDevices, AdcTemperatureAndWordDevice) {
    sim::Device d;
    ASSERT_TRUE(i2cWrite(d, 0xE0, {0x04}));
    const auto& inputs = sim::controllerSupplyInputs();
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(i2cWrite(d, 0x50, {inputs[i].control}));
        EXPECT_EQ(word(*i2cRead(d, 0x50, 2)), inputs[i].raw) << i;
    }
    // An unknown control byte is acknowledged all the same; only the value read afterwards shows
    // that no input was selected.
    ASSERT_TRUE(i2cWrite(d, 0x50, {0x01}));  // no such input
    EXPECT_EQ(word(*i2cRead(d, 0x50, 2)), 0xFFFF);

    ASSERT_TRUE(i2cWrite(d, 0x90, {0x00}));
    EXPECT_EQ(*i2cRead(d, 0x90, 2), (std::vector<uint8_t>{0x19, 0x00}));  // 25.0 degrees
    d.find<sim::TemperatureSensor>(0, 0x90)->setCelsius(-0.5);
    // The reading is two's complement in 1/256 degree, high byte first: -0.5 is -128/256, or
    // 0xFF80.
    EXPECT_EQ(*i2cRead(d, 0x90, 2), (std::vector<uint8_t>{0xFF, 0x80}));

    auto* words = d.find<sim::ControllerWordDevice>(0, 0xB0);
    ASSERT_NE(words, nullptr);
    // One byte selects the word to read, 0xF1 for word 0 and 0xF2 for word 1. Two bytes are a
    // written word, so the selections don't turn up in writtenWords().
    ASSERT_TRUE(i2cWrite(d, 0xB0, {0xF2}));
    EXPECT_EQ(word(*i2cRead(d, 0xB0, 2)), words->word(1));
    ASSERT_TRUE(i2cWrite(d, 0xB0, {0xF1}));
    EXPECT_EQ(word(*i2cRead(d, 0xB0, 2)), words->word(0));
    ASSERT_TRUE(i2cWrite(d, 0xB0, {0xC2, 0x04}));
    EXPECT_EQ(words->writtenWords(), std::vector<uint16_t>{0xC204});

    // None of them is reachable behind another module's channel.
    ASSERT_TRUE(i2cWrite(d, 0xE0, {0x05}));
    for (uint8_t a : {0x50, 0x90, 0xB0}) EXPECT_FALSE(i2cRead(d, a, 1)) << int(a);
}

TEST(SimControllerMemory, APokedTableLastsUntilTheNextStart) {
    sim::Device d;
    // With a window of zero the restart is complete when its request returns, so no clock has to
    // be advanced.
    d.setRestartWindow(std::chrono::milliseconds(0));
    const uint8_t length[2] = {0x00, 35};  // no multiple of 17
    d.pokeControllerMemory(sim::fw::kMapLength, length);
    EXPECT_EQ(word(*in(d, 0xA3, sim::fw::kMapLength, 2)), 35);
    const uint8_t beyond[4] = {1, 2, 3, 4};
    d.pokeControllerMemory(0xFFFE, beyond);  // what does not fit is dropped
    EXPECT_EQ(*in(d, 0xA3, 0xFFFE, 2), (std::vector<uint8_t>{1, 2}));
    // The restart rebuilds the tables, which replaces the poked length 35 with 102.
    ASSERT_TRUE(in(d, 0xAD, 0, 2));
    EXPECT_EQ(word(*in(d, 0xA3, sim::fw::kMapLength, 2)), 6 * 17);
}
