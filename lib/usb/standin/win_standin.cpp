// The stand-in's side of SetupAPI, WinUSB and the kernel calls: serves the devices that tests
// registered (standin.h) and maps the loader onto dlopen. Behaves as the Windows calls do
// where the USB layer can tell: size fields, ERROR_INSUFFICIENT_BUFFER size queries,
// ERROR_NO_MORE_ITEMS at the end of a list, per-handle pipe policies.
#include "win_standin.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "../guid_text.h"
#include "orvex2_settings.h"
#include "standin.h"

namespace {

using standin::DeviceSetup;
using standin::UsbDeviceModel;

// Answers the platform calls from one process-wide State. AddDevice files a device model there
// under a number, and later calls look the number up again at each use, so a removed device is
// noticed. Handles are heap objects listed in State: Make adds them, Live checks a raw handle
// against the list and its expected type, Destroy takes them out. The usual path runs from
// SetupDiGetClassDevsA over the interface enumeration to CreateFileA and WinUsb_Initialize, and
// then to transfers that end in the model. Failing calls leave their code in the thread's
// lastError.
struct Registered {
    int number;
    UsbDeviceModel* model;
    DeviceSetup setup;
    std::string path;
    std::vector<uint8_t> hardwareIds;  // REG_MULTI_SZ
};

// Every handle the stand-in gives out is one of these; the set below tells live ones.
struct Object {
    // Destroy deletes through this base, and Live's dynamic_cast needs a polymorphic type; the
    // virtual destructor serves both.
    virtual ~Object() = default;
};
struct FileObject : Object {
    // A number and not a pointer: the entry may move or vanish while the handle is open, and
    // Device then finds the new place or returns null.
    int device;
};
struct UsbObject : Object {
    int device;
    // WinUsb_Initialize enters pipe 0; other pipes get an entry only through WinUsb_SetPipePolicy.
    std::map<uint8_t, uint32_t> timeouts;  // pipe id -> PIPE_TRANSFER_TIMEOUT
};
struct InfoSetObject : Object {
    // Numbers collected when the set was made. Devices registered later do not join it, and a
    // number whose device was removed fails at the next lookup.
    std::vector<int> devices;
    bool interfaces;
    // The interface class asked for; SetupDiEnumDeviceInterfaces lists nothing for a different
    // one.
    GUID guid;
    std::set<int> driverLists;  // devices whose driver list was built
};
struct NotifyObject : Object {};

struct State {
    std::vector<Registered> devices;
    // Counts on even after RemoveAllDevices, so a handle left over from an earlier device cannot
    // reach a later one by its number.
    int nextNumber = 1;
    // Owns the objects; being listed here is what makes a handle valid.
    std::set<Object*> objects;
    std::vector<std::string> loads;
    standin::ApiFailures failures;
    UINT errorMode = 0;
};

// A function-local static is built at the first call, so a registration made during another file's
// static initialisation already finds it.
State& S() {
    static State state;
    return state;
}

// One value per thread, as on Windows. Successful calls do not reset it, so it tells something
// only after a call has reported failure.
thread_local DWORD lastError = ERROR_SUCCESS;

// The FALSE result lets a BOOL function return this call directly; functions that return a pointer
// or a count put their own failure value behind it with the comma operator.
BOOL Fail(DWORD code) {
    lastError = code;
    return FALSE;
}

const GUID& PackageGuid() {
    // Parsed once, at the first call, from the same text that AddDevice puts into the interface
    // paths.
    static const GUID guid = [] {
        GUID g{};
        ParseGuidText(ORVEX2_INTERFACE_GUID_TEXT, &g);
        return g;
    }();
    return guid;
}

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// The result points into the vector, so it holds only until the next AddDevice or removal; keep
// the number instead. Null means that the device is no longer registered.
Registered* Device(int number) {
    for (auto& d : S().devices)
        if (d.number == number) return &d;
    return nullptr;
}

template <class T>
T* Live(void* handle) {
    auto* object = static_cast<Object*>(handle);
    // Membership is tested by address alone before the object is touched, so a closed or foreign
    // handle is not dereferenced. The cast then turns away a live handle of another kind, such as
    // a file handle given to WinUsb_Free. Object must stay the first base: handles leave as T* and
    // come back here as Object*.
    if (handle == nullptr || !S().objects.count(object)) return nullptr;
    return dynamic_cast<T*>(object);
}

template <class T>
T* Make() {
    T* object = new T();
    // From here the handle counts as open, and the set holds it until Destroy.
    S().objects.insert(object);
    return object;
}

void Destroy(Object* object) {
    // Both steps belong together: an address left in the set would let Live dereference freed
    // memory.
    S().objects.erase(object);
    delete object;
}

// The device behind a WinUSB handle while it is still plugged in.
Registered* AttachedDevice(WINUSB_INTERFACE_HANDLE handle, UsbObject** usbOut = nullptr) {
    auto* usb = Live<UsbObject>(handle);
    if (usb == nullptr) return Fail(ERROR_INVALID_HANDLE), nullptr;
    Registered* device = Device(usb->device);
    // A device taken out of the registry and one whose model reports itself unplugged look alike
    // to the caller. The usbOut pointer is written only when both checks pass.
    if (device == nullptr || !device->model->attached()) return Fail(ERROR_DEVICE_NOT_CONNECTED), nullptr;
    if (usbOut) *usbOut = usb;
    return device;
}

// Endpoints() fills this by position, so the order of the fields matters: interval stands before
// maxPacket, unlike in the descriptor.
struct Endpoint {
    uint8_t address, attributes, interval;
    uint16_t maxPacket;
};

// Endpoints of interface 0 in the given alternate setting, from the configuration descriptor.
std::vector<Endpoint> Endpoints(const Registered& device, uint8_t alternate) {
    std::vector<uint8_t> d = device.model->configurationDescriptor();
    std::vector<Endpoint> endpoints;
    // With -1, endpoint descriptors that come before the first interface descriptor match no
    // setting and are skipped.
    int interface = -1, setting = -1;
    // The bound guarantees that the length and type bytes can both be read.
    for (size_t pos = 0; pos + 2 <= d.size();) {
        uint8_t length = d[pos], type = d[pos + 1];
        // A length of 0 would keep the loop on the same spot, and one beyond the end would read
        // outside the data. Endpoints found so far are still returned.
        if (length < 2 || pos + length > d.size()) break;
        // Type 4 is an interface descriptor; its number and alternate setting apply to the
        // endpoint descriptors (type 5) that follow it.
        if (type == 4 && length >= 4) {
            interface = d[pos + 2];
            setting = d[pos + 3];
        } else if (type == 5 && length >= 7 && interface == 0 && setting == alternate) {
            // The packet size is little-endian: bytes 00 02 give 0x0200, or 512.
            endpoints.push_back({d[pos + 2], d[pos + 3], d[pos + 6], static_cast<uint16_t>(d[pos + 4] | d[pos + 5] << 8)});
        }
        // Stepping by the stated length also passes over descriptor types that are not handled
        // here.
        pos += length;
    }
    return endpoints;
}

bool KnownPipe(const Registered& device, uint8_t pipeId) {
    if (pipeId == 0) return true;  // the default control pipe
    // Alternate setting 0 alone decides; an endpoint found only in another setting is unknown
    // here, though WinUsb_QueryPipe can list it.
    for (const Endpoint& e : Endpoints(device, 0))
        if (e.address == pipeId) return true;
    return false;
}

DWORD ModelError(int result) {
    switch (result) {
    case UsbDeviceModel::kTimeout: return ERROR_SEM_TIMEOUT;
    case UsbDeviceModel::kNoDevice: return ERROR_DEVICE_NOT_CONNECTED;
    // Stalls land here, as does any other negative result without a case of its own.
    default: return ERROR_GEN_FAILURE;
    }
}

std::vector<uint8_t> MultiSz(const std::string& first, const std::string& second) {
    // Each string gets its terminator and one more zero ends the list: "AB" and "C" become 41 42
    // 00 43 00 00. With an empty second string the list ends at that empty string.
    std::vector<uint8_t> v(first.begin(), first.end());
    v.push_back(0);
    v.insert(v.end(), second.begin(), second.end());
    v.push_back(0);
    v.push_back(0);
    return v;
}

// Days since 1601-01-01 for a calendar date, and back (proleptic Gregorian calendar).
int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day at the end: January 2024 belongs to
    // year 2023.
    y -= m <= 2;
    // Rounds down for negative years too, so that the year within the 400-year era stays between 0
    // and 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day within the March-based year, from 0. For 1 January the month term is 10, and (153 * 10 +
    // 2) / 5 + 1 - 1 = 306, the days from March to December.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days. 2024-01-01 has era 5 and day 23 * 365 + 5 + 306 = 8706 in it: 730485
    // + 8706 - 719468 + 134774 = 154497.
    return era * 146097 + static_cast<int64_t>(doe) - 719468 + 134774;  // 1970 -> 1601 epoch
}

