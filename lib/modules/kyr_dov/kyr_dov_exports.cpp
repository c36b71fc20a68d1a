// ORVEX2_KYR_DOV_ exports: the visible-UV and visible-IR lasers. The workers make every range
// check after selecting the module and loading its constants; the exports check only their
// pointers.
#include "core/export_frame.h"
#include "kyr_dov_worker.h"
#include "orvex2_lib.h"

// The type is copied as a block of kDeviceTypeSize bytes, so the caller's buffer must hold that
// many; both options come back as 0 or 1.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_KYR_DOV_GetDeviceType(int dev, int slot, char* deviceType, uint8_t* cwOption,
                                                          uint8_t* fanOption) {
    return SlotExport(dev, slot, family::KYR_DOV, Given(deviceType, cwOption, fanOption), [&](int16_t m) {
        return kyr_dov::KYR_DOV_GetDeviceType(dev, m, deviceType, cwOption, fanOption);
    });
}

// With dividerIdx -1 the text is the source's own name and the frequency is -1; for sources 0 and
// 1 a divider index gives that divider's text and frequency instead.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_KYR_DOV_DecodeFreqTrigMode(int dev, int slot, int sourceIdx, int dividerIdx,
                                                               char* text, int* frequency, uint8_t* dividerApplies,
                                                               uint8_t* levelApplies) {
    return SlotExport(dev, slot, family::KYR_DOV, Given(text, frequency, dividerApplies, levelApplies), [&](int16_t m) {
        return kyr_dov::DecodeFreqTrigMode(dev, m, sourceIdx, dividerIdx, text, frequency, dividerApplies,
                                           levelApplies);
    });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_KYR_DOV_GetTrigLevelRange(int dev, int slot, int* maxMv, int* minMv, int* stepMv) {
    return SlotExport(dev, slot, family::KYR_DOV, Given(maxMv, minMv, stepMv),
                      [&](int16_t m) { return kyr_dov::GetTrigLevelRange(dev, m, maxMv, minMv, stepMv); });
}

// Searches the cached command list. If one of the three settings is missing, an error is returned
// but the others are still filled in, with -1 for a missing index and 0 for a missing level.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_KYR_DOV_GetTriggerData(int dev, int slot, int* sourceIdx, int* dividerIdx,
                                                           int* levelMv) {
    return SlotExport(dev, slot, family::KYR_DOV, Given(sourceIdx, dividerIdx, levelMv),
                      [&](int16_t m) { return kyr_dov::GetTriggerData(dev, m, sourceIdx, dividerIdx, levelMv); });
}

// A value of -1 leaves that setting as it is, so (2, -1, -1) changes just the source. For the
// level too, -1 means no change and not -1 mV.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_KYR_DOV_SetTriggerData(int dev, int slot, int sourceIdx, int dividerIdx,
                                                           int levelMv) {
    return SlotExport(dev, slot, family::KYR_DOV,
                      [&](int16_t m) { return kyr_dov::SetTriggerData(dev, m, sourceIdx, dividerIdx, levelMv); });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_KYR_DOV_GetIntensityRange(int dev, int slot, int* maxPermille, int* minPermille,
                                                              int* stepPermille) {
    return SlotExport(dev, slot, family::KYR_DOV, Given(maxPermille, minPermille, stepPermille), [&](int16_t m) {
        return kyr_dov::GetIntensityRange(dev, m, maxPermille, minPermille, stepPermille);
    });
}

// Without a cached intensity command the value is set to 0 and an error is returned.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_KYR_DOV_GetIntensity(int dev, int slot, int* permille) {
    return SlotExport(dev, slot, family::KYR_DOV, Given(permille),
                      [&](int16_t m) { return kyr_dov::GetIntensity(dev, m, permille); });
}

// The unit is a tenth of a percent: 750 stands for 75.0 %.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_KYR_DOV_SetIntensity(int dev, int slot, int permille) {
    return SlotExport(dev, slot, family::KYR_DOV, [&](int16_t m) { return kyr_dov::SetIntensity(dev, m, permille); });
}

// Unlike the intensity, this is read from the pump controller itself; modules without the fan
// option get an error.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_KYR_DOV_GetFan(int dev, int slot, uint8_t* running) {
    return SlotExport(dev, slot, family::KYR_DOV, Given(running),
                      [&](int16_t m) { return kyr_dov::GetFan(dev, m, running); });
}

// Any non-zero value switches on. The command goes straight to the pump controller and leaves the
// cached command list alone.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_KYR_DOV_SetFan(int dev, int slot, uint8_t on) {
    return SlotExport(dev, slot, family::KYR_DOV, [&](int16_t m) { return kyr_dov::SetFan(dev, m, on); });
}
