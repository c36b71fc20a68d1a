// What the tool tests share: a console whose output is kept and whose input holds the answer
// to the final prompt; the simulated devices on a virtual clock and the scratch folders are
// the shared fixtures' (testsupport::SimFixture, testsupport::ScratchDir).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/console.h"
#include "core/device_open.h"
#include "orvex2_lib.h"
#include "scratch_dir.h"
#include "standin_fixture.h"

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

using testsupport::ScratchDir;

}  // namespace toolstest
