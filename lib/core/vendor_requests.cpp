#include "vendor_requests.h"

#include <cstring>

#include "byte_order.h"
#include "device_state.h"
#include "error_codes.h"
#include "usb/usb_layer.h"

namespace {

constexpr uint8_t kOut = 0;
constexpr uint8_t kIn = 1;

uint32_t requestsSent = 0;

// One request through slot 6. The slot wants no buffer exactly when there is no data stage;
// it only reads the buffer of an OUT request.
int16_t VendorCommand(int dev, uint8_t dirIn, uint8_t request, uint16_t value, uint16_t length, const uint8_t* data) {
    ++requestsSent;
    void* buffer = length ? const_cast<uint8_t*>(data) : nullptr;
    const int16_t r = ConvertTransferResult(Usb.UsbVendorCommand(dev, dirIn, request, value, 0, length, buffer));
    // A failed transfer may have left any multiplexer in any state.
    if (r != err::kOk) ForgetMuxControls(dev);
    return r;
}

// End (exclusive) of the memory behind an I2C address; 0 for devices that are not memories.
// The 16-bit offset of a transfer never reaches beyond 64 KB.
constexpr uint32_t kOffsetSpace = 0x10000;
uint32_t MemoryEnd(uint8_t address8) {
    if ((address8 & 0xFE) == 0xA2) return kOffsetSpace;  // boot memory
    if ((address8 & 0xF0) == 0xA0) return 0x2000;        // module, head and backplane memories
    return 0;
}

void PutOffset(uint8_t* frame, uint32_t offset) {
    frame[0] = static_cast<uint8_t>(offset >> 8);
    frame[1] = static_cast<uint8_t>(offset);
}

int16_t SendOffset(int dev, uint8_t address8, uint32_t offset) {
    uint8_t frame[2];
    PutOffset(frame, offset);
    return I2C_Write(dev, address8, frame, 2);
}

// Reads n bytes at offset again and compares them with what was written.
bool ReadsBack(int dev, uint8_t address8, uint32_t offset, const uint8_t* expected, uint8_t n) {
    if (SendOffset(dev, address8, offset) != err::kOk) return false;
    uint8_t scratch[kMemPiece + 1];
    std::memset(scratch, 0xFF, sizeof scratch);
    if (I2C_Receive(dev, address8, scratch, n) != err::kOk) return false;
    return std::memcmp(scratch, expected, n) == 0;
}

// One write frame (offset and n data bytes) and its read-back.
bool WritePiece(int dev, uint8_t address8, uint32_t offset, const uint8_t* piece, uint8_t n) {
    uint8_t frame[2 + kMemPiece];
    PutOffset(frame, offset);
    std::memcpy(frame + 2, piece, n);
    if (I2C_WriteRaw(dev, address8 & 0xFE, frame, static_cast<uint8_t>(n + 2)) != err::kOk) return false;
    return ReadsBack(dev, address8, offset, piece, n);
}

}  // namespace

uint32_t VendorRequestsSent() { return requestsSent; }

int16_t ConvertTransferResult(int usbResult) {
    const uint16_t r = static_cast<uint16_t>(usbResult);
    return r == 0 ? err::kOk : static_cast<int16_t>(r + err::kUsbLayerOffset);
}

int16_t VReqReadFwMem(int dev, uint16_t address, uint8_t* data, uint8_t length) {
    return VendorCommand(dev, kIn, kReqFwMemory, address, length, data);
}

int16_t VReqReadFwWord(int dev, uint16_t address, uint16_t* word) {
    uint8_t raw[2];
    if (int16_t r = VReqReadFwMem(dev, address, raw, sizeof raw)) return r;
    *word = byte_order::U16Be(raw);
    return 0;
}

int16_t VReqWriteFwMem(int dev, uint16_t address, const uint8_t* data, uint8_t length) {
    return VendorCommand(dev, kOut, kReqFwMemory, address, length, data);
}

int16_t VReqRestartFirmware(int dev) {
    ForgetMuxControls(dev);  // the restarted firmware sets the multiplexers up anew
    Usb.UsbSetPipeTimeout(dev, 0, kRestartTimeoutMs);
    uint8_t ignored[2] = {0, 0};
    VendorCommand(dev, kIn, kReqRestart, 0, sizeof ignored, ignored);
    return ConvertTransferResult(Usb.UsbSetPipeTimeout(dev, 0, kDefaultTimeoutMs));
}

int16_t VReqGetSoftLock(int dev, uint8_t* value) { return VendorCommand(dev, kIn, kReqSoftLock, 0, 1, value); }

