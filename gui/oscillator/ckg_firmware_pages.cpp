/*
 * Keeps the CKGX module's firmware pages: a header record in page 0, a hardware descriptor, and
 * the calibration table in the page after it. ReadAll fills the frame's copies and judges each by
 * tag and CRC; the verdicts then decide whether a repair is due and whether the table may be
 * saved. Edits to the table touch only the copy, and its check field goes stale until SaveCalTable
 * renews it. Writes into the descriptor's sector go descriptor first, table second, because the
 * descriptor write erases both. User questions, progress and protocol lines leave through message
 * boxes and the optional hooks.
 */
#include "ckg_firmware_pages.h"

#include "core/crc_unit.h"
#include "core/message_boxes.h"
#include "core/number_rules.h"
#include "binding/orvex2_wrappers.h"
#include "osc_text.h"
#include "core/program_settings.h"
#include "core/protocol_lines.h"
#include "core/safe_files.h"
#include "core/version_text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cstring>

namespace W = Orvex2_ImportUnit;
using namespace ckgx_pages;

namespace ckgx_pages {

// Each tag is exactly eight characters: HasTag compares eight bytes and the builders copy eight,
// so the terminator never reaches a page. A tag of another length would break both.
const char* const kFirmwareTag = "VMFWCKGX";
const char* const kDescriptorTag = "VMHWCKGX";
const char* const kCalTableTag = "CKGXCALT";
// Groups 1 and 2 capture the four digits of the PCB and firmware versions, which
// ParseFirmwareFileName reads by number. A new capturing group placed before them would shift
// both.
const char* const kFirmwareNamePattern =
    "^CKG614D_PCB(\\d{4})_FW(\\d{4})(([_ -.]?(.{0,38})\\.inclHeader)|([_ -.]?(.{0,38})))?\\.bit$";

}  // namespace ckgx_pages

namespace {

// Record layout: fields are stored low byte first.
constexpr int kFormatAt = 8, kPcbAt = 10, kFwAt = 12, kFormat2At = 14, kNameAt = 32, kNameSize = 64;
// The text fields lie back to back: 96 + 24 = 120, 120 + 24 = 144, 144 + 32 = 176, where the
// payload size starts. Lengthening one would overwrite its neighbour.
constexpr int kCreatedAt = 96, kWrittenAt = 120, kTimeSize = 24, kOriginAt = 144, kOriginSize = 32;
constexpr int kPayloadSizeAt = 176, kPayloadCrcAt = 184;
// Offsets in the calibration table, not in a record. Both share the format word at 8, but here
// bytes 10 and 11 are two single-byte counts where a record holds its PCB version, and the cells
// start at 12.
constexpr int kSetsAt = 10, kStatesAt = 11, kStatesAt0 = 12;

// The count is narrowed to 32 bits for the library, so callers must stay below 4 GiB. Passing a
// different start value is how CheckPage recognises pages with the legacy check.
uint32_t Crc32(uint32_t start, const uint8_t* data, int64_t count) {
    return CRC::ORVEX2_LIB_Block_CRC32(false, start, data, uint32_t(count));
}

// Written byte by byte so that the stored order doesn't depend on the host: 0x0203 becomes 03 02.
void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Looks at the tag alone. A page can pass here and still fail CheckPage, which also needs a
// matching CRC.
bool HasTag(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 8) == 0; }

// A zero-filled text field; a text as long as the field keeps no terminator.
void PutText(uint8_t* p, int size, const QByteArray& text) {
    // The zeros come first so that a shorter text leaves nothing of an older, longer one behind
    // it; the copy then cuts a text that exceeds the field.
    std::memset(p, 0, size_t(size));
    std::memcpy(p, text.constData(), size_t(std::min<qsizetype>(text.size(), size)));
}

// Gives 23 characters for a four-digit year, which leaves one zero byte in the 24-byte time
// fields. An invalid time gives an empty text, so its field is all zeros.
QByteArray TimeText(const QDateTime& t) { return t.toString(QStringLiteral("yyyy/MM/dd_hh:mm:ss.zzz")).toLatin1(); }

T_CKGX_FW_PAGE FilledPage(uint8_t value) {
    T_CKGX_FW_PAGE p;
    std::memset(p.data, value, sizeof p.data);
    return p;
}

// True only if all bytes are 0xFF, the fill value used for erased pages. RepairCRCs uses it to
// leave out pages that need no write after an erase.
bool IsBlank(const T_CKGX_FW_PAGE& p) {
    return std::all_of(std::begin(p.data), std::end(p.data), [](uint8_t b) { return b == 0xFF; });
}



// "\n \nError Code = -5081\ni.e. "..."": the tail of a failed write's box.
QString CodeTail(int code) {
    return QStringLiteral("\n \nError Code = ") + QString::number(code) + QStringLiteral("\ni.e. ") +
           Quoted(W::DecodedError(code));
}

QString VersionsLine(const char* what, uint16_t word) {
    return QString::fromLatin1(what) + VersionWordText(word);
}

// What a firmware file tells about itself and what this program adds to its records.
struct TFileFacts {
    QByteArray origin;
    QByteArray name;  // without folder, in the system's code page
    QDateTime created;
};

// The fields a record renews whenever this program writes it: texts, write time and check.
void RenewRecord(T_CKGX_FW_PAGE& page, const TFileFacts& facts) {
    // These texts are replaced even in a header taken over from a file, while the versions,
    // payload size and payload CRC stay untouched.
    PutText(page.data + kOriginAt, kOriginSize, facts.origin);
    PutText(page.data + kWrittenAt, kTimeSize, TimeText(QDateTime::currentDateTime()));
    PutText(page.data + kNameAt, kNameSize, facts.name);
    PutText(page.data + kCreatedAt, kTimeSize, TimeText(facts.created));
    // Has to come last: the check is computed over the fields just written, and a later change to
    // a covered byte would make CheckPage reject the record.
    SetCheckField(page, kRecordChecked);
}

