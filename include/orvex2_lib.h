/* Orvex2_Lib: the C interface of the device library.

   Every function returns an int: 0 for success, a negative error code otherwise
   (ORVEX2_LIB_DecodeError gives its text). Functions take the device index first and the slot
   number second, inputs before output pointers, and fill buffers the caller owns. Calls must
   not overlap: one client thread.

   Families are added below one section each; every function here has its line in
   lib/exports.list. */
#ifndef ORVEX2_LIB_H
#define ORVEX2_LIB_H

#include <stdint.h>

#include "orvex2_platform.h"

/* Device indexes 0..7 name the open devices. */
#define ORVEX2_DEVICE_COUNT 8
/* Slot number of the backplane. */
#define ORVEX2_SLOT_BACKPLANE (-1)

/* Buffer sizes of the texts that cross the interface. */
#define ORVEX2_PRODUCT_TEXT_SIZE 33 /* 32 characters */
#define ORVEX2_SERIAL_TEXT_SIZE 13  /* 12 characters */

/* Codes of the checks every device- and slot-addressed function begins with. */
#define ORVEX2_ERR_UNKNOWN_HANDLE (-9006)    /* index outside 0..7 or not open */
#define ORVEX2_ERR_ILLEGAL_SLOT (-9008)      /* slot number outside the frame */
#define ORVEX2_ERR_SLOT_NOT_IN_USE (-9009)   /* no module in the slot */
#define ORVEX2_ERR_NO_MAP (-9020)            /* no module map read for the device */
/* Codes of ORVEX2_USB_OpenDevice a caller tells apart. */
#define ORVEX2_ERR_BUSY (-9004)              /* device busy or held by another program */
#define ORVEX2_ERR_ALREADY_OPEN (-9005)      /* device already open */
#define ORVEX2_ERR_WRONG_DRIVER (-9090)      /* wrong USB driver (version) */

/* ---- ORVEX2_LIB_: library version, Wine flag, error texts, checksums --------------------- */

#define ORVEX2_LIB_VERSION_TEXT_SIZE 11  /* "1.2.64.853" */
#define ORVEX2_LIB_USB_VERSION_TEXT_SIZE 4
#define ORVEX2_ERROR_TEXT_SIZE 54        /* longest error text */

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_LIB_GetVersion(char* text);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_LIB_GetLibUSBVersion(char* text);
/* isWine: 1 when the USB calls go to the bridge onto libusb, else 0. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_LIB_IsRunningOnWine(uint8_t* isWine);
/* 0 for a code with a text of its own, -9999 otherwise; the text is written either way. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_LIB_DecodeError(int code, char* text);
/* CRC-16 (polynomial 0x1021, MSB first; start 0xFFFF runs as 0x1D0F): 0..0xFFFF. The flag is
   ignored. Bound by callers as ORVEX2_LIB_Block_CRC. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_LIB_B2F3B177(int flag, int start, const uint8_t* data, unsigned int count);
/* CRC-32 (reflected, polynomial 0xEDB88320); a previous result as start continues it. Bound
   by callers as ORVEX2_LIB_Block_CRC32. */
ORVEX2_EXPORT unsigned int ORVEX2_CALL ORVEX2_LIB_9D2CFBCE(int flag, unsigned int start, const uint8_t* data,
                                                          unsigned int count);

/* ---- ORVEX2_USB_: open, close, string descriptors, driver information --------------------- */

#define ORVEX2_STR_DESCRIPTOR_TEXT_SIZE 163  /* four descriptors of 39 characters, ", " between */
#define ORVEX2_DESCRIPTOR_TEXT_SIZE 40
#define ORVEX2_DRIVER_VERSION_TEXT_SIZE 24
#define ORVEX2_DRIVER_DATE_TEXT_SIZE 11
#define ORVEX2_DRIVER_SERVICE_TEXT_SIZE 256

