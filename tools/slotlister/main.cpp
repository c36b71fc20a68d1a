// Slotlister: lists the Orvex II devices, their firmware state, module maps and uptime timers.
#include <cstdlib>

#include "slotlister/slotlister.h"

int main(int argc, char** argv) {
    tools::Console con;
    // The full code goes to exit(); the system may keep only its low 8 bits.
    std::exit(slotlister::RunSlotlister(tools::ArgumentsOf(argc, argv), con));
}
