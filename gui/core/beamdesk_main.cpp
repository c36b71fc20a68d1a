// Beamdesk: binds the library, then runs the main window.
#include "program_start.h"

int main(int argc, char** argv) { return RunBeamdesk(argc, argv); }
