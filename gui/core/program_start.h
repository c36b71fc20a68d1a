// The program's start: binding, splash window, main form, message loop.
#pragma once

int RunBeamdesk(int argc, char** argv);
