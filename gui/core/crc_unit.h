// The program's two block checksums, computed by the library (bound apart from the export
// table, right after it), and the check of a module-data image before its upload.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace CRC {

// Binds the two checksum exports; a missing one makes the library unusable.
void InitializeCRCUnit();

// CRC-16 (start 0xFFFF runs as 0x1D0F) and CRC-32 over `count` bytes. 0 when unbound.
uint16_t ORVEX2_LIB_Block_CRC(bool flag, uint16_t start, const uint8_t* data, uint32_t count);
uint32_t ORVEX2_LIB_Block_CRC32(bool flag, uint32_t start, const uint8_t* data, uint32_t count);

}  // namespace CRC

namespace DCL_FRAM {

constexpr int kImageSize = 8192;

// True when the 8192-byte image may go to a module of type `expectedAbbr`; else `message`
// holds the reason. An image of any other size is refused.
bool CheckDCLFRAMImage(const QByteArray& image, const QByteArray& expectedAbbr, QString& message);

}  // namespace DCL_FRAM
