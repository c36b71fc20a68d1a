// The bridge's slots, traced. The bridge's own implementations build no trace lines, so while
// ORVEX2_TRACE names a file the hand-over puts these forwarders into the record: each writes
// the slot's lines as the WinUSB implementation does and calls the bridge's function.
#include "usb_layer.h"
#include "usb_trace.h"

namespace {

// Puts a layer of pass-through functions between the users of a slot record and the bridge.
// TraceBridgeSlots keeps a copy of the record in bridge and then writes the functions below into
// the record, so from then on a call through a replaced slot opens a TraceScope, goes on to the
// saved function with the same arguments and hands its result back unchanged. The forwarders share
// that one copy, so TraceBridgeSlots must run before any of them is called, and one bridge is
// served at a time.
UsbPointers bridge;  // the bridge's own slots, which the forwarders call

int ORVEX2_CALL OpenDevice(int dev, uint8_t mode, const char* accessName, uint16_t vendorId, uint16_t productId,
                           char* product, char* serial) {
    // The scope object needs its name: as a local it lives until the bridge's result has been
    // computed and so encloses the call, while an unnamed temporary would be gone before the call
    // began. The other forwarders rely on the same order.
    TraceScope trace(traced::kOpenDevice);
    return bridge.UsbOpenDevice(dev, mode, accessName, vendorId, productId, product, serial);
}

int ORVEX2_CALL GetDriverVersion(int dev, uint16_t version[2]) {
    TraceScope trace(traced::kGetDriverVersion);
    return bridge.UsbGetDriverVersion(dev, version);
}

int ORVEX2_CALL GetDevVersion(int dev, uint16_t version[2]) {
    TraceScope trace(traced::kGetDevVersion);
    return bridge.UsbGetDevVersion(dev, version);
}

int ORVEX2_CALL RegisterForDeviceNotification(int dev, void* recipient, void** notifyHandle) {
    TraceScope trace(traced::kRegisterForDeviceNotification);
    return bridge.UsbRegisterForDeviceNotification(dev, recipient, notifyHandle);
}

int ORVEX2_CALL GetMaxPktSize(int dev, uint8_t pipe, uint16_t* size) {
    TraceScope trace(traced::kGetMaxPktSize);
    return bridge.UsbGetMaxPktSize(dev, pipe, size);
}

int ORVEX2_CALL GetStringDescr(int dev, uint8_t index, char* text) {
    TraceScope trace(traced::kGetStringDescr);
    return bridge.UsbGetStringDescr(dev, index, text);
}

int ORVEX2_CALL BulkRead(int dev, uint8_t pipe, uint32_t length, void* buffer) {
    TraceScope trace(traced::kBulkRead);
    // Buffer and length pass through unchecked and uncopied, so the caller owes the bridge's
    // function the same as without tracing.
    return bridge.UsbBulkRead(dev, pipe, length, buffer);
}

int ORVEX2_CALL BulkWrite(int dev, uint8_t pipe, uint32_t length, const void* buffer) {
    TraceScope trace(traced::kBulkWrite);
    return bridge.UsbBulkWrite(dev, pipe, length, buffer);
}

int ORVEX2_CALL AbortPipe(int dev, uint8_t pipe) {
    TraceScope trace(traced::kAbortPipe);
    return bridge.UsbAbortPipe(dev, pipe);
}

int ORVEX2_CALL CloseDevice(int dev) {
    TraceScope trace(traced::kCloseDevice);
    return bridge.UsbCloseDevice(dev);
}

int ORVEX2_CALL ResetPipe(int dev, uint8_t pipe) {
    TraceScope trace(traced::kResetPipe);
    return bridge.UsbResetPipe(dev, pipe);
}

int ORVEX2_CALL GetProductId(int dev, uint16_t* productId) {
    TraceScope trace(traced::kGetProductId);
    return bridge.UsbGetProductId(dev, productId);
}

int ORVEX2_CALL GetDriverInfo(uint16_t vendorId, uint16_t productId, UsbDriverInfo* info) {
    TraceScope trace(traced::kGetDriverInfo);
    return bridge.UsbGetDriverInfo(vendorId, productId, info);
}

int ORVEX2_CALL CheckServiceName(uint16_t vendorId, uint16_t productId) {
    TraceScope trace(traced::kCheckServiceName);
    return bridge.UsbCheckServiceName(vendorId, productId);
}

int ORVEX2_CALL SetPipeTimeout(int dev, uint8_t pipeId, uint32_t milliseconds) {
    TraceScope trace(traced::kSetPipeTimeout);
    return bridge.UsbSetPipeTimeout(dev, pipeId, milliseconds);
}

}  // namespace

void TraceBridgeSlots(UsbPointers* record) {
    // The copy must come before the assignments and from a record that holds the bridge's own
    // functions. Taken afterwards, or on a second call with the same record, it would hold the
    // forwarders, and each would call itself without end.
    bridge = *record;
    // Old values are not looked at, and a forwarder calls its saved slot without a null test, so
    // the bridge must have filled these slots beforehand.
    record->UsbOpenDevice = OpenDevice;
    record->UsbGetDriverVersion = GetDriverVersion;
    record->UsbGetDevVersion = GetDevVersion;
    record->UsbRegisterForDeviceNotification = RegisterForDeviceNotification;
    record->UsbGetMaxPktSize = GetMaxPktSize;
    record->UsbGetStringDescr = GetStringDescr;
    record->UsbBulkRead = BulkRead;
    record->UsbBulkWrite = BulkWrite;
    record->UsbAbortPipe = AbortPipe;
    record->UsbCloseDevice = CloseDevice;
    record->UsbResetPipe = ResetPipe;
    record->UsbGetProductId = GetProductId;
    record->UsbGetDriverInfo = GetDriverInfo;
    record->UsbCheckServiceName = CheckServiceName;
    record->UsbSetPipeTimeout = SetPipeTimeout;
    // UsbVendorCommand and UsbIsOpenDevice build no trace lines: the bridge serves them directly.
}
