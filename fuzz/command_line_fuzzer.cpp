// libFuzzer target: the program's command line, one parameter a line (the first the program's
// name). Whatever it holds, the switches read from it stay in their ranges, and Qt gets only
// parameters that are none of the program's switches.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "core/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> params;
    size_t start = 0;
    for (size_t at = 0; at <= text.size(); ++at)
        if (at == text.size() || text[at] == '\n' || text[at] == '\0') {
            params.push_back(text.substr(start, at - start));
            start = at + 1;
        }
    if (params.size() > 256) params.resize(256);
    std::vector<char*> argv;
    for (std::string& p : params) argv.push_back(p.data());
    argv.push_back(nullptr);

    TSplitCommandLine split(int(params.size()), argv.data());
    if (split.arguments.size() != qsizetype(params.size()) || split.QtArgc() < 1 ||
        split.QtArgc() > int(params.size()) || split.QtArgv()[split.QtArgc()] != nullptr)
        __builtin_trap();
    for (int k = 1; k < split.QtArgc(); ++k)
        if (IsProgramSwitch(QString::fromLocal8Bit(split.QtArgv()[k]))) __builtin_trap();

    const QStringList args = split.arguments.mid(1);
    const TStartSwitches s = ParseStartSwitches(args);
    if (s.devidx && (*s.devidx < 0 || *s.devidx > 7)) __builtin_trap();
    if (s.serial && s.serial->isEmpty()) __builtin_trap();
    if (const auto mode = WorkingModeFromSwitch(s.mode); mode && (*mode < 0 || *mode > 2)) __builtin_trap();
    for (const QString& a : args) DequoteValue(a);
    return 0;
}
