/*
 * Turns a calibration table into text and back, checking everything on the way in. Writing builds
 * the whole text first and opens the file only when there is text to write. Reading goes strictly
 * forward: title with serial number, size line, then the rows, which are judged against the size
 * just read. The first fault ends the reading with a result code and, where it belongs to a line,
 * that line's number, from which CalReadErrorText makes a message. Rows are collected in a local
 * table that replaces the caller's only after the last line has passed.
 */
#include "cal_table_file.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>

namespace {

// The order counts: WriteCalTableText takes entry 0 for a module with selector and entry 1 for one
// without. TitleSerial accepts either, whatever the module is.
const char* const kTitlePrefixes[] = {
    "Calibration-Table for Quenra-BPX [Ser.-No.: ",  // with wavelength selector
    "Calibration-Table for Quenra-BPW [Ser.-No.: ",  // without
};
// The markers from here to kCountEnd are matched to the letter, double blanks included.
// WriteCalTableText spells the title end and the size line in its own literals, so a change here
// needs the same change there.
constexpr std::string_view kTitleEnd = "\"]:";
constexpr std::string_view kSizeKey = "Size  =";
constexpr std::string_view kInitKey = "Init  =";
constexpr std::string_view kCountSeparator = "WL's  x";
constexpr std::string_view kCountEnd = "BW's";
constexpr char kFrameLine[] = "  +=======+=======+==========+==========+=======+=======+";
constexpr char kDashLine[] = "  +-------+-------+----------+----------+-------+-------+";
// This line starts with a bar and has six fields like a table row; TableRow tells it apart by the
// text "WLIdx". Renaming that column would make the reader refuse the writer's own header as a
// BadRow.
constexpr char kHeaderLine[] = "  | WLIdx | BWIdx | WL [pm]  | BW [pm]  | V-Pos | H-Pos |";
constexpr char kHintLine[] =
    "  (Substitute \"Size\" by \"Init\" if you want to set unmentioned cells to [0|0] )";
constexpr int kRowFields = 6;

// Blanks and control characters at both ends go.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// An optional sign and up to ten decimal digits, nothing else.
bool ParseWhole(std::string_view s, int64_t& v) {
  s = Trim(s);
  size_t digits = s.size();
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) --digits;
  // Ten digits reach 9999999999, far inside int64_t, so a value too large for its field arrives
  // whole at the caller's range check instead of wrapping. A lone sign counts as no digits.
  if (digits == 0 || digits > 10) return false;
  // from_chars takes a leading minus but no plus.
  if (s[0] == '+') s.remove_prefix(1);
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size();
}

// The widths are minimums, so longer numbers push the columns apart. Four ints of 11 characters,
// two unsigned of 10 and 21 characters of frame make 85 at most, which fits the buffer with its
// terminator.
std::string Row(int w, int b, const TCalPoint& p) {
  char line[96];
  std::snprintf(line, sizeof line, "  | %5d | %5d | %8u | %8u | %5d | %5d |", w, b,
                p.WaveLength, p.BandWidth, p.V, p.H);
  return line;
}

// Lines of a text, numbered from 1; a CR before the LF is dropped.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : rest_(text) {}
  bool Next(std::string_view& line) {
    if (rest_.empty()) return false;
    const size_t lf = rest_.find('\n');
    line = rest_.substr(0, lf);
    // A text that ends in LF leaves nothing behind it, so no extra empty line is reported. Without
    // a final LF the rest of the text is the last line.
    rest_ = lf == std::string_view::npos ? std::string_view() : rest_.substr(lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++number_;
    return true;
  }
  // The next line that is not empty after trimming, trimmed.
  bool NextFilled(std::string_view& line) {
    while (Next(line)) {
      line = Trim(line);
      if (!line.empty()) return true;
    }
    return false;
  }
  int Number() const { return number_; }

 private:
  std::string_view rest_;
  int number_ = 0;
};

