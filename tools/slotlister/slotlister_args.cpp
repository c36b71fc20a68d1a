/*
 * Reads the arguments from left to right into one Options object and stops at the first that is
 * refused. parseCmdArgs checks the prefix and passes the lower-cased rest to TakeSwitch, which
 * stores the choice or returns an error text. Options set before the error stay set.
 */
#include "slotlister_args.h"

#include <cctype>
#include <cstring>

namespace slotlister {

namespace {

constexpr const char* kInvalidPrefix = "Invalid parameter prefix!";
constexpr const char* kInvalidDevice = "Invalid device!";
constexpr const char* kAmbiguousRestart = "Ambiguous restart option found!";

std::string LowerCase(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// What the switches seen so far decided about the restart, to tell a contradiction.
struct RestartChoice {
    // Two flags are needed because a false restart option cannot tell -NORESTART from no switch at
    // all; repeating the same switch is accepted.
    bool restart = false;
    bool norestart = false;
};

const char* TakeSwitch(const std::string& name, Options& o, RestartChoice& choice) {
    if (name == "help" || name == "h") {
        o.help = true;
    } else if (name.compare(0, 5, "inst=") == 0) {
        const std::string value = name.substr(5);
        if (value == "all") {
            o.first = 0;
            o.last = 7;
        } else if (!value.empty() && value[0] >= '0' && value[0] <= '7') {
            // One digit makes a range of a single device; what follows it is ignored, so "inst=35"
            // selects 3.
            o.first = o.last = value[0] - '0';
        } else {
            return kInvalidDevice;
        }
    } else if (name == "restart") {
        if (choice.norestart) return kAmbiguousRestart;
        choice.restart = true;
        o.restart = true;
    } else if (name == "norestart") {
        if (choice.restart) return kAmbiguousRestart;
        choice.norestart = true;
        o.restart = false;
    } else if (name == "nowait") {
        o.noWait = true;
        o.wait = false;
    } else if (name == "outerr") {
        o.outputErrors = true;
    }
    // Any other switch is passed over.
    return nullptr;
}

}  // namespace

ArgError parseCmdArgs(const std::vector<std::string>& args, Options& o) {
    RestartChoice choice;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Counted from 1, since the caller takes number 0 as success.
        const int number = int(i + 1);
        // The empty test comes first because the prefix test reads the first character.
        if (arg.empty() || (arg[0] != '-' && arg[0] != '/')) return {number, kInvalidPrefix};
        if (const char* error = TakeSwitch(LowerCase(arg.substr(1)), o, choice)) return {number, error};
    }
    return {};
}

}  // namespace slotlister
