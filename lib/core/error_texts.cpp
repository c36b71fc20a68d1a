/*
 * Turns a numeric result code into a message text and tells the caller whether the code is known.
 * DecodeErrorCode first searches a constant table; if that misses and the code lies between -7201
 * and -7499, ComposeSelectorHwText builds the message from the code's digits instead. What is left
 * over gets the text of -9999. The binary search in findText depends on the order of the table,
 * which is checked at compile time along with the length of the texts. No changing state is kept
 * between calls, so they may come in any order.
 */
#include "error_texts.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "error_codes.h"

namespace {

// The text member points to a string literal, so a pointer handed out by findText stays valid for
// the whole run and is not to be freed.
struct ErrorText {
    int code;
    const char* text;
};

// Sorted by falling code (binary search below).
constexpr ErrorText kTexts[] = {
    // Success
    {0, "no error"},
    // Firmware
    {-1001, "FW: memory allocation error"},
    {-1002, "FW: CRC error while checking KGD 614 module"},
    {-1003, "FW: CRC error while checking backplane"},
    {-1004, "FW: CRC error while checking module"},
    {-1005, "FW: mapsize error"},
    {-1006, "FW: unknown error phase"},
    {-1007, "FW: insufficient FW version"},
    {-1008, "FW: wrong workingmode"},
    {-1111, "FW: illegal module change"},
    // Devices, addressing, memory
    {-2001, "USB: wrong driver version; Obsolete!"},
    {-2002, "USB: open device error"},
    {-2003, "USB: device busy; Obsolete!"},
    {-2004, "USB: device still open; Obsolete!"},
    {-2005, "USB: close device error"},
    {-2006, "USB: device changed"},
    {-2007, "USB: inappropriate device; Obsolete!"},
    {-2008, "USB: unknown device; Obsolete!"},
    {-2009, "USB: wrong driver; Obsolete!"},
    {-2010, "I2C: address error"},
    {-2011, "USB: device index error"},
    {-2012, "I2C: illegal multiplexer path"},
    {-2013, "I2C: illegal multiplexer level"},
    {-2014, "I2C: illegal slot id"},
    {-2015, "FRAM: no uptime counter"},
    {-2020, "FRAM: blockwrite error"},
    {-2021, "FRAM: blockread error"},
    {-2022, "FRAM: CRC blockcheck error"},
    {-2023, "RAM: block allocation error"},
    {-2024, "RAM: secure memory handling error"},
    // Command lists
    {-2100, "I2C: initialising command execution error"},
    {-2101, "I2C: fetching initialising commands error"},
    {-2102, "I2C: writing initialising commands error"},
    {-2200, "I2C: module calibrating error"},
    {-2201, "I2C: fetching calibrating commands error"},
    {-2202, "I2C: writing calibrating commands error"},
    // Module-data file
    {-2301, "DCL: file open error"},
    {-2302, "DCL: wrong file length"},
    {-2303, "DCL: file read error"},
    {-2304, "FRAM: is write protected"},
    {-2305, "DCL: file specifies different moduletype"},
    {-2306, "DCL: file specifies different serial number"},
    // Transfers
    {-3001, "I2C: invalid argument"},
    {-3002, "I2C: no acknowledge on write adressbyte"},
    {-3003, "I2C: no acknowledge on read adressbyte"},
    {-3004, "I2C: no acknowledge on write databyte"},
    {-3005, "I2C: read back error"},
    {-3006, "I2C: read error"},
    {-3007, "I2C: write error"},
    {-3009, "I/O: file error"},
    {-3014, "I2C: multiplexer error"},
    {-3015, "I2C: multiplexer path error"},
    // USB layer
    {-3200, "USB: init failed"},
    {-3201, "USB: invalid argument"},
    {-3202, "USB: device still open"},
    {-3203, "USB: not enough memory"},
    {-3204, "USB: open failed"},
    {-3205, "USB: get descriptor failed"},
    {-3206, "USB: inappropriate device"},
    {-3207, "USB: busy device"},
    {-3208, "USB: invalid handle"},
    {-3209, "USB: invalid descriptor buffer"},
    {-3210, "USB: IOCTRL failed"},
    {-3211, "USB: VCmd failed"},
    {-3212, "USB: no such pipe"},
    {-3213, "USB: register notification failed"},
    {-3214, "USB: unknown device"},
    {-3215, "USB: wrong driver (version)"},
    {-3216, "USB: windows error"},
    {-3217, "USB: device not open"},
    {-3256, "I2C: device error"},
    // Meter module
    {-3501, "RDX1: ADC tables not found"},
    {-3502, "RDX1: ADC overflow"},
    {-3503, "RDX1: ADC underflow"},
    // Controller
    {-4001, "KGD: voltage limits table not found"},
    {-4002, "KGD: voltage scaling list not found"},
    {-4003, "KGD: repeatedly measured voltage failure"},
    {-4010, "KGD: power supply line 0: voltage too low"},
    {-4011, "KGD: power supply line 1: voltage too low"},
    {-4012, "KGD: power supply line 2: voltage too low"},
    {-4013, "KGD: power supply line 3: voltage too low"},
    {-4014, "KGD: power supply line 4: voltage too low"},
    {-4015, "KGD: power supply line 5: voltage too low"},
    {-4016, "KGD: power supply line 6: voltage too low"},
    {-4017, "KGD: power supply line 7: voltage too low"},
    {-4020, "KGD: power supply line 0: voltage too high"},
    {-4021, "KGD: power supply line 1: voltage too high"},
    {-4022, "KGD: power supply line 2: voltage too high"},
    {-4023, "KGD: power supply line 3: voltage too high"},
    {-4024, "KGD: power supply line 4: voltage too high"},
    {-4025, "KGD: power supply line 5: voltage too high"},
    {-4026, "KGD: power supply line 6: voltage too high"},
    {-4027, "KGD: power supply line 7: voltage too high"},
    {-4030, "KGD: power supply laser turning-off-voltage too high"},
    {-4040, "KGD: invalid temperature table count"},
    {-4041, "KGD: tconfg table read failed"},
    {-4042, "KGD: invalid number of table entries"},
    {-4043, "KGD: invalid timertick value"},
    {-4044, "KGD: invalid temperature value table"},
    {-4045, "KGD: invalid DAC control table A"},
    {-4046, "KGD: invalid DAC control table B"},
    {-4047, "KGD: temperature table read failed"},
    // Oscillator
    {-5001, "CKG: int. oscillator's freq.-list not found"},
    {-5002, "CKG: trigger mode list not found"},
    {-5003, "CKG: trigger level not found"},
    {-5004, "CKG: predivider, pretrigger or triggermask not found"},
    {-5005, "CKG: burstlength not found"},
    {-5006, "CKG: output and sync enable not found"},
    {-5007, "CKG: trigger level out of bounds"},
    {-5008, "CKG: illegal frequency / triggermode"},
    {-5009, "CKG: illegal frequency divider"},
    {-5010, "CKG: illegal presync (greater than divider)"},
    {-5011, "CKG: illegal burst length (>/= 2^24 or < 0)"},
    {-5012, "CKG: AUX I/O control data not found"},
    {-5013, "CKG: illegal AUX output control data"},
    {-5014, "CKG: illegal AUX input control data"},
    // Oscillator with delay
    {-5051, "CKGX: int. oscillator's freq.-list not found"},
    {-5052, "CKGX: trigger mode list not found"},
    {-5053, "CKGX: trigger level not found"},
    {-5054, "CKGX: predivider, pretrigger or triggermask not found"},
    {-5055, "CKGX: burstlength not found"},
    {-5056, "CKGX: output and sync enable not found"},
    {-5057, "CKGX: trigger level out of bounds"},
    {-5058, "CKGX: illegal frequency / triggermode"},
    {-5059, "CKGX: illegal frequency divider"},
    {-5060, "CKGX: illegal presync (greater than divider)"},
    {-5061, "CKGX: illegal burst length (>/= 2^24 or < 0)"},
    {-5062, "CKGX: AUX I/O control data not found"},
    {-5063, "CKGX: illegal AUX output control data"},
    {-5064, "CKGX: illegal AUX input control data"},
    {-5071, "CKGX: illegal output multiplexer control data"},
    {-5072, "CKGX: output delay data not found"},
    {-5073, "CKGX: illegal output delay data"},
    {-5074, "CKGX: delay not allowed in current trigger mode"},
    {-5075, "CKGX: device initializing"},
    {-5076, "CKGX: device busy"},
    {-5077, "CKGX: PLL not locked"},
    {-5080, "CKGX: firmware update failed"},
    {-5081, "CKGX: firmware CRC check failed"},
    // Oscillator-with-delay hardware
    {-5101, "CKGX HW: triggersource error"},
    {-5102, "CKGX HW: sychronize now error"},
    {-5103, "CKGX HW: SYNC range error"},
    {-5104, "CKGX HW: illegal output multiplexer control data"},
    {-5105, "CKGX HW: set delay error"},
    {-5106, "CKGX HW: AUX I/O command error"},
    {-5107, "CKGX HW: PLL not stable"},
    {-5108, "CKGX HW: burst length error"},
    {-5109, "CKGX HW: output multiplexer command error"},
    {-5110, "CKGX HW: coarse delay set error"},
    {-5111, "CKGX HW: fine delay set error"},
    {-5112, "CKGX HW: firmware EPROM error"},
    {-5113, "CKGX HW: CRC error on writing firmware"},
    {-5114, "CKGX HW: calibration data not found"},
    {-5115, "CKGX HW: wrong external frequency"},
    {-5116, "CKGX HW: external frequency not stable"},
    // Laser-head drivers
    {-6001, "HDX: illegal frequency / triggermode"},
    {-6002, "HDX: illegal intensity (> 100% or < 0%)"},
    {-6003, "HDX: illegal head type"},
    {-6501, "NHX: illegal intensity (> 100% or < 0%)"},
    {-6502, "NHX: power scale tables not found"},
    {-6503, "NHX: illegal head type"},
    // Visible-UV and visible-IR lasers
    {-6511, "KYR/DOV: scaling tables not found"},
    {-6512, "KYR/DOV: device type not found"},
    {-6513, "KYR/DOV: illegal trigger source index"},
    {-6514, "KYR/DOV: illegal frequency divider index"},
    {-6515, "KYR/DOV: illegal trigger level value"},
    {-6516, "KYR/DOV: trigger data not found"},
    {-6517, "KYR/DOV: illegal pump register read index"},
    {-6518, "KYR/DOV: illegal pump register write index"},
    {-6519, "KYR/DOV: intensity data not found"},
    {-6520, "KYR/DOV: illegal intensity data"},
    {-6521, "KYR/DOV: unsupported option"},
    // Three-wavelength laser
    {-6531, "SLV: UI-constants tables not found"},
    {-6532, "SLV: wavelengths table not found"},
    {-6533, "SLV: illegal wavelength index"},
    {-6534, "SLV: error on writing wavelength index"},
    {-6535, "SLV: operation mode texts not found"},
    {-6536, "SLV: operation mode commands not found"},
    {-6537, "SLV: illegal operation mode index"},
    {-6538, "SLV: error on writing operation mode index"},
    {-6539, "SLV: trigger source texts not found"},
    {-6540, "SLV: trigger source commands not found"},
    {-6541, "SLV: illegal trigger source index"},
    {-6542, "SLV: error on writing trigger source index"},
    {-6543, "SLV: illegal trigger level"},
    {-6544, "SLV: error on writing trigger level"},
    {-6545, "SLV: illegal intensity data"},
    {-6546, "SLV: error on writing intensity data"},
    {-6547, "SLV: illegal frequency data"},
    {-6548, "SLV: error on writing frequency data"},
    {-6549, "SLV: illegal gating data"},
    {-6550, "SLV: error on writing gating data"},
    // Pulse waveform
    {-6701, "PFX: calibration tables not found"},
    {-6702, "PFX: illegal curve index"},
    {-6703, "PFX: illegal timebase range index"},
    {-6704, "PFX: illegal pulse amplitude"},
    {-6705, "PFX: illegal ramp slew rate"},
    {-6706, "PFX: illegal pulse start delay"},
    {-6707, "PFX: illegal ramp start delay"},
    {-6708, "PFX: illegal wave stop delay"},
    {-6709, "PFX: illegal tablename"},
    {-6710, "PFX: illegal table index"},
    {-6711, "PFX: illegal table field"},
    {-6712, "PFX: ext. attenuation not found"},
    {-6713, "PFX: illegal attenuation value"},
    // Temperature and bias
    {-6751, "TBX: UI-constants not found"},
    {-6752, "TBX: temperature calibration table not found"},
    {-6753, "TBX: bias voltage calibration table not found"},
    {-6754, "TBX: illegal temperature"},
    {-6755, "TBX: illegal bias voltage"},
    // Supercontinuum pump
    {-7001, "AGX: illegal input value"},
    {-7006, "AGX: value out of bounds"},
    {-7011, "AGX FW: out of memory"},
    {-7013, "AGX FW: update failed"},
    {-7014, "AGX FW: CRC check failed"},
    {-7015, "AGX FW: flash deletion failed"},
    {-7017, "AGX FW: function not implemented"},
    {-7021, "AGX FW: file open error"},
    {-7022, "AGX FW: file read error"},
    // Seed module
    {-7051, "TRX: scaling tables not found"},
    {-7052, "TRX: illegal trigger mode"},
    {-7053, "TRX: illegal trigger level value"},
    {-7054, "TRX: illegal correction value"},
    {-7055, "TRX: trigger data not found"},
    {-7056, "TRX: correction data command not found"},
    // Wavelength selector
    {-7101, "BPX: scaling tables not found"},
    {-7102, "BPX: illegal HW moduletype"},
    {-7103, "BPX: module not functional"},
    {-7104, "BPX: illegal center wavelength"},
    {-7105, "BPX: illegal bandwidth"},
    {-7106, "BPX: value out of bounds"},
    {-7107, "BPX: module busy"},
    {-7109, "BPX FW: wrong component answering"},
    {-7110, "BPX FW: unknown HW moduletype"},
    {-7111, "BPX FW: out of memory"},
    {-7112, "BPX FW: version conflict"},
    {-7113, "BPX FW: update failed"},
    {-7114, "BPX FW: CRC check failed"},
    {-7115, "BPX FW: error on flash deletion"},
    {-7116, "BPX FW: calibration mode error"},
    {-7117, "BPX FW: function not implemented"},
    {-7118, "BPX FW: wrong calibration table entry"},
    {-7119, "BPX FW: insufficient calibration table size"},
    {-7151, "BPX FW: file open error"},
    {-7152, "BPX FW: file read error"},
    // Wavelength-selector hardware
    {-7207, "BPX HW: module 0: I2C failure"},
    {-7208, "BPX HW: module 0: init failure"},
    {-7307, "BPX HW: module 1: I2C failure"},
    {-7308, "BPX HW: module 1: init failure"},
    {-7407, "BPX HW: module 2: I2C failure"},
    {-7408, "BPX HW: module 2: init failure"},
    // Library
    {-9001, "LIB: too many USB handles"},
    {-9002, "LIB: illegal device index"},
    {-9003, "LIB: USB device open error"},
    {-9004, "LIB: USB device busy or blocked"},
    {-9005, "LIB: USB device already opened"},
    {-9006, "LIB: unknown USB handle"},
    {-9007, "LIB: KGD 614 module not found"},
    {-9008, "LIB: illegal slot number"},
    {-9009, "LIB: referenced slot is not in use"},
    {-9010, "LIB: this is no KGD 614 module"},
    {-9011, "LIB: this is no CKG 614 module"},
    {-9012, "LIB: this is no HDX 614 module"},
    {-9013, "LIB: this is no NHX 614 module"},
    {-9014, "LIB: this is no PFX 614 module"},
    {-9015, "LIB: this is no TRX module"},
    {-9016, "LIB: this is no BPX module"},
    {-9017, "LIB: this is no AGX module"},
    {-9018, "LIB: this is no RDX1 (metermodule w. shuttercontrol)"},
    {-9019, "LIB: this is no CKG 614 X module"},
    {-9020, "LIB: no map found"},
    {-9021, "LIB: this is no RDX8 (eightfold metermodule)"},
    {-9022, "LIB: this is no TBX 614 module"},
    {-9023, "LIB: this is no KYR nor DOV module"},
    {-9024, "LIB: this is no SLV module"},
    {-9025, "LIB: device changed, re-initialise USB device list"},
    {-9026, "LIB: inappropriate USB device"},
    {-9090, "LIB: wrong USB driver version"},
    {-9900, "LIB: unknown function"},
    {-9910, "LIB: illegal parameter on function call"},
    {-9999, "LIB: unknown error code"},
};

// Demands a strictly falling order, so two rows with the same code fail as well: the search would
// reach only the first of them. Each row is compared with the one before it, which is why the loop
// starts at 1.
constexpr bool SortedByFallingCode() {
    for (std::size_t i = 1; i < std::size(kTexts); ++i)
        if (kTexts[i - 1].code <= kTexts[i].code) return false;
    return true;
}
// A row added in the wrong place stops the build here; otherwise the search could miss codes that
// are in the table.
static_assert(SortedByFallingCode(), "error table must be sorted by falling code");

// Compares with >= because length() does not count the terminating zero: a text of exactly
// kErrorTextSize characters would need one byte more than the buffer has, and snprintf would cut
// off its last character without notice.
constexpr bool FitsBuffer() {
    for (const ErrorText& e : kTexts)
        if (std::char_traits<char>::length(e.text) >= kErrorTextSize) return false;
    return true;
}
static_assert(FitsBuffer(), "every error text must fit its buffer");

// Returns the table's own text for an exact match and null for any other code. It does not know
// the composed wavelength-selector messages, so a null here does not yet mean that the code is
// unknown.
const char* findText(int code) {
    const ErrorText* end = std::end(kTexts);
    // Since the codes fall, the comparison is turned round: rows with a code greater than the
    // wanted one count as lying before it. The search therefore stops at the first row whose code
    // is equal or lower; for -2016, which has no row, that is -2020.
    const ErrorText* it = std::lower_bound(std::begin(kTexts), end, code,
                                           [](const ErrorText& e, int c) { return e.code > c; });
    // The end test must come first, because a code below -9999 runs past the last row and there is
    // nothing to read. A positive code stops at the first row, 0, and fails the comparison.
    return (it != end && it->code == code) ? it->text : nullptr;
}

// The wavelength selector reports hardware faults as -7200 - (module * 100 + motor * 10 + fault);
// their texts are composed from the three digits.
constexpr int kSelectorHwFirst = -7201;
// The codes fall, so "first" is the larger number. The range gives digit values from 1 to 299,
// which limits the module to 0, 1 or 2; -7200 itself lies outside.
constexpr int kSelectorHwLast = -7499;

// Indexed by the fault digit, 0 to 6. The order is therefore part of the code's meaning, and a
// change in the number of entries has to go together with the limit on fault in
// ComposeSelectorHwText.
const char* const kSelectorFaults[] = {
    "data not found",  // only for a single motor
    "init timeout", "plausi check", "DAC set current", "timeout", "flash write error", "out of bounds",
};

// Expects a code within kSelectorHwFirst to kSelectorHwLast and a buffer of kErrorTextSize bytes
// that is not null; DecodeErrorCode sees to the range and replaces a null buffer. A text is
// written on every path, also when the digits make no valid combination and -9999 is returned.
int16_t ComposeSelectorHwText(int code, char* text) {
    // For -7312, n is 112: module 1, motor 1, fault 2, which gives "BPX HW: module 1, motor 1:
    // plausi check".
    const int n = -7200 - code;
    const int module = n / 100;
    const int motor = (n / 10) % 10;
    const int fault = n % 10;
    // Motor digits 1 to 3 name a motor and 0 stands for all of them. A higher digit is turned down
    // before the fault is looked at, so -7247 (motor 4, fault 7) gets this general wording and not
    // the "BPX HW:" one below.
    if (motor > 3) {
        std::snprintf(text, kErrorTextSize, "unknown error code");
        return err::kLibUnknownError;
    }
    // Keeps the index into kSelectorFaults within its seven entries. Fault 0 needs a particular
    // motor: -7310 gives "module 1, motor 1: data not found", while -7300, with motor and fault
    // both 0, is reported as unknown.
    if (fault > 6 || (fault == 0 && motor == 0)) {
        std::snprintf(text, kErrorTextSize, "BPX HW: unknown error code");
        return err::kLibUnknownError;
    }
    // The longer of the two forms, ", all motors", takes 13 bytes with its terminating zero, so 16
    // are enough; the motor number is a single digit by now.
    char motorPart[16];
    if (motor == 0)
        std::snprintf(motorPart, sizeof motorPart, ", all motors");
    else
        std::snprintf(motorPart, sizeof motorPart, ", motor %d", motor);
    // The longest result, with "all motors" and "flash write error", has 47 characters. The table
    // already holds a text of 53, so the buffer size that FitsBuffer enforces covers this message
    // too.
    std::snprintf(text, kErrorTextSize, "BPX HW: module %d%s: %s", module, motorPart, kSelectorFaults[fault]);
    // A composed message counts as a known code, just like a row of the table.
    return err::kOk;
}

}  // namespace

