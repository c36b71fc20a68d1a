// The installed driver's information (slots 1, 14, 15): the device is found among SetupAPI's
// devices by its HARDWAREID, its driver as the compatible-driver node flagged as installed.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "orvex2_settings.h"
#include "usb_trace.h"
#include "winusb_internal.h"
#include "winusb_slots.h"

namespace winusb {

namespace {

// Answers three exported queries from what SetupAPI records about a device: version and date text,
// the two high version words, and whether the service name fits. Each of the first two obtains a
// device information set, walks it for a matching hardware id, lets a temporary driver list of
// that device yield the installed node, and destroys the set before returning. The service check
// builds on the first query's result. Nothing is cached, so every call searches again. A failed
// step on one device moves the walk on to the next one instead of ending it.
constexpr size_t kHardwareIdChars = 200;
constexpr size_t kServiceChars = 255;
constexpr DWORD kInstalledDriverFlag = 0x00040000;  // DNF_INSTALLEDDRIVER; not every SDK names it

// Driver-node flags with the text the trace names them by.
struct FlagName {
    DWORD flag;
    const char* text;
};
// Used for tracing only: the installed decision tests kInstalledDriverFlag directly, so editing a
// row here changes the trace and not the result.
constexpr FlagName kDriverNodeFlags[] = {
    {0x00000001, "DNF_DUPDESC: another driver of the list has the same description"},
    {0x00000002, "DNF_OLDDRIVER: an older driver of the device"},
    {0x00000004, "DNF_EXCLUDEFROMLIST: not offered for selection"},
    {0x00000008, "DNF_NODRIVER: the device is to run without a driver"},
    {0x00000010, "DNF_LEGACYINF: the driver comes from a legacy INF"},
    {0x00000020, "DNF_CLASS_DRIVER: a class driver"},
    {0x00000040, "DNF_COMPATIBLE_DRIVER: a compatible driver"},
    {0x00000080, "DNF_INET_DRIVER: the driver came from the Internet"},
    {0x00000200, "DNF_INDEXED_DRIVER: the driver is indexed"},
    {0x00000400, "DNF_OLD_INET_DRIVER: the driver came from the Internet before"},
    {0x00000800, "DNF_BAD_DRIVER: the driver must not be used"},
    {0x00001000, "DNF_DUPPROVIDER: another driver has the same description and provider"},
    {0x00002000, "DNF_INF_IS_SIGNED: the INF is signed"},
    {0x00004000, "DNF_OEM_F6_INF: the INF was given during set-up"},
    {0x00008000, "DNF_DUPDRIVERVER: another driver has the same version"},
    {0x00010000, "DNF_BASIC_DRIVER: a basic driver"},
    {0x00020000, "DNF_AUTHENTICODE_SIGNED: the driver is Authenticode signed"},
    {0x00040000, "DNF_INSTALLEDDRIVER: the driver installed for the device"},
    {0x00080000, "DNF_ALWAYSEXCLUDEFROMLIST: never offered for selection"},
    {0x00100000, "DNF_INBOX_DRIVER: a driver that comes with the system"},
    {0x00200000, "DNF_REQUESTADDITIONALSOFTWARE: the driver asks for additional software"},
};

// Text that does not fit is cut, and the result stays terminated as long as size is not 0.
void SetText(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text); }

// The cast to unsigned char matters because toupper is undefined for negative values, which a
// plain char above 0x7F can have.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Position of key in text at or after from, compared case-insensitively; npos when absent.
size_t FindNoCase(std::string_view text, std::string_view key, size_t from) {
    // Adding the key's length on the left avoids an unsigned underflow when text is shorter than
    // key; the loop then simply does not run.
    for (size_t at = from; at + key.size() <= text.size(); ++at) {
        // Only text is folded to upper case, so key must already be in capitals, as "VID" and
        // "PID" are.
        size_t i = 0;
        while (i < key.size() && Upper(text[at + i]) == key[i]) ++i;
        if (i == key.size()) return at;
    }
    return std::string_view::npos;
}

// End of "KEY<non-hex characters>XXXX" when the key found at `at` is followed by the id.
size_t IdEnd(std::string_view text, size_t at, std::string_view key, uint16_t id) {
    // Four digits and the terminator: a 16-bit id cannot need more. The padding keeps leading
    // zeros, so 7 becomes "0007".
    char digits[5];
    std::snprintf(digits, sizeof digits, "%04X", id);
    // In "USB\VID_1DA7&PID_0007" the key "VID" is at 4, so p starts at 7, skips the underscore and
    // stops at 8; "1DA7" matches and 12 is returned. Starting behind the key also keeps its own D
    // from being taken for a hex digit.
    size_t p = at + key.size();
    while (p < text.size() && !std::isxdigit(static_cast<unsigned char>(text[p]))) ++p;
    // The digits are compared exactly, in capitals. If the text ends early, substr gives fewer
    // than four characters and the comparison fails.
    return text.substr(p, 4) == digits ? p + 4 : std::string_view::npos;
}

// "VID", the vendor id, then "PID" and the product id: "USB\VID_1DA7&PID_0007&REV_0104".
bool MatchesHardwareId(std::string_view text, uint16_t vendorId, uint16_t productId) {
    // Going on from v + 1 gives a later "VID" its chance when the first one is not followed by the
    // wanted id.
    for (size_t v = FindNoCase(text, "VID", 0); v != std::string_view::npos; v = FindNoCase(text, "VID", v + 1)) {
        size_t end = IdEnd(text, v, "VID", vendorId);
        if (end == std::string_view::npos) continue;
        // The search starts behind the vendor id, so a product id standing before it does not
        // count.
        for (size_t p = FindNoCase(text, "PID", end); p != std::string_view::npos; p = FindNoCase(text, "PID", p + 1))
            if (IdEnd(text, p, "PID", productId) != std::string_view::npos) return true;
    }
    return false;
}

// A text longer than the prefix still matches; one that ends before the prefix does not.
bool StartsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix != '\0'; ++text, ++prefix)
        if (*text == '\0' || Upper(*text) != Upper(*prefix)) return false;
    return true;
}