/* product (ORVEX2_PRODUCT_TEXT_SIZE) and serial (ORVEX2_SERIAL_TEXT_SIZE): in, a filter or
   empty (a remark after "//" and trailing blanks do not count); out, the device's texts.
   -9001 eight devices open, -9003 open failed, -9004 busy or held elsewhere, -9005 already
   open, -9025 product or serial differ, -9026 another device, -9090 wrong driver (version).
   After -9004, -9005, -9025 and -9026 the index counts as open until closed. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_USB_OpenDevice(int dev, char* product, char* serial);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_USB_CloseDevice(int dev);
/* Asks the USB layer whether it holds the index open (no check of the library's table). */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_USB_IsOpenDevice(int dev, uint8_t* isOpen);
/* String descriptors 1 to 4 joined by ", " (ORVEX2_STR_DESCRIPTOR_TEXT_SIZE bytes). */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_USB_GetStrDescriptor(int dev, char* text);
/* One string descriptor (ORVEX2_DESCRIPTOR_TEXT_SIZE bytes). */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_USB_GetStrDescrByIdx(int dev, uint8_t index, char* text);
/* Opens the index for its product and serial texts and closes it again; an index this process
   holds open is answered from its session and stays open. -9027: a device of another kind. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_USB_OpenGetSerNumAndClose(int dev, char* product, char* serial);
/* The installed driver of the family's devices; USB-layer codes (-201..-216) as they are. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_USB_GetDriverInfo(int dev, char* version, char* date, char* service);

/* ---- ORVEX2_FWR_: firmware version and last error ---------------------------------------- */

#define ORVEX2_FW_VERSION_TEXT_SIZE 14     /* "major.minor.build" */
#define ORVEX2_FW_CONDITION_TEXT_SIZE 55
#define ORVEX2_FW_PHASE_NAME_SIZE 24

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_FWR_GetVersion(int dev, char* text);
/* The firmware's record of the last error it met while starting the frame; no map needed. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_FWR_GetLastError(int dev, int* errorCode, int* phase, int* location, int* slot,
                                                     char* condition);
/* 0 for a known phase, -1006 with "unknown phase!" otherwise. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_FWR_DecodeErrPhaseName(int phase, char* text);

/* ---- ORVEX2_FWR_: module map and working modes ------------------------------------------ */

/* Working modes: 0 every change is stored in the module at once; 1 changes go to the modules
   only and the firmware is told (firmware newer than 1.05 build 419); 2 the same, handled by
   the library alone. Modes 1 and 2 are entered from 0 only. */
typedef enum {
    ORVEX2_FWR_WORKINGMODE_STAY_PERMANENT = 0,
    ORVEX2_FWR_WORKINGMODE_VOLATILE = 1,
    ORVEX2_FWR_WORKINGMODE_FAST_UPDATING = 2
} T_ORVEX2_FWR_WORKINGMODE;

/* Reads the module map (restarting the firmware when asked or when the working mode is not 0);
   moduleCount receives the number of entries. -9007: no controller in the map (the map is
   read all the same). */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_FWR_GetModuleMap(int dev, int performRestart, int* moduleCount);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_FWR_FreeModuleMap(int dev);
/* slot: the lowest primary slot of the entry, 0 when none (a secondary module). */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_FWR_GetModuleInfoByMapIdx(int dev, int mapIdx, int* slot, uint8_t* isPrimary,
                                                              uint8_t* isBackplane, uint8_t* hasUptimeCounter);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_FWR_GetUptimeInfoByMapIdx(int dev, int mapIdx, uint32_t* mainPowerUp,
                                                              uint32_t* activePowerUp, uint32_t* scaledPowerUp);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_FWR_GetWorkingMode(int dev, int* mode);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_FWR_SetWorkingMode(int dev, int mode);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_FWR_StoreAsPermanentValues(int dev);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_FWR_RollBackToPermanentValues(int dev);

/* ---- ORVEX2_FWR_: the support-request text ---------------------------------------------- */

/* Option bits 8..15 count only when the upper 16 bits of the word hold this marker. */
#define ORVEX2_SUPPORT_INTERNAL_MARKER 0x564Du
/* The text of a report for the maker's service, written into buffer (bufferLength bytes,
   terminating zero included): -9006 device not open, -9020 no module map, -2024 the text does
   not fit; else 0 or the code of a failed call. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_FWR_CreateSupportRequestText(int dev, const char* preamble,
                                                                 const char* callingSoftware, unsigned int options,
                                                                 int bufferLength, char* buffer);

/* ---- ORVEX2_COM_: functions of every module ---------------------------------------------- */

