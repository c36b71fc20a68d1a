// ORVEX2_FWR_: the firmware's version text, its last-error record and the names of its
// start-up phases.
#include <cstring>

#include "export_frame.h"
#include "firmware_info.h"
#include "orvex2_lib.h"
#include "text_tidy.h"

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_FWR_GetVersion(int dev, char* text) {
    return DeviceExport(dev, [&]() -> int16_t {
        uint16_t version = 0;
        uint16_t build = 0;
        const int16_t r = GetFwVersion(dev, &version, &build);
        if (r == 0 && text) FormatFwVersionText(text, version, build);
        return r;
    });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_FWR_GetLastError(int dev, int* errorCode, int* phase, int* location, int* slot,
                                                     char* condition) {
    return DeviceExport(dev, [&]() -> int16_t {
        uint8_t record[kFwErrorRecordSize];
        uint16_t errorSlot = 0;
        const int16_t r = GetLastFwError(dev, record, &errorSlot);
        if (r != 0) return r;
        auto word = [&](int offset) {
            int16_t w;
            std::memcpy(&w, record + offset, sizeof w);
            return int{w};
        };
        if (errorCode) *errorCode = word(kFwErrorCodeOffset);
        if (phase) *phase = word(kFwErrorPhaseOffset);
        if (location) *location = word(kFwErrorLocationOffset);
        if (slot) *slot = errorSlot;
        // A condition that fills its field without a terminating zero is cut.
        if (condition)
            CopyBounded(condition, reinterpret_cast<const char*>(record + kFwErrorConditionOffset),
                        kFwErrorConditionSize - 1);
        return 0;
    });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_FWR_DecodeErrPhaseName(int phase, char* text) {
    return DecodeErrPhaseName(phase, text);
}