// SetupAPI reports failure here as INVALID_HANDLE_VALUE, not as null. After USB_OK the caller owns
// the set and must pass it to DestroyDeviceInformationSet.
int GetDeviceInformationSet(const GUID* guid, PCSTR enumerator, DWORD flags, HDEVINFO* set) {
    *set = SetupDiGetClassDevsA(guid, enumerator, nullptr, flags);
    return *set == INVALID_HANDLE_VALUE ? USB_ERR_SERVICE : USB_OK;
}

int DestroyDeviceInformationSet(HDEVINFO set) {
    TraceScope trace("DestroyDeviceInformationSet", "0x%p");
    return SetupDiDestroyDeviceInfoList(set) ? USB_OK : USB_ERR_NOT_OPEN;
}

// The device's SERVICE property into service (256 bytes); a device without one counts as
// served by the expected driver. False when the property exists but cannot be read.
bool ReadService(HDEVINFO set, SP_DEVINFO_DATA* device, char* service) {
    // This first call has no buffer and only asks whether the property exists:
    // ERROR_INSUFFICIENT_BUFFER means that it does.
    DWORD required = 0;
    if (!SetupDiGetDeviceRegistryPropertyA(set, device, SPDRP_SERVICE, nullptr, nullptr, 0, &required) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        // Filling in the expected name makes UsbCheckServiceName accept such a device, since its
        // prefix test then compares the name with itself.
        SetText(service, kServiceChars + 1, ORVEX2_DRIVER_SERVICE);
        return true;
    }
    // One byte more than the size passed to the read, and zeroed, so the text is terminated
    // whatever the registry holds.
    char text[kServiceChars + 1] = {};
    if (!SetupDiGetDeviceRegistryPropertyA(set, device, SPDRP_SERVICE, nullptr, reinterpret_cast<PBYTE>(text),
                                           kServiceChars, nullptr))
        return false;
    SetText(service, kServiceChars + 1, text);
    return true;
}

bool IsInstalledDriver(HDEVINFO set, SP_DEVINFO_DATA* device, SP_DRVINFO_DATA_A* driver) {
    TraceScope trace("IsInstalledDriver", "0x%p, 0x%p, 0x%p");
    SP_DRVINSTALL_PARAMS params{};
    params.cbSize = sizeof params;
    // A node whose parameters cannot be read counts as not installed, and the search goes on with
    // the next node.
    if (!SetupDiGetDriverInstallParamsA(set, device, driver, &params)) return false;
    // Every set flag is written out before the decision, so the trace also describes the nodes
    // that are passed over.
    for (const FlagName& f : kDriverNodeFlags)
        if (params.Flags & f.flag) {
            char line[160];
            // The empty string padded to TraceDepth() * 2 produces the indentation, two blanks per
            // level.
            std::snprintf(line, sizeof line, "%*s%s\n", TraceDepth() * 2, "", f.text);
            TraceText(line);
        }
    return (params.Flags & kInstalledDriverFlag) != 0;
}