#define ORVEX2_MODULE_TYPE_TEXT_SIZE 41  /* longest module-type text */
#define ORVEX2_MODULE_ABBR_SIZE 5
#define ORVEX2_SHORT_INFO_SIZE 9         /* label, release date, revision */
#define ORVEX2_MEMO_SIZE 129
#define ORVEX2_PRESET_COMMENT_SIZE 65
#define ORVEX2_SLOT_PATH_TEXT_SIZE 9     /* "XX,XX,XX" */

/* primary: not 0 for the module in the slot, 0 for its secondary module (a laser head). */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_COM_DecodeModuleType(int type, char* text);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_COM_DecodeModuleTypeAbbr(int type, char* abbreviation);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_COM_GetModuleType(int dev, int slot, int primary, int* type);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_COM_GetSerialNumber(int dev, int slot, int primary, char* serial);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_COM_GetSupplementaryInfos(int dev, int slot, int primary, char* label,
                                                              char* releaseDate, char* revision, char* memo);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_COM_GetFormatVersion(int dev, int slot, int primary, uint16_t* version);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_COM_HasSecondaryModule(int dev, int slot, int* hasSecondary);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_COM_IsWritableModule(int dev, int slot, int primary, uint8_t* writable);
/* Uploads an 8192-byte module-data file; read the module map again afterwards. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_COM_UpdateModuleData(int dev, int slot, int primary, const char* fileName);
/* presetIdx 1 or 2 (recall and info also -1, the default block); comment up to 64 characters. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_COM_SaveAsPreset(int dev, int slot, int primary, int presetIdx,
                                                     const char* comment);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_COM_RecallPreset(int dev, int slot, int primary, int presetIdx);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_COM_GetPresetInfo(int dev, int slot, int primary, int presetIdx, uint8_t* filled,
                                                      char* comment);
/* The multiplexer path of slot 0..999 as "XX,XX,XX"; no map needed. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_COM_Slot2PathString(int dev, int slot, char* text);

/* ---- ORVEX2_KGD_: the controller module -------------------------------------------------- */

/* The controller's supply-monitor calibration, 280 bytes; inputs 0..7 (T_KGD_VoltageIdx). */
typedef struct {
    uint16_t wADCControl[8]; /* low byte: ADC control byte of the input; bit 2 marks a bipolar input */
    uint16_t wMinVoltage[8]; /* lowest acceptable raw reading */
    uint16_t wMaxVoltage[8]; /* highest acceptable raw reading */
    float fADCScale[8];      /* volts per ADC count */
    float fADCOffset[8];     /* volts at count 0 */
    uint8_t bIsBipolar[8];
    char cADCInpNam[8][20];
} T_KGD_VoltageRanges;

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_KGD_GetLaserLocked(int dev, int slot, uint8_t* locked);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_KGD_GetLaserSoftLock(int dev, int slot, uint8_t* softLocked);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_KGD_SetLaserSoftLock(int dev, int slot, uint8_t softLocked);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_KGD_GetPowerAndLaserLEDS(int dev, int slot, uint8_t* powerLED,
                                                             uint8_t* laserActiveLED);

/* ---- ORVEX2_CKG_: the oscillator module (type 0x50) -------------------------------------- */

/* Frequency/trigger modes: 0 external trigger, rising edge; 1 external, falling edge; 2, 3, 4
   internal oscillator A, B, C. Mode texts need ORVEX2_CKG_TEXT_SIZE bytes. Burst lengths are
   arrays of ORVEX2_CKG_BURSTS values below 2^24. AUX-IN control: 0 free running, 1 running on
   AUX IN high, 2 running on AUX IN low (3 input disabled, delay variant only). */
#define ORVEX2_CKG_TEXT_SIZE 32
#define ORVEX2_CKG_BURSTS 8

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKG_DecodeAUXINSequencerCtrl(int value, char* text);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKG_DecodeFreqTrigMode(int dev, int slot, int mode, char* text);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKG_GetFreqTrigMode(int dev, int slot, int* mode);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKG_SetFreqTrigMode(int dev, int slot, int mode);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKG_GetTriggerRange(int dev, int slot, int* lowestMv, int* highestMv);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKG_GetTriggerLevel(int dev, int slot, int* levelMv);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKG_SetTriggerLevel(int dev, int slot, int levelMv);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKG_GetBurstValues(int dev, int slot, uint8_t* divider, uint8_t* preSync,
                                                       uint8_t* syncMask);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKG_SetBurstValues(int dev, int slot, uint8_t divider, uint8_t preSync,
                                                       uint8_t syncMask);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKG_GetBurstLengthArray(int dev, int slot, int* lengths);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKG_SetBurstLengthArray(int dev, int slot, const int* lengths);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKG_GetOutNSyncEnable(int dev, int slot, uint8_t* outputEnable,
                                                          uint8_t* syncEnable, uint8_t* syncInversion);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKG_SetOutNSyncEnable(int dev, int slot, uint8_t outputEnable,
                                                          uint8_t syncEnable, uint8_t syncInversion);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKG_GetAUXIOSequencerCtrl(int dev, int slot, uint8_t* auxOutEnable,
                                                              uint8_t* auxInControl);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKG_SetAUXIOSequencerCtrl(int dev, int slot, uint8_t auxOutEnable,
                                                              uint8_t auxInControl);

