// The support file's cut and names, and the decoding of its counters (no library needed).
#include <gtest/gtest.h>

#include "core/support_check.h"

#include <QLocale>

namespace sc = support_check;

// Failures print texts, not code units.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The second <snap> after "tail" shows that the cut stops at the first closing mark. Both marks
// stay in the result.
TEST(SupportFile, CutsFromTheFirstSnipThroughTheFirstSnap) {
    EXPECT_EQ(sc::CutForCustomer("head\r\n<snip>\r\nA\r\n<snap>\r\ntail<snap>"), "<snip>\r\nA\r\n<snap>");
    // Missing marks: from the start, to the end; never a negative length.
    EXPECT_EQ(sc::CutForCustomer("A\r\n<snap>x"), "A\r\n<snap>");
    EXPECT_EQ(sc::CutForCustomer("x<snip>A"), "<snip>A");
    // A <snap> standing before the <snip> does not close the cut, so the text runs from the <snip>
    // to its end.
    EXPECT_EQ(sc::CutForCustomer("<snap> before <snip>A"), "<snip>A");
}

TEST(SupportFile, EveryLineEndsInCrLfAndTheTextIs8Bit) {
    // LF, CRLF and a lone CR each become one CRLF, and the last line gets one although it had no
    // line end. The degree sign must come out as the single byte 0xB0, not as UTF-8's two. The
    // expected literal is split after \xB0 because the C would otherwise be read as another hex
    // digit.
    EXPECT_EQ(sc::SupportFileBytes(QString::fromUtf8("a\nb\r\nc\rd 25\u00B0C")), QByteArray("a\r\nb\r\nc\r\nd 25\xB0" "C\r\n"));
}

TEST(SupportFile, Names) {
    const QDateTime t(QDate(2026, 12, 17), QTime(12, 5, 1));
    // The blanks around the serial number are dropped, and the time is written as yyyymmdd_hhmmss
    // with leading zeros.
    EXPECT_EQ(sc::SupportFileName(" 1234567 ", t), "ServiceRequest_SN1234567_20261217_120501.txt");
    // The dot in the directory x.y does not count as the start of an extension, so the verdict
    // goes at the end. With a real extension, as in the next case, it goes before it.
    EXPECT_EQ(sc::CheckedFileName("/tmp/x.y/report", false), "/tmp/x.y/report.checked_OK");
    EXPECT_EQ(sc::CheckedFileName("/tmp/a.txt", true), "/tmp/a.checked_faulty.txt");
}

TEST(SupportCheck, ReasonsBeforeTheChecksum) {
    struct Case {
        QByteArray text;
        const char* reason;
    };
    // The cases follow the order of the checks: the CRC line must be found, its two numbers must
    // decode, and only then is the length compared. In the last case 00012 and ABCD both decode,
    // so the length is what gets reported. The blanks at the end of a reason are part of the
    // expected text.
    const Case cases[] = {
        {"<snip>\r\nno line\r\n<snap>", "Couldn't find Support Info CRC!"},
        {"<snip>\r\n  Support Info CRC: (00x12|ABCD)\r\n<snap>",
         "Couldn't decode CRC or original length of support info text!    "},
        // Six length digits: the fifth is followed by a digit, the CRC then is not hex.
        {"<snip>\r\n  Support Info CRC: (100000|ABCD)\r\n<snap>",
         "Couldn't decode CRC or original length of support info text!    "},
        {"<snip>\r\n  Support Info CRC: (00012", "Couldn't find Support Info CRC!"},  // only five characters kept
        {"<snip>\r\n  Support Info CRC: (00012|AB)<snap>",
         "Couldn't decode CRC or original length of support info text!    "},
        {"<snip>\r\n  Support Info CRC: (00012|ABCD)\r\n<snap>", "Length of support info text doesn't match!    "},
    };
    for (const Case& c : cases) {
        const sc::TCheck r = sc::CheckSupportText(c.text);
        EXPECT_TRUE(r.faulty);
        // A text whose numbers cannot be read still gets a verdict: it is judged, and judged
        // faulty.
        EXPECT_TRUE(r.judged);
        EXPECT_EQ(r.reason, c.reason) << c.text.constData();
    }
}

TEST(SupportCheck, TheTemplateIsRestoredAndMailLineEndsMended) {
    const sc::TCheck r = sc::CheckSupportText("junk<snip>\r\r\n  Support Info CRC: (00012|ABCD)\r\r\n<snap>rest");
    // The length and CRC are put back to the printf placeholders that produce them (%5.5d prints
    // 12 as 00012), and each CR CR LF shrinks to one CRLF. The text outside the marks is gone.
    EXPECT_EQ(r.working, "<snip>\r\n  Support Info CRC: (%5.5d|%4.4X)\r\n<snap>");
    // A zero byte ends the text.
    EXPECT_EQ(sc::CheckSupportText(QByteArray("<snip>\0<snap>", 13)).working, "<snip");
}

