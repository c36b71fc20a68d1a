// libFuzzer target: the pump's and the selector's firmware-file check. An image it accepts
// lies within the library's bound and carries its trailer.
#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "frames/module_firmware_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace module_firmware;
    const QByteArray image(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const TModuleFirmwareTarget& target :
         {TModuleFirmwareTarget{0, 1, ModuleFirmwareKind::Pump, true, {}},
          TModuleFirmwareTarget{0, 2, ModuleFirmwareKind::Selector, true, {}},
          TModuleFirmwareTarget{0, 2, ModuleFirmwareKind::Selector, false, {}}}) {
        if (!ImageProblem(target, image).isEmpty()) continue;
        if (image.size() <= kTrailerSize || image.size() > kMaxImageSize) __builtin_trap();
        const TFirmwareVersion v = FileVersion(image);
        if (v.major < 0 || v.major > 255 || v.minor < 0 || v.minor > 255 || v.build < 0 || v.build > 65535)
            __builtin_trap();
        VersionText(v);
    }
    return 0;
}