int FilterDriverInfoListForInstalledDriver_Implementation(HDEVINFO set, SP_DEVINFO_DATA* device,
                                                          SP_DRVINFO_DATA_A* installed) {
    TraceScope trace("FilterDriverInfoListForInstalledDriver_Implementation", "0x%p, 0x%p, 0x%p");
    for (DWORD member = 0;; ++member) {
        SP_DRVINFO_DATA_A node{};
        node.cbSize = sizeof node;
        // The end of the list and a failed enumeration both end here. installed is written only on
        // a hit, so it keeps the caller's contents otherwise.
        if (!SetupDiEnumDriverInfoA(set, device, SPDIT_COMPATDRIVER, member, &node)) return USB_ERR_WRONG_DRIVER;
        if (IsInstalledDriver(set, device, &node)) {
            *installed = node;
            return USB_OK;
        }
    }
}

int GetInstalledDriverFromDeviceDriverList_Implementation(HDEVINFO set, SP_DEVINFO_DATA* device,
                                                          SP_DRVINFO_DATA_A* installed) {
    TraceScope trace("GetInstalledDriverFromDeviceDriverList_Implementation", "0x%p, 0x%p, 0x%p");
    // The compatible-driver list has to be built before its nodes can be enumerated.
    if (!SetupDiBuildDriverInfoList(set, device, SPDIT_COMPATDRIVER)) return USB_ERR_WRONG_DRIVER;
    int r = FilterDriverInfoListForInstalledDriver_Implementation(set, device, installed);
    // Released on success and failure alike; the chosen node has already been copied into
    // installed by then.
    SetupDiDestroyDriverInfoList(set, device, SPDIT_COMPATDRIVER);
    return r;
}

// Walks the set for the first device of vendorId/productId with an installed driver node.
// service (256 bytes, may be null) receives the SERVICE text of each matching device.
int GetDriverInfoDataOfCurrentlyInstalledDriver_Implementation(HDEVINFO set, uint16_t vendorId, uint16_t productId,
                                                               char* service, SP_DRVINFO_DATA_A* installed) {
    TraceScope trace("GetDriverInfoDataOfCurrentlyInstalledDriver_Implementation",
                     "0x%p, 0x%4.4hX, 0x%4.4hX, 0x%p, 0x%p");
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    // A match without an installed node does not end the walk, and its own error code is dropped:
    // when no device qualifies, the caller gets USB_ERR_OPEN.
    for (DWORD member = 0; SetupDiEnumDeviceInfo(set, member, &device); ++member) {
        char hardwareId[kHardwareIdChars + 1] = {};
        if (!SetupDiGetDeviceRegistryPropertyA(set, &device, SPDRP_HARDWAREID, nullptr,
                                               reinterpret_cast<PBYTE>(hardwareId), kHardwareIdChars, nullptr))
            continue;
        // The property is a list of strings, each ended by a null; strnlen stops at the first, so
        // only the first hardware id is compared.
        if (!MatchesHardwareId(std::string_view(hardwareId, strnlen(hardwareId, kHardwareIdChars)), vendorId,
                               productId))
            continue;
        // The text is stored before the driver is looked up, so service can be filled even when
        // the walk ends in USB_ERR_OPEN.
        if (service != nullptr && !ReadService(set, &device, service)) continue;
        if (GetInstalledDriverFromDeviceDriverList_Implementation(set, &device, installed) == USB_OK) return USB_OK;
    }
    return USB_ERR_OPEN;
}

void FormatVersion(DWORDLONG version, char* out, size_t size) {
    char work[24] = "000.000.000.000";
    int n = std::snprintf(work, sizeof work, "%u.%u.%u.%u", unsigned(version >> 48 & 0xFFFF),
                          unsigned(version >> 32 & 0xFFFF), unsigned(version >> 16 & 0xFFFF), unsigned(version & 0xFFFF));
    if (n > 0 && size_t(n) < sizeof work) SetText(out, size, work);
}

