// Call trace of the USB layer. Every traced operation builds a line on entry and on each
// return, indented two blanks per call depth; the parentheses hold the operation's argument
// format text, not the values. Lines go nowhere unless the environment variable ORVEX2_TRACE
// names a file: then each line is appended to it.
#pragma once

// A traced slot: its name and argument format text, the same whether the WinUSB
// implementation serves the slot or the bridge does (see TraceBridgeSlots).
struct TracedSlot {
    const char* name;
    const char* arguments;
};

namespace traced {
inline constexpr TracedSlot kOpenDevice{"UsbOpenDevice", "%d, %u, %s, 0x%4.4X, 0x%4.4X, '%s', '%s'"};
inline constexpr TracedSlot kGetDriverVersion{"UsbGetDriverVersion", "%d, %p"};
inline constexpr TracedSlot kGetDevVersion{"UsbGetDevVersion", "%d, %p"};
inline constexpr TracedSlot kRegisterForDeviceNotification{"UsbRegisterForDeviceNotification", "%d, %p, %p"};
inline constexpr TracedSlot kGetMaxPktSize{"UsbGetMaxPktSize", "%d, %u, %p->%hd"};
inline constexpr TracedSlot kGetStringDescr{"UsbGetStringDescr", "%d, %hhu, 0x%p"};
inline constexpr TracedSlot kBulkRead{"UsbBulkRead", "%d, %u, %u, 0x%p"};
inline constexpr TracedSlot kBulkWrite{"UsbBulkWrite", "%d, %u, %u, %p"};
inline constexpr TracedSlot kAbortPipe{"UsbAbortPipe", "%d, %u"};
inline constexpr TracedSlot kCloseDevice{"UsbCloseDevice", "%d"};
inline constexpr TracedSlot kResetPipe{"UsbResetPipe", "%d, %u"};
inline constexpr TracedSlot kGetProductId{"UsbGetProductId", "%d, 0x%p->%hd"};
inline constexpr TracedSlot kGetDriverInfo{"UsbGetDriverInfo", "0x%4.4hX, 0x%4.4hX, 0x%p"};
inline constexpr TracedSlot kCheckServiceName{"UsbCheckServiceName", "0x%4.4hX, 0x%4.4hX"};
inline constexpr TracedSlot kSetPipeTimeout{"UsbSetPipeTimeout", "%d, %hhu, %u"};
}  // namespace traced

// True when ORVEX2_TRACE names a file, so that lines are written.
bool TraceWritten();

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
    explicit TraceScope(const TracedSlot& slot) : TraceScope(slot.name, slot.arguments) {}
    ~TraceScope() { TraceLeave(name_, result_); }
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

    void resultFormat(const char* format) { result_ = format; }

private:
    const char* name_;
    const char* result_ = "%d";
};