void CivilFromDays(int64_t days, int* year, unsigned* month, unsigned* day) {
    // Undoes the epoch shifts of DaysFromCivil: 154497 becomes 739191, which is era 5, day 8706.
    int64_t z = days - 134774 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing, so the last day of a leap year does not spill into
    // the next: (8706 - 5) / 365 = 23.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month counted from March: day 306 gives 1532 / 153 = 10, which the lines below turn into
    // January and the following calendar year, 2024.
    const unsigned mp = (5 * doy + 2) / 153;
    *day = doy - (153 * mp + 2) / 5 + 1;
    *month = mp < 10 ? mp + 3 : mp - 9;
    *year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (*month <= 2));
}

// 86400 seconds of 10,000,000 ticks each.
constexpr uint64_t kTicksPerDay = 864000000000ull;  // 100 ns ticks

}  // namespace

// ---- registration ----

namespace standin {

int AddDevice(UsbDeviceModel& model, DeviceSetup setup) {
    State& s = S();
    Registered r{s.nextNumber++, &model, std::move(setup), {}, {}};
    std::vector<uint8_t> d = model.deviceDescriptor();
    // Reads a little-endian word and gives 0 where the descriptor is too short. Offsets 8, 10 and
    // 12 hold the vendor id, product id and device release.
    auto word = [&](size_t at) { return d.size() >= at + 2 ? static_cast<unsigned>(d[at] | d[at + 1] << 8) : 0u; };
    char ids[64];
    std::snprintf(ids, sizeof ids, "USB\\VID_%04X&PID_%04X", word(8), word(10));
    char withRev[80];
    std::snprintf(withRev, sizeof withRev, "%s&REV_%04X", ids, word(12));
    // The more specific id, with the revision, comes first, as Windows orders them; an id set by
    // the test stands alone.
    r.hardwareIds = r.setup.hardwareId.empty() ? MultiSz(withRev, ids) : MultiSz(r.setup.hardwareId, "");
    if (r.setup.path.empty()) {
        char path[160];
        std::snprintf(path, sizeof path, "\\\\?\\usb#vid_%04x&pid_%04x#%d#%s", word(8), word(10), r.number,
                      ORVEX2_INTERFACE_GUID_TEXT);
        r.path = path;
    } else {
        r.path = r.setup.path;
    }
    s.devices.push_back(std::move(r));
    // r has been moved from, so the number is read from the stored entry.
    return s.devices.back().number;
}

void RemoveDevice(int number) {
    auto& v = S().devices;
    // Only the entry goes. Handle objects stay listed, and count in OpenHandleCount, until they
    // are closed.
    v.erase(std::remove_if(v.begin(), v.end(), [&](const Registered& r) { return r.number == number; }), v.end());
}

void RemoveAllDevices() {
    // Open handles, the load list, the error mode and the number counter are left as they are.
    S().devices.clear();
    S().failures = {};
}

std::string InterfacePath(int number) {
    const Registered* d = Device(number);
    return d ? d->path : std::string();
}

// Modules opened by LoadLibraryExA are not among the objects and do not count.
int OpenHandleCount() { return static_cast<int>(S().objects.size()); }

// The reference follows the live list: later loads extend it and ClearLoadRequests empties it, so
// copy it to compare two moments.
const std::vector<std::string>& LoadRequests() { return S().loads; }
void ClearLoadRequests() { S().loads.clear(); }

ApiFailures& Failures() { return S().failures; }

}  // namespace standin

