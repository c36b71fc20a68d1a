// Device descriptions: JSON round trip and the errors a bad description gets.
#include <sim/device.h>
#include <sim/device_description.h>

#include <gtest/gtest.h>

// Descriptions are read from JSON or built in code, compared with what writing them out and
// reading them back gives, and turned into simulated devices whose module map is then checked. Bad
// input has to end in a DescriptionError, raised while parsing, by validate(), or by the Device
// constructor when a module data file cannot be found. The round trips rest on the description's
// equality operator, so a field it does not compare would go unnoticed here. The tests share no
// objects; one writes a file into the working directory and removes it again.
TEST(SimDescription, DemoSurvivesTheJsonRoundTrip) {
    const auto demo = sim::DeviceDescription::demo();
    const auto back = sim::DeviceDescription::fromJson(demo.toJson());
    EXPECT_EQ(back, demo) << demo.toJson();
}

// The text mixes the accepted spellings: constraints as a hex string and as a plain number, a
// module's place as a slot and as a path. The five uptime counters hold 1 to 5, so two swapped
// counters would show.
TEST(SimDescription, EveryFieldSurvivesTheJsonRoundTrip) {
    const char* text = R"({
      "frame": "small",
      "firmware": { "version": "1.05", "build": 419, "text": "V1.05 Build 0419" },
      "usb": { "manufacturer": "Maker", "product": "Quenra", "serial": "QX-77" },
      "backplane": { "type": "BKPS", "serial": "BPS-1", "constraints": "0xA0", "uptime": { "total": 9 } },
      "modules": [
        { "slot": 0, "type": "KGD", "serial": "KGD-1", "power_up_mode": 1 },
        { "path": "03,11,64", "type": "CKGX", "serial": "CKGX-2", "boot_memory": true, "write_protected": true,
          "constraints": 1, "uptime": { "total": 1, "active": 2, "scaled": 3, "inc1": 4, "inc2": 5 } },
        { "slot": 100, "type": "HDX", "serial": "HDX-3", "head": { "type": "HQB", "serial": "HQB-4" } }
      ],
      "last_error": { "phase": 20, "location": 3, "code": -1003, "condition": "CRC", "path": "02,00,00" },
      "key_locked": true, "soft_lock": 128, "restart_window_ms": 250
    })";
    const auto d = sim::DeviceDescription::fromJson(text);
    EXPECT_EQ(d.frame, 'S');
    // The version text is packed into two bytes: "1.05" gives 01 in the high byte and 05 in the
    // low one.
    EXPECT_EQ(d.firmwareVersion, 0x0105);
    EXPECT_EQ(d.firmwareBuild, 419);
    EXPECT_EQ(d.backplane.constraints, 0xA0);
    EXPECT_EQ(d.modules.at(1).path, sim::parsePath("03,11,64"));
    EXPECT_EQ(d.modules.at(1).uptime->inc2, 5);
    EXPECT_EQ(d.modules.at(2).head->type, "HQB");
    EXPECT_EQ(d.lastError.code, -1003);
    EXPECT_EQ(d.restartWindow.count(), 250);
    // Comparing the whole description also covers the fields not checked one by one above.
    EXPECT_EQ(sim::DeviceDescription::fromJson(d.toJson()), d);

    // The device builds from it.
    sim::Device device(d);
    // The map has one entry for the backplane, three for the modules and one for the laser head of
    // the driver in slot 100, which counts separately.
    EXPECT_EQ(device.moduleMap().size(), 5u);
    // Entry 0 is the backplane, so modules start at index 1.
    EXPECT_EQ(device.moduleMap().at(0).constraints, 0xA0);
}

// No frame is given, yet slot 800 is accepted: the default must be the large frame, as small-frame
// slots end at 389.
TEST(SimDescription, AnIntensityPeakSurvivesTheJsonRoundTrip) {
    const auto d = sim::DeviceDescription::fromJson(R"({"modules": [{"slot": 800, "type": "BPX", "serial": "BPX-1",
        "intensity_peak": {"vertical": 40, "horizontal": -60, "width": 120.5, "shape": "paraboloid", "top": 18}}]})");
    const auto& peak = d.modules.at(0).intensityPeak;
    ASSERT_TRUE(peak.has_value());
    // The text "paraboloid" becomes the flag true. The last value, 0.1, is not in the JSON, so it
    // is the default of a field left out.
    EXPECT_EQ(*peak, (sim::IntensityPeak{40, -60, 120.5, true, 18, 0.1}));
    EXPECT_EQ(sim::DeviceDescription::fromJson(d.toJson()), d);
    // A width of zero and an unknown shape name are both refused rather than replaced by a
    // default.
    EXPECT_THROW(sim::DeviceDescription::fromJson(
                     R"({"modules": [{"slot": 800, "type": "BPX", "intensity_peak": {"width": 0}}]})"),
                 sim::DescriptionError);
    EXPECT_THROW(sim::DeviceDescription::fromJson(
                     R"({"modules": [{"slot": 800, "type": "BPX", "intensity_peak": {"shape": "cone"}}]})"),
                 sim::DescriptionError);
}