/* ---- ORVEX2_CKGX_: the oscillator with delay (type 0x51) --------------------------------- */

/* One page of the module's firmware and descriptor memory. */
typedef struct {
    uint8_t data[256];
} T_CKGX_FW_PAGE;

/* Every set reads the module's status afterwards: a pending hardware error comes back as
   -5101..-5116. Outputs are numbered 0..7; coarse delays are in ns, fine delays in steps. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_DecodeAUXINSequencerCtrl(int value, char* text);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_DecodeFreqTrigMode(int dev, int slot, int mode, char* text);
/* State word bits as text, "OK" for none (ORVEX2_CKGX_STATE_TEXT_SIZE bytes). */
#define ORVEX2_CKGX_STATE_TEXT_SIZE 128
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_DecodeModuleState(int state, char* text);
/* Page numbers: the low 16 bits. Writing the first page of a sector (low byte 0) erases the
   sector first. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_FWReadPage(int dev, int slot, int pageIdx, T_CKGX_FW_PAGE* page);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_FWWritePage(int dev, int slot, int pageIdx, const T_CKGX_FW_PAGE* page);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_GetAUXIOSequencerCtrl(int dev, int slot, uint8_t* auxOutEnable,
                                                               uint8_t* auxInControl);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_GetBurstLengthArray(int dev, int slot, int* lengths);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_GetBurstValues(int dev, int slot, uint16_t* divider, uint8_t* preSync,
                                                        uint8_t* syncMask);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_GetDelayUnits(int dev, int slot, double* coarseStepS, uint8_t* fineSteps);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_GetFWVersion(int dev, int slot, uint32_t* version);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_GetFreqTrigMode(int dev, int slot, int* mode, uint8_t* synchronise);
/* Eight values: temperatures 1..3, voltages 1..4, the AUX value. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_GetHWParams(int dev, int slot, uint16_t* values);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_GetOutNSyncEnable(int dev, int slot, uint8_t* outputEnable,
                                                           uint8_t* syncEnable, uint8_t* syncInversion);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_GetSeqOutputInfos(int dev, int slot, uint8_t output, uint8_t* delayed,
                                                           uint8_t* forcedUndelayed, uint8_t* combination,
                                                           uint8_t* masked, double* coarseDelayNs,
                                                           uint8_t* fineDelay);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_GetStatusError(int dev, int slot, uint16_t* state, int16_t* error);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_GetTrigSyncFreq(int dev, int slot, uint8_t* stable, int* frequencyHz);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_GetTriggerRange(int dev, int slot, int* lowestMv, int* highestMv);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_GetTriggerLevel(int dev, int slot, int* levelMv);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_SetAUXIOSequencerCtrl(int dev, int slot, uint8_t auxOutEnable,
                                                               uint8_t auxInControl);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_SetBurstLengthArray(int dev, int slot, const int* lengths);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_SetBurstValues(int dev, int slot, uint16_t divider, uint8_t preSync,
                                                        uint8_t syncMask);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_SetFreqTrigMode(int dev, int slot, int mode, uint8_t synchronise);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_SetOutNSyncEnable(int dev, int slot, uint8_t outputEnable,
                                                           uint8_t syncEnable, uint8_t syncInversion);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_SetSeqOutputInfos(int dev, int slot, uint8_t output, uint8_t delayed,
                                                           uint8_t combination, uint8_t masked, double coarseDelayNs,
                                                           uint8_t fineDelay);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_SetTriggerLevel(int dev, int slot, int levelMv);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_CKGX_SynchronizeNow(int dev, int slot);

/* ---- ORVEX2_HDX_: the laser-head driver ------------------------------------------------- */

