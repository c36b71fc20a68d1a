// Octaview: hex dump of a file or of a module memory of an Orvex II device.
#include <cstdlib>

#include "octaview/octaview.h"

int main(int argc, char** argv) {
    tools::Console con;
    // The full code goes to exit(); the system may keep only its low 8 bits.
    std::exit(octaview::RunOctaview(tools::ArgumentsOf(argc, argv), con));
}
