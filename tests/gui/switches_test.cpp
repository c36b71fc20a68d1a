// The program's command-line switches as the start reads them.
#include <gtest/gtest.h>

#include "command_line.h"

namespace {

struct SwitchCase {
    QStringList params;
    std::optional<QString> serial;
    std::optional<QString> product;
    std::optional<int> devidx;
};

class StartSwitches : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(StartSwitches, ReadSerialProductAndDeviceIndex) {
    const SwitchCase& c = GetParam();
    const TStartSwitches s = ParseStartSwitches(c.params);
    EXPECT_EQ(s.serial, c.serial) << c.params.join(' ').toStdString();
    EXPECT_EQ(s.product, c.product) << c.params.join(' ').toStdString();
    EXPECT_EQ(s.devidx, c.devidx) << c.params.join(' ').toStdString();
}

const std::optional<QString> kNone;

INSTANTIATE_TEST_SUITE_P(
    Switches, StartSwitches,
    ::testing::Values(SwitchCase{{"-devidx=9"}, kNone, kNone, 0}, SwitchCase{{"/DEVIDX:3"}, kNone, kNone, 3},
                      SwitchCase{{"-devidx=x"}, kNone, kNone, std::nullopt},
                      SwitchCase{{"-devidx5"}, kNone, kNone, 5}, SwitchCase{{"-devidx:=2"}, kNone, kNone, 2},
                      SwitchCase{{"-devidx=-1"}, kNone, kNone, 0},
                      SwitchCase{{"-serial='AB 12'"}, QString("AB 12"), kNone, std::nullopt},
                      SwitchCase{{"-serial="}, kNone, kNone, std::nullopt},
                      SwitchCase{{"-serial=' '"}, kNone, kNone, std::nullopt},
                      SwitchCase{{"-serial='it''s'"}, QString("it's"), kNone, std::nullopt},
                      SwitchCase{{"-serial='open"}, kNone, kNone, std::nullopt},
                      SwitchCase{{"-serial=  OX2-0001 "}, QString("OX2-0001"), kNone, std::nullopt},
                      // The first parameter that carries the name wins.
                      SwitchCase{{"-product=KLD 630", "/product=other"}, kNone, QString("KLD 630"), std::nullopt},
                      SwitchCase{{"product=KLD", "serial=1"}, kNone, kNone, std::nullopt}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Switches, FlagsStandAloneAndIgnoreCase) {
    const TStartSwitches s = ParseStartSwitches({"-DEBUG", "/Restart", "-fwupdatex", "-VM_Internal", "-dbg_updater"});
    EXPECT_TRUE(s.debug);
    EXPECT_TRUE(s.restart);
    EXPECT_FALSE(s.fwupdate);  // a flag is the name alone
    EXPECT_FALSE(s.verbose);
    EXPECT_TRUE(s.vmInternal);
    EXPECT_TRUE(s.dbgUpdater);
}

TEST(Switches, ModeValues) {
    struct Case {
        const char* param;
        std::optional<int> mode;
    };
    for (const Case& c : {Case{"-mode=Volatile", 1}, Case{"-modevolatile", 1}, Case{"/MODE:fastupdating", 2},
                          Case{"-mode=StayPermanent", 0}, Case{"-mode=fast", std::nullopt}, Case{"-debug", std::nullopt}})
        EXPECT_EQ(WorkingModeFromSwitch(ParseStartSwitches({c.param}).mode), c.mode) << c.param;
}

TEST(Switches, StyleValueKeepsItsText) {
    EXPECT_EQ(ParseStartSwitches({"-style=bright"}).style, QString("bright"));
    EXPECT_EQ(ParseStartSwitches({"-style"}).style, QString(""));
    EXPECT_EQ(ParseStartSwitches({}).style, std::nullopt);
}

}  // namespace
