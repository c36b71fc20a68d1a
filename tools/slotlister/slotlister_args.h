// Slotlister's command line: every argument is a switch behind "-" or "/", compared in lower
// case.
#pragma once

#include <string>
#include <vector>

namespace slotlister {

inline constexpr size_t kMaxArguments = 5;

struct Options {
    bool help = false;
    bool restart = false;
    bool noWait = false;
    bool outputErrors = false;
    bool wait = true;
    int first = 0;
    int last = 7;
};

// The first argument that was refused: its number (from 1) and the error text; number 0 when
// every argument was taken. Options hold what was set before the refused argument, so the
// caller knows whether to wait.
struct ArgError {
    int number = 0;
    const char* text = nullptr;
};

// Takes the arguments in turn (at most kMaxArguments; the caller checks the count first).
ArgError parseCmdArgs(const std::vector<std::string>& args, Options& o);

}  // namespace slotlister
