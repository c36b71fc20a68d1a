// Slotlister's switches: prefixes, case, instances, the restart contradiction, and what is
// passed over.
#include <gtest/gtest.h>

#include "slotlister/slotlister_args.h"

using namespace slotlister;

namespace {

// Keeps the options next to the error, because a refused command line still leaves behind what was
// parsed before the refusal.
struct Parsed {
    Options o;
    ArgError e;
};

// The list holds arguments only, without a program name, so the error number counts from 1 and 0
// means no error.
Parsed Parse(std::vector<std::string> args) {
    Parsed p;
    p.e = parseCmdArgs(args, p.o);
    return p;
}

TEST(SlotlisterArgs, Defaults) {
    const Parsed p = Parse({});
    EXPECT_EQ(p.e.number, 0);
    EXPECT_FALSE(p.o.help);
    EXPECT_FALSE(p.o.restart);
    EXPECT_FALSE(p.o.noWait);
    EXPECT_FALSE(p.o.outputErrors);
    EXPECT_TRUE(p.o.wait);
    // Without -inst the range covers all eight indexes, 0 to 7.
    EXPECT_EQ(p.o.first, 0);
    EXPECT_EQ(p.o.last, 7);
}

TEST(SlotlisterArgs, SwitchesInAnyCaseBehindEitherPrefix) {
    const Parsed p = Parse({"/HELP", "-Restart", "/NoWait", "-OUTERR", "-inst=5"});
    EXPECT_EQ(p.e.number, 0);
    EXPECT_TRUE(p.o.help);
    EXPECT_TRUE(p.o.restart);
    EXPECT_TRUE(p.o.noWait);
    // wait and noWait are separate fields that one switch sets to opposite values, so both are
    // checked.
    EXPECT_FALSE(p.o.wait);
    EXPECT_TRUE(p.o.outputErrors);
    EXPECT_EQ(p.o.first, 5);
    EXPECT_EQ(p.o.last, 5);
    EXPECT_TRUE(Parse({"-h"}).o.help);
}

// A number counts by its leading digit, so 3abc is taken as 3, while the word all must match as a
// whole and alle is refused. The first and last of an invalid row are not compared.
TEST(SlotlisterArgs, Instances) {
    struct {
        const char* arg;
        int first, last;
        bool valid;
    } cases[] = {
        {"-inst=3", 3, 3, true},    {"-INST=3abc", 3, 3, true}, {"-inst=0", 0, 0, true}, {"-inst=7", 7, 7, true},
        {"-inst=ALL", 0, 7, true},  {"/inst=all", 0, 7, true},  {"-inst=8", 0, 7, false}, {"-inst=", 0, 7, false},
        {"-inst=alle", 0, 7, false}, {"-inst=-1", 0, 7, false}, {"-inst=x", 0, 7, false},
    };
    for (const auto& c : cases) {
        const Parsed p = Parse({c.arg});
        if (c.valid) {
            EXPECT_EQ(p.e.number, 0) << c.arg;
            EXPECT_EQ(p.o.first, c.first) << c.arg;
            EXPECT_EQ(p.o.last, c.last) << c.arg;
        } else {
            EXPECT_EQ(p.e.number, 1) << c.arg;
            EXPECT_STREQ(p.e.text, "Invalid device!") << c.arg;
        }
    }
    // The later switch wins.
    const Parsed p = Parse({"-inst=2", "-inst=all"});
    EXPECT_EQ(p.o.first, 0);
    EXPECT_EQ(p.o.last, 7);
}

TEST(SlotlisterArgs, RestartAndNorestartContradict) {
    for (const auto& args : {std::vector<std::string>{"-restart", "-norestart"},
                             std::vector<std::string>{"-norestart", "-restart"},
                             std::vector<std::string>{"-nowait", "-NORESTART", "/RESTART"}}) {
        const Parsed p = Parse(args);
        // In each list the contradicting switch stands last, so its position equals the size of
        // the list: 2, 2 and 3.
        EXPECT_EQ(p.e.number, int(args.size())) << "the second of them is named";
        EXPECT_STREQ(p.e.text, "Ambiguous restart option found!");
    }
    // Repeating the same switch is no contradiction.
    EXPECT_EQ(Parse({"-restart", "-restart"}).e.number, 0);
    EXPECT_FALSE(Parse({"-norestart"}).o.restart);
}

TEST(SlotlisterArgs, OtherSwitchesArePassedOver) {
    // Switches must match to their end: -restartnow begins like -restart but does not set it. A
    // lone prefix is passed over too.
    const Parsed p = Parse({"-restartnow", "-helpme", "-nowaiting", "-x", "/"});
    EXPECT_EQ(p.e.number, 0);
    EXPECT_FALSE(p.o.restart);
    EXPECT_FALSE(p.o.help);
    EXPECT_TRUE(p.o.wait);
}

TEST(SlotlisterArgs, PrefixIsRequired) {
    Parsed p = Parse({"-nowait", "help"});
    EXPECT_EQ(p.e.number, 2);
    EXPECT_STREQ(p.e.text, "Invalid parameter prefix!");
    EXPECT_FALSE(p.o.wait);  // what came before the refused argument holds

    p = Parse({"help", "-nowait"});
    EXPECT_EQ(p.e.number, 1);
    // Parsing stops at the refused argument, so the -nowait behind it is never reached.
    EXPECT_TRUE(p.o.wait);

    // An empty argument has no prefix character and is refused like any other without one.
    EXPECT_EQ(Parse({""}).e.number, 1);
    EXPECT_EQ(Parse({"+nowait"}).e.number, 1);
}

}  // namespace
