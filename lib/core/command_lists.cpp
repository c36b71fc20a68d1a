/*
 * Reads a command list from module memory into fixed-size cache entries. The head gives count and
 * length; each entry's three leading bytes are then checked by EntryHeadValid before its data and
 * name are read. The power-up and calibration readers differ only in head offset, length limit,
 * name size and error code.
 */
#include "command_lists.h"

#include <algorithm>

#include "byte_order.h"
#include "module_codes.h"

namespace cmdlist {

// The order matters: each test keeps the next subtraction from going negative. With L = 12 and n =
// 4 the name has 12 - 3 - 4 = 5 characters, which fits a limit of 6; at list offset 20 the entry
// ends at 32, so a list of 31 bytes refuses it.
bool EntryHeadValid(uint8_t length, uint8_t dataLength, uint8_t maxName, uint32_t listOffset,
                    uint32_t listLength) {
    if (length < kMinEntry || length > kMaxEntry) return false;
    if (dataLength > kMaxData || dataLength > length - kMinEntry) return false;
    if (length - kMinEntry - dataLength > maxName) return false;
    return listOffset + length <= listLength;
}

template <size_t NameBytes>
int16_t ReadList(MemoryPort& port, uint16_t headOffset, uint16_t maxList, int16_t malformedCode,
                 std::vector<CmdEntry<NameBytes>>& out) {
    uint8_t head[4];
    int16_t r = port.Seek(headOffset);
    if (r == 0) r = port.Read(head, sizeof head);
    if (r != 0) return r;
    const unsigned count = head[1];
    const uint32_t listLength = byte_order::U16Le(head + 2);
    if (listLength > maxList) return malformedCode;

    // Entries start zeroed, and a name may fill at most NameBytes - 1, so it always ends in a zero
    // byte.
    std::vector<CmdEntry<NameBytes>> entries(count);
    const uint32_t listStart = uint32_t(headOffset) + 4;
    uint32_t at = 0;  // bytes of the list consumed so far; the port reads on from the head
    for (auto& e : entries) {
        const uint32_t offset = listStart + at;
        e.offsetHi = uint8_t(offset >> 8);
        e.offsetLo = uint8_t(offset);
        uint8_t h[3];
        if ((r = port.Read(h, sizeof h)) != 0) return r;
        e.length = h[0];
        e.device = h[1];
        e.dataLength = h[2];
        if (!EntryHeadValid(e.length, e.dataLength, NameBytes - 1, at, listLength)) return malformedCode;
        if (e.dataLength > 0 && (r = port.Read(e.data, e.dataLength)) != 0) return r;
        const uint8_t nameLength = uint8_t(e.length - kMinEntry - e.dataLength);
        if (nameLength > 0 && (r = port.Read(reinterpret_cast<uint8_t*>(e.name), nameLength)) != 0) return r;
        at += e.length;
    }
    out = std::move(entries);
    return 0;
}

// The template body is visible only here, so another name size needs its own instantiation.
template int16_t ReadList(MemoryPort&, uint16_t, uint16_t, int16_t, std::vector<PowerUpEntry>&);
template int16_t ReadList(MemoryPort&, uint16_t, uint16_t, int16_t, std::vector<CalibrationEntry>&);

int16_t ReadPowerUpList(MemoryPort& port, uint16_t block, std::vector<PowerUpEntry>& out) {
    return ReadList(port, HeadOf(block), kMaxPowerUpList, err::kI2cFetchInitCommands, out);
}

int16_t ReadCalibrationList(MemoryPort& port, std::vector<CalibrationEntry>& out) {
    return ReadList(port, kCalibrationHead, kMaxCalibrationList, err::kI2cFetchCalCommands, out);
}

}  // namespace cmdlist
