// What both console tools share: the streams they talk through, the library-version line of
// their banners and the one way they end (two line feeds, then the RETURN prompt or "ready").
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tools {

// Messages go to `out`; `in` is read only for the final prompt. Tests hand in streams of
// their own; the programs use stdout and stdin.
struct Console {
    std::FILE* out = stdout;
    std::FILE* in = stdin;
};

// "        for WinUSB-Driver; LibVers <library>/<USB layer>\n\n".
void PrintLibraryVersions(Console& con);

// Two line feeds; with wait "press RETURN" and one character read, else "... ready!".
// Returns code: the program hands it to exit() unchanged (the system may keep only 8 bits).
int FinishTool(Console& con, int code, bool wait);

// The arguments after the program's name.
std::vector<std::string> ArgumentsOf(int argc, char** argv);

}  // namespace tools