// A new record over zeroed bytes 0 to 187 of `page`.
void BuildRecord(T_CKGX_FW_PAGE& page, const char* tag, const TFileFacts& facts, uint32_t payloadSize,
                 uint16_t pcb, uint16_t fw, uint32_t crc) {
    // Only the record's bytes are cleared. What lies behind them keeps the caller's fill, 0xFF for
    // a new descriptor.
    std::memset(page.data, 0, kRecordSize);
    std::memcpy(page.data, tag, 8);
    Put16(page.data + kFormatAt, kFormatWord);
    Put16(page.data + kFormat2At, kFormatWord);
    Put16(page.data + kPcbAt, pcb);
    Put16(page.data + kFwAt, fw);
    // The payload is the firmware without the record in front of it. RepairCRCs adds kRecordSize
    // to this number to find out how many pages the image takes.
    Put32(page.data + kPayloadSizeAt, payloadSize);
    Put32(page.data + kPayloadCrcAt, crc);
    // Called after the versions, size and CRC are in place, since it ends by computing the check
    // field.
    RenewRecord(page, facts);
}

// A page the frame keeps judged as Init judges it: an unusable record is kept as zeros, an
// unusable table as the default table.
TPageCheck JudgeRecord(T_CKGX_FW_PAGE& page, const char* tag) {
    // A legacy page counts as usable and is kept byte for byte, so that its old check remains
    // visible until a repair or a save. The verdict describes the page as found, not the zeros
    // that may now stand in its place.
    const TPageCheck c = CheckPage(page, tag, kRecordChecked);
    if (c == TPageCheck::Invalid) page = FilledPage(0);
    return c;
}

TPageCheck JudgeTable(T_CKGX_FW_PAGE& page) {
    const TPageCheck c = CheckPage(page, kCalTableTag, kTableChecked);
    // The substitute has no check field yet, and the returned verdict stays Invalid. Whoever
    // writes this table must call SetCheckField first.
    if (c == TPageCheck::Invalid) page = DefaultCalTable();
    return c;
}

// Cells are addressed in rows of 16. Cell 35 is row 2, column 3: 12 + 32 + 3 = 47, the same as 12
// + cell, so the rows follow each other without gaps. Callers check the range.
int CellOffset(int cell) { return kStatesAt0 + 16 * (cell >> 4) + (cell & 15); }

}  // namespace