// A title line gives the quoted serial number; any other line is the serial number itself.
bool TitleSerial(std::string_view line, std::string& serial) {
  for (const char* prefix : kTitlePrefixes) {
    const std::string_view p(prefix);
    if (line.substr(0, p.size()) != p) continue;
    std::string_view rest = line.substr(p.size());
    // The shortest accepted rest is an opening quote directly followed by the title end, four
    // characters, which gives an empty serial number. The length test also keeps the substr below
    // from starting before the text.
    if (rest.size() < 1 + kTitleEnd.size() || rest.front() != '"' ||
        rest.substr(rest.size() - kTitleEnd.size()) != kTitleEnd)
      return false;
    serial = std::string(Trim(rest.substr(1, rest.size() - 1 - kTitleEnd.size())));
    return true;
  }
  serial = std::string(line);
  return true;
}

// Takes "Size  =   12 WL's  x   5 BW's" apart from both ends: the key goes in front, "BW's"
// behind, and the separator leaves "12" and "5" for ParseWhole. Both keys have seven characters,
// so one length cuts off either. The line must come in trimmed, as NextFilled gives it.
TCalReadResult SizeLine(std::string_view line, const TCalTableLimits& limits, TCalTableLoad& t) {
  const std::string_view key = line.substr(0, kSizeKey.size());
  if (key != kSizeKey && key != kInitKey) return TCalReadResult::BadSizeLine;
  t.Init = key == kInitKey;
  std::string_view counts = line.substr(kSizeKey.size());
  if (counts.size() < kCountEnd.size() || counts.substr(counts.size() - kCountEnd.size()) != kCountEnd)
    return TCalReadResult::BadSizeLine;
  counts.remove_suffix(kCountEnd.size());
  const size_t sep = counts.find(kCountSeparator);
  int64_t nWL = 0, nBW = 0;
  if (sep == std::string_view::npos || !ParseWhole(counts.substr(0, sep), nWL) ||
      !ParseWhole(counts.substr(sep + kCountSeparator.size()), nBW))
    return TCalReadResult::BadSizeLine;
  // The fixed bound of 65535 stands beside the caller's limits because those are 32 bits wide; it
  // keeps the casts below from cutting a count.
  if (nWL < 0 || nBW < 0 || nWL > limits.MaxWLCount || nBW > limits.MaxBWCount || nWL > 65535 ||
      nBW > 65535)
    return TCalReadResult::CountOutOfRange;
  t.nWL = static_cast<uint16_t>(nWL);
  t.nBW = static_cast<uint16_t>(nBW);
  return TCalReadResult::Ok;
}

// Ok with rowFound false for lines that are not rows (frame lines, header, hint, text).
TCalReadResult TableRow(std::string_view raw, const TCalTableLoad& t, TCalPointValues& row,
                        bool& rowFound) {
  rowFound = false;
  std::string compact;
  for (char c : raw)
    if (c != ' ') compact += c;
  if (compact.empty() || compact.front() != '|' || compact.find("WLIdx") != std::string::npos)
    return TCalReadResult::Ok;
  // The outer bars turn into blanks and Trim removes them, so "|0|1|635000|12000|5|-7|" has five
  // bars left and splits into six fields. The fields are views into compact and must not outlive
  // it.
  compact.front() = ' ';
  compact.back() = ' ';
  const std::string_view body = Trim(compact);
  std::vector<std::string_view> fields;
  for (size_t start = 0;;) {
    const size_t bar = body.find('|', start);
    fields.push_back(body.substr(start, bar == std::string_view::npos ? bar : bar - start));
    // A seventh field already settles that this is no row, so a long line of bars is not split to
    // its end. A line with another number of fields is passed over as text, not reported as a bad
    // row.
    if (bar == std::string_view::npos || fields.size() > kRowFields) break;
    start = bar + 1;
  }
  if (fields.size() != kRowFields) return TCalReadResult::Ok;
  rowFound = true;
  int64_t wi = 0, bi = 0, v = 0, h = 0;
  // Fields 2 and 3, the wavelength and bandwidth, are not parsed, so whatever stands there cannot
  // refuse the file.
  if (!ParseWhole(fields[0], wi) || !ParseWhole(fields[1], bi) || !ParseWhole(fields[4], v) ||
      !ParseWhole(fields[5], h))
    return TCalReadResult::BadRow;
  // Only the pair (-1, -1) names the white point; a single -1, as in (-1, 3), is out of range.
  const bool white = wi == -1 && bi == -1;
  if (!white && (wi < 0 || bi < 0 || wi >= t.nWL || bi >= t.nBW))
    return TCalReadResult::IndexOutOfRange;
  if (v < -32768 || v > 32767 || h < -32768 || h > 32767) return TCalReadResult::PositionOutOfRange;
  row = {static_cast<int32_t>(wi), static_cast<int32_t>(bi), static_cast<int32_t>(v),
         static_cast<int32_t>(h)};
  return TCalReadResult::Ok;
}

