/*
 * Formats the entering and leaving lines of the USB call trace and appends them to the file named
 * in the environment; one process-wide depth counter, raised on entry and lowered on leaving, sets
 * the indentation.
 */
#include "usb_trace.h"

#include <cstdio>
#include <cstdlib>

namespace {

int depth = 0;

const char* TracePath() {
    const char* path = std::getenv("ORVEX2_TRACE");
    return path != nullptr && *path != '\0' ? path : nullptr;
}

// The output channel: appended to the file named by ORVEX2_TRACE, else dropped.
void Emit(const char* line) {
    const char* path = TracePath();
    if (path == nullptr) return;
    // Opened and closed for each line, so lines already written survive a crash of the program.
    if (FILE* file = std::fopen(path, "a")) {
        std::fputs(line, file);
        std::fclose(file);
    }
}

}  // namespace

void TraceEnter(const char* name, const char* argumentFormat) {
    char line[1024] = {};
    std::snprintf(line, sizeof line, "%*s>>> entering %s(%s)\n", depth * 2, "", name, argumentFormat);
    ++depth;
    Emit(line);
}

void TraceLeave(const char* name, const char* resultFormat) {
    if (depth > 0) --depth;
    char line[1024] = {};
    std::snprintf(line, sizeof line, "%*s<<< leaving  %s; returns %s\n", depth * 2, "", name, resultFormat);
    Emit(line);
}

void TraceText(const char* text) { Emit(text); }

bool TraceWritten() { return TracePath() != nullptr; }

int TraceDepth() { return depth; }