// A refused description must also tell the user where the mistake is, so each case names a piece
// of text that the error message has to contain.
TEST(SimDescription, BadDescriptionsAreRefusedWithTheirKey) {
    struct Case {
        const char* json;
        // Only a fragment is compared, so messages may be reworded as long as the key or place
        // stays in them. Several cases sit just past a limit: constraints 256 no longer fits a
        // byte, and the serials of 13 characters are one longer than the 12 the module map shows.
        // Slots 100 and 110 are different slots, but they are refused together because 02,11,00
        // runs through the channel that 02,00,00 ends on.
        const char* mentions;
    } cases[] = {
        {"{", "parse"},
        {R"({"frames": "large"})", "frames"},
        {R"({"frame": "medium"})", "medium"},
        {R"({"firmware": {"version": "two"}})", "firmware.version"},
        {R"({"firmware": {"build": 70000}})", "firmware.build"},
        {R"({"usb": {"serial": "THIRTEEN-CHAR"}})", "usb.serial"},
        {R"({"modules": {}})", "modules"},
        {R"({"modules": [{"slot": 0}]})", "type"},
        {R"({"modules": [{"slot": 90, "type": "HDX"}]})", "modules[0]"},
        {R"({"frame": "small", "modules": [{"slot": 400, "type": "HDX"}]})", "slot 400"},
        {R"({"modules": [{"slot": 0, "path": "01,00,00", "type": "HDX"}]})", "either"},
        {R"({"modules": [{"type": "HDX"}]})", "either"},
        {R"({"modules": [{"path": "01,00", "type": "HDX"}]})", "path"},
        {R"({"modules": [{"path": "00,00,00", "type": "HDX"}]})", "multiplexer"},
        {R"({"modules": [{"path": "01,00,42", "type": "HDX"}]})", "ends"},
        {R"({"modules": [{"path": "10,00,00", "type": "HDX"}]})", "channel"},
        {R"({"modules": [{"slot": 0, "type": "KGD"}, {"path": "01,00,00", "type": "HDX"}]})", "two modules"},
        {R"({"modules": [{"slot": 100, "type": "KYR"}, {"slot": 110, "type": "DOV"}]})", "modules[1] at 02,11,00 lies behind the channel of modules[0] at 02,00,00"},
        {R"({"modules": [{"slot": 0, "type": "KGDXX"}]})", "type"},
        {R"({"modules": [{"slot": 0, "type": "KGD", "serial": "1234567890123"}]})", "serial"},
        {R"({"modules": [{"slot": 0, "type": "KGD", "head": {"serial": "x"}}]})", "head"},
        {R"({"modules": [{"slot": 0, "type": "KGD", "colour": "red"}]})", "colour"},
        {R"({"modules": [{"slot": 0, "type": "KGD", "constraints": "0x1G0"}]})", "constraints"},
        {R"({"modules": [{"slot": 0, "type": "KGD", "constraints": 256}]})", "constraints"},
        {R"({"soft_lock": -1})", "soft_lock"},
        {R"({"key_locked": 1})", "key_locked"},
        {R"({"last_error": {"condition": "0123456789012345678901234567890123456789012345678901234"}})", "condition"},
    };
    for (const auto& c : cases) {
        try {
            sim::DeviceDescription::fromJson(c.json);
            // Reached only when parsing did not throw. An exception of another type is not caught
            // below and fails the test as well.
            ADD_FAILURE() << "accepted: " << c.json;
        } catch (const sim::DescriptionError& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what() << " for " << c.json;
        }
    }
}

// The limit counts map entries, not modules: the backplane takes one, and a driver with a head
// takes two.
TEST(SimDescription, MoreThanTheMapHoldsIsRefused) {
    auto d = sim::DeviceDescription::demo();
    d.modules.clear();
    // Takes the slots 10 to 80 of each hundred; from 80 the step of 30 leads to 110, passing over
    // 100, whose module would block the channel to 110. Thirty modules are reached at slot 360.
    for (int slot = 10; slot < 989 && d.modules.size() < 30; slot += (slot % 100 == 80 ? 30 : 10)) {
        sim::ModuleDescription m;
        m.slot = slot;
        m.type = "HDX";
        m.head = sim::Plugin{"HQA", "", 0, false, false, {}, {}, {}, {}};
        d.modules.push_back(m);
    }
    // The description was filled in directly and not parsed, so validate() is called by hand.
    // Without the last module the count falls from 61 entries to 59, which fits.
    EXPECT_THROW(d.validate(), sim::DescriptionError) << "1 + 30 x 2 entries";
    d.modules.pop_back();
    EXPECT_NO_THROW(d.validate());
}

// With imageFile set, the module's memory comes from that file instead of being built from the
// description's own fields.
TEST(SimDescription, AModuleDataFileReplacesTheBuiltImage) {
    const std::string path = "sim_description_test.bin";
    sim::ImageBuilder().type("PFX").serial("FROM-FILE").writeFile(path);
    auto d = sim::DeviceDescription::demo();
    d.modules[1].imageFile = path;
    sim::Device device(d);
    // The file is needed only while the device is constructed; the map below still gives its
    // serial after the removal.
    std::remove(path.c_str());
    // modules[1] is map entry 2, behind the backplane and the controller. The serial comes back
    // padded with blanks to 12 characters.
    EXPECT_EQ(device.moduleMap().at(2).serial, "FROM-FILE   ");
    d.modules[1].imageFile = "no-such-file.bin";
    // Setting the name of a missing file raises nothing; the error comes when the device is
    // constructed.
    EXPECT_THROW(sim::Device{d}, sim::DescriptionError);
}

TEST(SimDescription, TheShippedExampleBuildsAFrame) {
    const auto d = sim::DeviceDescription::fromFile(SIM_EXAMPLES_DIR "/small_frame.json");
    sim::Device device(d);
    const auto map = device.moduleMap();
    ASSERT_EQ(map.size(), 5u);
    EXPECT_EQ(sim::formatPath(map.at(4).path), "03,11,00");  // slot 210 of a small frame
    EXPECT_EQ(map.at(3).constraints, 0x60);                  // the laser head
    // A description file that cannot be opened gives the same exception type as bad content, so
    // callers need one handler.
    EXPECT_THROW(sim::DeviceDescription::fromFile("no-such-description.json"), sim::DescriptionError);
}
