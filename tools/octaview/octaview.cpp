#include "octaview.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "core/device_open.h"
#include "core/module_map.h"
#include "core/paths.h"
#include "core/startup.h"
#include "core/vendor_requests.h"
#include "octaview/dump_writer.h"
#include "octaview/input_output.h"
#include "octaview/octaview_args.h"
#include "orvex2_lib.h"

namespace octaview {

namespace {

constexpr size_t kMaxArguments = 7;
constexpr uint16_t kProductId = 7;
// Module memories are reached with 16-bit offsets and lengths.
constexpr uint32_t kModuleAddressSpace = 0x10000;
// Dump lines show 32-bit positions: a dump ends at 4 GiB at the latest.
constexpr uint64_t kDumpAddressSpace = uint64_t{1} << 32;

constexpr const char* kUsage[] = {
    "\nUsage:\n\n",
    " Octaview [infile]|[[-inst=<i>] -path=<m0/c0>,<m1/c1>,<m2/c2>] [outf] [switches]\n\n",
    "\tdumps either from\n",
    "\t  infile   (any binary file)\n",
    "\t  resp. ORVEX2 - module in  <PATH> of ORVEX2 instance <i>\n",
    "\tor from\n",
    "\t  -path=ACTIVE             with current muxer settings\n\n",
    "\therein are:\n",
    "\t\t<i>                      USB-instance number : 0..7, def.=0\n",
    "\t\t<m0/c0>,<m1/c1>,<m2/c2>: max. 3 pairs of muxer and channel,\n",
    "\t\t                         muxer : 0..7; channel: 1..4 (off=0)\n",
    "\t\t                         (You may omit the mux/chan data,\n",
    "\t\t                         but the commas are mandatory!!!)\n",
    "\tinto\n",
    "\t  outf   (optional, will contain the hex dump.)\n",
    "\t         with no given outfile, output goes to stdout!\n\n",
    "\tswitches (optional) are:\n",
    "\t         -bin or -b :  streams binary input directly to output\n",
    "\t                       without any ASCII interpretation or formatting\n",
    "\t         -adr=<adr> :  adress, from where the dump should commence\n",
    "\t         -len=<len> :  length of the desired dump in bytes\n",
    "\t         -dev=<dev> :  devicetype (if read from muxpath)\n",
    "\t                          M: standard module (default)\n",
    "\t                          L: laser head\n",
    "\t                          B: backplane\n",
    "\t                          S: secondary backplane\n",
    "\t                          E: boot EEPROM\n",
    "\t         -nowait    :  disengages the final wait for <RETURN> behaviour\n",
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// One run: the settings, the files it opened and the console it talks to.
class Run {
public:
    explicit Run(tools::Console& con) : con_(con) {}
    int Execute(const std::vector<std::string>& args);

private:
    int ExitTool(int code);
    int Fail(int code, const char* message);
    int RefuseRange(uint64_t length);
    bool WriteOutput(std::FILE* out, const uint8_t* bytes);
    int TakeFileName(const std::string& name);
    bool OpenOutput(const std::string& name);
    int OpenModuleSource();
    int DumpFile(std::unique_ptr<uint8_t[]>& buffer);
    int DumpModule(std::unique_ptr<uint8_t[]>& buffer);

    tools::Console& con_;
    Settings s_;
    File input_;
    std::string inputName_;
    uint64_t inputSize_ = 0;
    File output_;
    std::string outputName_;
    // A regular output file is written as a new file beside it (outputPart_) and renamed over
    // it (outputTarget_) only once the whole dump is in: a failed run leaves the old file.
    std::string outputPart_, outputTarget_;
};

int Run::ExitTool(int code) {
    input_.reset();
    output_.reset();
    if (!outputPart_.empty()) std::remove(outputPart_.c_str());
    outputPart_.clear();
    return tools::FinishTool(con_, code, s_.wait);
}

int Run::Fail(int code, const char* message) {
    std::fputs(message, con_.out);
    return ExitTool(code);
}

int Run::TakeFileName(const std::string& name) {
    if (!input_ && !s_.usbSource) {
        input_.reset(std::fopen(name.c_str(), "rb"));
        if (!input_) return Fail(kCannotOpenInput, "\ncannot open input file\n");
        // A folder opens for reading on some systems and reads as nothing (or as a huge size).
        if (!IsDumpableInput(input_.get()) || !StreamSize(input_.get(), inputSize_))
            return Fail(kCannotOpenInput, "\ncannot open input file\n\tit is neither a file nor a device\n");
        inputName_ = name;
        return kDone;
    }
    if (!output_) {
        // Opening for writing empties the file: the input must never be that file.
        if (input_ && IsSameFile(input_.get(), name))
            return Fail(kCannotOpenOutput, "\ncannot open output file\n\tit is the input file\n");
        if (!OpenOutput(name)) return Fail(kCannotOpenOutput, "\ncannot open output file\n");
        outputName_ = name;
        return kDone;
    }
    return Fail(kTooManyFileNames, "\ntoo many filenames\n");
}

bool Run::OpenOutput(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(name, ec);  // through a link
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        // A device or a pipe takes the dump as it comes; there is nothing to lose there.
        output_.reset(std::fopen(name.c_str(), "wb"));
        return bool(output_);
    }
    // A link keeps pointing to the file it names: the new file goes beside that one.
    outputTarget_ = name;
    if (fs::exists(status)) {
        outputTarget_ = fs::canonical(name, ec).string();
        if (ec) return false;
    }
    for (int k = 0; k < 100 && !output_; ++k) {
        outputPart_ = outputTarget_ + ".octaview" + std::to_string(k) + ".part";
        output_.reset(CreateNewFile(outputPart_));
    }
    if (!output_) outputPart_.clear();
    return bool(output_);
}

int Run::OpenModuleSource() {
    char product[kProductTextSize] = "";
    char serial[kSerialTextSize] = "";
    if (OpenUsbDevice(s_.instance, 0, kProductId, product, serial) != 0)
        return Fail(kCannotOpenUsb, "\ncannot open USB device as input stream!\n");
    uint16_t count = 0;
    if (map::BuildModuleMap(s_.instance, &count) != 0)
        return Fail(kNoMapData, "\ncannot get map data from USB device!\n");
    DetectFrameType(s_.instance);
    // A multiplexer the map does not know is passed over by the selection, which would leave
    // another module on the bus: such a path is refused rather than dumped under its label.
    if (s_.activePath) {
        GetActivePath(s_.instance, s_.path);
    } else if (!PathIsReachable(s_.instance, s_.path) || SetPath(s_.instance, s_.path) != 0) {
        return Fail(kPathError, "\ncannot set path to input module!\n");
    }
    return kDone;
}

int Run::RefuseRange(uint64_t length) {
    std::fprintf(con_.out, "\ncannot dump %llu bytes starting at position %u\n\ta dump ends at position 0x%llX\n",
                 (unsigned long long)length, unsigned(s_.start), (unsigned long long)(kDumpAddressSpace - 1));
    return ExitTool(kRangeRefused);
}

int Run::DumpFile(std::unique_ptr<uint8_t[]>& buffer) {
    buffer.reset(new (std::nothrow) uint8_t[s_.length]());
    if (!buffer) return Fail(kInsufficientMemory, "\ninsufficient memory\n");
    // The range lies inside the file, so a short read is a read error, never zeros to dump.
    if (!SeekTo(input_.get(), s_.start) || std::fread(buffer.get(), 1, s_.length, input_.get()) != s_.length)
        return Fail(kCannotOpenInput, "\ncannot read input file\n");
    std::fprintf(con_.out, "dumping file '%s' ", inputName_.c_str());
    return kDone;
}

int Run::DumpModule(std::unique_ptr<uint8_t[]>& buffer) {
    // Without -PATH= there is no device to read from.
    if (!s_.usbSource) return Fail(kUsbReadError, "\nUSB read error!\n");
    buffer.reset(new (std::nothrow) uint8_t[s_.length]());
    if (!buffer) return Fail(kInsufficientMemory, "\ninsufficient memory\n");
    if (I2C_ReadMem(s_.instance, s_.device->address, uint16_t(s_.start), buffer.get(), uint16_t(s_.length)) != 0)
        return Fail(kUsbReadError, "\nUSB read error!\n");
    ORVEX2_USB_CloseDevice(s_.instance);
    std::fprintf(con_.out, "dumping %s at muxpath '%2.2X,%2.2X,%2.2X' of inst. %d", s_.device->kind,
                 unsigned(s_.path[0]), unsigned(s_.path[1]), unsigned(s_.path[2]), s_.instance);
    return kDone;
}

int Run::Execute(const std::vector<std::string>& args) {
    std::fputs("\n       Octaview v1.4  from Orvex II - Family Device  \n", con_.out);
    std::fputs("     ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\n", con_.out);
    tools::PrintLibraryVersions(con_);

    if (args.empty() || args.size() > kMaxArguments) {
        PrintUsage(con_);
        return ExitTool(kDone);
    }

    for (const std::string& arg : args) {
        if (arg.empty() || arg[0] != '-') {
            if (int r = TakeFileName(arg)) return r;
            continue;
        }
        const ArgOutcome o = ApplySwitch(UpperCase(arg), s_);
        switch (o.error) {
        case ArgError::None:
            break;
        case ArgError::IllegalSwitch:
            return Fail(kIllegalSwitch, "\nillegal switch\n");
        case ArgError::MuxChannel:
        case ArgError::MuxAddress:
            std::fprintf(con_.out, o.error == ArgError::MuxChannel ? "\nillegal specification for %d. muxer channel!\n\n"
                                                                   : "\nillegal specification for %d. muxer address!\n\n",
                         o.field);
            PrintUsage(con_);
            return ExitTool(kPathError);
        }
    }

    // The range must lie inside the source, checked without sums that could overflow.
    if (input_) {
        if (s_.start > inputSize_ || s_.length > inputSize_ - s_.start) {
            std::fprintf(con_.out,
                         "\ncannot dump %u bytes starting at position %u\nfrom an input file of only %llu bytes length\n",
                         unsigned(s_.length), unsigned(s_.start), (unsigned long long)inputSize_);
            return ExitTool(kRangeRefused);
        }
        // 0 is the rest of the file, which may lie beyond the positions a dump can show.
        const uint64_t length = s_.length != 0 ? s_.length : inputSize_ - s_.start;
        if (s_.start + length > kDumpAddressSpace) return RefuseRange(length);
        s_.length = uint32_t(length);
    } else if (s_.usbSource && (s_.start >= kModuleAddressSpace || s_.length >= kModuleAddressSpace ||
                                s_.length > kModuleAddressSpace - s_.start)) {
        std::fprintf(con_.out,
                     "\ncannot dump %u bytes starting at position %u\nfrom a module memory of only %u bytes length\n",
                     unsigned(s_.length), unsigned(s_.start), unsigned(kModuleAddressSpace));
        return ExitTool(kRangeRefused);
    }

    if (s_.usbSource)
        if (int r = OpenModuleSource()) return r;

    // The console is standard output.
    std::FILE* out = output_ ? output_.get() : con_.out;
    if (!out) return Fail(kCannotOpenConsole, "\ncannot open CRT: as output file\n");

    std::unique_ptr<uint8_t[]> buffer;
    if (int r = input_ ? DumpFile(buffer) : DumpModule(buffer)) return r;

    if (s_.binary) std::fputs("as binary stream", con_.out);
    std::fputs("\n", con_.out);
    std::fprintf(con_.out, "\tfrom position 0x%X on\n", unsigned(s_.start));
    std::fprintf(con_.out, "\tnext %u bytes\n", unsigned(s_.length));
    if (output_)
        std::fprintf(con_.out, "\tto output file '%s'\n\n", outputName_.c_str());
    else
        std::fputs("\tto the screen:\n\n", con_.out);

    const bool written = WriteOutput(out, buffer.get());
    buffer.reset();
    if (!written) return Fail(kWriteError, "\ncannot write output file\n");
    return ExitTool(kDone);
}

// The dump or the bytes, then the close of a named output file (which writes what is still
// buffered): a full disk fails any of them.
bool Run::WriteOutput(std::FILE* out, const uint8_t* bytes) {
    bool ok = s_.binary ? std::fwrite(bytes, 1, s_.length, out) == s_.length && std::fflush(out) == 0
                        : WriteDumpLine(out, s_.start, s_.length, bytes);
    if (output_) ok = std::fclose(output_.release()) == 0 && ok;
    if (ok && !outputPart_.empty()) {
        std::error_code ec;
        std::filesystem::rename(outputPart_, outputTarget_, ec);
        ok = !ec;
        if (ok) outputPart_.clear();
    }
    return ok;
}

}  // namespace

void PrintUsage(tools::Console& con) {
    for (const char* line : kUsage) std::fputs(line, con.out);
}

int RunOctaview(const std::vector<std::string>& args, tools::Console& con) {
    EnsureLibInit();
    Run run(con);
    return run.Execute(args);
}

}  // namespace octaview
