// The Wine flag as the first call of a host whose load-time start-up did not run: the
// start-up must run first, so a bridge beside the program is seen. This program lives in a
// folder of its own with a bridge that accepts the record.
#include <gtest/gtest.h>

#include "core/startup.h"
#include "orvex2_lib.h"
#include "usb/usb_layer.h"

namespace {

TEST(WineFlag, FirstCallRunsTheStartUpAndSeesTheBridge) {
    ASSERT_FALSE(LibInitialised()) << "nothing may run the start-up before this test";
    uint8_t isWine = 7;
    EXPECT_EQ(ORVEX2_LIB_IsRunningOnWine(&isWine), 0);
    EXPECT_TRUE(LibInitialised());
    EXPECT_EQ(isWine, 1);
    EXPECT_EQ(Usb.Wine, 1);
}

}  // namespace
