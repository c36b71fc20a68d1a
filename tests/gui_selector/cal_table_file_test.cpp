#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "selector/cal_table_file.h"
#include "special_files.h"

namespace {

const char kSerial[] = "BPX-00417";

// Points run bandwidth by bandwidth with the wavelength fastest, so point (w, b) sits at index b *
// 3 + w. Point (2, 1) is Points[5]: 550000 pm, 10000 pm, V = -200 + 1 = -199, H = 60 - 2 = 58. The
// blanks around the serial number are gone in the written title.
TCalTableContent Table3x2() {
  TCalTableContent t;
  t.SerialNumber = "  BPX-00417 ";
  t.nWL = 3;
  t.nBW = 2;
  t.White = {0, 0, 12, -7};
  for (int b = 0; b < 2; ++b)
    for (int w = 0; w < 3; ++w)
      t.Points.push_back({450000u + 50000u * w, 5000u + 5000u * b, -100 * w + b, 30 * w - 2 * b});
  return t;
}

// Splits at CR LF only and drops the line ends, so a bare LF would stay inside a line. After the
// loop start is just past the last CR LF; text left over there fails the check and is not
// returned.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t crlf; (crlf = text.find("\r\n", start)) != std::string::npos; start = crlf + 2)
    lines.push_back(text.substr(start, crlf - start));
  EXPECT_EQ(start, text.size()) << "text must end with CR LF";
  return lines;
}

TCalReadResult Read(const std::string& text, TCalTableLoad& out, TCalReadError& err,
                    TCalTableLimits limits = {}) {
  return ReadCalTableText(text, kSerial, limits, out, err);
}

// The written file of Table3x2 with one line replaced (1-based), or with a line appended
// when `line` is 0.
std::string Edited(int line, const std::string& with) {
  std::string out;
  const auto lines = Lines(WriteCalTableText(Table3x2()));
  for (size_t i = 0; i < lines.size(); ++i)
    out += (static_cast<int>(i) + 1 == line ? with : lines[i]) + "\r\n";
  if (line == 0) out += with + "\r\n";
  return out;
}

}  // namespace

TEST(CalTableFile, WriterLayout) {
  const auto lines = Lines(WriteCalTableText(Table3x2()));
  ASSERT_EQ(lines.size(), 18u);  // 3 × 2: one dash line between the groups, none after
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "Calibration-Table for Quenra-BPX [Ser.-No.: \"BPX-00417\"]:");
  EXPECT_EQ(lines[2], "  Size  =    3 WL's  x   2 BW's");
  EXPECT_EQ(lines[3],
            "  (Substitute \"Size\" by \"Init\" if you want to set unmentioned cells to [0|0] )");
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "  +=======+=======+==========+==========+=======+=======+");
  EXPECT_EQ(lines[6], "  | WLIdx | BWIdx | WL [pm]  | BW [pm]  | V-Pos | H-Pos |");
  EXPECT_EQ(lines[7], lines[5]);
  EXPECT_EQ(lines[8], "  |    -1 |    -1 |        0 |        0 |    12 |    -7 |");
  EXPECT_EQ(lines[9], "  +-------+-------+----------+----------+-------+-------+");
  EXPECT_EQ(lines[10], "  |     0 |     0 |   450000 |     5000 |     0 |     0 |");
  EXPECT_EQ(lines[12], "  |     2 |     0 |   550000 |     5000 |  -200 |    60 |");
  EXPECT_EQ(lines[13], lines[9]);
  EXPECT_EQ(lines[16], "  |     2 |     1 |   550000 |    10000 |  -199 |    58 |");
  EXPECT_EQ(lines[17], lines[5]);

  // HasSelector picks the product name in the title: BPX for the sample as built, BPW when it is
  // false.
  TCalTableContent bpw = Table3x2();
  bpw.HasSelector = false;
  EXPECT_EQ(Lines(WriteCalTableText(bpw))[1],
            "Calibration-Table for Quenra-BPW [Ser.-No.: \"BPX-00417\"]:");
  // Five points no longer match 3 x 2 = 6, and the writer then returns empty text instead of a
  // partial table.
  bpw.Points.pop_back();
  EXPECT_EQ(WriteCalTableText(bpw), "");
}