void FormatDate(const FILETIME& date, char* out, size_t size) {
    SYSTEMTIME day{};
    // On a failed conversion out stays untouched, which leaves the "unknown" that UsbGetDriverInfo
    // put there.
    if (!FileTimeToSystemTime(&date, &day)) return;
    char work[11] = "00.00.0000";
    int n = std::snprintf(work, sizeof work, "%02d.%02d.%04d", day.wDay, day.wMonth, day.wYear);
    // A year of five digits does not fit the eleven bytes and is not stored, rather than being cut
    // to a wrong one.
    if (n > 0 && size_t(n) < sizeof work) SetText(out, size, work);
}

}  // namespace

int ORVEX2_CALL UsbGetDriverInfo(uint16_t vendorId, uint16_t productId, UsbDriverInfo* info) {
    TraceScope trace(traced::kGetDriverInfo);
    if (info == nullptr) return USB_ERR_ARGUMENT;
    // Set before anything can fail, so from here on each return leaves readable text in all three
    // fields.
    SetText(info->date, sizeof info->date, "unknown");
    SetText(info->version, sizeof info->version, "unknown");
    SetText(info->service, sizeof info->service, "unknown");
    HDEVINFO set;
    // DIGCF_ALLCLASSES goes with the null class GUID; the "USB" enumerator and DIGCF_PRESENT limit
    // the set to USB devices now attached.
    int r = GetDeviceInformationSet(nullptr, "USB", DIGCF_ALLCLASSES | DIGCF_PRESENT, &set);
    if (r != USB_OK) {
        trace.resultFormat("%d; -> GetDeviceInformationSet failed");
        return r;
    }
    SP_DRVINFO_DATA_A installed{};
    r = GetDriverInfoDataOfCurrentlyInstalledDriver_Implementation(set, vendorId, productId, info->service, &installed);
    if (r == USB_OK) {
        FormatVersion(installed.DriverVersion, info->version, sizeof info->version);
        FormatDate(installed.DriverDate, info->date, sizeof info->date);
    }
    // A failed release replaces the result, even a success whose fields are already filled in.
    if (DestroyDeviceInformationSet(set) != USB_OK) r = USB_ERR_NOT_OPEN;
    return r;
}

int ORVEX2_CALL UsbGetDriverVersion(int dev, uint16_t version[2]) {
    TraceScope trace(traced::kGetDriverVersion);
    if (version == nullptr) return USB_ERR_ARGUMENT;
    // 0xFFFF in both words marks the version as not determined, and it remains on every error
    // before the driver is found.
    version[0] = version[1] = 0xFFFF;
    DeviceRecord* record = nullptr;
    int r = CheckOpenIndex(dev, &record);
    if (r != USB_OK) return r;
    // The ids to search for come from the cached device descriptor, so without it there is nothing
    // to match.
    if (record->block == nullptr) return USB_ERR_UNKNOWN_DEVICE;
    HDEVINFO set;
    r = GetDeviceInformationSet(&InterfaceGuid(), nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE, &set);
    if (r != USB_OK) {
        trace.resultFormat("%d; GetDeviceInformationSet failed");
        return r;
    }
    SP_DRVINFO_DATA_A installed{};
    // Offsets 8 and 10 of a USB device descriptor are idVendor and idProduct. The null argument
    // skips reading the service.
    r = GetDriverInfoDataOfCurrentlyInstalledDriver_Implementation(set, DescriptorWord(record->block, 8),
                                                                   DescriptorWord(record->block, 10), nullptr, &installed);
    if (r == USB_OK) {
        version[0] = static_cast<uint16_t>(installed.DriverVersion >> 48);
        // The cast keeps the low 16 bits of the shifted value: 0x0001000200030004 gives 1 in
        // version[0] and 2 here.
        version[1] = static_cast<uint16_t>(installed.DriverVersion >> 32);
    }
    if (DestroyDeviceInformationSet(set) != USB_OK) r = USB_ERR_NOT_OPEN;
    return r;
}

int ORVEX2_CALL UsbCheckServiceName(uint16_t vendorId, uint16_t productId) {
    TraceScope trace(traced::kCheckServiceName);
    if (vendorId == 0 || productId == 0) return USB_ERR_ARGUMENT;
    UsbDriverInfo info;
    int r = UsbGetDriverInfo(vendorId, productId, &info);
    if (r != USB_OK) return r;
    // Only the beginning has to agree, in either case, so a service name with something appended
    // to the expected one passes.
    return StartsWithNoCase(info.service, ORVEX2_DRIVER_SERVICE) ? USB_OK : USB_ERR_WRONG_DRIVER;
}

}  // namespace winusb
