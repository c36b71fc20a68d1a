// The ORVEX2_LIB_ exports that need no device: version texts, error texts and checksums.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "orvex2_lib.h"

namespace {

// Fixed inputs go through the exports and are compared with known texts and checksums; this helper
// only lets string literals serve as byte data.
const uint8_t* bytes(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

// The third part of the version is the pointer width in bits, so the expected text depends on the
// build.
TEST(LibExports, VersionTextsFollowTheWordSize) {
    char text[ORVEX2_LIB_VERSION_TEXT_SIZE];
    EXPECT_EQ(ORVEX2_LIB_GetVersion(text), 0);
    EXPECT_STREQ(text, sizeof(void*) == 8 ? "1.2.64.853" : "1.2.32.853");
    char usb[ORVEX2_LIB_USB_VERSION_TEXT_SIZE];
    EXPECT_EQ(ORVEX2_LIB_GetLibUSBVersion(usb), 0);
    EXPECT_STREQ(usb, "354");
}

TEST(LibExports, DecodeErrorWidensTheDecoderResult) {
    char text[ORVEX2_ERROR_TEXT_SIZE];
    EXPECT_EQ(ORVEX2_LIB_DecodeError(-9008, text), 0);
    EXPECT_STREQ(text, "LIB: illegal slot number");
    EXPECT_EQ(ORVEX2_LIB_DecodeError(-3349, text), -9999);
    EXPECT_STREQ(text, "LIB: unknown error code");
}

TEST(LibExports, CrcExportsGiveTheCheckValues) {
    EXPECT_EQ(ORVEX2_LIB_B2F3B177(1, 0xFFFF, bytes("abc"), 3), 0x8CDA);
    EXPECT_EQ(ORVEX2_LIB_B2F3B177(0, 0xFFFF, bytes("abc"), 3), 0x8CDA);
    EXPECT_EQ(ORVEX2_LIB_B2F3B177(0, 0, bytes("123456789"), 9), 0x31C3);
    // With no data a start value comes back unchanged, as 0x1234 does below, but 0xFFFF turns into
    // 0x1D0F.
    EXPECT_EQ(ORVEX2_LIB_B2F3B177(0, 0xFFFF, bytes(""), 0), 0x1D0F);
    EXPECT_EQ(ORVEX2_LIB_B2F3B177(0, 0x1234, bytes(""), 0), 0x1234);
    EXPECT_EQ(ORVEX2_LIB_9D2CFBCE(0, 0, bytes("abc"), 3), 0x352441C2u);
    // 0xCBF43926 is the standard CRC-32 check value for "123456789".
    EXPECT_EQ(ORVEX2_LIB_9D2CFBCE(1, 0, bytes("123456789"), 9), 0xCBF43926u);
}

}  // namespace