TEST(CalTableFile, RoundTripThroughAFile) {
  const std::string path = std::string(SELECTOR_TEST_DIR) + "/round_trip.cal";
  const TCalTableContent t = Table3x2();
  ASSERT_TRUE(SaveCalTableFile(path, t));
  TCalTableLoad load;
  TCalReadError err;
  // The module's serial number is given with trailing blanks here; they do not count in the
  // comparison, and the load holds the bare number.
  ASSERT_EQ(ReadCalTableFile(path, "BPX-00417  ", {}, load, err), TCalReadResult::Ok)
      << CalReadErrorText(err);
  // Deleted at this point so that the last read of the test meets a missing file, which must come
  // back as FileError.
  std::remove(path.c_str());
  EXPECT_EQ(load.SerialNumber, kSerial);
  EXPECT_FALSE(load.Init);
  EXPECT_EQ(load.nWL, 3);
  EXPECT_EQ(load.nBW, 2);
  // The white row comes first under the indexes -1, -1. Loaded rows carry the indexes and
  // positions only, so the picometre columns have no part in this comparison.
  std::vector<TCalPointValues> want{{-1, -1, 12, -7}};
  for (int b = 0; b < 2; ++b)
    for (int w = 0; w < 3; ++w) {
      const TCalPoint& p = t.Points[static_cast<size_t>(b * 3 + w)];
      want.push_back({w, b, p.V, p.H});
    }
  EXPECT_EQ(load.Rows, want);
  EXPECT_EQ(ReadCalTableFile(path, kSerial, {}, load, err), TCalReadResult::FileError);
}

// Opening a pipe for reading normally blocks until a writer appears, and a device may never reach
// an end of file, so a reader that went ahead could hang.
TEST(CalTableFile, APipeOrADeviceIsRefusedAtOnce) {
  const testsupport::SpecialFiles special(SELECTOR_TEST_DIR, "pipe.cal", "zero.cal");
  special.EachEndsAtOnce([](const std::string& path) {
    TCalTableLoad load;
    TCalReadError err;
    EXPECT_EQ(ReadCalTableFile(path, kSerial, {}, load, err), TCalReadResult::FileError);
  });
}

TEST(CalTableFile, AcceptedVariants) {
  TCalTableLoad load;
  TCalReadError err;
  // The other variant's title with this module's serial number.
  ASSERT_EQ(Read(Edited(2, "Calibration-Table for Quenra-BPW [Ser.-No.: \"BPX-00417\"]:"), load, err),
            TCalReadResult::Ok);
  // A bare serial number as the title, bare LF line ends.
  std::string lf = Edited(2, "   BPX-00417\t");
  // Erasing one character at each CR LF removes the CR and keeps the LF; the loop ends when no
  // pair is left.
  for (size_t p; (p = lf.find("\r\n")) != std::string::npos;) lf.erase(p, 1);
  ASSERT_EQ(Read(lf, load, err), TCalReadResult::Ok);
  EXPECT_EQ(load.Rows.size(), 7u);
  // "Init" in place of "Size"; rows may be left out.
  const std::string init =
      "BPX-00417\r\n  Init  =  4 WL's  x 5 BW's\r\n| 3 |0| 500000 |12000 | -17 |  42|\r\n";
  // The table has 4 x 5 = 20 points but the file names one, and Rows receives just that one: the
  // reader passes on the Init flag and does not add the cells left out. Column widths are free.
  ASSERT_EQ(Read(init, load, err), TCalReadResult::Ok);
  EXPECT_TRUE(load.Init);
  EXPECT_EQ(load.nWL, 4);
  EXPECT_EQ(load.nBW, 5);
  EXPECT_EQ(load.Rows, (std::vector<TCalPointValues>{{3, 0, -17, 42}}));
  // Lines that are not rows are passed over: text, a row of five fields, a frame line.
  ASSERT_EQ(Read(Edited(0, "some remark") + "| 1 | 2 | 3 | 4 | 5 |\r\n+===+\r\n", load, err),
            TCalReadResult::Ok);
  EXPECT_EQ(load.Rows.size(), 7u);
}