// ---- kernel ----

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD code) { lastError = code; }

UINT GetErrorMode() { return S().errorMode; }
// The mode is merely kept so that a caller can save and restore it; LoadLibraryExA here does not
// consult it.
UINT SetErrorMode(UINT mode) {
    UINT previous = S().errorMode;
    S().errorMode = mode;
    return previous;
}

HANDLE GetProcessHeap() {
    // Its address serves as a distinct non-null handle; the heap calls below ignore the value.
    static int heap;
    return &heap;
}

LPVOID HeapAlloc(HANDLE, DWORD flags, size_t bytes) {
    if (S().failures.heapAlloc) return Fail(ERROR_NOT_ENOUGH_MEMORY), nullptr;
    // A request for 0 bytes asks for 1, because calloc and malloc may return null for 0, which the
    // caller would take for a failure.
    return (flags & HEAP_ZERO_MEMORY) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
}

BOOL HeapFree(HANDLE, DWORD, LPVOID block) {
    std::free(block);
    return TRUE;
}

HANDLE CreateFileA(LPCSTR path, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
    if (path != nullptr)
        for (const Registered& d : S().devices) {
            // The path must match exactly, including case. Unknown, unplugged and interface-less
            // devices all end in ERROR_FILE_NOT_FOUND; busy is asked only once the path has
            // matched.
            if (d.path != path || !d.setup.interfacePresent || !d.model->attached()) continue;
            if (d.model->busy()) return Fail(ERROR_ACCESS_DENIED), INVALID_HANDLE_VALUE;
            auto* file = Make<FileObject>();
            file->device = d.number;
            return file;
        }
    return Fail(ERROR_FILE_NOT_FOUND), INVALID_HANDLE_VALUE;
}

BOOL CloseHandle(HANDLE handle) {
    // Accepts file handles only; WinUSB and notification handles have closing calls of their own.
    auto* file = Live<FileObject>(handle);
    if (file == nullptr) return Fail(ERROR_INVALID_HANDLE);
    Destroy(file);
    return TRUE;
}

