/*
 * Writes the version line and the closing lines to the console's streams and turns main's argument
 * array into strings.
 */
#include "console.h"

#include "orvex2_lib.h"

namespace tools {

void PrintLibraryVersions(Console& con) {
    char lib[64] = "";
    char usb[64] = "";
    ORVEX2_LIB_GetVersion(lib);
    ORVEX2_LIB_GetLibUSBVersion(usb);
    std::fprintf(con.out, "        for WinUSB-Driver; LibVers %s/%s\n\n", lib, usb);
}

int FinishTool(Console& con, int code, bool wait) {
    std::fputs("\n\n", con.out);
    if (wait) {
        std::fputs("press RETURN\n", con.out);
        // Without the flush the prompt could still sit in the buffer while fgetc waits.
        std::fflush(con.out);
        std::fgetc(con.in);
    } else {
        std::fputs("... ready!\n", con.out);
    }
    std::fflush(con.out);
    return code;
}

std::vector<std::string> ArgumentsOf(int argc, char** argv) {
    std::vector<std::string> args;
    // Starts at 1, so an argc of 1 gives an empty vector.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

}  // namespace tools