// The return value speaks about the lookup, not about the error passed in: 0 when a text belongs
// to the code, -9999 when not. A buffer that is passed must have room for kErrorTextSize bytes, as
// that is the limit given to snprintf whatever its real size.
int16_t DecodeErrorCode(int code, char* text) {
    char scratch[kErrorTextSize];
    // With a null text the message goes into the local buffer and is dropped, so a caller can ask
    // merely whether a code is known.
    char* out = text ? text : scratch;
    const char* known = findText(code);
    // The table has to be asked first. It holds rows of its own inside this range, such as -7207
    // "I2C failure" and -7208 "init failure", whose fault digits 7 and 8 the composer would report
    // as unknown.
    if (!known && code <= kSelectorHwFirst && code >= kSelectorHwLast) return ComposeSelectorHwText(code, out);
    // The text goes through "%s" because some rows contain a percent sign, as in "(> 100% or <
    // 0%)", which would be taken for a conversion if the text were the format itself. The fallback
    // needs the -9999 row to stay in the table; without it a null pointer would be passed to "%s".
    std::snprintf(out, kErrorTextSize, "%s", known ? known : findText(err::kLibUnknownError));
    // Passing -9999 itself returns 0, since it has a row. A code without one, such as -9027 or
    // -3349, gets the same text but returns -9999, so only the return value tells the two cases
    // apart.
    return known ? err::kOk : err::kLibUnknownError;
}