/* Text buffers of the decode functions (the longest text and its zero). */
#define ORVEX2_HDX_FREQ_TRIG_TEXT_SIZE 27
#define ORVEX2_HEAD_TYPE_TEXT_SIZE 18

/* index 0..7: "80 MHz (int.)" .. "falling edge (ext.)"; other: "unknown freq. / trig. mode", -6001. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_HDX_DecodeFreqTrigMode(int index, char* text);
/* headType 0..3: "failure", "LED", "LASER", "none"; other: "unknown head type", -6003. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_HDX_DecodeHeadType(int headType, char* text);
/* Intensity in per mille, 0..1000 (above: -6002). */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_HDX_GetIntensityFineStep(int dev, int slot, uint16_t* fineStep);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_HDX_SetIntensityFineStep(int dev, int slot, uint16_t fineStep);
/* freqTrigIdx 0..7 (above: -6001); pulsedMode 0 continuous, 1 pulsed (above 1 counts as 1);
   headType as read from the module, 0..3. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_HDX_GetPulseParameters(int dev, int slot, int* freqTrigIdx, uint8_t* pulsedMode,
                                                           int* headType);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_HDX_SetPulseParameters(int dev, int slot, uint32_t freqTrigIdx, uint8_t pulsedMode);
/* As above, with the intensity in percent, 0..100 (above: -6002). */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_HDX_GetParameters(int dev, int slot, int* freqTrigIdx, uint8_t* pulsedMode,
                                                      int* headType, uint8_t* intensityPercent);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_HDX_SetParameters(int dev, int slot, uint32_t freqTrigIdx, uint8_t pulsedMode,
                                                      uint8_t intensityPercent);

/* ---- ORVEX2_NHX_: the multi-laser driver ------------------------------------------------ */

/* headType 0..2: "failure", "4 x LED", "4 x laser"; other: "unknown head type", -6503. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_NHX_DecodeHeadType(int headType, char* text);
/* pulsedMode 0 continuous, 1 pulsed (above 1 counts as 1); intensity in percent, 0..100
   (above: -6501). -6502: the module's power tables are missing or unusable. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_NHX_GetParameters(int dev, int slot, uint8_t* pulsedMode, int* headType,
                                                      uint8_t* intensityPercent);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_NHX_SetParameters(int dev, int slot, uint8_t pulsedMode, uint8_t intensityPercent);

/* ---- ORVEX2_TBX_: the temperature and bias module (type 0x61) ---------------------------- */

/* Temperatures in 0.1 degC, bias voltages in per mille of the module's range. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_TBX_GetUIConstants(int dev, int slot, int* tempMin, int* tempMax,
                                                       int* tempResolution);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_TBX_GetTemperature(int dev, int slot, int* temperature);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_TBX_SetTemperature(int dev, int slot, int temperature);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_TBX_GetBiasVoltage(int dev, int slot, int* biasVoltage);

/* ---- ORVEX2_PFX_: the pulse-waveform module (type 0x43) ---------------------------------- */

/* Curves 1 and 2; user values in per mille of the module's user range; time-base ranges 0..2;
   the external attenuation in dB, 0.0 down to -24.0 in steps of 0.1. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_PFX_GetUIConstants(int dev, int slot, uint8_t* ranges, uint16_t* maxAmplitude,
                                                       uint16_t* maxRampSlew, uint16_t* exponentialRamp,
                                                       uint16_t* userMin, uint16_t* userMax, uint16_t* resolution);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_PFX_DecodeRangeIdx(int dev, int slot, int rangeIdx, int* upperNs);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_PFX_GetCurveParams(int dev, int slot, int curve, uint8_t* rangeIdx,
                                                       uint16_t* pulseAmplitude, uint16_t* rampSlewRate,
                                                       uint16_t* pulseStartDelay, uint16_t* rampStartDelay,
                                                       uint16_t* waveStopDelay);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_PFX_SetCurveParams(int dev, int slot, int curve, uint8_t rangeIdx,
                                                       uint16_t pulseAmplitude, uint16_t rampSlewRate,
                                                       uint16_t pulseStartDelay, uint16_t rampStartDelay,
                                                       uint16_t waveStopDelay);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_PFX_GetExtAtten(int dev, int slot, float* attenuationDb);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_PFX_SetExtAtten(int dev, int slot, float attenuationDb);
/* tableTag: "UI_Consts" (rows 0..12) or one of the calibration tables; field 0, or 0 and 1
   (user value, code) for tables of points. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_PFX_GetCalTableVal(int dev, int slot, const char* tableTag, uint8_t row,
                                                       uint8_t field, int16_t* value);

/* ---- ORVEX2_KYR_DOV_: the visible-UV (KYR, type 0x73) and visible-IR (DOV, 0x72) lasers -- */

