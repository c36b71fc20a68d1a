// Tidying of texts handed in for comparison.
#include <gtest/gtest.h>

#include <string>

#include "core/text_tidy.h"

namespace {

// Checks that tidying cuts a text at a "//" remark and strips white space at its end, and at its
// start only on request. The table runs through the in-place form, the last test through the
// copying one.
struct TidyCase {
    const char* in;
    bool trimStart;
    const char* out;
};

const TidyCase kCases[] = {
    {"SN1234567890", false, "SN1234567890"},
    {"SN1234567890   ", false, "SN1234567890"},
    {"SN1234567890 // spare unit", false, "SN1234567890"},
    {"  SN12 \t\r\n", false, "  SN12"},
    {"  SN12 \t\r\n", true, "SN12"},
    {"//only a remark", true, ""},
    {"a/b", false, "a/b"},
    {"", true, ""},
    {"   ", true, ""},
};

TEST(TidyText, TableOfTexts) {
    for (const TidyCase& c : kCases) {
        std::string buffer(c.in);
        buffer.push_back('\0');
        TidyText(buffer.data(), c.trimStart);
        EXPECT_STREQ(buffer.c_str(), c.out) << "'" << c.in << "' trimStart " << c.trimStart;
    }
}

TEST(CopyTidied, CutsToTheSizeThenTidies) {
    // Room for 12 characters and the terminator. The cut leaves ten letters and two blanks, which
    // tidying then removes.
    char target[13];
    CopyTidied(target, "ABCDEFGHIJ  XYZ", 12, false);
    EXPECT_STREQ(target, "ABCDEFGHIJ");
    CopyTidied(target, nullptr, 12, false);
    EXPECT_STREQ(target, "");
    CopyTidied(target, "  x", 12, true);
    EXPECT_STREQ(target, "x");
}

}  // namespace