// Turns a failed inspection into the one-element list "failed", so that tests can compare both
// outcomes as lists. The fixed time keeps the result repeatable.
QStringList Inspected(const QStringList& lines) {
    const auto r = sc::Inspect(lines, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    return r ? *r : QStringList{"failed"};
}

// Each load factor divides UT_3 by the UT_2 of its own block: 17/51 gives 33.33%, and 50/100 gives
// 50.00%. Using the first block's 51 for the second would give 98.04%.
TEST(SupportInspect, UptimeCountersOfEveryBlockEachWithItsOwnCounter2) {
    const QStringList out = Inspected({"    UT_1:           0x000000FF", "    UT_2:           0x00000033",
                                       "    UT_3:           0x00000011", "    PSCnt:          0x0000000A",
                                       "    UT_1:           0x00000000", "    UT_2:           0x00000064",
                                       "    UT_3:           0x00000032", "    PSCnt:          0x0000000B"});
    // Eight input lines plus the inserted "Checked" line.
    ASSERT_EQ(out.size(), 9);
    // The tail is taken from the actual line, so only the fixed prefix is compared and not the
    // time stamp.
    EXPECT_EQ(out[0], "***               Checked: " + QString() + out[0].mid(27));  // no creation line: first
    EXPECT_EQ(out[1], "    UT_1:           0x000000FF   =>        255 units =     0:05 h total  uptime");
    EXPECT_EQ(out[2], "    UT_2:           0x00000033   =>         51 units =     0:01 h active uptime");
    EXPECT_EQ(out[3], "    UT_3:           0x00000011   =>         17 units =    33.33% power load factor (100%*ut_3/ut_2)");
    EXPECT_EQ(out[4], "    PSCnt:          0x0000000A   =>         10 times switched power on");
    EXPECT_EQ(out[7], "    UT_3:           0x00000032   =>         50 units =    50.00% power load factor (100%*ut_3/ut_2)");
    EXPECT_EQ(out[8], "    PSCnt:          0x0000000B");  // only the first
}

// In order: a UT_3 with no UT_2 before it, a UT_2 of zero that would be the divisor, a value that
// is not hex, and an index that is not a number. Each one fails the whole inspection, with no
// partial list returned.
TEST(SupportInspect, UnreadableCountersEndTheInspection) {
    EXPECT_EQ(Inspected({"    UT_3:           0x00000011"}), QStringList{"failed"});
    EXPECT_EQ(Inspected({"    UT_2:           0x00000000", "    UT_3:           0x00000011"}), QStringList{"failed"});
    EXPECT_EQ(Inspected({"    PSCnt:          0xZZ"}), QStringList{"failed"});
    EXPECT_EQ(Inspected({"x", "    UTPC[a,01]:     5"}), QStringList{"failed"});
}

TEST(SupportInspect, SensorsAndTimes) {
    const QStringList out = Inspected({"***               Created: now               ***", "    SensTotCur:     1024",
                                       "    SensOpt1:       0", "    SensOpt2:       498", "    SensTemp[1]:    200",
                                       "    SensTemp[2]:    0", "    UT_OA:          0x00000E11"});
    ASSERT_EQ(out.size(), 8);
    // With a creation line present, the "Checked" line goes directly below it instead of first.
    EXPECT_TRUE(out[1].startsWith("***               Checked: "));
    EXPECT_EQ(out[2], "    SensTotCur:     1024   =>         25.0 A");
    EXPECT_EQ(out[3], "    SensOpt1:       0   =>  sensor n.c.");
    // A reading near the upper end counts as not connected, just as 0 does.
    EXPECT_EQ(out[4], "    SensOpt2:       498   =>  sensor n.c.");
    // v = 200: R = 20720 ohm, 62.19 degrees with B = 3988.
    EXPECT_EQ(out[5], QString::fromUtf8("    SensTemp[1]:    200   =>         62.2 \u00B0C"));
    EXPECT_EQ(out[6], "    SensTemp[2]:    0   =>  sensor n.c.");
    // This counter is hex and already in seconds: 0xE11 is 3601, one hour and one second.
    EXPECT_EQ(out[7], "    UT_OA:          0x00000E11   =>       3601 s =     1:00:01 h uptime over all");
}

TEST(SupportInspect, LaserUptimeSummaryFollowsTheLastLine) {
    const QStringList out = Inspected({"head", "    UTPC[0,10]:     3600", "    UTPC[1,01]:     7200", "tail"});
    // Stops the test here if the list is too short for the fixed indices below.
    ASSERT_GE(out.size(), 17);
    // The first index picks the mode, 0 for boost and 1 for eco. The second is a decimal band 4
    // MHz wide: band 10 ends at 40 MHz, and band 01 starts at 0.
    EXPECT_EQ(out[2], "    UTPC[0,10]:     3600   =>      1:00:00 h  in Boost-Mode,  triggered with 36 to 40 MHz");
    EXPECT_EQ(out[3], "    UTPC[1,01]:     7200   =>      2:00:00 h  in Eco-Mode,    triggered with  0 to  4 MHz");
    EXPECT_EQ(out[4], "");
    EXPECT_EQ(out[5], "    UTPCSumE:           7200   =>      2:00:00 h  total uptime with laser unlocked in eco mode");
    EXPECT_EQ(out[6], "    UTPCSumP:           3600   =>      1:00:00 h  total uptime with laser unlocked in boost mode");
    EXPECT_EQ(out[8], "    UTPCSumTotal:      10800   =>      3:00:00 h  total uptime with laser unlocked");
    // Weighted: eco 720 (band 1 weighs 0.1), boost 3600 (band 10 weighs 1), minus a half, rounded.
    EXPECT_EQ(out[11], "    UTPCWghtE:           720   =>      0:12:00 h  total weighted eco mode uptime in 40MHz equivalence");
    EXPECT_EQ(out[12], "    UTPCWghtP:          3600   =>      1:00:00 h  total weighted boost mode uptime in 40MHz equivalence");
    // The total adds the two weighted sums, 720 + 3600 = 4320 seconds, which is 1:12:00.
    EXPECT_EQ(out[14], "    UTPCWghtTotal:      4320   =>      1:12:00 h  total weighted uptime in 40MHz equivalence");
    EXPECT_EQ(out[15], "                    ========");
    // The summary is inserted after the last UTPC line, so the lines that followed it still come
    // last.
    EXPECT_EQ(out.last(), "tail");
    // Without UTPC lines no summary.
    EXPECT_EQ(Inspected({"a", "b"}).size(), 3);
}

}  // namespace