#define ORVEX2_KYR_DOV_DEVICE_TYPE_TEXT_SIZE 33 /* 32 characters */
#define ORVEX2_KYR_DOV_TRIGGER_TEXT_SIZE 16     /* 15 characters */

/* cwOption, fanOption: 1 when the options text holds "+CW" or "+FAN". */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_KYR_DOV_GetDeviceType(int dev, int slot, char* deviceType, uint8_t* cwOption,
                                                          uint8_t* fanOption);
/* Trigger source 0 and 1 are internal with their dividers (divider -1: the source itself),
   the others external; frequency in Hz, -1 where none applies. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_KYR_DOV_DecodeFreqTrigMode(int dev, int slot, int sourceIdx, int dividerIdx,
                                                               char* text, int* frequency, uint8_t* dividerApplies,
                                                               uint8_t* levelApplies);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_KYR_DOV_GetTrigLevelRange(int dev, int slot, int* maxMv, int* minMv, int* stepMv);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_KYR_DOV_GetTriggerData(int dev, int slot, int* sourceIdx, int* dividerIdx,
                                                           int* levelMv);
/* -1 keeps a value as it is (so a level of -1 mV cannot be set). */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_KYR_DOV_SetTriggerData(int dev, int slot, int sourceIdx, int dividerIdx,
                                                           int levelMv);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_KYR_DOV_GetIntensityRange(int dev, int slot, int* maxPermille, int* minPermille,
                                                              int* stepPermille);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_KYR_DOV_GetIntensity(int dev, int slot, int* permille);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_KYR_DOV_SetIntensity(int dev, int slot, int permille);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_KYR_DOV_GetFan(int dev, int slot, uint8_t* running);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_KYR_DOV_SetFan(int dev, int slot, uint8_t on);

/* ---- ORVEX2_SLV_: the three-wavelength laser (type 0x74) --------------------------------- */

#define ORVEX2_SLV_ID_TEXT_SIZE 7           /* 6 characters */
#define ORVEX2_SLV_LABEL_TEXT_SIZE 9        /* 8 characters */
#define ORVEX2_SLV_FIRMWARE_TEXT_SIZE 12    /* "%d.%d.%d" */
#define ORVEX2_SLV_MODE_TEXT_SIZE 15        /* 14 characters */
#define ORVEX2_SLV_SOURCE_TEXT_SIZE 16      /* 15 characters */

/* Filled by ORVEX2_SLV_GetConstants (114 bytes, packed). Every integer from SelvinWLCount on
   is -1 unless filled; the mode and source fields hold the index whose text names them. */
#pragma pack(push, 1)
typedef struct {
    uint8_t bInitialized;          /* 1 exactly when the call returned 0 */
    uint8_t SelvinWithGateInverse;
    char SelvinModuleID[ORVEX2_SLV_ID_TEXT_SIZE];
    char SelvinModuleType[ORVEX2_SLV_LABEL_TEXT_SIZE];
    char SelvinFWVers[ORVEX2_SLV_FIRMWARE_TEXT_SIZE];
    int32_t SelvinUSBIdx;
    int32_t SelvinSlotId;
    int32_t SelvinWLCount;
    int32_t SelvinWLs[3];
    int32_t SelvinOpModCount;
    int32_t SelvinOpModOff;
    int32_t SelvinOpModNarrow;
    int32_t SelvinOpModBroad;
    int32_t SelvinOpModCW;
    int32_t SelvinOpMod1nsSqr;
    int32_t SelvinOpMod2nsSqr;
    int32_t SelvinOpMod3nsSqr;
    int32_t SelvinOpMod4nsSqr;
    int32_t SelvinTrSrcCount;
    int32_t SelvinTrSrcInt;
    int32_t SelvinTrSrcExtNIM;
    int32_t SelvinTrSrcExtTTL;
    int32_t SelvinTrSrcExtFalling;
    int32_t SelvinTrSrcExtRising;
} T_SLV_Constants;
#pragma pack(pop)

ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_GetConstants(int dev, int slot, T_SLV_Constants* constants);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_GetDeviceInfo(int dev, int slot, char* id, char* label, char* firmware,
                                                      int* wavelengthCount);
