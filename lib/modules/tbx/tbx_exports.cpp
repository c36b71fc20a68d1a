// ORVEX2_TBX_ exports: the temperature and bias module's limits, temperature and bias voltage.
#include <cstdint>
#include <optional>

#include "core/export_frame.h"
#include "orvex2_lib.h"
#include "tbx_worker.h"

// Each export runs its work as a lambda inside SlotExport, which passes it the map entry m for the
// workers in tbx. Both gets share GetChannel and differ only in the DAC channel; a result of 0 can
// still leave the output untouched, when the module has no entry for that channel.
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_TBX_GetUIConstants(int dev, int slot, int* tempMin, int* tempMax,
                                                       int* tempResolution) {
    return SlotExport(dev, slot, family::TBX, Given(tempMin, tempMax, tempResolution), [&](int16_t m) -> int16_t {
        return tbx::GetUIConstants(dev, m, tempMin, tempMax, tempResolution);
    });
}

// The gets write their output on success, and only when the module has the entry.
static int GetChannel(int dev, int slot, uint8_t channel, int* out) {
    return SlotExport(dev, slot, family::TBX, Given(out), [&](int16_t m) -> int16_t {
        std::optional<int16_t> value;
        const int16_t r = tbx::ReadChannel(dev, m, channel, value);
        if (r == 0 && value) *out = *value;
        return r;
    });
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_TBX_GetTemperature(int dev, int slot, int* temperature) {
    return GetChannel(dev, slot, tbx::kTemperatureChannel, temperature);
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_TBX_GetBiasVoltage(int dev, int slot, int* biasVoltage) {
    return GetChannel(dev, slot, tbx::kBiasChannel, biasVoltage);
}

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_TBX_SetTemperature(int dev, int slot, int temperature) {
    return SlotExport(dev, slot, family::TBX, [&](int16_t m) -> int16_t {
        // Checked in full int width before the narrowing: 65786 would otherwise become 250 as
        // int16_t and could pass the worker's limit check as a valid set point.
        if (temperature < INT16_MIN || temperature > INT16_MAX) return tbx::kIllegalTemperature;
        return tbx::SetTemperature(dev, m, int16_t(temperature));
    });
}