HMODULE LoadLibraryExA(LPCSTR path, HANDLE, DWORD) {
    if (path == nullptr) return Fail(ERROR_INVALID_PARAMETER), nullptr;
    // Noted before the load is tried, so that failed attempts show up in LoadRequests too.
    S().loads.emplace_back(path);
    // RTLD_NOW makes a module with unresolved symbols fail here and not at a later call;
    // RTLD_LOCAL keeps its symbols out of other modules' lookups.
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) Fail(ERROR_MOD_NOT_FOUND);
    return module;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    // A null module must not reach dlsym, where glibc takes it as RTLD_DEFAULT and searches the
    // whole program.
    void* symbol = module ? dlsym(module, name) : nullptr;
    if (symbol == nullptr) return Fail(ERROR_PROC_NOT_FOUND), nullptr;
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) { return module && dlclose(module) == 0 ? TRUE : Fail(ERROR_INVALID_HANDLE); }

BOOL GetModuleHandleExA(DWORD flags, LPCSTR address, HMODULE* module) {
    Dl_info info{};
    // Only the lookup by address is served: with that flag the name argument is any address inside
    // the module. The result is the module's load address, which suits GetModuleFileNameA but is
    // not a dlopen handle for dlsym.
    if (module == nullptr || !(flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) || dladdr(address, &info) == 0)
        return Fail(ERROR_MOD_NOT_FOUND);
    *module = info.dli_fbase;
    return TRUE;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR path, DWORD size) {
    Dl_info info{};
    if (path == nullptr || size == 0 || module == nullptr || dladdr(module, &info) == 0) return Fail(ERROR_MOD_NOT_FOUND), 0;
    // The main program may be reported without a usable path; the kernel knows it.
    const char* name = info.dli_fname;
    char self[PATH_MAX] = {};
    if (name == nullptr || std::strchr(name, '/') == nullptr) {
        // readlink adds no terminator; the zeroed array and the byte held back supply it.
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) return Fail(ERROR_MOD_NOT_FOUND), 0;
        name = self;
    }
    char full[PATH_MAX];
    // Makes a relative name absolute and resolves symbolic links.
    if (realpath(name, full) == nullptr) return Fail(ERROR_MOD_NOT_FOUND), 0;
    size_t length = std::strlen(full);
    if (length >= size) {  // as Windows: cut, terminated, the buffer size returned
        // With a size of 10 and a path of 10 characters, 9 are copied and 10 is returned; a
        // complete path returns less than the size.
        std::memcpy(path, full, size - 1);
        path[size - 1] = '\0';
        lastError = ERROR_INSUFFICIENT_BUFFER;
        return size;
    }
    std::memcpy(path, full, length + 1);
    return static_cast<DWORD>(length);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime) {
    if (fileTime == nullptr || systemTime == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    uint64_t ticks = uint64_t(fileTime->dwHighDateTime) << 32 | fileTime->dwLowDateTime;
    // Windows refuses times with the top bit set.
    if (ticks >> 63) return Fail(ERROR_INVALID_PARAMETER);
    int year;
    unsigned month, day;
    CivilFromDays(static_cast<int64_t>(ticks / kTicksPerDay), &year, &month, &day);
    // The last year that a Windows SYSTEMTIME may hold.
    if (year > 30827) return Fail(ERROR_INVALID_PARAMETER);
    uint64_t rest = ticks % kTicksPerDay;
    *systemTime = {};
    systemTime->wYear = static_cast<WORD>(year);
    systemTime->wMonth = static_cast<WORD>(month);
    systemTime->wDay = static_cast<WORD>(day);
    // Sunday is 0, so day 0 must give 1. For 2024-01-01, (154497 + 1) % 7 = 1, a Monday.
    systemTime->wDayOfWeek = static_cast<WORD>((ticks / kTicksPerDay + 1) % 7);  // 1601-01-01 was a Monday
    systemTime->wHour = static_cast<WORD>(rest / 36000000000ull);
    // Each unit is counted over the whole day and then cut to its range: at 01:02:03.004,
    // 37230040000 / 600000000 = 62 minutes, and 62 % 60 = 2.
    systemTime->wMinute = static_cast<WORD>(rest / 600000000ull % 60);
    systemTime->wSecond = static_cast<WORD>(rest / 10000000ull % 60);
    systemTime->wMilliseconds = static_cast<WORD>(rest / 10000ull % 1000);
    return TRUE;
}

HDEVNOTIFY RegisterDeviceNotificationA(HANDLE recipient, LPVOID filter, DWORD) {
    auto* f = static_cast<const DEV_BROADCAST_HANDLE*>(filter);
    if (recipient == nullptr) return Fail(ERROR_INVALID_HANDLE), nullptr;
    // The filter must name a file handle that is still open, so registration has to come before
    // CloseHandle.
    if (f == nullptr || f->dbch_devicetype != DBT_DEVTYP_HANDLE || Live<FileObject>(f->dbch_handle) == nullptr)
        return Fail(ERROR_INVALID_PARAMETER), nullptr;
    if (S().failures.notification) return Fail(ERROR_GEN_FAILURE), nullptr;
    // The object carries no data and no notification is delivered through it; it makes the handle
    // checkable and countable.
    return Make<NotifyObject>();
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY handle) {
    auto* notify = Live<NotifyObject>(handle);
    if (notify == nullptr) return Fail(ERROR_INVALID_HANDLE);
    Destroy(notify);
    return TRUE;
}

// ---- SetupAPI ----

HDEVINFO SetupDiGetClassDevsA(const GUID* classGuid, PCSTR enumerator, HWND, DWORD flags) {
    if (S().failures.classDevs) return Fail(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
    const bool interfaces = flags & DIGCF_DEVICEINTERFACE;
    // An interface query needs the class GUID; any other needs an enumerator or DIGCF_ALLCLASSES.
    if (interfaces ? classGuid == nullptr : (enumerator == nullptr && !(flags & DIGCF_ALLCLASSES)))
        return Fail(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
    auto* set = Make<InfoSetObject>();
    set->interfaces = interfaces;
    set->guid = classGuid ? *classGuid : GUID{};
    // A set that ends up empty is still a success; the caller learns of it from
    // ERROR_NO_MORE_ITEMS and must destroy the set all the same.
    for (const Registered& d : S().devices) {
        if ((flags & DIGCF_PRESENT) && !d.model->attached()) continue;
        if (interfaces && !(d.setup.interfacePresent && SameGuid(*classGuid, PackageGuid()))) continue;
        if (!interfaces && enumerator != nullptr && std::strcmp(enumerator, "USB") != 0) continue;
        set->devices.push_back(d.number);
    }
    return set;
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO handle, PSP_DEVINFO_DATA, const GUID* guid, DWORD member,
                                 PSP_DEVICE_INTERFACE_DATA data) {
    auto* set = Live<InfoSetObject>(handle);
    if (set == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (guid == nullptr || data == nullptr || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA))
        return Fail(ERROR_INVALID_PARAMETER);
    if (!set->interfaces || !SameGuid(*guid, set->guid) || member >= set->devices.size())
        return Fail(ERROR_NO_MORE_ITEMS);
    data->InterfaceClassGuid = *guid;
    data->Flags = 1;  // active
    // Carries the device number, not the index, to SetupDiGetDeviceInterfaceDetailA.
    data->Reserved = static_cast<ULONG_PTR>(set->devices[member]);
    return TRUE;
}

BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO handle, PSP_DEVICE_INTERFACE_DATA data,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD detailSize,
                                      PDWORD requiredSize, PSP_DEVINFO_DATA) {
    auto* set = Live<InfoSetObject>(handle);
    if (set == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (data == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const Registered* d = Device(static_cast<int>(data->Reserved));
    if (d == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    // Counted from the path's offset, as sizeof would include padding. With DevicePath at offset
    // 4, a path of 50 characters needs 4 + 50 + 1 = 55 bytes.
    const DWORD needed = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + d->path.size() + 1);
    // Set before the buffer is judged, so a first call without a buffer learns the size even
    // though it fails.
    if (requiredSize) *requiredSize = needed;
    if (detail == nullptr || detailSize < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
    // cbSize is the size of the fixed structure, not of the buffer, and can be checked only once a
    // buffer is known to exist.
    if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) return Fail(ERROR_INVALID_PARAMETER);
    std::memcpy(detail->DevicePath, d->path.c_str(), d->path.size() + 1);
    return TRUE;
}

BOOL SetupDiEnumDeviceInfo(HDEVINFO handle, DWORD member, PSP_DEVINFO_DATA device) {
    auto* set = Live<InfoSetObject>(handle);
    if (set == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (device == nullptr || device->cbSize != sizeof(SP_DEVINFO_DATA)) return Fail(ERROR_INVALID_PARAMETER);
    if (member >= set->devices.size()) return Fail(ERROR_NO_MORE_ITEMS);
    device->ClassGuid = GUID{};
    // The later property and driver calls find the device by this number.
    device->DevInst = static_cast<DWORD>(set->devices[member]);
    device->Reserved = 0;
    return TRUE;
}

BOOL SetupDiGetDeviceRegistryPropertyA(HDEVINFO handle, PSP_DEVINFO_DATA device, DWORD property, PDWORD regType,
                                       PBYTE buffer, DWORD bufferSize, PDWORD requiredSize) {
    auto* set = Live<InfoSetObject>(handle);
    if (set == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (device == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const Registered* d = Device(static_cast<int>(device->DevInst));
    if (d == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    std::vector<uint8_t> value;
    DWORD type = 0;
    if (property == SPDRP_HARDWAREID && d->setup.hasHardwareId) {
        value = d->hardwareIds;
        type = 7;  // REG_MULTI_SZ
    } else if (property == SPDRP_SERVICE && d->setup.hasService) {
        value.assign(d->setup.service.begin(), d->setup.service.end());
        value.push_back(0);
        type = 1;  // REG_SZ
    } else {
        // A property that the device was set up without gives the same error as one not served
        // here.
        return Fail(ERROR_INVALID_DATA);
    }
    // Size and type are reported even when the buffer is missing or too small, which is how
    // callers size it.
    if (requiredSize) *requiredSize = static_cast<DWORD>(value.size());
    if (regType) *regType = type;
    if (buffer == nullptr || bufferSize < value.size()) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(buffer, value.data(), value.size());
    return TRUE;
}

BOOL SetupDiBuildDriverInfoList(HDEVINFO handle, PSP_DEVINFO_DATA device, DWORD driverType) {
    auto* set = Live<InfoSetObject>(handle);
    if (set == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (device == nullptr || driverType != SPDIT_COMPATDRIVER) return Fail(ERROR_INVALID_PARAMETER);
    if (S().failures.buildDriverList) return Fail(ERROR_GEN_FAILURE);
    set->driverLists.insert(static_cast<int>(device->DevInst));
    return TRUE;
}

BOOL SetupDiEnumDriverInfoA(HDEVINFO handle, PSP_DEVINFO_DATA device, DWORD driverType, DWORD member,
                            PSP_DRVINFO_DATA_A driver) {
    auto* set = Live<InfoSetObject>(handle);
    if (set == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (device == nullptr || driver == nullptr || driver->cbSize != sizeof(SP_DRVINFO_DATA_A))
        return Fail(ERROR_INVALID_PARAMETER);
    const Registered* d = Device(static_cast<int>(device->DevInst));
    // A list that was not built with SetupDiBuildDriverInfoList looks like an empty one.
    if (d == nullptr || driverType != SPDIT_COMPATDRIVER || !set->driverLists.count(d->number) ||
        member >= d->setup.drivers.size())
        return Fail(ERROR_NO_MORE_ITEMS);
    const standin::DriverNode& node = d->setup.drivers[member];
    driver->DriverType = driverType;
    // The node's index, by which SetupDiGetDriverInstallParamsA finds it again.
    driver->Reserved = member;
    std::snprintf(driver->Description, LINE_LEN, "%s", "Orvex II device");
    std::snprintf(driver->MfgName, LINE_LEN, "%s", "Velmora");
    std::snprintf(driver->ProviderName, LINE_LEN, "%s", "Velmora");
    // 2024-01-01 gives 154497 * 864000000000 = 133485408000000000 ticks, split into two halves
    // below.
    uint64_t ticks = static_cast<uint64_t>(DaysFromCivil(node.year, node.month, node.day)) * kTicksPerDay;
    driver->DriverDate.dwLowDateTime = static_cast<DWORD>(ticks);
    driver->DriverDate.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    driver->DriverVersion = uint64_t(node.version[0]) << 48 | uint64_t(node.version[1]) << 32 |
                            uint64_t(node.version[2]) << 16 | node.version[3];
    return TRUE;
}

BOOL SetupDiGetDriverInstallParamsA(HDEVINFO handle, PSP_DEVINFO_DATA device, PSP_DRVINFO_DATA_A driver,
                                    PSP_DRVINSTALL_PARAMS params) {
    auto* set = Live<InfoSetObject>(handle);
    if (set == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (device == nullptr || driver == nullptr || params == nullptr || params->cbSize != sizeof(SP_DRVINSTALL_PARAMS))
        return Fail(ERROR_INVALID_PARAMETER);
    const Registered* d = Device(static_cast<int>(device->DevInst));
    if (d == nullptr || driver->Reserved >= d->setup.drivers.size()) return Fail(ERROR_INVALID_PARAMETER);
    const standin::DriverNode& node = d->setup.drivers[driver->Reserved];
    // A lower rank is the better match on Windows, so earlier nodes rank first.
    params->Rank = static_cast<DWORD>(driver->Reserved);
    // The installed field alone decides DNF_INSTALLEDDRIVER; the bit is masked out of otherFlags.
    params->Flags = (node.installed ? DNF_INSTALLEDDRIVER : 0u) | (node.otherFlags & ~DWORD(DNF_INSTALLEDDRIVER));
    params->PrivateData = 0;
    params->Reserved = 0;
    return TRUE;
}

BOOL SetupDiDestroyDriverInfoList(HDEVINFO handle, PSP_DEVINFO_DATA device, DWORD) {
    auto* set = Live<InfoSetObject>(handle);
    if (set == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (device != nullptr) set->driverLists.erase(static_cast<int>(device->DevInst));
    return TRUE;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO handle) {
    auto* set = Live<InfoSetObject>(handle);
    if (set == nullptr) return Fail(ERROR_INVALID_HANDLE);
    // Destroyed before the simulated failure is reported, so that OpenHandleCount stays right for
    // tests of that path.
    Destroy(set);
    return S().failures.destroyInfoList ? Fail(ERROR_GEN_FAILURE) : TRUE;
}

// ---- WinUSB ----

BOOL WinUsb_Initialize(HANDLE fileHandle, PWINUSB_INTERFACE_HANDLE handle) {
    auto* file = Live<FileObject>(fileHandle);
    if (file == nullptr || handle == nullptr) return Fail(ERROR_INVALID_HANDLE);
    const Registered* d = Device(file->device);
    if (d == nullptr || !d->model->attached()) return Fail(ERROR_DEVICE_NOT_CONNECTED);
    if (S().failures.winUsbInitialize) return Fail(ERROR_GEN_FAILURE);
    auto* usb = Make<UsbObject>();
    // Copies the number, so the WinUSB handle does not depend on the file object afterwards.
    usb->device = file->device;
    usb->timeouts[0] = 5000;  // the default control pipe's time-out
    *handle = usb;
    return TRUE;
}

BOOL WinUsb_Free(WINUSB_INTERFACE_HANDLE handle) {
    auto* usb = Live<UsbObject>(handle);
    if (usb == nullptr) return Fail(ERROR_INVALID_HANDLE);
    Destroy(usb);
    return TRUE;
}

BOOL WinUsb_ControlTransfer(WINUSB_INTERFACE_HANDLE handle, WINUSB_SETUP_PACKET setup, PUCHAR buffer,
                            ULONG bufferLength, PULONG transferred, LPOVERLAPPED) {
    UsbObject* usb = nullptr;
    Registered* d = AttachedDevice(handle, &usb);
    if (d == nullptr) return FALSE;
    // Cleared first, so a transfer that fails below reports 0 bytes.
    if (transferred) *transferred = 0;
    if (setup.Length > 0 && (buffer == nullptr || bufferLength < setup.Length)) return Fail(ERROR_INVALID_PARAMETER);
    // Built byte by byte to be little-endian on any host: a Value of 0x0302 goes out as 02 03.
    const uint8_t packet[8] = {setup.RequestType,
                               setup.Request,
                               static_cast<uint8_t>(setup.Value),
                               static_cast<uint8_t>(setup.Value >> 8),
                               static_cast<uint8_t>(setup.Index),
                               static_cast<uint8_t>(setup.Index >> 8),
                               static_cast<uint8_t>(setup.Length),
                               static_cast<uint8_t>(setup.Length >> 8)};
    const bool in = setup.RequestType & 0x80;
    // The model works on a buffer of exactly Length bytes, and the caller's is written only after
    // success, for IN transfers.
    std::vector<uint8_t> data(setup.Length);
    if (!in && setup.Length > 0) std::memcpy(data.data(), buffer, setup.Length);
    int result = d->model->controlTransfer(packet, data.data(), usb->timeouts[0]);
    if (result < 0) return Fail(ModelError(result));
    // Keeps the copy inside both buffers if a model reports more than was asked for.
    ULONG moved = std::min<ULONG>(static_cast<ULONG>(result), setup.Length);
    if (in && moved > 0) std::memcpy(buffer, data.data(), moved);
    if (transferred) *transferred = moved;
    return TRUE;
}

BOOL WinUsb_GetDescriptor(WINUSB_INTERFACE_HANDLE handle, UCHAR type, UCHAR index, USHORT languageId, PUCHAR buffer,
                          ULONG bufferLength, PULONG transferred) {
    Registered* d = AttachedDevice(handle);
    if (d == nullptr) return FALSE;
    if (buffer == nullptr || transferred == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *transferred = 0;
    // WinUSB answers the device and configuration descriptors from what it read at enumeration.
    if (type == USB_DEVICE_DESCRIPTOR_TYPE || type == USB_CONFIGURATION_DESCRIPTOR_TYPE) {
        std::vector<uint8_t> v = type == USB_DEVICE_DESCRIPTOR_TYPE ? d->model->deviceDescriptor()
                                                                    : d->model->configurationDescriptor();
        // A short buffer gets the beginning and still succeeds, so a caller can read the header
        // first to learn the full length.
        ULONG n = std::min<ULONG>(bufferLength, static_cast<ULONG>(v.size()));
        if (n > 0) std::memcpy(buffer, v.data(), n);
        *transferred = n;
        return TRUE;
    }
    // Other types go to the model as a standard IN request, 6 being GET_DESCRIPTOR. Type 3 with
    // index 2 makes the value 0x0302; the length is capped because the packet's field has 16 bits.
    WINUSB_SETUP_PACKET setup{0x80, 6, static_cast<USHORT>(type << 8 | index), languageId,
                              static_cast<USHORT>(std::min<ULONG>(bufferLength, 0xFFFF))};
    return WinUsb_ControlTransfer(handle, setup, buffer, bufferLength, transferred, nullptr);
}

BOOL WinUsb_QueryPipe(WINUSB_INTERFACE_HANDLE handle, UCHAR alternateSetting, UCHAR pipeIndex,
                      PWINUSB_PIPE_INFORMATION info) {
    Registered* d = AttachedDevice(handle);
    if (d == nullptr) return FALSE;
    if (info == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    std::vector<Endpoint> endpoints = Endpoints(*d, alternateSetting);
    if (pipeIndex >= endpoints.size()) return Fail(ERROR_NO_MORE_ITEMS);
    const Endpoint& e = endpoints[pipeIndex];
    // The low two bits hold the transfer type: 2 is bulk, 3 is interrupt.
    info->PipeType = static_cast<USBD_PIPE_TYPE>(e.attributes & 3);
    info->PipeId = e.address;
    info->MaximumPacketSize = e.maxPacket;
    info->Interval = e.interval;
    return TRUE;
}

namespace {

BOOL BulkTransfer(WINUSB_INTERFACE_HANDLE handle, UCHAR pipeId, bool in, PUCHAR buffer, ULONG length,
                  PULONG transferred) {
    UsbObject* usb = nullptr;
    Registered* d = AttachedDevice(handle, &usb);
    if (d == nullptr) return FALSE;
    if (transferred) *transferred = 0;
    // Bit 7 of the pipe id must agree with the call, so reading from an OUT endpoint is refused
    // before the model is asked.
    if (pipeId == 0 || !KnownPipe(*d, pipeId) || bool(pipeId & 0x80) != in || (buffer == nullptr && length > 0))
        return Fail(ERROR_INVALID_PARAMETER);
    // find adds no entry; a pipe without a policy passes 0, which in WinUSB means no time-out.
    auto timeout = usb->timeouts.find(pipeId);
    int result = d->model->bulkTransfer(pipeId, buffer, length, timeout == usb->timeouts.end() ? 0 : timeout->second);
    if (result < 0) return Fail(ModelError(result));
    if (transferred) *transferred = std::min<ULONG>(static_cast<ULONG>(result), length);
    return TRUE;
}

// Abort and reset check the handle and the pipe only; the model is not told of them.
BOOL PipeCall(WINUSB_INTERFACE_HANDLE handle, UCHAR pipeId) {
    Registered* d = AttachedDevice(handle);
    if (d == nullptr) return FALSE;
    return KnownPipe(*d, pipeId) ? TRUE : Fail(ERROR_INVALID_PARAMETER);
}

}  // namespace

BOOL WinUsb_ReadPipe(WINUSB_INTERFACE_HANDLE handle, UCHAR pipeId, PUCHAR buffer, ULONG bufferLength,
                     PULONG transferred, LPOVERLAPPED) {
    return BulkTransfer(handle, pipeId, true, buffer, bufferLength, transferred);
}

BOOL WinUsb_WritePipe(WINUSB_INTERFACE_HANDLE handle, UCHAR pipeId, PUCHAR buffer, ULONG bufferLength,
                      PULONG transferred, LPOVERLAPPED) {
    return BulkTransfer(handle, pipeId, false, buffer, bufferLength, transferred);
}

BOOL WinUsb_AbortPipe(WINUSB_INTERFACE_HANDLE handle, UCHAR pipeId) { return PipeCall(handle, pipeId); }
BOOL WinUsb_ResetPipe(WINUSB_INTERFACE_HANDLE handle, UCHAR pipeId) { return PipeCall(handle, pipeId); }

BOOL WinUsb_SetPipePolicy(WINUSB_INTERFACE_HANDLE handle, UCHAR pipeId, ULONG policyType, ULONG valueLength,
                          PVOID value) {
    UsbObject* usb = nullptr;
    Registered* d = AttachedDevice(handle, &usb);
    if (d == nullptr) return FALSE;
    if (!KnownPipe(*d, pipeId) || policyType != PIPE_TRANSFER_TIMEOUT || valueLength != 4 || value == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    if (S().failures.pipePolicy) return Fail(ERROR_GEN_FAILURE);
    uint32_t ms;
    // Copied because the untyped pointer promises no alignment.
    std::memcpy(&ms, value, 4);
    // Kept in this handle, so another handle on the same device has its own time-outs.
    usb->timeouts[pipeId] = ms;
    return TRUE;
}