/* Wavelength indices 0..count-1; -1 in the intensity calls names the selected wavelength. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_DecodeWavelength(int dev, int slot, int wavelengthIdx, int* nm);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_GetWavelengthIdx(int dev, int slot, int* wavelengthIdx);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_SetWavelengthIdx(int dev, int slot, int wavelengthIdx);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_GetIntensity(int dev, int slot, int wavelengthIdx, uint16_t* permille);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_SetIntensity(int dev, int slot, int wavelengthIdx, uint16_t permille);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_DecodeOperationMode(int dev, int slot, int modeIdx, char* text);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_GetOperationMode(int dev, int slot, int* modeIdx);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_SetOperationMode(int dev, int slot, int modeIdx);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_DecodeTriggerSource(int dev, int slot, int sourceIdx, char* text,
                                                            uint8_t* frequencyApplies, uint8_t* levelApplies);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_GetTriggerSource(int dev, int slot, int* sourceIdx);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_SetTriggerSource(int dev, int slot, int sourceIdx);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_GetFrequencyLimits(int dev, int slot, int* minHz, int* maxHz);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_GetFrequency(int dev, int slot, int* hz);
/* Set to three significant digits (1234567 Hz runs at 1 MHz). */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_SetFrequency(int dev, int slot, int hz);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_GetTriggerLevelLimits(int dev, int slot, int* minMv, int* maxMv,
                                                              int* resolutionMv);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_GetTriggerLevel(int dev, int slot, int* mv);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_SetTriggerLevel(int dev, int slot, int mv);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_GetGatingLimits(int dev, int slot, int* minOnTimeNs, int* maxOnTimeNs,
                                                        int* minOffFactor, int* maxOffFactor);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_GetGatingData(int dev, int slot, int* onTimeNs, int* offFactor);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_SetGatingData(int dev, int slot, int onTimeNs, int offFactor);
/* Gating modes: 0 off, 1 on, 2 inverted gate, 3; modes 2 and 3 need the inverse-gate firmware. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_GetGatingEnabled(int dev, int slot, uint8_t* mode);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_SetGatingEnabled(int dev, int slot, uint8_t mode);
/* capability: 0 or 1; -1 when it could not be read. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_HasInverseGate(int dev, int slot, int16_t* capability);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_GetGateHighImpedance(int dev, int slot, uint8_t* high);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_SLV_SetGateHighImpedance(int dev, int slot, uint8_t high);

/* ---- ORVEX2_AGX_: the supercontinuum pump (type 0x45) ------------------------------------ */

#define ORVEX2_AGX_DESCRIPTION_TEXT_SIZE 33  /* 32 characters */
#define ORVEX2_AGX_STATE_TEXT_SIZE 128

/* Answer of the pump's sensor command: numbers as the module gives them. */
typedef struct T_AGX_SensorData {
    int16_t SensTemp[6];
    uint16_t SensTotCur;
    uint16_t SensOpt1;
    uint16_t SensOpt2;
} T_AGX_SensorData;

typedef struct T_AGX_TemperatureAdjust {
    int16_t AdjTemp[6];
} T_AGX_TemperatureAdjust;

/* Names of the set state bits joined by ", ", "OK" for none. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_AGX_DecodeModuleState(int state, char* text);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_AGX_GetDeviceDescription(int dev, int slot, char* text);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_AGX_GetFWVersion(int dev, int slot, uint32_t* version);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_AGX_GetFiberAmplifierFail(int dev, int slot, uint8_t* failed);
/* Power-on count, then the uptimes over all, since delivery and since the last fibre change (s). */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_AGX_GetOperationTimers(int dev, int slot, uint32_t* powerOnCount,
                                                           uint32_t* uptimeOverall, uint32_t* uptimeDelivery,
                                                           uint32_t* uptimeFibreChange);