// Each case gives the expected result and the 1-based line to blame, or 0 where the file ends
// before a title or size line is found. Ranges depend on the field: a count of 65536 or -3 is
// CountOutOfRange, but 99999999999 is BadSizeLine. A position is PositionOutOfRange both at 32768,
// one above the signed 16-bit maximum, and at -9999999999.
TEST(CalTableFile, MalformedFilesAreRefusedWhole) {
  const struct {
    const char* name;
    std::string text;
    TCalReadResult want;
    int line;
    TCalTableLimits limits;
  } cases[] = {
      {"empty", "", TCalReadResult::NoTitle, 0, {}},
      {"blank lines only", "\r\n  \r\n\t\r\n", TCalReadResult::NoTitle, 0, {}},
      {"title only", "\r\nBPX-00417\r\n\r\n", TCalReadResult::NoSizeLine, 0, {}},
      {"other module", Edited(2, "Calibration-Table for Quenra-BPX [Ser.-No.: \"BPX-00418\"]:"),
       TCalReadResult::SerialMismatch, 2, {}},
      {"case counts", Edited(2, "bpx-00417"), TCalReadResult::SerialMismatch, 2, {}},
      {"title without quotes", Edited(2, "Calibration-Table for Quenra-BPX [Ser.-No.: BPX-00417]:"),
       TCalReadResult::BadTitle, 2, {}},
      {"no size key", Edited(3, "  Rows  =    3 WL's  x   2 BW's"), TCalReadResult::BadSizeLine, 3, {}},
      {"size key not first", Edited(3, "  x Size  =    3 WL's  x   2 BW's"),
       TCalReadResult::BadSizeLine, 3, {}},
      {"count not a number", Edited(3, "  Size  =  3.5 WL's  x   2 BW's"), TCalReadResult::BadSizeLine, 3, {}},
      {"hex count", Edited(3, "  Size  =  $3 WL's  x   2 BW's"), TCalReadResult::BadSizeLine, 3, {}},
      {"no separator", Edited(3, "  Size  =    3 WL's x   2 BW's"), TCalReadResult::BadSizeLine, 3, {}},
      {"no unit", Edited(3, "  Size  =    3 WL's  x   2"), TCalReadResult::BadSizeLine, 3, {}},
      {"count above 65535", Edited(3, "  Size  =  65536 WL's  x   2 BW's"),
       TCalReadResult::CountOutOfRange, 3, {}},
      {"negative count", Edited(3, "  Size  =  -3 WL's  x   2 BW's"), TCalReadResult::CountOutOfRange, 3, {}},
      {"huge count", Edited(3, "  Size  =  99999999999 WL's  x   2 BW's"), TCalReadResult::BadSizeLine, 3, {}},
      {"above the caller's limit", WriteCalTableText(Table3x2()), TCalReadResult::CountOutOfRange, 3,
       {2, 65535}},
      {"row field not a number", Edited(11, "  |     0 |     0 |   450000 |     5000 |    x0 |     0 |"),
       TCalReadResult::BadRow, 11, {}},
      {"empty position", Edited(11, "  |     0 |     0 |   450000 |     5000 |       |     0 |"),
       TCalReadResult::BadRow, 11, {}},
      {"row not closed", Edited(11, "  |     0 |     0 |   450000 |     5000 |     0 |     0"),
       TCalReadResult::BadRow, 11, {}},
      {"wavelength index beyond the size", Edited(11, "  |     3 |     0 |   450000 |     5000 |     0 |     0 |"),
       TCalReadResult::IndexOutOfRange, 11, {}},
      {"half white", Edited(11, "  |    -1 |     0 |   450000 |     5000 |     0 |     0 |"),
       TCalReadResult::IndexOutOfRange, 11, {}},
      {"position beyond 16 bits", Edited(11, "  |     0 |     0 |   450000 |     5000 | 32768 |     0 |"),
       TCalReadResult::PositionOutOfRange, 11, {}},
      {"position far below", Edited(11, "  |     0 |     0 |   450000 |     5000 | -9999999999 |     0 |"),
       TCalReadResult::PositionOutOfRange, 11, {}},
      {"point given twice", Edited(0, "  |     2 |     1 |   550000 |    10000 |     5 |     5 |"),
       TCalReadResult::DuplicateRow, 19, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TCalTableLoad load;
    // No case's file has 77 wavelengths, so a reader that stored the size before refusing a later
    // row would be noticed.
    load.nWL = 77;
    TCalReadError err;
    EXPECT_EQ(ReadCalTableText(c.text, kSerial, c.limits, load, err), c.want);
    EXPECT_EQ(err.Result, c.want);
    EXPECT_EQ(err.Line, c.line);
    EXPECT_EQ(load.nWL, 77);  // nothing of a refused file comes out
    EXPECT_TRUE(load.Rows.empty());
    EXPECT_FALSE(CalReadErrorText(err).empty());
  }
}

TEST(CalTableFile, SerialMismatchMessage) {
  TCalTableLoad load;
  TCalReadError err;
  ASSERT_EQ(Read(Edited(2, "Calibration-Table for Quenra-BPX [Ser.-No.: \"OTHER-1\"]:"), load, err),
            TCalReadResult::SerialMismatch);
  // The reader hands back the file's serial number with the refusal, so that the caller can name
  // both numbers in the message.
  EXPECT_EQ(err.FileSerial, "OTHER-1");
  EXPECT_EQ(SerialMismatchText(kSerial, err.FileSerial),
            "Current hardware serial number is \"BPX-00417\";   \n"
            "Serial number in file is \"OTHER-1\".\n\n"
            "The data you are about to load was not\nment to be loaded into your device!");
}

TEST(CalTableFile, OversizedTextIsRefusedUnread) {
  // One byte over the limit. Blanks alone would give NoTitle, as the blank-lines case shows, so
  // TooLarge proves that the size is checked before the content.
  std::string big(kCalTableMaxFileBytes + 1, ' ');
  TCalTableLoad load;
  TCalReadError err;
  EXPECT_EQ(Read(big, load, err), TCalReadResult::TooLarge);
}