struct ResultText {
  TCalReadResult result;
  const char* text;
};
// CalReadErrorText searches this table by result code, so the order is free, but a new
// TCalReadResult needs an entry here to get its own text.
const ResultText kResultTexts[] = {
    {TCalReadResult::Ok, "calibration table read"},
    {TCalReadResult::FileError, "the file cannot be read"},
    {TCalReadResult::TooLarge, "the file is too large for a calibration table"},
    {TCalReadResult::NoTitle, "the file ends before its title line"},
    {TCalReadResult::BadTitle, "the title line carries no quoted serial number"},
    {TCalReadResult::SerialMismatch, "the file belongs to another module"},
    {TCalReadResult::NoSizeLine, "the file ends before its size line"},
    {TCalReadResult::BadSizeLine, "the size line is not of the form \"Size  =  n WL's  x m BW's\""},
    {TCalReadResult::CountOutOfRange, "a table size beyond the module's range"},
    {TCalReadResult::BadRow, "a table row holds a field that is not a whole number"},
    {TCalReadResult::IndexOutOfRange, "a table row lies outside the table size"},
    {TCalReadResult::PositionOutOfRange, "a beam position beyond -32768 .. 32767"},
    {TCalReadResult::DuplicateRow, "a table point is given twice"},
};

}  // namespace

std::string WriteCalTableText(const TCalTableContent& t) {
  // The cast makes the product a size_t; as plain ints 65535 times 65535 would overflow. Counts of
  // zero with no points pass and give a table with the white row alone.
  if (t.Points.size() != static_cast<size_t>(t.nWL) * t.nBW) return {};
  std::string out;
  auto line = [&out](std::string_view s) {
    out += s;
    out += "\r\n";
  };
  const std::string_view serial = Trim(t.SerialNumber);
  line("");
  line(std::string(kTitlePrefixes[t.HasSelector ? 0 : 1]) + '"' + std::string(serial) + "\"]:");
  char size[64];
  std::snprintf(size, sizeof size, "  Size  =  %3d WL's  x %3d BW's", t.nWL, t.nBW);
  line(size);
  line(kHintLine);
  line("");
  line(kFrameLine);
  line(kHeaderLine);
  line(kFrameLine);
  line(Row(-1, -1, t.White));
  line(kDashLine);
  // The wavelength index runs fastest: with nWL 10 the row (3, 2) is Points[23]. A dashed line
  // parts the bandwidth groups, and the frame line closes the last one.
  for (int b = 0; b < t.nBW; ++b) {
    for (int w = 0; w < t.nWL; ++w) line(Row(w, b, t.Points[static_cast<size_t>(b) * t.nWL + w]));
    if (b < t.nBW - 1) line(kDashLine);
  }
  line(kFrameLine);
  return out;
}