int16_t VReqSetSoftLock(int dev, uint8_t value) { return VendorCommand(dev, kOut, kReqSoftLock, value, 0, nullptr); }

int16_t VReqGetStatusByte(int dev, uint8_t* value) {
    uint8_t b = 0;
    const int16_t r = VendorCommand(dev, kIn, kReqStatusByte, 0, 1, &b);
    if (r == err::kOk && value) *value = b;
    return r;
}

int16_t GetLaserSoftLockByte(int dev, uint8_t* value) { return VReqGetSoftLock(dev, value); }
int16_t SetLaserSoftLockByte(int dev, uint8_t value) { return VReqSetSoftLock(dev, value); }

int16_t I2C_Read(int dev, uint8_t address8, uint8_t* data, uint8_t length) {
    return VendorCommand(dev, kIn, kReqI2c, address8 >> 1, length, data);
}

int16_t I2C_WriteRaw(int dev, uint8_t address8, const uint8_t* data, uint8_t length) {
    return VendorCommand(dev, kOut, kReqI2c, address8 >> 1, length, data);
}

int16_t I2C_Receive(int dev, uint8_t address8, uint8_t* data, uint8_t length) {
    return I2C_Read(dev, address8 | 1, data, length);
}

int16_t I2C_Write(int dev, uint8_t address8, const uint8_t* data, uint8_t length) {
    if (const uint32_t end = MemoryEnd(address8)) {
        // A memory write without its full offset would move the memory's pointer at random.
        if (length < 2 || !data) return err::kI2cAddress;
        const uint32_t offset = (uint32_t{data[0]} << 8) | data[1];
        if (offset + length - 2 > end) return err::kI2cAddress;
    }
    return I2C_WriteRaw(dev, address8 & 0xFE, data, length);
}

int16_t VReqReadMuxCtrl(int dev, uint8_t mux, uint8_t* channel, uint8_t* high) {
    uint8_t b = 0;
    if (I2C_Read(dev, mux, &b, 1) != err::kOk) return err::kI2cRead;
    if (high) *high = b & 0xF0;
    if (channel) *channel = (b & 0x04) ? (b & 0x07) : 0;
    return err::kOk;
}

int16_t VReqWriteMuxCtrl(int dev, uint8_t mux, uint8_t control) {
    return I2C_WriteRaw(dev, mux, &control, 1) == err::kOk ? err::kOk : err::kI2cWrite;
}

int16_t I2C_ReadMem(int dev, uint8_t address8, uint16_t offset, uint8_t* data, uint16_t length) {
    if (!data || length == 0) return err::kFramBlockRead;
    if (SendOffset(dev, address8, offset) != err::kOk) return err::kFramBlockRead;
    uint8_t scratch[kMemPiece + 1];
    uint32_t pos = 0;
    // Full pieces while more than a piece and a byte remain; the device's pointer moves on
    // by itself. The last piece takes up to 63 bytes.
    while (length - pos >= kMemPiece + 2) {
        std::memset(scratch, 0xFF, sizeof scratch);
        if (I2C_Receive(dev, address8, scratch, kMemPiece) != err::kOk) return err::kFramBlockRead;
        std::memcpy(data + pos, scratch, kMemPiece);
        pos += kMemPiece;
    }
    // A block shorter than two pieces sends its offset once more before its one read.
    if (pos == 0 && SendOffset(dev, address8, offset) != err::kOk) return err::kFramBlockRead;
    const uint8_t rest = static_cast<uint8_t>(length - pos);
    std::memset(scratch, 0xFF, sizeof scratch);
    if (I2C_Receive(dev, address8, scratch, rest) != err::kOk) return err::kFramBlockRead;
    std::memcpy(data + pos, scratch, rest);
    return err::kOk;
}

int16_t I2C_WriteMem(int dev, uint8_t address8, uint16_t offset, const uint8_t* data, uint16_t length) {
    if (!data || length == 0) return err::kFramBlockWrite;
    // The whole block must fit before anything is written, so a refused write leaves the
    // memory as it was.
    const uint32_t end = MemoryEnd(address8) ? MemoryEnd(address8) : kOffsetSpace;
    if (uint32_t{offset} + length > end) return err::kFramBlockWrite;
    uint32_t pos = 0;
    while (length - pos >= kMemPiece + 1) {
        if (!WritePiece(dev, address8, offset + pos, data + pos, kMemPiece)) return err::kFramBlockWrite;
        pos += kMemPiece;
    }
    const uint8_t rest = static_cast<uint8_t>(length - pos);
    return WritePiece(dev, address8, offset + pos, data + pos, rest) ? err::kOk : err::kFramBlockWrite;
}
