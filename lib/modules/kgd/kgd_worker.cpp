#include "kgd_worker.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/byte_order.h"
#include "core/clock.h"
#include "core/device_table.h"
#include "core/export_frame.h"
#include "core/firmware_info.h"
#include "core/module_codes.h"
#include "core/paths.h"
#include "core/tagged_blocks.h"
#include "core/vendor_requests.h"

namespace kgd {

namespace {


void BlankNames(T_KGD_VoltageRanges& cal) {
    for (auto& name : cal.cADCInpNam) {
        std::memset(name, ' ', kNameSize - 1);
        name[kNameSize - 1] = 0;
    }
}

// Selects the controller's path and makes sure the multiplexers really show it: the
// calibration must come from this controller, not from a module left on the bus.
int16_t SelectChecked(int dev, const map::Module& mod) {
    if (int16_t r = map::SelectModule(dev, mod)) return r;
    uint8_t active[kPathLength] = {};
    GetActivePath(dev, active);
    return std::memcmp(active, mod.entry.bPath, kPathLength) == 0 ? 0 : err::kI2cMuxPathMismatch;
}

// Walks the controller's default block for the queries: 0 or the first failure (path check or
// transfer); what was found before a failure stays marked in the queries.
int16_t WalkDefaultBlock(int dev, const map::Module& mod, std::span<tagged::Query> q, bool inOneRun = false) {
    if (int16_t r = SelectChecked(dev, mod)) return r;
    if (!inOneRun) {
        DeviceMemoryPort port(dev, 0xAC);
        return tagged::Walk(port, tagged::kDefaultBlock, q).code;
    }
    // The chain lies in one run behind the directory: read on, piece after piece.
    CachingMemoryPort port(dev, 0xAC, {}, tagged::kDefaultBlock + tagged::kChainLimit);
    return tagged::Walk(port, tagged::kDefaultBlock, q).code;
}

// Packed names: per name a length byte and its characters. More than 8 names, names of 20
// characters or more and names running past the payload are cut to what the table holds.
void UnpackNames(T_KGD_VoltageRanges& cal, const uint8_t* payload, uint32_t size, uint16_t count) {
    uint32_t at = 0;
    for (int k = 0; k < kInputs && k < count && at < size; ++k) {
        const uint32_t n = payload[at++];
        const uint32_t take = std::min<uint32_t>({n, kNameSize - 1, size - at});
        std::memcpy(cal.cADCInpNam[k], payload + at, take);
        cal.cADCInpNam[k][take] = 0;
        at += n;
    }
}

void Words(uint16_t out[kInputs], const uint8_t* in) {
    for (int i = 0; i < kInputs; ++i) out[i] = byte_order::U16Le(in + 2 * i);
}

void Floats(float out[kInputs], const uint8_t* in) {
    for (int i = 0; i < kInputs; ++i) out[i] = byte_order::F32Le(in + 4 * i);
}

constexpr const char* kIntegratedLasers[] = {"Quenra", "Fennic", "Kyrel/IR", "Selvin", "Zantor"};

}  // namespace

Controller::Controller() { BlankNames(cal); }

// Callers pass an entry of the map; the family slot is this family's for a controller.
Controller& RecordOf(int dev, int m) { return map::RecordOf<Controller>(*map::ModuleAt(dev, m)); }

bool IsIntegratedLaser(const char* productText) {
    for (const char* name : kIntegratedLasers)
        if (std::strcmp(productText, name) == 0) return true;
    return false;
}

namespace {

// The six tables of the controller's calibration as its default block carries them: the
// ranges (control words, lowest and highest acceptable readings) and the scaling (factors,
// offsets, input names). One walk may fetch either part or both.
class CalibrationBlocks {
public:
    std::span<tagged::Query> ranges() { return std::span(q_).first(3); }
    std::span<tagged::Query> scaling() { return std::span(q_).last(3); }
    std::span<tagged::Query> all() { return q_; }

    // A part's result as a walk that ended with `walked` leaves it: 0 when all its tables
    // arrived, else the walk's failure or the part's not-found code.
    int16_t rangesResult(int16_t walked) const { return result(found(0, 3), walked, err::kKgdLimitsNotFound); }
    int16_t scalingResult(int16_t walked) const { return result(found(3, 6), walked, err::kKgdScalingNotFound); }