namespace ckgx_pages {

// Runs the CRC over the checked bytes plus the four bytes of the check field behind them. An
// intact page yields 0xFFFFFFFF, so the stored value needn't be extracted and compared. The second
// attempt differs only in its start value and marks pages that NeedsCrcRepair reports.
TPageCheck CheckPage(const T_CKGX_FW_PAGE& page, const char* tag, int checkedBytes) {
    if (!HasTag(page.data, tag)) return TPageCheck::Invalid;
    const int covered = checkedBytes + 4;
    if (Crc32(0, page.data, covered) == 0xFFFFFFFFu) return TPageCheck::Valid;
    if (Crc32(kLegacyStart, page.data, covered) == 0xFFFFFFFFu) return TPageCheck::ValidLegacy;
    return TPageCheck::Invalid;
}

void SetCheckField(T_CKGX_FW_PAGE& page, int checkedBytes) {
    // The complement of the CRC is stored, low byte first, directly behind the checked bytes. That
    // form makes the CRC over bytes and field together come out as 0xFFFFFFFF, the value CheckPage
    // expects. Only start value 0 is used, so a page renewed here is no longer a legacy one.
    Put32(page.data + checkedBytes, ~Crc32(0, page.data, checkedBytes));
}

// One set, one state, and 0xFF elsewhere, so StateValue reads the cells as -1. The check field is
// still 0xFF as well, and the table doesn't pass CheckPage until SetCheckField has run.
T_CKGX_FW_PAGE DefaultCalTable() {
    T_CKGX_FW_PAGE p = FilledPage(0xFF);
    std::memcpy(p.data, kCalTableTag, 8);
    Put16(p.data + kFormatAt, kFormatWord);
    p.data[kSetsAt] = 1;
    p.data[kStatesAt] = 1;
    return p;
}

// High byte, dot, low byte, without padding: 0x0203 reads "2.3".
QString VersionWordText(uint16_t word) { return QStringLiteral("%1.%2").arg(word >> 8).arg(word & 0xFF); }

// The outputs are assigned only on a match, so on false the caller's values are unchanged. Case is
// ignored.
bool ParseFirmwareFileName(const QString& name, uint16_t& pcbVersion, uint16_t& fwVersion) {
    static const QRegularExpression re(QString::fromLatin1(kFirmwareNamePattern),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(name);
    if (!m.hasMatch()) return false;
    auto word = [](const QString& digits) {
        const int n = digits.toInt();
        // The four decimal digits become a word with the first two in the high byte and the last
        // two in the low byte: "1234" gives 12 * 256 + 34 = 3106, or 0x0C22, which VersionWordText
        // shows as "12.34". Words built this way compare in version order.
        return uint16_t((n / 100) * 256 + n % 100);
    };
    pcbVersion = word(m.captured(1));
    fwVersion = word(m.captured(2));
    return true;
}

}  // namespace ckgx_pages

// ---------------------------------------------------------------------------------------------

TCkgFirmwarePages::TCkgFirmwarePages(TCkgServiceHooks hooks) : FHooks(std::move(hooks)) {
    MakerNetworkFolder = ProgramSettings().value(QStringLiteral("MakerNetworkFolder")).toString();
    // USER is the fallback only where USERNAME isn't set at all. The name ends up in the origin
    // field of written records.
    UserName = qEnvironmentVariable("USERNAME", qEnvironmentVariable("USER"));
    BackUpFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                   QStringLiteral("/Velmora/Beamdesk/");
}

void TCkgFirmwarePages::Progress(const QString& text) const {
    // Hooks are optional, so each one is tested before its call; an empty std::function would
    // throw.
    if (FHooks.Progress) FHooks.Progress(text);
}

void TCkgFirmwarePages::Log(const QString& line) const {
    if (FHooks.Log) FHooks.Log(line);
}

void TCkgFirmwarePages::LogPageFailure(const char* what, int page, int code) const {
    Log(QStringLiteral("     CKGX: %1 page %2 failed with %3").arg(QString::fromLatin1(what)).arg(page).arg(code));
    Log(QStringLiteral("           i.e. ") + Quoted(W::DecodedError(code)));
}

void TCkgFirmwarePages::Marker(bool lineBefore) const {
    if (FHooks.Marker) FHooks.Marker(lineBefore);
}

// The prefix depends on whether the configured maker folder can be reached at the moment of the
// call. UpdateFW also tests it to decide whether a missing descriptor may be created, so changing
// the prefix changes that decision too.
QString TCkgFirmwarePages::OriginText() const {
    const bool maker = !MakerNetworkFolder.isEmpty() && QDir(MakerNetworkFolder).exists();
    return QString::fromLatin1(maker ? "VM." : "NV.") + UserName;
}

// Answers from the verdicts of the last judgement and reads nothing from the module. Invalid pages
// don't count, as a new check field couldn't restore their content.
bool TCkgFirmwarePages::NeedsCrcRepair() const {
    return FHeaderCheck == TPageCheck::ValidLegacy || FDescriptorCheck == TPageCheck::ValidLegacy ||
           FTableCheck == TPageCheck::ValidLegacy;
}

void TCkgFirmwarePages::ReadAll(int dev, int slot) {
    // A failed read leaves its copy as it was.
    W::ORVEX2_CKGX_FWReadPage(dev, slot, 0, Page0000_CKGX());
    W::ORVEX2_CKGX_FWReadPage(dev, slot, kDescriptorPage, Page3F00_CKGX);
    W::ORVEX2_CKGX_FWReadPage(dev, slot, kCalTablePage, Page3F01_CKGX);
    // Judging follows all three reads and may replace a copy with zeros or the default table. It
    // works on whatever the copy holds, including older content after a failed read.
    FHeaderCheck = JudgeRecord(Page0000_CKGX(), kFirmwareTag);
    FDescriptorCheck = JudgeRecord(Page3F00_CKGX, kDescriptorTag);
    FTableCheck = JudgeTable(Page3F01_CKGX);
}

void TCkgFirmwarePages::SetCounts(int sets, int states) {
    // Clamped before narrowing to a byte; otherwise 300 would be stored as 44 and -1 as 255. The
    // check field isn't renewed here, SaveCalTable does that after its own call.
    Page3F01_CKGX.data[kSetsAt] = uint8_t(std::clamp(sets, 0, kCalSets));
    Page3F01_CKGX.data[kStatesAt] = uint8_t(std::clamp(states, 0, kCalStates));
}

// Cells are signed bytes: a stored 0xFE reads as -2. A cell out of range reads as 0, which can't
// be told from a stored 0.
int8_t TCkgFirmwarePages::StateValue(int cell) const {
    if (cell < 0 || cell >= kCalCells) return 0;
    return int8_t(Page3F01_CKGX.data[CellOffset(cell)]);
}

void TCkgFirmwarePages::SetStateValue(int cell, int value) {
    if (cell < 0 || cell >= kCalCells) return;
    // Keeps the low eight bits, so the useful range is -128 to 127; 200 would read back as -56.
    // The table's check is stale from here until the table is saved.
    Page3F01_CKGX.data[CellOffset(cell)] = uint8_t(value);
}

// --- Create FW Back-Up ---------------------------------------------------------------------

bool TCkgFirmwarePages::BackUpFW(int dev, int slot) {
    if (FHooks.EnableControls) FHooks.EnableControls(false);
    // Starts at 0 so that the file name is defined even if the call fills in nothing.
    uint32_t version = 0;
    W::ORVEX2_CKGX_GetFWVersion(dev, slot, version);
    const QString name = QStringLiteral("CKGX_FW_") + FirmwareVersionText(version) + QStringLiteral("_") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmsszzz")) +
                         QStringLiteral(".bin");
    // Opening a file for writing doesn't create its folders, so on a first run the open would fail
    // without this.
    QDir().mkpath(BackUpFolder);
    LastBackUpFile = QDir(BackUpFolder).filePath(name);
    Marker(false);
    Log(QStringLiteral("     Initiated CKGX firmware backup..."));

    QFile file(LastBackUpFile);
    bool ok = file.open(QIODevice::WriteOnly);
    int result = 0;
    if (ok) {
        std::array<T_CKGX_FW_PAGE, 16> buffer;
        // Sixteen pages are collected for each write to the file. The loop flushes only when slot
        // 15 has been read or a read fails, so kPageCount must be a multiple of 16 or the pages
        // after the last full buffer wouldn't reach the file.
        buffer.fill(FilledPage(0xFF));
        int p = 0;
        while (ok && p < kPageCount) {
            const int s = p % 16;
            result = W::ORVEX2_CKGX_FWReadPage(dev, slot, uint16_t(p), buffer[size_t(s)]);
            // After a failed read, s is also the number of good pages waiting in the buffer, and
            // these are still saved. If page 37 fails, s is 5, pages 32 to 36 are written, and the
            // file ends after 37 pages. If s is 0 there is nothing left to write.
            const int pagesToWrite = result == 0 ? (s == 15 ? 16 : 0) : s;
            if (pagesToWrite > 0) {
                const qint64 bytes = qint64(pagesToWrite) * kPageSize;
                // A short write counts as a failure and ends the loop through its condition, while
                // result stays 0. That is why success needs both values at the end.
                ok = file.write(reinterpret_cast<const char*>(buffer.data()), bytes) == bytes;
                buffer.fill(FilledPage(0xFF));
            }
            if (result != 0) break;
            ++p;
            // p has already been advanced and is a multiple of 16 here, so the division is exact:
            // after the first 16 pages it reports 4 KB.
            if (s == 15) Progress(QStringLiteral("%1 KB successfully read...").arg(p / 4));
            // After every page: sixteen of them take the better part of a second.
            if (FHooks.ProcessMessages) FHooks.ProcessMessages();
        }
        file.close();
    }
    if (!ok) ShowMessageBox(TMsgKind::Error, file.errorString());
    Log(QStringLiteral("     Terminated with return code ") + QString::number(result));
    if (result != 0) Log(QStringLiteral("       i.e. ") + Quoted(W::DecodedError(result)));
    Marker(false);
    // No path returns before this point, which is what guarantees that the controls disabled at
    // the start come back.
    if (FHooks.EnableControls) FHooks.EnableControls(true);
    return ok && result == 0;
}

// --- Update FW -----------------------------------------------------------------------------

namespace {

// Decides what UpdateFW does after its inner function. Aborted adds the box "Firmware update
// aborted!", Ended adds nothing because its own box has said enough, WriteFailed logs the code,
// and Written is the one success.
enum class TUpdateEnd { Aborted, Ended, WriteFailed, Written };

// The module's PCB and firmware versions against the file's; false when the user or the
// rules stop the update.
bool AcceptVersions(const T_CKGX_FW_PAGE& module, uint16_t pcb, uint16_t fw) {
    if (!HasTag(module.data, kFirmwareTag)) return true;  // no firmware header to compare with
    // With an unknown format word the version fields can't be relied on, so they aren't compared
    // and the user decides alone.
    if (Get16(module.data + kFormatAt) != kFormatWord)
        return ShowMessageBox(TMsgKind::Confirmation,
                              QStringLiteral("You are about to write to a module with unknown firmware and PCB version!     \n \n\n") +
                                  VersionsLine("File contains firmware version ", fw) +
                                  VersionsLine(" for PCB version ", pcb) +
                                  QStringLiteral("\nDo you really want to continue?"));
    const uint16_t modulePcb = Get16(module.data + kPcbAt), moduleFw = Get16(module.data + kFwAt);
    const QString pcbLines = VersionsLine("\n \nFile contains firmware for PCB version ", pcb) +
                             VersionsLine("\nModule contains firmware for PCB version ", modulePcb);
    if (modulePcb != pcb) {
        // The high byte must agree, with no way for the user to override it.
        if ((modulePcb >> 8) != (pcb >> 8)) {
            ShowMessageBox(TMsgKind::Error, QStringLiteral("PCB version doesn't match!     ") + pcbLines);
            return false;
        }
        // Of the low byte only the last decimal digit has to agree. Module 1.12 and file 1.02 both
        // end in 2 and lead to a question; 1.12 and 1.13 are refused.
        if ((modulePcb & 0xFF) % 10 != (pcb & 0xFF) % 10) {
            ShowMessageBox(TMsgKind::Error, QStringLiteral("Lower part of PCB version doesn't match!     ") + pcbLines);
            return false;
        }
        if (!ShowMessageBox(TMsgKind::Confirmation,
                            QStringLiteral("Lower part of PCB version is different but would still match!     ") +
                                pcbLines + QStringLiteral("\nDo you really want to continue?")))
            return false;
    }
    // A plain comparison works because the major part is the high byte. The same or a newer
    // version passes without a question.
    if (fw < moduleFw)
        return ShowMessageBox(TMsgKind::Confirmation,
                              QStringLiteral("You are about to write outdated firmware to the module!     \n \n\n") +
                                  VersionsLine("File contains firmware version ", fw) +
                                  VersionsLine("\nModule contains firmware version ", moduleFw) +
                                  QStringLiteral("\nDo you really want to continue?"));
    return true;
}

// Fits Crc32 to the callback that CheckImageFile is given, with a 32-bit count.
uint32_t LibraryCrc32(uint32_t start, const uint8_t* data, uint32_t count) { return Crc32(start, data, count); }

// The box that refuses a firmware file, or an empty text for a file that may be written.
QString RefusalText(const ckgx_image::TImageCheck& c, uint16_t pcb, uint16_t fw) {
    using ckgx_image::TRefusal;
    // Shared by two refusals that differ only in the expected size: the record for a short header,
    // the payload size for a mismatch.
    const QString illegalSize = QStringLiteral("Illegal filesize!\n \nAt least %1 bytes expected, %2 bytes read.     ");
    switch (c.refusal) {
    case TRefusal::None: return {};
    case TRefusal::Empty: return QStringLiteral("The firmware file is empty!");
    case TRefusal::TooLarge:
        return QStringLiteral("Firmware image too large!\n \nAt most %1 bytes fit below the hardware descriptor, %2 bytes "
                              "would be written.")
            .arg(kMaxImageBytes)
            .arg(c.imageBytes);
    case TRefusal::ShortHeader: return illegalSize.arg(kRecordSize).arg(c.fileBytes);
    case TRefusal::UnknownFormat:
        return QStringLiteral("Unknown firmware discriminator version ") + VersionWordText(c.format) + QStringLiteral("!");
    case TRefusal::SizeMismatch: return illegalSize.arg(c.payloadBytes).arg(c.fileBytes);
    case TRefusal::HeaderCrc: return QStringLiteral("CRC check error while reading firmware file header!");
    case TRefusal::PayloadCrc: return QStringLiteral("CRC check error while reading firmware file!");
    case TRefusal::PcbMismatch:
        return QStringLiteral("File naming:  PCB version doesn't match!     ") +
               VersionsLine("\n \nFile contains firmware for PCB version ", c.pcb) +
               VersionsLine("\nFile is named to contain firmware for PCB version ", pcb);
    case TRefusal::FwMismatch:
        return QStringLiteral("File naming:  Firmware version doesn't match!     ") +
               VersionsLine("\n \nFile contains firmware version ", c.fw) +
               VersionsLine("\nFile is named to contain firmware version ", fw);
    }
    return {};
}

}  // namespace

bool TCkgFirmwarePages::UpdateFW(int dev, int slot, const QString& filePath) {
    const QFileInfo info(filePath);
    uint16_t pcb = 0, fw = 0;
    // Checked before the controls are disabled, so this early return has nothing to restore.
    if (!ParseFirmwareFileName(info.fileName(), pcb, fw)) {
        ShowMessageBox(TMsgKind::Error,
                       QStringLiteral("Filename doesn't match CKGX firmware naming convention!     \n \nLet the filename "
                                      "match the regular expression:\n    ") +
                           Quoted(QString::fromLatin1(kFirmwareNamePattern)));
        return false;
    }
    // Not all file systems record a creation time; the time of the last change stands in where
    // it's missing.
    const TFileFacts facts{OriginText().toLocal8Bit(), info.fileName().toLocal8Bit(),
                           info.birthTime().isValid() ? info.birthTime() : info.lastModified()};
    if (FHooks.EnableControls) FHooks.EnableControls(false);

    // Everything is built in these copies; the frame's copies take them only once the module
    // holds them.
    T_CKGX_FW_PAGE descriptor = Page3F00_CKGX;
    T_CKGX_FW_PAGE table = Page3F01_CKGX;
    bool descriptorCreated = false;
    int code = 0;

    // A local function so that each of its many returns still passes through the closing steps
    // below, which report the outcome and enable the controls again. The code variable lives
    // outside it because the failure log needs the last return code.
    auto run = [&]() -> TUpdateEnd {
        // An image that cannot fit below the descriptor is refused before it is read; a device
        // or a pipe is not read at all.
        QByteArray input;
        const TFileRead read = ReadRegularFile(filePath, kMaxImageBytes, input);
        if (read == TFileRead::TooLarge) {
            ckgx_image::TImageCheck tooLarge;
            tooLarge.refusal = ckgx_image::TRefusal::TooLarge;
            // Taken from the file system because the content wasn't read and input can't supply a
            // size.
            tooLarge.imageBytes = info.size();
            ShowMessageBox(TMsgKind::Error, RefusalText(tooLarge, pcb, fw));
            return TUpdateEnd::Aborted;
        }
        if (read != TFileRead::Ok) {
            ShowMessageBox(TMsgKind::Error, Quoted(info.fileName()) + QLatin1Char(' ') + FileReadText(read) + QLatin1Char('.'));
            return TUpdateEnd::Ended;
        }
        const auto* in = reinterpret_cast<const uint8_t*>(input.constData());
        const int64_t fileSize = input.size();
        const ckgx_image::TImageCheck image = ckgx_image::CheckImageFile(in, fileSize, pcb, fw, &LibraryCrc32);
        // Size and form first: nothing of the file is used before they are known to be sound.
        if (image.refusal == ckgx_image::TRefusal::Empty || image.refusal == ckgx_image::TRefusal::TooLarge) {
            ShowMessageBox(TMsgKind::Error, RefusalText(image, pcb, fw));
            return TUpdateEnd::Aborted;
        }
        // Other refusals wait until the branch for files with a header. A file without one has no
        // stored sizes, versions or CRCs to compare.
        const bool headerFile = image.headerFile;
        const uint32_t fileCrc = Crc32(0, in, fileSize);

        uint16_t state = 0;
        int error = 0;
        W::ORVEX2_CKGX_GetStatusError(dev, slot, state, error);
        if (state & 0x10) Log(QStringLiteral("     CKGX: Last HW error:  ") + QString::number(error));

        // Only the tag of the frame's copy is tested. JudgeRecord zeroes an unusable descriptor,
        // so after ReadAll a damaged one counts as missing here.
        if (!HasTag(descriptor.data, kDescriptorTag)) {
            const bool maker = OriginText().startsWith(QStringLiteral("VM."));
            if (!maker) {
                ShowMessageBox(TMsgKind::Error,
                               QStringLiteral("Mandatory CKGX hardware descriptor is missing!       \n \nCKG614D module hardware "
                                              "was probably damaged.\nPlease contact Velmora support!"));
                return TUpdateEnd::Aborted;
            }
            if (!ShowMessageBox(TMsgKind::Confirmation,
                                QStringLiteral("Mandatory CKGX hardware descriptor is missing!       \n \nAssuming further file "
                                               "checking doesn't fail,\nwe would create one from the file infos given.\n "
                                               "\nWARNING:\nThese infos couldn't be changed later on.\nFor future runs, they "
                                               "would be taken for granted!\n \nDo you really want to continue?")))
                return TUpdateEnd::Aborted;
            descriptor = FilledPage(0xFF);
            BuildRecord(descriptor, kDescriptorTag, facts, uint32_t(fileSize), pcb, fw, fileCrc);
            // Reads the new record back through the check that ReadAll will apply later, before
            // anything is written to the module.
            if (CheckPage(descriptor, kDescriptorTag, kRecordChecked) != TPageCheck::Valid) {
                ShowMessageBox(TMsgKind::Error, QStringLiteral("Unexpected problem while creating hardware descriptor!"));
                return TUpdateEnd::Aborted;
            }
            // Only noted here. The page is written after the file checks, the version questions
            // and the local copy have succeeded, so an abort in between leaves the module
            // unchanged.
            descriptorCreated = true;
        }

        QByteArray output;
        output.reserve(qsizetype(image.imageBytes));
        if (!headerFile) {
            T_CKGX_FW_PAGE header = FilledPage(0);
            // For a file without a header, the whole file is the payload, hence the full file size
            // and the CRC over all of it.
            BuildRecord(header, kFirmwareTag, facts, uint32_t(fileSize), pcb, fw, fileCrc);
            if (CheckPage(header, kFirmwareTag, kRecordChecked) != TPageCheck::Valid) {
                ShowMessageBox(TMsgKind::Error, QStringLiteral("Unexpected problem while creating firmware header!"));
                return TUpdateEnd::Aborted;
            }
            // Stays a local copy for now. It goes to the module only together with a newly created
            // descriptor, whose write erases the sector.
            table = DefaultCalTable();
            SetCheckField(table, kTableChecked);
            if (CheckPage(table, kCalTableTag, kTableChecked) != TPageCheck::Valid) {
                ShowMessageBox(TMsgKind::Error, QStringLiteral("Unexpected problem while creating calibration table!"));
                return TUpdateEnd::Aborted;
            }
            // Only the record's bytes are appended, not the full page: the payload follows
            // directly behind them within page 0.
            output.append(reinterpret_cast<const char*>(header.data), kRecordSize);
        } else {
            if (image.refusal != ckgx_image::TRefusal::None) {
                ShowMessageBox(TMsgKind::Error, RefusalText(image, pcb, fw));
                return TUpdateEnd::Aborted;
            }
            // The file's record is copied so that its texts can be renewed. Its payload size and
            // CRC remain right, because the payload is passed on unaltered.
            T_CKGX_FW_PAGE header = FilledPage(0);
            std::memcpy(header.data, in, kRecordSize);
            RenewRecord(header, facts);
            output.append(reinterpret_cast<const char*>(header.data), kRecordSize);
        }

        // The last question before files and module are touched. It compares with the frame's copy
        // of page 0, so ReadAll must have run for this module.
        if (!AcceptVersions(Page0000_CKGX(), pcb, fw)) return TUpdateEnd::Aborted;

        Marker(false);
        // Skips the file's own record, which the renewed one replaces. A plain file of 1000 bytes
        // gives 1188 bytes of output, while a file of 1000 bytes with a header stays at 1000.
        output.append(input.mid(headerFile ? kRecordSize : 0));

        // The name matched the pattern and so ends in ".bit"; a dot is certain to be found.
        const int dot = int(filePath.lastIndexOf(QLatin1Char('.')));
        // "CKG614D_PCB0203_FW0110.bit" gets the copy "CKG614D_PCB0203_FW0110.inclHeader.bit", a
        // name that still fits the naming pattern. The ending ".Written" marks the copy of a file
        // that already had a header.
        const QString copyPath = filePath.left(dot) + QString::fromLatin1(headerFile ? ".Written" : ".inclHeader") +
                                 filePath.mid(dot);
        QFile copy(copyPath);
        // The exact image is on disk before the first page goes to the module. If it can't be
        // stored completely, the update stops here.
        if (!copy.open(QIODevice::WriteOnly) || copy.write(output) != output.size()) {
            ShowMessageBox(TMsgKind::Error, copy.errorString());
            return TUpdateEnd::Ended;
        }
        copy.close();

        if (descriptorCreated) {
            // Before the table, not after it: writing the descriptor's page erases the sector that
            // holds both.
            code = W::ORVEX2_CKGX_FWWritePage(dev, slot, kDescriptorPage, descriptor);
            if (code != 0) {
                ShowMessageBox(TMsgKind::Error, QStringLiteral("Unexpected problem while writing hardware descriptor!") + CodeTail(code));
                return TUpdateEnd::Aborted;
            }
            Page3F00_CKGX = descriptor;
            FDescriptorCheck = TPageCheck::Valid;
            // The table goes back with a check that holds: a copy Init replaced by the default
            // table has none, and one edited in the grid has a stale one.
            if (!HasTag(table.data, kCalTableTag)) table = DefaultCalTable();
            SetCheckField(table, kTableChecked);
            code = W::ORVEX2_CKGX_FWWritePage(dev, slot, kCalTablePage, table);
            if (code != 0) {
                ShowMessageBox(TMsgKind::Error, QStringLiteral("Unexpected problem while writing calibration table!") + CodeTail(code));
                return TUpdateEnd::Aborted;
            }
            Page3F01_CKGX = table;
            FTableCheck = CheckPage(table, kCalTableTag, kTableChecked);
            // The frame's table may have been exchanged for the default one, so whoever displays
            // it has to reload it.
            if (FHooks.CalTableChanged) FHooks.CalTableChanged();
        }

        // The image from page 0 on; the last page is filled with 0xFF behind its end.
        const int64_t total = output.size();
        // Rounded up, so a total of 1025 bytes counts as 2 KB. The output holds at least the
        // record, so the divisor in the percentage below is never 0.
        const int totalKB = int((total + 1023) / 1024);
        const auto* out = reinterpret_cast<const uint8_t*>(output.constData());
        for (int64_t at = 0, p = 0; at < total; at += kPageSize) {
            T_CKGX_FW_PAGE page = FilledPage(0xFF);
            // The minimum keeps the copy inside the output on the last, partly filled page.
            std::memcpy(page.data, out + at, size_t(std::min<int64_t>(kPageSize, total - at)));
            code = W::ORVEX2_CKGX_FWWritePage(dev, slot, uint16_t(p), page);
            if (code != 0) {
                Progress(QString::asprintf("Write failed at page %d: see the protocol!", int(p)));
                return TUpdateEnd::WriteFailed;
            }
            ++p;
            if (p % 16 == 0) {
                // Four pages make one KB. After 16 pages of a 100 KB image the text reads "4.0% (4
                // KB)".
                const int kb = int(p / 4);
                Progress(QString::asprintf("%.1f%% (%d KB) successfully written...", kb * 100.0 / totalKB, kb));
            }
            // After every page: sixteen of them take the better part of a second.
            if (FHooks.ProcessMessages) FHooks.ProcessMessages();
        }
        Progress(QString::asprintf("100.0%% (%d KB) written: update succeeded!", totalKB));
        return TUpdateEnd::Written;
    };

    const TUpdateEnd end = run();
    if (end == TUpdateEnd::Aborted) ShowMessageBox(TMsgKind::Error, QStringLiteral("Firmware update aborted!"));
    if (end == TUpdateEnd::WriteFailed) {
        Log(QStringLiteral("     CKGX: Firmware Write failed!"));
        Log(QString::asprintf("     CKGX: last returncode: %d", code));
        Log(QStringLiteral("           i.e. ") + Quoted(W::DecodedError(code)));
    }
    if (end == TUpdateEnd::Written) Log(QStringLiteral("     CKGX: Firmware Write succeeded!"));
    if (end == TUpdateEnd::WriteFailed || end == TUpdateEnd::Written) Marker(true);
    if (FHooks.EnableControls) FHooks.EnableControls(true);
    if (FHooks.ProcessMessages) FHooks.ProcessMessages();
    return end == TUpdateEnd::Written;
}

// --- Delete HW Descr. ----------------------------------------------------------------------

bool TCkgFirmwarePages::ResetHWDescr(int dev, int slot) {
    // Asked before the copy is overwritten; on refusal neither the frame nor the module changes.
    if (!ShowMessageBox(TMsgKind::Confirmation,
                        QStringLiteral("You are about to delete all CKG-D hardware related information!\nThis includes even "
                                       "the PCB version and the whole calibration table.         \nIf you confirm to go on, "
                                       "these informations are irretrievably gone.\nYou're also supposed then to completely "
                                       "re-initiate the module.")))
        return false;
    Page3F00_CKGX = FilledPage(0xFF);
    FDescriptorCheck = TPageCheck::Invalid;
    // Writing the descriptor's page erases the sector; the table in the frame is written back.
    for (const auto& [page, data] : {std::pair{kDescriptorPage, &Page3F00_CKGX}, std::pair{kCalTablePage, &Page3F01_CKGX}})
        if (const int r = W::ORVEX2_CKGX_FWWritePage(dev, slot, page, *data))
            LogPageFailure("Delete HW Descr.: writing", page, r);
    return true;
}

// --- Repair CRCs ---------------------------------------------------------------------------

namespace {

// The pages of one sector as read, for writing back whole after its erase.
struct TSectorCopy {
    // pages[k] holds module page first + k, a relation that both the read and the write step rely
    // on.
    uint16_t first = 0;
    std::vector<T_CKGX_FW_PAGE> pages;
};

}  // namespace

bool TCkgFirmwarePages::RepairCRCs(int dev, int slot) {
    // Everything is read before anything is written: a page that could not be read would be
    // lost in its sector's erase.
    int failedPage = -1, code = 0;
    auto readSector = [&](uint16_t first, int count, TSectorCopy& sector) {
        sector.first = first;
        sector.pages.assign(size_t(count), FilledPage(0xFF));
        // failedPage doubles as the stop flag across all calls: once a read has failed, no further
        // page is read, and page number and code still belong to the first failure when they're
        // logged.
        for (int k = 0; k < count && failedPage < 0; ++k)
            if ((code = W::ORVEX2_CKGX_FWReadPage(dev, slot, uint16_t(first + k), sector.pages[size_t(k)])) != 0)
                failedPage = first + k;
        return failedPage < 0;
    };
    TSectorCopy sector0, sector3F;
    bool ok = readSector(0, 1, sector0) && readSector(kDescriptorPage, 2, sector3F);
    // Judged from the pages just read, not from the frame's copies, which may hold unsaved edits
    // or substitutes.
    const bool repairHeader = ok && CheckPage(sector0.pages[0], kFirmwareTag, kRecordChecked) == TPageCheck::ValidLegacy;
    const bool repairDescriptor = ok && CheckPage(sector3F.pages[0], kDescriptorTag, kRecordChecked) == TPageCheck::ValidLegacy;
    const bool repairTable = ok && CheckPage(sector3F.pages[1], kCalTableTag, kTableChecked) == TPageCheck::ValidLegacy;
    if (ok && repairHeader) {
        // The sector's erase takes the whole image with it: every page of it in the sector is
        // read back first. Pages behind the image hold nothing of it.
        const int64_t imageBytes = int64_t(Get32(sector0.pages[0].data + kPayloadSizeAt)) + kRecordSize;
        // Rounds up to whole pages and stops at the sector's end. With 256-byte pages, 1000 bytes
        // give (1000 + 255) / 256 = 4 pages, of which page 0 is already read. An image that fits
        // in page 0 leaves a count of 0, which readSector accepts.
        const int imagePages = int(std::min<int64_t>(kSectorPages, (imageBytes + kPageSize - 1) / kPageSize));
        TSectorCopy rest;
        ok = readSector(1, imagePages - 1, rest);
        sector0.pages.insert(sector0.pages.end(), rest.pages.begin(), rest.pages.end());
    }
    if (!ok) {
        LogPageFailure("Repair CRCs aborted, nothing written: reading", failedPage, code);
        return false;
    }

    // The checks are renewed only after all reads have succeeded, and only on pages found to be
    // legacy. Other pages go back exactly as they were read.
    if (repairHeader) SetCheckField(sector0.pages[0], kRecordChecked);
    if (repairDescriptor) SetCheckField(sector3F.pages[0], kRecordChecked);
    if (repairTable) SetCheckField(sector3F.pages[1], kTableChecked);
    // A sector goes back from its first page on, as far as it was read; erased pages stay
    // erased. The descriptor's sector holds nothing but descriptor and table.
    auto writeSector = [&](const TSectorCopy& sector) {
        for (size_t k = 0; k < sector.pages.size(); ++k) {
            // Page 0 of the copy is written even if blank, because that write brings the erase the
            // others depend on.
            if (k > 0 && IsBlank(sector.pages[k])) continue;
            if ((code = W::ORVEX2_CKGX_FWWritePage(dev, slot, uint16_t(sector.first + k), sector.pages[k])) != 0) {
                failedPage = int(sector.first + k);
                return false;
            }
        }
        return true;
    };
    if (repairHeader) ok = writeSector(sector0);
    // Both pages are written even if only one needed repair, since the erase takes the other with
    // it. After a failure in the first sector this one isn't touched.
    if (ok && (repairDescriptor || repairTable)) ok = writeSector(sector3F);
    if (!ok) {
        LogPageFailure("Repair CRCs failed: writing", failedPage, code);
        return false;
    }

    // The copies as the module now holds them, judged as Init judges them.
    if (repairHeader) std::copy(sector0.pages.begin(), sector0.pages.end(), Sector00_CKGX.begin());
    else Sector00_CKGX[0] = sector0.pages[0];
    // Replaces the frame's copies with what was read and repaired, so table edits that weren't
    // saved are gone after a repair.
    Page3F00_CKGX = sector3F.pages[0];
    Page3F01_CKGX = sector3F.pages[1];
    FHeaderCheck = JudgeRecord(Page0000_CKGX(), kFirmwareTag);
    FDescriptorCheck = JudgeRecord(Page3F00_CKGX, kDescriptorTag);
    FTableCheck = JudgeTable(Page3F01_CKGX);
    // Called even if the table needed no repair, because its copy was still replaced above.
    if (FHooks.CalTableChanged) FHooks.CalTableChanged();
    Log(QStringLiteral("     CKGX: Repair CRCs succeeded!"));
    return true;
}

// --- Save Calibration Table, Calibrate by --------------------------------------------------

bool TCkgFirmwarePages::SaveCalTable(int dev, int slot, double setsCount, double statesCount) {
    // Writing the table needs its sector erased by a descriptor write; a descriptor that Init
    // found unusable is not rewritten from the zeros kept in its place.
    if (!DescriptorValid()) {
        ShowMessageBox(TMsgKind::Error, QStringLiteral("Mandatory CKGX hardware descriptor is missing!       \n \nThe "
                                                       "calibration table was not saved.\nRun \"Update FW\" to create the "
                                                       "descriptor first."));
        return false;
    }
    std::memcpy(Page3F01_CKGX.data, kCalTableTag, 8);
    Put16(Page3F01_CKGX.data + kFormatAt, kFormatWord);
    // The first clamp keeps huge inputs within what an int can hold before rounding; SetCounts
    // then applies the real limits. An input of 1000 becomes 99 and then at most kCalSets or
    // kCalStates.
    SetCounts(RoundHalfEven(std::clamp(setsCount, -1.0, 99.0)), RoundHalfEven(std::clamp(statesCount, -1.0, 99.0)));
    // Follows SetCounts because the check covers the counts; it also takes in cell edits made
    // since the last save.
    SetCheckField(Page3F01_CKGX, kTableChecked);
    Put16(Page3F00_CKGX.data + kFormat2At, kFormatWord);
    // The descriptor is rewritten anyway for the erase, so a legacy one gets a current check along
    // the way and no longer asks for a repair.
    SetCheckField(Page3F00_CKGX, kRecordChecked);

    if (const int r = W::ORVEX2_CKGX_FWWritePage(dev, slot, kDescriptorPage, Page3F00_CKGX)) {
        ShowMessageBox(TMsgKind::Error, QStringLiteral("Unexpected problem while writing hardware descriptor!") + CodeTail(r));
        return false;
    }
    // Set between the two writes: if the table's write fails, the descriptor is already on the
    // module and its verdict is right.
    FDescriptorCheck = TPageCheck::Valid;
    if (const int r = W::ORVEX2_CKGX_FWWritePage(dev, slot, kCalTablePage, Page3F01_CKGX)) {
        ShowMessageBox(TMsgKind::Error, QStringLiteral("Unexpected problem while writing calibration table!") + CodeTail(r));
        return false;
    }
    FTableCheck = TPageCheck::Valid;
    return true;
}

bool TCkgFirmwarePages::Calibrate(int dev, int slot, double parameter) {
    // Tested before rounding, so -0.4 is refused although it would round to 0.
    if (parameter < 0) {
        ShowMessageBox(TMsgKind::Error, QStringLiteral("The calibration parameter must not be negative!"));
        return false;
    }
    // Limited to 255 before rounding so that the conversion can't overflow: 300 is sent as 255.
    // Halves go to the even neighbour, so 2.5 is sent as 2 and 3.5 as 4.
    W::ORVEX2_CKGX_Calibrate(dev, slot, uint8_t(std::min(RoundHalfEven(std::min(parameter, 255.0)), 255)));
    return true;
}
