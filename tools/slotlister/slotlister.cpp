/*
 * Runs the listing from the command line to the exit code, reading the devices through the library
 * and printing through the listing functions. RunSlotlister parses the options, probes the devices
 * and then gives each chosen index to ListInstance, which opens it, checks the firmware version,
 * has the module map read and prints the blocks in turn. The map must be read before any supply
 * data, because GetVoltages finds a controller by looking up its path in that map. The steps share
 * one running result in the Lister, which becomes the exit code unless a run ends early.
 */
#include "slotlister.h"

#include <cstring>

#include "core/byte_order.h"
#include "core/device_open.h"
#include "core/error_codes.h"
#include "core/firmware_info.h"
#include "core/module_codes.h"
#include "core/module_image.h"
#include "core/module_map.h"
#include "core/paths.h"
#include "core/startup.h"
#include "core/vendor_requests.h"
#include "modules/kgd/kgd_worker.h"
#include "orvex2_lib.h"
#include "slotlister/slotlister_args.h"

namespace slotlister {

namespace {

constexpr uint16_t kProductId = 7;
// Probing covers indexes 0 to 7, the same range that -INST= accepts.
constexpr int kDeviceCount = 8;
// The two open failures of an index without a device ("USB: open device error", "USB: open
// failed").
constexpr int kOpenDeviceError = -2002;
// Besides its partner above, the only open failure that is passed over silently when a range is
// listed.
constexpr int kOpenFailed = -3204;
// The controller whose scaling is applied to the last power-up's readings.
constexpr uint8_t kControllerPath[3] = {0x01, 0x00, 0x00};
// Phases up to "mapping devices": an error logged there leaves the map untrustworthy.
constexpr int kLastMappingPhase = 20;

// Controller-memory words that point to the supply tables of the last power-up, in the order
// actual, minimum, maximum, control.
constexpr uint16_t kSupplyTablePointers[4] = {0xD008, 0xD00A, 0xD00C, 0xD00E};
// Seven inputs of two bytes each, so 14 bytes per table.
constexpr uint8_t kSupplyTableSize = 2 * kListedInputs;
// One past the highest 16-bit address, hence the wider type.
constexpr uint32_t kControllerMemoryEnd = 0x10000;

// Map index of the library's map entry at path, or -1.
int MapIndexOfPath(int dev, const uint8_t path[3]) {
    // This searches the map the library holds, so a path is found only after the module map has
    // been read; the first entry with the path wins.
    const auto& modules = map::Of(dev).modules;
    for (size_t m = 0; m < modules.size(); ++m)
        if (std::memcmp(modules[m].entry.bPath, path, 3) == 0) return int(m);
    return -1;
}

// The actual readings of the inputs by the control bytes in the tables; the controller's path
// is selected. A failing input ends the reading with its code.
int GetActualVoltages(int dev, SupplyTables& t) {
    // The control bytes select how each input is read, so the calibration must have filled them
    // beforehand.
    for (int i = 0; i < kListedInputs; ++i)
        if (int16_t r = kgd::KGD_GetVoltage(dev, i, t.cal.wADCControl, &t.actual[i])) return r;
    return 0;
}

// The module ID (4 characters at 0x1808 of the entry's memory); "????" when unreadable.
void ReadModuleTypeAbbr(int dev, int m, char id[5]) {
    // Five bytes, so the terminating null is in place before the read; the later copy replaces
    // only the four characters and keeps it.
    std::memcpy(id, "????", 5);
    const map::Module* mod = map::ModuleAt(dev, m);
    uint8_t bytes[4];
    if (mod && map::ReadHeader(dev, *mod, image::kTypeAbbreviation, bytes, sizeof bytes) == 0) std::memcpy(id, bytes, 4);
}

// Format word and module ID of map entry m: as the map reading of this run read them, else
// from the module.
void ReadIdentity(int dev, int m, EntryInfo& info) {
    // An entry that was already identified is answered from memory, which saves two reads from the
    // module.
    if (const map::Module* mod = map::ModuleAt(dev, m); mod && mod->identified) {
        info.formatWord = mod->formatVersion;
        std::memcpy(info.moduleId, mod->abbreviation, 5);
        return;
    }
    // An unreadable format word is shown as 0.00, and the module ID is still tried.
    if (image::ReadFormatVersionWord(dev, m, &info.formatWord) != 0) info.formatWord = 0;
    ReadModuleTypeAbbr(dev, m, info.moduleId);
}

// Carries the console, the options and the running result through the listing of all chosen
// devices. Console and options are held by reference and must outlive it.
class Lister {
public:
    Lister(tools::Console& con, const Options& o) : con_(con), o_(o) {}
    // The device table; false when no device answered.
    bool ListDevices();
    // One instance; true when the tool must end at once (code in *exitCode).
    bool ListInstance(int dev, int* exitCode);
    // The code stored last, not the first failure: later steps overwrite it, and so does the
    // opening of the next device.
    int result() const { return R_; }

private:
    void ListLastRestart(int dev, uint8_t record[kFwErrorRecordSize], bool* recordRead);
    void ListPowerUpSupply(int dev);
    void ListMapData(int dev, bool mapRead);
    void ListMapEntry(int dev, int i, const uint8_t* raw);

