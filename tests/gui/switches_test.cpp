// The program's command-line switches as the start reads them.
#include <gtest/gtest.h>

#include "core/command_line.h"

#include <QApplication>
#include <QStyle>

namespace {

// Checks how start parameters become program settings and which of them Qt gets to see. Tables
// feed parameter texts to ParseStartSwitches, where a missing or unusable value comes back as an
// empty optional, and to IsProgramSwitch. TSplitCommandLine then joins the two sides: it keeps the
// full list for the program and a reduced argc and argv for Qt. The last test builds a
// QApplication from that reduced part and reads the style from the full list.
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

// The number may follow "=", ":", ":=" or the name directly. Numbers outside the accepted range
// give 0, as 9 and -1 do, while text that is no number gives no index. A serial in quotes keeps
// its inner blanks, turns a doubled quote into one and needs the closing quote; one without quotes
// is trimmed. A serial that is empty or blank counts as not given, and so does a name without "-"
// or "/" in front.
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
    // The value must be a complete mode name in either case: "fastupdating" gives 2, but its
    // beginning "fast" gives nothing. Without a mode switch, as with "-debug", the result is empty
    // too.
    for (const Case& c : {Case{"-mode=Volatile", 1}, Case{"-modevolatile", 1}, Case{"/MODE:fastupdating", 2},
                          Case{"-mode=StayPermanent", 0}, Case{"-mode=fast", std::nullopt}, Case{"-debug", std::nullopt}})
        EXPECT_EQ(WorkingModeFromSwitch(ParseStartSwitches({c.param}).mode), c.mode) << c.param;
}

TEST(Switches, StyleValueKeepsItsText) {
    EXPECT_EQ(ParseStartSwitches({"-style=bright"}).style, QString("bright"));
    // A bare switch gives an empty text, which differs from the empty optional of a switch that
    // was not passed.
    EXPECT_EQ(ParseStartSwitches({"-style"}).style, QString(""));
    EXPECT_EQ(ParseStartSwitches({}).style, std::nullopt);
}

TEST(Switches, ALongSerialIsKeptWhole) {
    // Far longer than a usual serial, so that a parser with a fixed-size buffer would cut it and
    // fail the comparison.
    const QString serial(3000, QLatin1Char('7'));
    EXPECT_EQ(ParseStartSwitches({"-serial=" + serial}).serial, serial);
}

struct QtCase {
    const char* param;
    bool program;  // the program's own switch: Qt must not see it
};

class ProgramSwitch : public ::testing::TestWithParam<QtCase> {};

TEST_P(ProgramSwitch, IsWithheldFromQt) {
    EXPECT_EQ(IsProgramSwitch(QString::fromLatin1(GetParam().param)), GetParam().program) << GetParam().param;
}

// Switches that take a value match by the beginning of the name, so "-devidx3" and even
// "-stylesheet=a.qss" are withheld. Flags match only as a whole: "-debug" is withheld, "-debugx"
// goes to Qt. Without a leading "-" or "/" nothing is a switch.
INSTANTIATE_TEST_SUITE_P(Switches, ProgramSwitch,
                         ::testing::Values(QtCase{"-style=Dark", true}, QtCase{"/STYLE:bright", true},
                                           QtCase{"-style", true}, QtCase{"-stylesheet=a.qss", true},
                                           QtCase{"-serial='AB 12'", true}, QtCase{"/Product=Quenra", true},
                                           QtCase{"-devidx3", true}, QtCase{"-mode=volatile", true},
                                           QtCase{"-debug", true}, QtCase{"/VM_Internal", true},
                                           QtCase{"-dbg_updater", true}, QtCase{"-fwupdate", true},
                                           QtCase{"-debugx", false}, QtCase{"-platform", false},
                                           QtCase{"offscreen", false}, QtCase{"style=Dark", false},
                                           QtCase{"", false}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Switches, SplitKeepsEveryParameterForTheProgramAndOnlyTheOthersForQt) {
    char name[] = "Beamdesk", style[] = "-style=Dark", platform[] = "-platform", offscreen[] = "offscreen",
         debug[] = "/debug";
    char* argv[] = {name, style, platform, offscreen, debug, nullptr};
    // The count leaves out the closing null pointer, as in main. Of the five parameters,
    // "-style=Dark" and "/debug" are held back, which leaves Qt three and again a null behind
    // them.
    TSplitCommandLine split(5, argv);
    EXPECT_EQ(split.arguments, QStringList({"Beamdesk", "-style=Dark", "-platform", "offscreen", "/debug"}));
    ASSERT_EQ(split.QtArgc(), 3);
    EXPECT_STREQ(split.QtArgv()[0], "Beamdesk");
    EXPECT_STREQ(split.QtArgv()[1], "-platform");
    EXPECT_STREQ(split.QtArgv()[2], "offscreen");
    EXPECT_EQ(split.QtArgv()[3], nullptr);
}

// Global because Qt's message handler is a plain function pointer, so the lambda installed below
// cannot capture a local list.
QStringList g_qtMessages;

// The whole way: Qt built from the split command line takes no style override, and the
// program still reads its style switch.
TEST(Switches, QtBuiltFromTheSplitLeavesTheStyleSwitchToTheProgram) {
    if (QCoreApplication::instance()) GTEST_SKIP() << "needs a process of its own, as ctest runs each test";
    char name[] = "Beamdesk", style[] = "-style=Dark", platform[] = "-platform", offscreen[] = "offscreen";
    char* argv[] = {name, style, platform, offscreen, nullptr};
    TSplitCommandLine split(4, argv);
    const auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { g_qtMessages << text; });
    {
        // QApplication keeps references to the argument count and array it is given, so split is
        // declared outside this block and outlives it. The block also ends the application before
        // the message handler is put back, so messages from its destruction are still collected.
        QApplication app(split.QtArgc(), split.QtArgv());
        ASSERT_NE(QApplication::style(), nullptr);
        EXPECT_FALSE(QApplication::arguments().contains("-style=Dark"));
    }
    qInstallMessageHandler(previous);
    EXPECT_FALSE(g_qtMessages.join('\n').contains("style override")) << g_qtMessages.join('\n').toStdString();
    // mid(1) drops the program name, which is not a parameter.
    EXPECT_EQ(ParseStartSwitches(split.arguments.mid(1)).style, QString("Dark"));
}

}  // namespace
