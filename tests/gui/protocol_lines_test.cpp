// The protocol's fixed lines, and the central object's marker lines in its protocol.
#include <gtest/gtest.h>

#include "gui_test_support.h"
#include "core/orvex2_main_obj.h"
#include "core/protocol_lines.h"
#include "core/protocol_log.h"
#include "core/style_manager.h"

namespace {

// Pins the exact text of the protocol's lines. Markers, time stamps, uptime lines and version
// warnings come from free functions fed with fixed values, so they are compared as whole strings.
// The last test goes through TOrvex2_MainObj instead, which writes to a string list it has been
// given and takes the time from the clock, so the time is read back out of the line.
TEST(ProtocolLines, MarkerWithTimeKeepsFourMarkersBehindTheTime) {
    const QString line = MarkerLine('#', true, QTime(9, 5, 7));
    // 4 blanks, 33 markers, 2 blanks, 8 characters of time, 2 blanks and 4 markers make 53, the
    // same width as the line without a time, 4 + 49.
    EXPECT_EQ(line.size(), 53);
    EXPECT_EQ(line, QStringLiteral("    ") + QString(33, '#') + QStringLiteral("  09:05:07  ####"));
    EXPECT_EQ(MarkerLine('-', false, QTime(9, 5, 7)), QStringLiteral("    ") + QString(49, '-'));
}

TEST(ProtocolLines, TimeStamp) {
    EXPECT_EQ(GetTimeStampString(QDateTime(QDate(2024, 3, 9), QTime(7, 8, 9, 12))), "2024-03-09; 07:08:09.012");
}

TEST(ProtocolLines, UptimeLinesByCounter) {
    // 918000 ticks of 5/255 min = 18000 min = 300 h.
    EXPECT_EQ(UptimeLines(1, 100, 918000, 0, 999),
              (QStringList{"     Module 1 in slot 100 has timer(s) :", "       t0 = 0x000E01F0; => appr.   300:00h tot.uptime"}));
    // 459000 ticks are half of 918000, hence 150 h; further down, a t2 of 229500 is half of t1,
    // hence 50.0%.
    const QStringList lines = UptimeLines(2, 5, 918000, 459000, 255);
    ASSERT_EQ(lines.size(), 3);  // t2 of 255: no t2 line
    EXPECT_EQ(lines[2], "       t1 = 0x000700F8; => appr.   150:00h act.uptime");
    const QStringList with2 = UptimeLines(2, 5, 918000, 459000, 229500);
    ASSERT_EQ(with2.size(), 4);
    EXPECT_EQ(with2[3], "       t2 = 0x0003807C; => pwrfact:t2*100%/t1 =  50.0%");
}

TEST(ProtocolLines, VersionWarnings) {
    EXPECT_TRUE(LibVersionWarning("1.1.64.12").isEmpty());
    EXPECT_TRUE(LibVersionWarning("1.2.64.853").isEmpty());
    const QStringList w = LibVersionWarning("1.3.64.1");
    ASSERT_EQ(w.size(), 7);
    EXPECT_EQ(w[4], "              The version found is 1.3.64.1!");
    EXPECT_TRUE(FirmwareVersionWarning("2.01.419").isEmpty());
    EXPECT_EQ(FirmwareVersionWarning("2.02.1").value(4), "              The version found is  2.02.1!");
}

TEST(ProtocolLines, TheCentralObjectsMarkerGoesToItsProtocolWithAnEmptyLineWhenAsked) {
    guitest::EnsureApplication();
    TOrvex2_MainObj obj;
    obj.ProtocolAddMarker('-', true, true);  // no protocol: nothing to write to
    TStringList protocol;
    obj.SetProtocol(&protocol);
    obj.ProtocolAddMarker('-', false, true);
    EXPECT_EQ(protocol.Lines(), (QStringList{QString(), QStringLiteral("    ") + QString(49, '-')}));
    protocol.Clear();
    const QTime before = QTime::currentTime();
    obj.ProtocolAddMarker(':', true, false);
    const QTime after = QTime::currentTime();
    ASSERT_EQ(protocol.Lines().size(), 1);
    const QString line = protocol.Lines()[0];
    const QTime at = QTime::fromString(line.mid(39, 8), QStringLiteral("hh:mm:ss"));
    ASSERT_TRUE(at.isValid()) << line.toStdString();
    // The line carries whole seconds only, so the lower bound drops its milliseconds; otherwise a
    // marker written in the same second would seem too early. The time starts at column 39, after
    // 4 + 33 + 2 characters.
    EXPECT_GE(at, QTime(before.hour(), before.minute(), before.second()));
    EXPECT_LE(at, after);
    EXPECT_EQ(line, MarkerLine(':', true, at));
    StyleManager::Reset();
}

}  // namespace
