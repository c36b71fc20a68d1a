// The "Computer:" section of the support-request text: processors, memory, operating system
// and the software modules loaded into the process. Read from /proc, uname and the dynamic
// linker on Linux, from the system's APIs on Windows; every text read is bounded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support_request.h"

namespace support {

struct ProcessModule {
    std::string name;     // at most 261 characters
    std::string version;  // "%d.%d.%d.%d", or "???" without version information
};

inline constexpr size_t kMaxProcessModules = 1000;

struct ComputerInfo {
    int processors = 1;
    int level = 0;     // processor family
    int revision = 0;  // model in the high byte, stepping in the low byte
    char vendor[13] = "";
    char brand[257] = "";
    int logicalPerPackage = 1;  // CPUID leaf 1 EBX bits 16..23 on Intel, else 1
    uint64_t physAvail = 0, physTotal = 0, pageAvail = 0, pageTotal = 0, virtAvail = 0, virtTotal = 0;  // bytes
    bool os64 = false;
    bool wow64 = false;
    char osVersion[128] = "";
    std::vector<ProcessModule> modules;
};

// What this computer and process are.
void ReadComputer(ComputerInfo& info);

// The package and core counts of the processor line.
struct ProcessorCounts {
    int packages;
    int cores;
    bool halved;
};
ProcessorCounts CountProcessors(int processors, int logicalPerPackage);

// The section as the text shows it.
int AppendComputerInfo(Text& t, const ComputerInfo& info, bool wine);
inline int AppendComputer(Text& t, bool wine) {
    ComputerInfo info;
    ReadComputer(info);
    return AppendComputerInfo(t, info, wine);
}

}  // namespace support
