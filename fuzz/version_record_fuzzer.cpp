// The version record reader on any file's bytes: it must stay inside them.
#include "core/version_record.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::array<uint16_t, 4> version{};
    VersionRecord::FindFileVersion(data, size, version);
    return 0;
}
