// Octaview: dumps a file or a module memory reached through the device's multiplexer in hex
// (or copies it unformatted) to a file or to the console.
#pragma once

#include <string>
#include <vector>

#include "common/console.h"

namespace octaview {

// Exit codes.
enum ExitCode : int {
    kDone = 0,
    kCannotOpenInput = 1,
    kInsufficientMemory = 2,
    kCannotOpenOutput = 3,
    kCannotOpenConsole = 4,
    kTooManyFileNames = 5,
    kIllegalSwitch = 6,
    kRangeRefused = 7,
    kWriteError = 8,  // a write to the output or its close failed (full disk)
    kCannotOpenUsb = 10,
    kUsbReadError = 11,
    kPathError = 12,
    kNoMapData = 13,
};

// The whole run over the arguments after the program's name; returns the exit code.
int RunOctaview(const std::vector<std::string>& args, tools::Console& con);

void PrintUsage(tools::Console& con);

}  // namespace octaview
