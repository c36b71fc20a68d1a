// Call trace of the USB layer. Every traced operation builds a line on entry and on each
// return, indented two blanks per call depth; the parentheses hold the operation's argument
// format text, not the values. Lines go nowhere unless the environment variable ORVEX2_TRACE
// names a file: then each line is appended to it.
#pragma once

// Builds the entering line at the current depth, then raises the depth.
void TraceEnter(const char* name, const char* argumentFormat);
// Lowers the depth (never below 0), then builds the leaving line at the new depth.
void TraceLeave(const char* name, const char* resultFormat);
// A line of its own (hand-over failure texts, driver-node flags), written as it is.
void TraceText(const char* text);
int TraceDepth();

// Entering line now, leaving line when the scope ends. The result text is "%d" unless an
// operation picks a longer one for the return it is about to make.
class TraceScope {
public:
    TraceScope(const char* name, const char* argumentFormat) : name_(name) { TraceEnter(name, argumentFormat); }
    ~TraceScope() { TraceLeave(name_, result_); }
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

    void resultFormat(const char* format) { result_ = format; }

private:
    const char* name_;
    const char* result_ = "%d";
};
