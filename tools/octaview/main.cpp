// Octaview: hex dump of a file or of a module memory of an Orvex II device.
#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "octaview/octaview.h"

int main(int argc, char** argv) {
#if defined(_WIN32)
    // The console takes the dump as a binary stream: -bin output must reach it unchanged.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    tools::Console con;
    // The full code goes to exit(); the system may keep only its low 8 bits.
    std::exit(octaview::RunOctaview(tools::ArgumentsOf(argc, argv), con));
}
