// Slotlister against simulated devices: whole runs, their output and exit codes.
#include <gtest/gtest.h>

#include "slotlister/slotlister.h"
#include "tool_fixture.h"

using toolstest::Capture;
using toolstest::Contains;
using toolstest::Lines;

namespace {

class SlotlisterRun : public toolstest::DeviceTest {
protected:
    struct Result {
        int code;
        std::string text;
        long inputRead;
    };
    Result RunTool(std::vector<std::string> args) {
        Capture c;
        const int code = slotlister::RunSlotlister(args, c.console());
        return {code, c.text(), c.inputRead()};
    }
};

TEST_F(SlotlisterRun, DemoDevice) {
    AddDevice();
    const Result r = RunTool({"-NOWAIT"});
    std::fputs(r.text.c_str(), stdout);
    std::printf("code %d\n", r.code);
}

}  // namespace
