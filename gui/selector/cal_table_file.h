// The selector's calibration-table text file ("CalTable.cal"): the writer's text and a
// checked reading of it. The file is ANSI text with CR LF line ends; the reader also takes
// bare LF. Reading validates the whole file before the caller touches the module, so a bad
// file changes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One point as the module reads it back: grid wavelength and bandwidth in pm and the beam
// position (V, H) in positioner steps.
struct TCalPoint {
  uint32_t WaveLength = 0;
  uint32_t BandWidth = 0;
  int32_t V = 0;
  int32_t H = 0;
};

// What the writer puts into a file.
struct TCalTableContent {
  std::string SerialNumber;  // blanks at both ends are dropped in the title
  bool HasSelector = true;   // false: the title of a module without wavelength selector
  uint16_t nWL = 0;
  uint16_t nBW = 0;
  TCalPoint White;                // the unfiltered point (-1, -1)
  std::vector<TCalPoint> Points;  // index b · nWL + w
};

// The whole file text. Empty when Points does not hold nWL · nBW points.
std::string WriteCalTableText(const TCalTableContent& table);

// One row of a file to be written to the module.
struct TCalPointValues {
  int32_t WLIdx = 0;
  int32_t BWIdx = 0;
  int32_t V = 0;
  int32_t H = 0;
  bool operator==(const TCalPointValues&) const = default;
};

// What a file asks of the module: the size (with Init every cell starts at 0, 0) and the
// positions in file order. The file's wavelengths and bandwidths are only a record.
struct TCalTableLoad {
  std::string SerialNumber;
  bool Init = false;
  uint16_t nWL = 0;
  uint16_t nBW = 0;
  std::vector<TCalPointValues> Rows;
};

// Largest counts the caller accepts (the frame's count-edit maxima).
struct TCalTableLimits {
  uint32_t MaxWLCount = 65535;
  uint32_t MaxBWCount = 65535;
};

enum class TCalReadResult {
  Ok,
  FileError,           // cannot be opened or read
  TooLarge,            // longer than any table could be
  NoTitle,             // ends before a title line
  BadTitle,            // a title prefix without "serial"]: behind it
  SerialMismatch,      // written for another module
  NoSizeLine,          // ends before the size line
  BadSizeLine,         // neither "Size  =" nor "Init  =", or not "n WL's  x m BW's"
  CountOutOfRange,     // a count above the limits
  BadRow,              // a row field that is not a whole number
  IndexOutOfRange,     // a row outside the file's own table size
  PositionOutOfRange,  // a position beyond -32768 .. 32767
  DuplicateRow,        // a point given twice
};

struct TCalReadError {
  TCalReadResult Result = TCalReadResult::Ok;
  int Line = 0;            // 1-based line of the fault, 0 when not tied to a line
  std::string FileSerial;  // the file's serial number, once read
};

constexpr size_t kCalTableMaxFileBytes = 8u << 20;

// Reads a file text for the module with the given serial number. `out` is written only
// when the result is Ok.
TCalReadResult ReadCalTableText(std::string_view text, std::string_view moduleSerial,
                                const TCalTableLimits& limits, TCalTableLoad& out,
                                TCalReadError& err);
// The same for a file; files above kCalTableMaxFileBytes are refused unread.
TCalReadResult ReadCalTableFile(const std::string& path, std::string_view moduleSerial,
                                const TCalTableLimits& limits, TCalTableLoad& out,
                                TCalReadError& err);
// Writes the text to the file (replacing it); false on any file error.
bool SaveCalTableFile(const std::string& path, const TCalTableContent& table);

// A one-line reason for a refused file, with its line where there is one.
std::string CalReadErrorText(const TCalReadError& err);
// The message of a file written for another module.
std::string SerialMismatchText(std::string_view moduleSerial, std::string_view fileSerial);