    void fillRanges(T_KGD_VoltageRanges& cal) const {
        Words(cal.wADCControl, control_);
        Words(cal.wMinVoltage, low_);
        Words(cal.wMaxVoltage, high_);
        for (int i = 0; i < kInputs; ++i) cal.bIsBipolar[i] = (cal.wADCControl[i] & 0x04) ? 1 : 0;
    }
    void fillScaling(T_KGD_VoltageRanges& cal) const {
        Floats(cal.fADCScale, scale_);
        Floats(cal.fADCOffset, offset_);
        UnpackNames(cal, names_, std::min<uint32_t>(q_[5].payloadSize, sizeof names_), q_[5].elementCount);
    }

private:
    static int16_t result(bool found, int16_t walked, int16_t missing) {
        return found ? 0 : walked ? walked : missing;
    }
    // Found with at least the payload the table needs (the names may be empty).
    bool found(size_t from, size_t to) const {
        static constexpr uint32_t kNeed[] = {16, 16, 16, 32, 32, 0};
        for (size_t i = from; i < to; ++i)
            if (!q_[i].found || q_[i].payloadSize < kNeed[i]) return false;
        return true;
    }

    uint8_t control_[16], low_[16], high_[16], scale_[32], offset_[32], names_[160];
    tagged::Query q_[6] = {{"ADCControl", control_, 16}, {"ADCMinRead", low_, 16}, {"ADCMaxRead", high_, 16},
                           {"ADCScale", scale_, 32},     {"ADCOffset", offset_, 32}, {"ADC_Input", names_, 160}};
};

}  // namespace

CalibrationResult ReadCalibration(int dev, int m, T_KGD_VoltageRanges& cal, CalibrationOrder order, bool inOneRun) {
    const map::Module* mod = map::ModuleAt(dev, m);
    if (!mod) return {err::kLibIllegalParameter, 0};
    CalibrationBlocks blocks;
    const int16_t walked = WalkDefaultBlock(dev, *mod, blocks.all(), inOneRun);
    struct Part {
        int16_t result;
        void (CalibrationBlocks::*fill)(T_KGD_VoltageRanges&) const;
    };
    const Part ranges{blocks.rangesResult(walked), &CalibrationBlocks::fillRanges};
    const Part scaling{blocks.scalingResult(walked), &CalibrationBlocks::fillScaling};
    const Part& first = order == CalibrationOrder::kRangesFirst ? ranges : scaling;
    const Part& second = order == CalibrationOrder::kRangesFirst ? scaling : ranges;
    if (first.result) return {first.result, 0};
    (blocks.*first.fill)(cal);
    if (second.result) return {0, second.result};
    (blocks.*second.fill)(cal);
    return {};
}

int16_t KGD_GetVoltageRanges(int dev, int m, T_KGD_VoltageRanges& cal) {
    const map::Module* mod = map::ModuleAt(dev, m);
    if (!mod) return err::kLibIllegalParameter;
    CalibrationBlocks blocks;
    if (int16_t r = blocks.rangesResult(WalkDefaultBlock(dev, *mod, blocks.ranges()))) return r;
    blocks.fillRanges(cal);
    return 0;
}

int16_t KGD_GetVoltageScaling(int dev, int m, T_KGD_VoltageRanges& cal) {
    const map::Module* mod = map::ModuleAt(dev, m);
    if (!mod) return err::kLibIllegalParameter;
    CalibrationBlocks blocks;
    if (int16_t r = blocks.scalingResult(WalkDefaultBlock(dev, *mod, blocks.scaling()))) return r;
    blocks.fillScaling(cal);
    return 0;
}

int16_t LoadCalibrationForMap(int dev, int m) {
    Controller& c = RecordOf(dev, m);
    const CalibrationResult r = ReadCalibration(dev, m, c.cal, CalibrationOrder::kRangesFirst, true);
    c.calibrationWhole = r.first == 0 && r.second == 0;
    return r.first != 0 ? 0 : r.second;
}

namespace {

const T_KGD_VoltageRanges* HeldWhole(int dev, int m) {
    const map::Module* mod = map::ModuleAt(dev, m);
    const Controller* c = mod ? map::HeldRecord<Controller>(*mod) : nullptr;
    return c && c->calibrationWhole ? &c->cal : nullptr;
}

void CopyScaling(T_KGD_VoltageRanges& to, const T_KGD_VoltageRanges& from) {
    std::memcpy(to.fADCScale, from.fADCScale, sizeof to.fADCScale);
    std::memcpy(to.fADCOffset, from.fADCOffset, sizeof to.fADCOffset);
    std::memcpy(to.cADCInpNam, from.cADCInpNam, sizeof to.cADCInpNam);
}

}  // namespace

bool TakeHeldScaling(int dev, int m, T_KGD_VoltageRanges& cal) {
    const T_KGD_VoltageRanges* held = HeldWhole(dev, m);
    if (held) CopyScaling(cal, *held);
    return held != nullptr;
}

bool TakeHeldCalibration(int dev, int m, T_KGD_VoltageRanges& cal) {
    const T_KGD_VoltageRanges* held = HeldWhole(dev, m);
    if (held) cal = *held;
    return held != nullptr;
}

int16_t KGD_GetVoltage(int dev, int input, const uint16_t control[kInputs], uint16_t* raw) {
    if (input < 0 || input >= kInputs) return err::kLibIllegalParameter;
    const uint8_t select = uint8_t(control[input]);
    uint32_t sum = 0;
    for (int reading = 0; reading < 4; ++reading) {
        int16_t r = 0;
        bool good = false;
        for (int attempt = 0; attempt < 5 && !good; ++attempt) {
            uint8_t b[2];
            r = I2C_WriteRaw(dev, kAdcAddress, &select, 1);
            if (r == 0) r = I2C_Receive(dev, kAdcAddress, b, 2);
            if (r == 0) r = (b[0] == 0xFF && b[1] == 0xFF) ? err::kKgdMeasureFailure : 0;
            if (r == 0) {
                sum += byte_order::U16Be(b);
                good = true;
            }
        }
        if (!good) {
            *raw = 0;
            return r;
        }
    }
    uint32_t mean = sum / 4;
    if ((mean & 0x0F) > 7) mean += 16;
    *raw = uint16_t(mean & ~0x0Fu);
    return 0;
}

int16_t KGD_MeasureInput(int dev, Controller& c, int input) {
    return KGD_GetVoltage(dev, input, c.cal.wADCControl, &c.measured[input]);
}

int16_t KGD_MeasureAllInputs(int dev, int m) {
    const map::Module* mod = map::ModuleAt(dev, m);
    if (!mod) return err::kLibIllegalParameter;
    if (int16_t r = map::SelectModule(dev, *mod)) return r;
    Controller& c = RecordOf(dev, m);
    for (int i = 0; i < kCheckedInputs; ++i)
        if (int16_t r = KGD_MeasureInput(dev, c, i)) return r;
    return 0;
}

int16_t KGD_CheckVoltages(int dev, const Controller& c) {
    const bool integrated = IsIntegratedLaser(ProductText[dev]);
    for (int i = 0; i < kCheckedInputs; ++i) {
        const uint16_t v = c.measured[i];
        if (v > c.cal.wMaxVoltage[i]) return int16_t(err::kKgdTooHighBase - i);
        // On a modular frame line 5 is the laser supply, which may be off.
        if (i == kLaserSupplyInput && v < kLaserSupplyOnThreshold && !integrated) continue;
        if (v < c.cal.wMinVoltage[i]) return int16_t(err::kKgdTooLowBase - i);
    }
    return 0;
}

float KGD_ScaleAdcValue(const T_KGD_VoltageRanges& cal, int input, uint16_t raw) {
    const float counts = cal.bIsBipolar[input] ? float(int16_t(raw) / 16) : float(raw >> 4);
    return counts * cal.fADCScale[input] + cal.fADCOffset[input];
}

int16_t KGD_GetTemperature(int dev, float* celsius) {
    const uint8_t reg = 0x00;
    if (I2C_WriteRaw(dev, kTemperatureAddress, &reg, 1) != 0) return err::kI2cWrite;
    uint8_t b[2];
    if (I2C_Receive(dev, kTemperatureAddress, b, 2) != 0) return err::kI2cRead;
    // 12 bits in two's complement: a controller below 0 degrees must not read as 255.
    const int16_t value = byte_order::S16Be(b) >> 4;
    *celsius = float(value) * 0.0625f;
    return 0;
}

int KGD_LoadVoltageCalibration(int dev, int slot, T_KGD_VoltageRanges* record) {
    // The support request also reads the calibration of an HDT controller variant.
    static constexpr Family kControllers{0x40, 0x42, -9010};
    int16_t m = 0;
    if (int r = EnterSlotExport(dev, slot, 1, &kControllers, &m)) return r;
    if (!record) return err::kLibIllegalParameter;
    const map::Module* mod = map::ModuleAt(dev, m);
    uint8_t active[kPathLength] = {};
    GetActivePath(dev, active);
    // A copy, so that map reading's calibration stays as it is. An HDT entry's family slot
    // belongs to its own family: it is only looked at, never taken.
    const Controller* held = map::HeldRecord<Controller>(*mod);
    T_KGD_VoltageRanges cal = held ? held->cal : Controller().cal;
    int16_t r = map::SelectModule(dev, *mod);
    if (r == 0) {
        const CalibrationResult read = ReadCalibration(dev, m, cal, CalibrationOrder::kRangesFirst);
        r = read.first;
        if (r == 0) {
            r = read.second;
            *record = cal;
        }
    }
    SetPath(dev, active);
    return r;
}

int16_t GetLaserLocked(int dev, int m, uint8_t* locked) {
    uint8_t status = 0;
    if (int16_t r = VReqGetStatusByte(dev, &status)) return r;
    *locked = status;
    if (status == 0 || IsIntegratedLaser(ProductText[dev])) return 0;
    // Key locked on a modular frame: the laser supply must be off (firmware before 2.00 does
    // not check it itself).
    uint8_t active[kPathLength] = {};
    GetActivePath(dev, active);
    const map::Module* mod = map::ModuleAt(dev, m);
    int16_t r = map::SelectModule(dev, *mod);
    if (r == 0) {
        uint16_t version = 0, build = 0;
        r = GetFwVersion(dev, &version, &build);
        if (r == 0 && version < 0x0200) {
            Controller& c = RecordOf(dev, m);
            r = KGD_MeasureInput(dev, c, kLaserSupplyInput);
            if (r == 0 && c.measured[kLaserSupplyInput] > kLaserSupplyOnThreshold) r = err::kKgdLaserSupplyOn;
        }
    }
    SetPath(dev, active);
    return r;
}

int16_t GetLaserSoftLock(int dev, uint8_t* softLocked) {
    uint8_t value = 0;
    const int16_t r = GetLaserSoftLockByte(dev, &value);
    if (r == 0) *softLocked = (value & 0x80) ? 1 : 0;
    return r;
}

int16_t SetLaserSoftLock(int dev, uint8_t softLocked) {
    uint8_t value = 0;
    if (int16_t r = GetLaserSoftLockByte(dev, &value)) return r;
    value = uint8_t((value & 0x7F) | (softLocked ? 0x80 : 0));
    return SetLaserSoftLockByte(dev, value);
}

int16_t GetPowerAndLaserLEDS(int dev, int m, uint8_t* powerLED, uint8_t* laserActiveLED) {
    uint8_t active[kPathLength] = {};
    GetActivePath(dev, active);
    int16_t r = KGD_MeasureAllInputs(dev, m);
    if (r == 0) {
        const int16_t check = KGD_CheckVoltages(dev, RecordOf(dev, m));
        const int line = check == 0 ? -1 : (-check) % 10;
        *powerLED = check == 0 || line >= 4 ? 1 : 0;
        *laserActiveLED = check == 0 ? 1 : 0;
    }
    SetPath(dev, active);
    return r;
}

}  // namespace kgd
