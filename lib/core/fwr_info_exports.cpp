// ORVEX2_FWR_: the firmware's version text, its last-error record and the names of its
// start-up phases.
#include "export_frame.h"
#include "firmware_info.h"
#include "orvex2_lib.h"

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_FWR_GetVersion(int dev, char* text) {
    return DeviceExport(dev, [&]() -> int16_t {
        uint16_t version = 0;
        uint16_t build = 0;
        const int16_t r = GetFwVersion(dev, &version, &build);
        // A null text still reads the version and returns the read's code; on failure the text is
        // not written.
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
        // The record is uninitialised until the read succeeds, so it must not be decoded after a
        // failure.
        if (r != 0) return r;
        // Null outputs need no check here, since the decoder skips them.
        DecodeLastFwError(record, errorSlot, errorCode, phase, location, slot, condition);
        return 0;
    });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_FWR_DecodeErrPhaseName(int phase, char* text) {
    // A plain table lookup that touches no device, so it runs without start-up or a device check.
    return DecodeErrPhaseName(phase, text);
}
