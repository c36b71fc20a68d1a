// The support-request text: a report of caller, library, devices, the current device with its
// modules and the computer, written into the caller's buffer and closed by a line with its
// length and CRC-16. Every append is bounded by the caller's buffer length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orvex2_platform.h"

namespace support {

// Lines are formatted into a work buffer of this size before they are appended.
inline constexpr size_t kWorkSize = 1520;

// The texts the library reports as its own versions.
inline constexpr const char* kLibVersion = "1.2.32.853";
inline constexpr const char* kUsbLibVersion = "354";

// The option bits.
namespace opt {
inline constexpr unsigned kNoPreamble = 0x0001;
inline constexpr unsigned kNoHeader = 0x0002;
inline constexpr unsigned kCallerVerbatim = 0x0004;
inline constexpr unsigned kNoComputer = 0x0008;
inline constexpr unsigned kNoCallingSoftware = 0x0100;
inline constexpr unsigned kNoMarks = 0x0200;
inline constexpr unsigned kNoClosingBlock = 0x0400;
inline constexpr unsigned kMuxPath = 0x0800;
inline constexpr unsigned kDecodeUptime = 0x1000;
inline constexpr unsigned kOverview = 0x8000;
}  // namespace opt

// Bits 8..15 count only with the internal-options marker in the upper half of the word.
unsigned DecodeOptions(unsigned word);

// A text growing in a buffer of fixed size: every append either fits completely (with the
// terminating zero) or fails with -2024 and leaves the text as it was.
class Text {
public:
    Text(char* buffer, size_t size, const char* eol);

    int Append(const char* s);
    int AppendN(const char* s, size_t n);
    // One formatted piece; it must fit a work buffer of room bytes. (C99 formats: with mingw the
    // C++ runtime formats as C99 does, %hhd included.)
    int Format(const char* format, ...) ORVEX2_PRINTF_FORMAT(2, 3);
    int FormatIn(size_t room, const char* format, ...) ORVEX2_PRINTF_FORMAT(3, 4);
    // The line end.
    int Eol() { return Append(eol_); }

    const char* eol() const { return eol_; }
    const char* data() const { return buffer_; }
    size_t length() const { return length_; }
    // Cuts the text back to n characters (n <= length()).
    void Truncate(size_t n);

private:
    char* buffer_;
    size_t size_;
    size_t length_ = 0;
    const char* eol_;
};

// Appends lines split at the line-end characters (LF alone when the line end is LF, else CR
// and LF), empty lines dropped: the first behind first, every further one behind further,
// each with the line end.
int AppendSplitLines(Text& t, const char* text, const char* first, const char* further);

// White space off both ends, in place.
void Trim(char* text);

// Steps 14 and 15 of the text: the closing block from its template line, the closing mark,
// then the length L from snipPos to the end of "<snap>" and the CRC-16 of those L characters
// filled into the template line. withBlock false writes the mark alone.
int CloseText(Text& t, size_t snipPos, bool withBlock);

}  // namespace support