TCalReadResult ReadCalTableText(std::string_view text, std::string_view moduleSerial,
                                const TCalTableLimits& limits, TCalTableLoad& out,
                                TCalReadError& err) {
  err = {};
  LineReader lines(text);
  // The line number is the one read last when fail is called, so a fault has to be reported before
  // the next line is fetched.
  auto fail = [&](TCalReadResult r, bool atLine) {
    err.Result = r;
    err.Line = atLine ? lines.Number() : 0;
    return r;
  };
  if (text.size() > kCalTableMaxFileBytes) return fail(TCalReadResult::TooLarge, false);

  TCalTableLoad t;
  std::string_view line;
  if (!lines.NextFilled(line)) return fail(TCalReadResult::NoTitle, false);
  if (!TitleSerial(line, t.SerialNumber)) return fail(TCalReadResult::BadTitle, true);
  // Shown in the refusal; a long first line of some other file is cut.
  err.FileSerial = t.SerialNumber.size() > 64 ? t.SerialNumber.substr(0, 64) + "..." : t.SerialNumber;
  if (t.SerialNumber != Trim(moduleSerial)) return fail(TCalReadResult::SerialMismatch, true);

  if (!lines.NextFilled(line)) return fail(TCalReadResult::NoSizeLine, false);
  if (const auto r = SizeLine(line, limits, t); r != TCalReadResult::Ok) return fail(r, true);

  std::set<std::pair<int32_t, int32_t>> seen;
  while (lines.Next(line)) {
    TCalPointValues row;
    bool rowFound = false;
    if (const auto r = TableRow(line, t, row, rowFound); r != TCalReadResult::Ok)
      return fail(r, true);
    if (!rowFound) continue;
    // The white point goes through the same set, so it too may appear only once. Rows may come in
    // any order or be absent; a count against nWL and nBW is not made.
    if (!seen.insert({row.WLIdx, row.BWIdx}).second) return fail(TCalReadResult::DuplicateRow, true);
    t.Rows.push_back(row);
  }
  out = std::move(t);
  return TCalReadResult::Ok;
}

TCalReadResult ReadCalTableFile(const std::string& path, std::string_view moduleSerial,
                                const TCalTableLimits& limits, TCalTableLoad& out,
                                TCalReadError& err) {
  err = {};
  // A device or a pipe is refused before it is opened: reading it could wait or run on for ever.
  std::error_code status;
  // The overload with an error code does not throw; a missing path simply gives false.
  if (!std::filesystem::is_regular_file(path, status)) {
    err.Result = TCalReadResult::FileError;
    return err.Result;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    err.Result = TCalReadResult::FileError;
    return err.Result;
  }
  std::string text;
  char buf[65536];
  // The last block is usually short, which sets the fail bit although data came; gcount keeps that
  // block, and the next read then delivers 0 and ends the loop.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<size_t>(in.gcount()));
    // Checked after each block, so a file that is huge or still growing costs at most one buffer
    // beyond the limit.
    if (text.size() > kCalTableMaxFileBytes) {
      err.Result = TCalReadResult::TooLarge;
      return err.Result;
    }
  }
  // End of file sets only the eof and fail bits; bad means the reading itself broke, and the
  // partial text must not be parsed.
  if (in.bad()) {
    err.Result = TCalReadResult::FileError;
    return err.Result;
  }
  return ReadCalTableText(text, moduleSerial, limits, out, err);
}

bool SaveCalTableFile(const std::string& path, const TCalTableContent& table) {
  const std::string text = WriteCalTableText(table);
  // This has to come before the stream is opened, as trunc would already have emptied an existing
  // file.
  if (text.empty()) return false;
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the buffer, so a full disk may show only here; the state is therefore tested
  // after it.
  f.close();
  return static_cast<bool>(f);
}

std::string CalReadErrorText(const TCalReadError& err) {
  std::string text = "unknown calibration-file error";
  for (const auto& r : kResultTexts)
    if (r.result == err.Result) text = r.text;
  if (err.Line > 0) text += " (line " + std::to_string(err.Line) + ")";
  return text;
}

std::string SerialMismatchText(std::string_view moduleSerial, std::string_view fileSerial) {
  return "Current hardware serial number is \"" + std::string(moduleSerial) + "\";   \n" +
         "Serial number in file is \"" + std::string(fileSerial) + "\".\n\n" +
         "The data you are about to load was not\nment to be loaded into your device!";
}