/* Output stage in per mille (0..1000); not on the QUENRA pump (-7017). */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_AGX_GetOutputStageControl(int dev, int slot, uint16_t* value);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_AGX_SetOutputStageControl(int dev, int slot, uint16_t value);
/* Pump state 0 boost, 1 eco; pump mode 0 manual, 1 automatic (the state follows the selector). */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_AGX_GetPumpPowerState(int dev, int slot, uint8_t* state, uint8_t* mode);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_AGX_SetPumpPowerState(int dev, int slot, uint8_t state, uint8_t mode);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_AGX_GetSensorData(int dev, int slot, T_AGX_SensorData* data);
/* error: 0, or the module's error code while the state shows one pending. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_AGX_GetStatusError(int dev, int slot, uint16_t* state, int16_t* error);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_AGX_GetTemperatureAdjust(int dev, int slot, T_AGX_TemperatureAdjust* data);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_AGX_ResetFiberAmplifierFail(int dev, int slot, uint8_t reset);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_AGX_SetFRAMWriteProtect(int dev, int slot, uint8_t protect);
/* A firmware file of 1 to 0x40000 bytes. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_AGX_UpdateFirmware(int dev, int slot, const char* fileName);

/* ---- ORVEX2_TRX_: the seed module (type 0x71) -------------------------------------------- */

#define ORVEX2_TRX_NAME_TEXT_SIZE 16  /* 15 characters */

/* Source index from 0; name, frequency and whether the source uses the trigger level. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_TRX_DecodeFreqTrigMode(int dev, int slot, uint8_t index, char* name,
                                                           uint32_t* frequency, uint8_t* levelUsed);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_TRX_GetFRAMWriteProtect(int dev, int slot, uint8_t* isProtected);
/* Trigger levels in mV. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_TRX_GetTrigLevelRange(int dev, int slot, int* highest, int* lowest, int* step);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_TRX_GetTriggerData(int dev, int slot, int* index, int* level);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_TRX_SetFRAMWriteProtect(int dev, int slot, uint8_t protect);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_TRX_SetTriggerData(int dev, int slot, int index, int level);

/* ---- ORVEX2_BPX_: the wavelength selector (type 0x44) ------------------------------------ */

#define ORVEX2_BPX_STATE_TEXT_SIZE 192
#define ORVEX2_BPX_MODULE_TYPE_TEXT_SIZE 15

/* Wavelengths and bandwidths in pm (0 and 0: the full spectrum); beam positions in motor steps. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_DecodeModuleState(int state, char* text);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_DecodeModuleType(int type, char* text);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_GetModuleType(int dev, int slot, int* type);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_GetStatusError(int dev, int slot, uint16_t* state, int16_t* error);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_GetFWVersion(int dev, int slot, uint32_t* version);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_GetParamRanges(int dev, int slot, int* wlUpper, int* wlLower, int* wlStep,
                                                       int* toggleWavelength, int* bwUpper, int* bwLower,
                                                       int* bwStep, int* beamUpper, int* beamLower, int* beamStep);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_GetParameters(int dev, int slot, uint32_t* wavelength, uint32_t* bandwidth);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_SetParameters(int dev, int slot, uint32_t wavelength, uint32_t bandwidth);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_GetIntensity(int dev, int slot, uint32_t* raw, float* intensity);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_GetBeamPos(int dev, int slot, int16_t* vertical, int16_t* horizontal);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_SetBeamPos(int dev, int slot, int16_t vertical, int16_t horizontal);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_SetCalibrationMode(int dev, int slot, uint8_t mode);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_SetFRAMWriteProtect(int dev, int slot, uint8_t protect);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_GetCalTableSize(int dev, int slot, uint16_t* wavelengths, uint16_t* bandwidths);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_SetCalTableSize(int dev, int slot, uint16_t wavelengths, uint16_t bandwidths,
                                                        uint8_t init);
/* Indexes -1, -1 name the unfiltered point. */
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_GetCalPointInfo(int dev, int slot, int16_t wlIndex, int16_t bwIndex,
                                                        uint32_t* wavelength, uint32_t* bandwidth, int16_t* vertical,
                                                        int16_t* horizontal);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_SetCalPointValues(int dev, int slot, int16_t wlIndex, int16_t bwIndex,
                                                          int16_t vertical, int16_t horizontal);
ORVEX2_EXPORT int ORVEX2_CALL ORVEX2_BPX_UpdateFirmware(int dev, int slot, const char* fileName);

#endif
