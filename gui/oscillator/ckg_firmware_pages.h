// The delay oscillator's flash pages as the oscillator frame keeps them: copies of the firmware
// header's sector, of the hardware descriptor and of the calibration table, their checks, the
// firmware image files, and the six service functions behind the frame's buttons. Widget-free:
// the frame hands in what it shows (protocol, progress text, panel enable) as hooks; message
// boxes go through the program's ShowMessageBox.
#pragma once

#include "ckgx_image_file.h"
#include "orvex2_lib.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

namespace ckgx_pages {

using ckgx_image::kFormatWord;
using ckgx_image::kMaxImageBytes;
using ckgx_image::kPageSize;
using ckgx_image::kRecordSize;  // firmware header and hardware descriptor
constexpr int kSectorPages = 256;
constexpr int kPageCount = 0x4000;
constexpr uint16_t kDescriptorPage = 0x3F00;
constexpr uint16_t kCalTablePage = 0x3F01;
static_assert(kMaxImageBytes == int64_t(kDescriptorPage) * kPageSize);
constexpr int kRecordChecked = 180;    // bytes the record's check field covers
constexpr int kTableChecked = 252;     // bytes the table's check field covers
constexpr uint32_t kLegacyStart = 0x0000FFFF;  // start value of checks made by older tools
constexpr int kCalSets = 15, kCalStates = 16, kCalCells = 240;

extern const char* const kFirmwareTag;    // "VMFWCKGX"
extern const char* const kDescriptorTag;  // "VMHWCKGX"
extern const char* const kCalTableTag;    // "CKGXCALT"
extern const char* const kFirmwareNamePattern;

enum class TPageCheck { Invalid, Valid, ValidLegacy };

// Tag and check of a page whose check field ends at `checkedBytes` + 4.
TPageCheck CheckPage(const T_CKGX_FW_PAGE& page, const char* tag, int checkedBytes);
// Writes the check field behind the first `checkedBytes` bytes (start value 0).
void SetCheckField(T_CKGX_FW_PAGE& page, int checkedBytes);
// 256 bytes 0xFF, then tag, format word, one set of one state; no check field.
T_CKGX_FW_PAGE DefaultCalTable();

// "1.3" for 0x0103.
QString VersionWordText(uint16_t word);
// The versions a firmware file's name (without folder) carries; false when it does not match.
bool ParseFirmwareFileName(const QString& name, uint16_t& pcbVersion, uint16_t& fwVersion);

}  // namespace ckgx_pages

// What the service functions show outside themselves; every hook may be left empty.
struct TCkgServiceHooks {
    std::function<void(const QString&)> Log;        // one protocol line
    std::function<void(bool lineBefore)> Marker;    // the "~" marker line with the time
    std::function<void(const QString&)> Progress;   // the progress label
    std::function<void(bool)> EnableControls;       // the main form's right panel
    std::function<void()> ProcessMessages;          // keeps the window alive in long loops
    std::function<void()> CalTableChanged;          // the table copy changed: refresh the grid
};

class TCkgFirmwarePages {
public:
    explicit TCkgFirmwarePages(TCkgServiceHooks hooks = {});

    // The page copies; Init fills them, the service functions keep them in step with the module.
    std::array<T_CKGX_FW_PAGE, ckgx_pages::kSectorPages> Sector00_CKGX{};
    T_CKGX_FW_PAGE& Page0000_CKGX() { return Sector00_CKGX[0]; }
    const T_CKGX_FW_PAGE& Page0000_CKGX() const { return Sector00_CKGX[0]; }
    T_CKGX_FW_PAGE Page3F00_CKGX{};
    T_CKGX_FW_PAGE Page3F01_CKGX{};

    // The page reading of the frame's Init: pages 0, 0x3F00 and 0x3F01, judged; an invalid
    // header or descriptor copy becomes zero, an invalid table the default table.
    void ReadAll(int dev, int slot);
    bool FirmwareHeaderValid() const { return FHeaderCheck != ckgx_pages::TPageCheck::Invalid; }
    bool DescriptorValid() const { return FDescriptorCheck != ckgx_pages::TPageCheck::Invalid; }
    bool CalTableValid() const { return FTableCheck != ckgx_pages::TPageCheck::Invalid; }
    // Init met a page checked with the legacy start value ("Repair CRCs" is offered).
    bool NeedsCrcRepair() const;

    // The table copy as the calibration grid edits it.
    int SetsCount() const { return Page3F01_CKGX.data[10]; }
    int StatesCount() const { return Page3F01_CKGX.data[11]; }
    void SetCounts(int sets, int states);
    int8_t StateValue(int cell) const;  // cell 0..239: row = bits 4..7, column = bits 0..3
    void SetStateValue(int cell, int value);

    // The service buttons. Each returns true when it did what it set out to do.
    bool BackUpFW(int dev, int slot);
    bool UpdateFW(int dev, int slot, const QString& filePath);
    // Asks, then erases the descriptor keeping the table; true when confirmed (the frame then
    // runs its update, which offers to build a new descriptor).
    bool ResetHWDescr(int dev, int slot);
    bool RepairCRCs(int dev, int slot);
    bool SaveCalTable(int dev, int slot, double setsCount, double statesCount);
    bool Calibrate(int dev, int slot, double parameter);

    // Where the origin tag and the back-up file come from; set by the frame, changed by tests.
    QString MakerNetworkFolder;  // "VM." origin when this folder exists, else "NV."
    QString UserName;            // the logged-on user
    QString BackUpFolder;        // the local application-data folder + Velmora/Beamdesk
    QString LastBackUpFile;      // the file the last back-up wrote

private:
    QString OriginText() const;
    void Progress(const QString& text) const;
    void Log(const QString& line) const;
    void Marker(bool lineBefore) const;
    void LogPageFailure(const char* what, int page, int code) const;

    TCkgServiceHooks FHooks;
    ckgx_pages::TPageCheck FHeaderCheck = ckgx_pages::TPageCheck::Invalid;
    ckgx_pages::TPageCheck FDescriptorCheck = ckgx_pages::TPageCheck::Invalid;
    ckgx_pages::TPageCheck FTableCheck = ckgx_pages::TPageCheck::Invalid;
};
