// The firmware image file of the pump and the selector: its bounds, its trailer (version, type
// code) and its checksum. No widgets and no library calls beyond the checksum (the fuzz target
// reads it too).
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

enum class ModuleFirmwareKind {
    Pump,      // AGX, type code " AGX"
    Selector,  // BPX, type code " BPX" (with or without wavelength selector)
};

struct TModuleFirmwareTarget {
    int devIdx = 0;
    int slot = -1;
    ModuleFirmwareKind kind = ModuleFirmwareKind::Pump;
    bool hasWLSelector = true;  // selector only: without it the texts name the module "BPW"
    QString appearance;         // pump only: the product's name in the reboot advice
};

namespace module_firmware {

// The library sends no larger file.
constexpr qint64 kMaxImageSize = 0x40000;
constexpr int kTrailerSize = 32;

struct TFirmwareVersion {
    int major = 0, minor = 0, build = 0;
};

// From the module's version word: build in bits 0..15, minor 16..23, major 24..31.
TFirmwareVersion VersionFromWord(uint32_t word);
// "major.minor.build", as the firmware version reads everywhere.
QString VersionText(const TFirmwareVersion& v);
// Major first, then minor, then build.
bool IsOlder(const TFirmwareVersion& a, const TFirmwareVersion& b);

bool IsPump(const TModuleFirmwareTarget& t);
// "AGX", "BPX", or "BPW" for a selector without wavelength selector.
QString ModuleName(const TModuleFirmwareTarget& t);
// Why the image cannot go to the module of `t` (its size, type code or checksum); empty when it can.
QString ImageProblem(const TModuleFirmwareTarget& t, const QByteArray& image);
// The version in the trailer of an image ImageProblem accepted.
TFirmwareVersion FileVersion(const QByteArray& image);

}  // namespace module_firmware