    tools::Console& con_;
    const Options& o_;
    int R_ = 0;
};

bool Lister::ListDevices() {
    std::FILE* out = con_.out;
    std::fprintf(out, "\t%-10s%-13s%-13s%-13s\n", "inst", "Ser.No.", "Product", "Comment");
    bool found = false;
    // All indexes are probed even if -INST= selects one, so the table shows the whole bus and the
    // run goes on if at least one device answers.
    for (int dev = 0; dev < kDeviceCount; ++dev) {
        char product[kProductTextSize] = "";
        char serial[kSerialTextSize] = "";
        const int r = ProbeDeviceState(dev, kProductId, product, serial);
        if (r == 0) {
            std::fprintf(out, "\t%-10d%-13s%-13s%-13s\n", dev, serial, product, "no error");
            found = true;
        } else if (o_.outputErrors) {
            std::fprintf(out, "\t%d\tError %d\n", dev, r);
        }
    }
    return found;
}

void Lister::ListLastRestart(int dev, uint8_t record[kFwErrorRecordSize], bool* recordRead) {
    // A record that cannot be read stays zero and is not judged.
    std::memset(record, 0, kFwErrorRecordSize);
    uint16_t recordSlot = 0;
    *recordRead = GetLastFwError(dev, record, &recordSlot) == 0;

    // These defaults are what gets printed when the record could not be read: zeros and empty
    // texts.
    int code = 0, phase = 0, location = 0, slot = 0;
    char condition[ORVEX2_FW_CONDITION_TEXT_SIZE + 1] = "";
    char codeText[256] = "";
    char phaseName[64] = "";
    if (*recordRead) {
        // The fields the library would hand out, from the record just read.
        DecodeLastFwError(record, recordSlot, &code, &phase, &location, &slot, condition);
        ORVEX2_LIB_DecodeError(code, codeText);
        int16_t rawPhase;
        // The phase sits in the record as raw bytes; copying it out avoids an unaligned access.
        std::memcpy(&rawPhase, record + kFwErrorPhaseOffset, sizeof rawPhase);
        ORVEX2_FWR_DecodeErrPhaseName(rawPhase, phaseName);
    }
    std::FILE* out = con_.out;
    std::fprintf(out, "\t... last restart logged errcode  %8d   '%s'\n", code, codeText);
    std::fprintf(out, "\t... last restart logged phase    %8d   '%s'\n", phase, phaseName);
    std::fprintf(out, "\t... last restart logged location %8d\n", location);
    std::fprintf(out, "\t... last restart logged condition           '%s'\n", condition);
    std::fprintf(out, "\t... last restart logged slot          %03d\n\n\n", slot);
}

void Lister::ListPowerUpSupply(int dev) {
    std::FILE* out = con_.out;
    SupplyTables tables;
    // Mode 0 brings the scaling, which the power-up tables in controller memory do not contain.
    // The call below adds readings, limits and control bytes to the same object, and only both
    // together make a printable table.
    R_ = GetVoltages(dev, 0, kControllerPath, tables);
    if (R_ == 0) {
        std::fputs("\t... last power-up's powersupply data:\n\n", out);
        R_ = orvex2_FW_GetPowerSupplyData(dev, tables);
        PrintErrorTrace(out, R_, 619, "orvex2_FW_GetPowerSupplyData\n");
        if (R_ == 0) PrintVoltageTable(out, tables);
    } else {
        PrintErrorTrace(out, R_, 625, "orvex2_KGD_GetVoltageScaling %x.%x.%x\n", 1u, 0u, 0u);
    }
}

// Lists one firmware map entry and, for a security module, its live supply table. The index serves
// both as the row in the firmware's table and as the index into the library's map, so this relies
// on both having the same order.
void Lister::ListMapEntry(int dev, int i, const uint8_t* raw) {
    EntryInfo info{};
    info.index = i;
    // The entry begins with its three path bytes, so the raw pointer can stand in for a path here
    // and in GetVoltages below.
    info.slot = PathToSlotId(raw);
    ReadIdentity(dev, i, info);
    std::FILE* out = con_.out;
    PrintMapEntry(out, info, raw);
    if (std::strncmp(info.moduleId, "KGD", 3) != 0) return;
    std::fputs("\t   ... this security module's actual powersupply data:\n", out);
    SupplyTables tables;
    // Mode 1 reads the module's own ranges and its present inputs. A failure is printed and
    // stored, but the loop in ListMapData still goes on to the next entry.
    R_ = GetVoltages(dev, 1, raw, tables);
    if (R_ == 0)
        PrintVoltageTable(out, tables);
    else
        PrintErrorTrace(out, R_, 688,
                        "GetVoltages(DEVIDX_CALL  mapDataTables.pMap[i].bPath) '%2.2hhX,%2.2hhX,%2.2hhX'\n", raw[0],
                        raw[1], raw[2]);
}

// With mapRead the map reading of this run read the firmware's tables: they are listed as it
// read them.
void Lister::ListMapData(int dev, bool mapRead) {
    std::FILE* out = con_.out;
    const map::ModuleMap& held = map::Of(dev);
    uint16_t mapLength = 0, timerLength = 0;
    // After a good map reading the sizes come from the tables already held; otherwise the firmware
    // is asked, and a failure ends this block with its code as the running result.
    if (mapRead) {
        mapLength = uint16_t(held.mapTable.size());
        timerLength = uint16_t(held.timerTable.size());
    } else if (int r = map::GetFwMapSizes(dev, &mapLength, &timerLength)) {
        R_ = r;
        PrintErrorTrace(out, r, 640, "GetFwMapSizes\n");
        return;
    }
    // The division drops an incomplete entry at the end: 40 bytes hold two map entries of 17, and
    // the last 6 bytes are not listed.
    const unsigned mapEntries = mapLength / kMapEntrySize;
    const unsigned timerEntries = timerLength / kTimerEntrySize;
    std::fprintf(out, "\tmodule map size    = %4d bytes\n", int(mapLength));
    std::fprintf(out, "\tmodule cnt size    = %4d bytes\n\n", int(timerLength));
    std::fprintf(out, "\tmodule map entries = %4d\n", int(mapEntries));
    std::fprintf(out, "\tmodule cnt entries = %4d\n", int(timerEntries));

    // The tool's copy of the firmware's tables; nothing unread is listed.
    std::vector<uint8_t> mapTable(mapLength), timerTable(timerLength);
    if (mapRead) {
        mapTable = held.mapTable;
        timerTable = held.timerTable;
    } else if (int r = map::ReadFwMapTables(dev, mapLength, timerLength, mapTable.data(), timerTable.data())) {
        R_ = r;
        PrintErrorTrace(out, r, 646, "ReadFwMapTables\n");
        return;
    }
    std::fputs("\n\n\tlist of map entries:\n", out);
    // Entries lie back to back, so entry 2 starts at byte 34.
    for (unsigned i = 0; i < mapEntries; ++i) ListMapEntry(dev, int(i), mapTable.data() + i * kMapEntrySize);
    std::fputs("\n\n\tlist of timer entries:\n", out);
    PrintTimerList(out, timerTable.data(), timerEntries);
}

// Takes one device from opening to closing. False means that the run may go on with the next
// index, even when this device failed; true hands over a finished exit code.
bool Lister::ListInstance(int dev, int* exitCode) {
    std::FILE* out = con_.out;
    char product[kProductTextSize] = "";
    char serial[kSerialTextSize] = "";
    R_ = OpenUsbDevice(dev, 0, kProductId, product, serial);
    if (R_ != 0) {
        // In a range, an index without a device passes silently.
        if (o_.first != o_.last && (R_ == kOpenDeviceError || R_ == kOpenFailed)) return false;
        // A device asked for by a single index is reported whatever the failure, and in a range
        // every other failure is reported as well.
        PrintErrorTrace(out, R_, 582, "orvex2_USB_OpenDevice, device: %02d\n", dev);
        return false;
    }
    std::fprintf(out,
                 "\n\n     =====================================================\n"
                 "     == USB Device: -inst=%1d, Product-Type: %12s ==\n"
                 "     =====================================================\n\n",
                 dev, product);

    char version[ORVEX2_FW_VERSION_TEXT_SIZE + 2] = "";
    if (int r = ORVEX2_FWR_GetVersion(dev, version)) {
        std::fprintf(out, "Could not identify firmware: ORVEX2_FWR_GetVersion failed (%d).\n", r);
        *exitCode = tools::FinishTool(con_, kFirmwareUnreadable, o_.wait);
        return true;
    }
    if (std::strncmp(version, "1.05.", 4) != 0 && std::strncmp(version, "2.01.", 4) != 0) {
        // Kept as the running result, so it becomes the exit code if no later device overwrites
        // it.
        R_ = err::kFwInsufficientVersion;
        std::fprintf(out, "\tWrong Firmware version! Expected: %s or %s, found: %s!\n", "1.05.", "2.01.", version);
        CloseUsbDevice(dev);
        return false;
    }
    std::fprintf(out, "\tFW running with Version %s\n\n", version);
    if (o_.restart) std::fputs("\trestarting FW (this may take up to 25 sec.)...\n\n", out);
    int count = 0;
    // With -RESTART the firmware is restarted as part of this call, so the restart record and
    // supply data must be read after it. A failure is printed but does not stop the listing:
    // ListMapData then fetches the tables from the firmware itself.
    const int mapped = ORVEX2_FWR_GetModuleMap(dev, o_.restart ? 1 : 0, &count);
    PrintErrorTrace(out, mapped, 608, "ORVEX2_FWR_GetModuleMap\n");

    uint8_t record[kFwErrorRecordSize];
    bool recordRead = false;
    // Fills the record that the check further down judges, so it has to come first.
    ListLastRestart(dev, record, &recordRead);
    ListPowerUpSupply(dev);
    std::fputs("\n", out);

    int16_t phase, code;
    std::memcpy(&phase, record + kFwErrorPhaseOffset, sizeof phase);
    std::memcpy(&code, record + kFwErrorCodeOffset, sizeof code);
    // The restart record and supply data are already printed at this point. A logged error in
    // phase 20 or earlier skips the map, while one in phase 21 or later, or a record that could
    // not be read, lets it be listed.
    if (recordRead && code != 0 && phase <= kLastMappingPhase) {
        std::fprintf(out, "\tFW running with probably invalid Version %s\n\taborting ...\n\n", version);
        CloseUsbDevice(dev);
        return false;
    }
    // Only a result of 0 allows the held tables to be used.
    ListMapData(dev, mapped == 0);
    CloseUsbDevice(dev);
    return false;
}

}  // namespace

// Looks the controller up by path, then fills the tables as far as the mode asks. Held calibration
// is taken first and the module is read only when that is not available.
int GetVoltages(int dev, int mode, const uint8_t path[3], SupplyTables& tables) {
    const int m = MapIndexOfPath(dev, path);
    if (m < 0) return err::kLibNoKgd;
    // The calibration this run's map reading loaded serves, when it loaded it whole.
    if (mode == 0) return kgd::TakeHeldScaling(dev, m, tables.cal) ? 0 : kgd::KGD_GetVoltageScaling(dev, m, tables.cal);
    if (!kgd::TakeHeldCalibration(dev, m, tables.cal)) {
        // Scaling and ranges are two reads with a result each; the first one's failure takes
        // precedence over the second's.
        const kgd::CalibrationResult read = kgd::ReadCalibration(dev, m, tables.cal, kgd::CalibrationOrder::kScalingFirst);
        if (int16_t r = read.first ? read.first : read.second) return r;
    }
    // This has to come last, since the inputs are read by the control bytes just loaded.
    return GetActualVoltages(dev, tables);
}

// Follows four pointer words to the tables and decodes them. Raw bytes are gathered in local
// buffers first, so a failed read returns before the caller's tables are touched. Scale, offset
// and names are left as they were.
int orvex2_FW_GetPowerSupplyData(int dev, SupplyTables& tables) {
    uint8_t data[4][kSupplyTableSize];
    uint16_t at[4];
    bool adjacent = true;
    for (int t = 0; t < 4; ++t) {
        uint8_t word[2];
        if (int16_t r = VReqReadFwMem(dev, kSupplyTablePointers[t], word, sizeof word)) return r;
        // A table must lie inside controller memory, not wrap around its end.
        at[t] = byte_order::U16Be(word);
        // The last start that fits is 0x10000 - 14 = 0xFFF2; its table ends exactly at 0xFFFF.
        if (at[t] > kControllerMemoryEnd - kSupplyTableSize) return err::kFwMapSize;
        // True for starts such as 0xE000, 0xE00E, 0xE01C and 0xE02A, each 14 above the one before.
        // The sum is formed as an int, so it does not wrap at 16 bits.
        adjacent = adjacent && (t == 0 || at[t] == at[t - 1] + kSupplyTableSize);
    }
    // Tables one behind the other come in one read.
    static_assert(sizeof data == 4 * kSupplyTableSize);
    // The rows of the array are contiguous, so one read of 56 bytes starting at the first row
    // fills all four.
    if (adjacent) {
        if (int16_t r = VReqReadFwMem(dev, at[0], data[0], sizeof data)) return r;
    } else {
        for (int t = 0; t < 4; ++t)
            if (int16_t r = VReqReadFwMem(dev, at[t], data[t], kSupplyTableSize)) return r;
    }
    T_KGD_VoltageRanges& cal = tables.cal;
    for (int i = 0; i < kListedInputs; ++i) {
        // The rows follow the pointer order: actual, minimum, maximum, control.
        tables.actual[i] = byte_order::U16Be(data[0] + 2 * i);
        cal.wMinVoltage[i] = byte_order::U16Be(data[1] + 2 * i);
        cal.wMaxVoltage[i] = byte_order::U16Be(data[2] + 2 * i);
        // A control entry also takes two bytes, of which only the first is used.
        cal.wADCControl[i] = data[3][2 * i];
    }
    // The sign flags derive from the control bytes, so this must follow the loop.
    MarkSignedInputs(cal);
    return 0;
}

int RunSlotlister(const std::vector<std::string>& args, tools::Console& con) {
    // Comes first, ahead of the version printout and every device access.
    EnsureLibInit();
    std::FILE* out = con.out;
    std::fputs("\n        Slotlister from Orvex II - Family Device   \n", out);
    std::fputs("     ===============================================\n", out);
    tools::PrintLibraryVersions(con);

    Options o;
    if (args.size() > kMaxArguments) {
        std::fputs("\nToo many arguments!\n", out);
        PrintUsage(out);
        // The arguments have not been parsed here, so the default wait setting applies, even if
        // -NOWAIT was among them.
        return tools::FinishTool(con, 0, o.wait);
    }
    // Switches ahead of the faulty one have already taken effect, so an earlier -NOWAIT still
    // suppresses the prompt below.
    if (const ArgError e = parseCmdArgs(args, o); e.number != 0) {
        std::fprintf(out, "\nError in %d. parameter! %s\n", e.number, e.text);
        PrintUsage(out);
        return tools::FinishTool(con, kArgumentError, o.wait);
    }
    PrintErrorTrace(out, 0, 560, "parseCmdArgs\n");
    // Help is honoured only after all arguments have parsed; a faulty one anywhere on the line
    // gives the error instead.
    if (o.help) {
        PrintUsage(out);
        return tools::FinishTool(con, 0, o.wait);
    }

    std::fputs(o.restart ? "\tinvoked with option -RESTART. " : "\tinvoked without option -RESTART. ", out);
    if (o.first != o.last)
        std::fprintf(out, "Listing devices %d - %d.\n\n\n", o.first, o.last);
    else
        std::fprintf(out, "Listing device %d.\n\n\n", o.first);

    Lister lister(con, o);
    if (!lister.ListDevices()) {
        std::fputs("no device found", out);
        return tools::FinishTool(con, kNoDeviceFound, o.wait);
    }
    for (int dev = o.first; dev <= o.last; ++dev) {
        int exitCode = 0;
        // Here the tool has already been finished, so the code is returned directly.
        if (lister.ListInstance(dev, &exitCode)) return exitCode;
    }
    return tools::FinishTool(con, lister.result(), o.wait);
}

}  // namespace slotlister
