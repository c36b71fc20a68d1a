// What the tool tests share: a console whose output is kept and whose input holds the answer
// to the final prompt, and simulated devices behind the WinUSB stand-in on a virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sim/device.h>
#include <sim/standin_front.h>

#include "common/console.h"
#include "core/clock.h"
#include "core/device_open.h"
#include "core/device_state.h"
#include "core/device_table.h"
#include "core/module_map.h"
#include "orvex2_lib.h"
#include "standin/standin.h"
#include "usb_layer.h"
#include "winusb_slots.h"

namespace toolstest {

// Whichever test of a program comes first, no bridge takes the USB slots: the devices of these
// tests are the stand-in's.
inline const bool kWithoutBridge = (SkipBridgeHandOver(), true);

// A console for one run: its output in memory, its input the given text.
class Capture {
public:
    explicit Capture(std::string input = "\n") : input_(std::move(input)) {
        con_.out = open_memstream(&buffer_, &size_);
        con_.in = fmemopen(input_.data(), input_.size() + 1, "r");
    }
    ~Capture() {
        std::fclose(con_.out);
        std::fclose(con_.in);
        std::free(buffer_);
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    tools::Console& console() { return con_; }
    std::string text() {
        std::fflush(con_.out);
        return std::string(buffer_, size_);
    }
    // How much of the input the run read.
    long inputRead() { return std::ftell(con_.in); }

private:
    std::string input_;
    char* buffer_ = nullptr;
    size_t size_ = 0;
    tools::Console con_;
};

// The lines of a text, without their line feeds.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A folder for a test's files in the working folder (the build tree under ctest), removed
// with everything in it when the test ends.
class ScratchDir {
public:
    ScratchDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("tools_") + info->test_suite_name() + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        path_ = std::filesystem::current_path() / name;
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream(file(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          std::streamsize(bytes.size()));
        return file(name);
    }
    std::string read(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path path_;
};

// The simulator's clock reads the library's virtual clock, so restart windows pass at once.
class LinkedClock final : public sim::Clock {
public:
    explicit LinkedClock(clk::VirtualClock& clock) : clock_(clock) {}
    sim::TimePoint now() const override { return sim::TimePoint(std::chrono::milliseconds(clock_.nowMs())); }

private:
    clk::VirtualClock& clock_;
};

// Devices registered with the stand-in: the n-th added device is device index n - 1.
class DeviceTest : public ::testing::Test {
protected:
    sim::Device& AddDevice(sim::DeviceDescription description = sim::DeviceDescription::demo()) {
        devices_.push_back(std::make_unique<sim::Device>(std::move(description)));
        sim::Device& d = *devices_.back();
        d.setClock(linked_);
        fronts_.push_back(std::make_unique<sim::StandinFront>(d));
        standin::AddDevice(*fronts_.back());
        return d;
    }

    void TearDown() override {
        for (int dev = 0; dev < kDeviceCount; ++dev) {
            map::FreeModuleMap(dev);
            if (IsDeviceOpen(dev)) CloseUsbDevice(dev);
            Usb.UsbCloseDevice(dev);
            DeviceState& s = DeviceStates[dev];
            s.ClearMap();
            s.FrameType = 0;
            std::memset(s.MuxPresent, 0, sizeof s.MuxPresent);
            std::memset(s.CurrentPath, 0, sizeof s.CurrentPath);
            s.CurrentPathKnown = true;
            ProductText[dev][0] = 0;
        }
        winusb::ForgetDevices();
        standin::RemoveAllDevices();
        EXPECT_EQ(standin::OpenHandleCount(), 0);
    }

    clk::VirtualClock clock_;
    clk::ScopedClock scoped_{clock_};
    std::shared_ptr<LinkedClock> linked_ = std::make_shared<LinkedClock>(clock_);
    std::vector<std::unique_ptr<sim::Device>> devices_;
    std::vector<std::unique_ptr<sim::StandinFront>> fronts_;
};

}  // namespace toolstest
