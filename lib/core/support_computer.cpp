// Processors, memory, operating system and process modules for the support-request text.
#include "support_computer.h"

#include "error_codes.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#else
#include <link.h>
#include <sys/utsname.h>
#include <unistd.h>
#endif

namespace support {

namespace {

// Fills vendor, logicalPerPackage and brand from the CPUID instruction. On a processor without it,
// or in a build for another architecture, the three fields keep their defaults, so the text shows
// empty strings and the count stays 1.
void ReadCpuid(ComputerInfo& info) {
#if defined(__i386__) || defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(0, &a, &b, &c, &d)) return;
    // Leaf 0 returns the twelve vendor letters in the register order EBX, EDX, ECX: "Genu",
    // "ineI", "ntel". Copied in another order they would be scrambled, and the Intel comparison
    // below would fail.
    std::memcpy(info.vendor, &b, 4);
    std::memcpy(info.vendor + 4, &d, 4);
    std::memcpy(info.vendor + 8, &c, 4);
    info.vendor[12] = '\0';
    // Another vendor keeps the default of 1. An EBX value of 0x00100800 holds 0x10 in bits 16 to
    // 23, so the count becomes 16; a field of 0 is raised to 1.
    if (std::strcmp(info.vendor, "GenuineIntel") == 0 && __get_cpuid(1, &a, &b, &c, &d))
        info.logicalPerPackage = std::max(1u, (b >> 16) & 0xFF);
    unsigned highest = __get_cpuid_max(0x80000000, nullptr);
    // The brand text takes leaves 0x80000002 to 0x80000004, so the highest leaf has to be at least
    // 0x80000004. Each leaf gives 16 bytes, 48 in all, and the terminator lands at index 48.
    if (highest > 0x80000003) {
        unsigned words[12] = {};
        for (unsigned leaf = 0; leaf < 3; ++leaf)
            __get_cpuid(0x80000002 + leaf, &words[4 * leaf], &words[4 * leaf + 1], &words[4 * leaf + 2],
                        &words[4 * leaf + 3]);
        std::memcpy(info.brand, words, sizeof words);
        info.brand[sizeof words] = '\0';
    }
#else
    (void)info;
#endif
}

#ifdef _WIN32

// The version library, loaded by name the first time a version is needed and kept.
struct VersionApi {
    using SizeFn = DWORD(WINAPI*)(LPCSTR, LPDWORD);
    using InfoFn = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
    using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT);
    SizeFn size = nullptr;
    InfoFn info = nullptr;
    QueryFn query = nullptr;
};

const VersionApi& Version() {
    // The lambda runs once, at the first call, even when several threads arrive together. The
    // library is not freed, because the three pointers lead into it.
    static const VersionApi api = [] {
        VersionApi v;
        // If the library or one of its exports cannot be found, the pointers concerned stay null;
        // FileVersion tests all three before calling any.
        if (HMODULE lib = LoadLibraryA("version")) {
            v.size = reinterpret_cast<VersionApi::SizeFn>(reinterpret_cast<void*>(GetProcAddress(lib, "GetFileVersionInfoSizeA")));
            v.info = reinterpret_cast<VersionApi::InfoFn>(reinterpret_cast<void*>(GetProcAddress(lib, "GetFileVersionInfoA")));
            v.query = reinterpret_cast<VersionApi::QueryFn>(reinterpret_cast<void*>(GetProcAddress(lib, "VerQueryValueA")));
        }
        return v;
    }();
    return api;
}

// The four parts of a file's version; false when the file has none.
bool FileVersion(const char* path, unsigned parts[4]) {
    const VersionApi& v = Version();
    if (!v.size || !v.info || !v.query) return false;
    DWORD handle = 0;
    const DWORD size = v.size(path, &handle);
    if (size == 0) return false;
    std::vector<uint8_t> data(size);
    if (!v.info(path, 0, size, data.data())) return false;
    // The query sets this to an address inside data, so the parts must be copied out before data
    // goes out of scope.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!v.query(data.data(), "\\", reinterpret_cast<LPVOID*>(&fixed), &length) || !fixed || length < sizeof *fixed)
        return false;
    // Each 32-bit half carries two parts: a dwFileVersionMS of 0x000A0001 gives 10 and 1.
    parts[0] = HIWORD(fixed->dwFileVersionMS);
    parts[1] = LOWORD(fixed->dwFileVersionMS);
    parts[2] = HIWORD(fixed->dwFileVersionLS);
    parts[3] = LOWORD(fixed->dwFileVersionLS);
    return true;
}

void ReadPlatform(ComputerInfo& info) {
    SYSTEM_INFO si{};
    GetSystemInfo(&si);
    info.processors = int(si.dwNumberOfProcessors);
    info.level = si.wProcessorLevel;
    info.revision = si.wProcessorRevision;

    MEMORYSTATUSEX ms{};
    // The call fails unless the structure's size is set first. After a failure the six memory
    // fields stay 0.
    ms.dwLength = sizeof ms;
    if (GlobalMemoryStatusEx(&ms)) {
        info.physAvail = ms.ullAvailPhys, info.physTotal = ms.ullTotalPhys;
        info.pageAvail = ms.ullAvailPageFile, info.pageTotal = ms.ullTotalPageFile;
        info.virtAvail = ms.ullAvailVirtual, info.virtTotal = ms.ullTotalVirtual;
    }

    // GetSystemInfo shows a WOW64 process the emulated 32-bit processor, so the width of the
    // system comes from the native call.
    SYSTEM_INFO native{};
    GetNativeSystemInfo(&native);
    info.os64 = native.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
                native.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64;
    BOOL wow64 = FALSE;
    info.wow64 = IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
    unsigned parts[4];
    // The version of kernel32.dll serves as that of the system, without its fourth part: 10, 0,
    // 100, 7 gives "10.0.100". If it cannot be read, osVersion stays empty.
    if (FileVersion("kernel32.dll", parts))
        std::snprintf(info.osVersion, sizeof info.osVersion, "%d.%d.%d", int(parts[0]), int(parts[1]), int(parts[2]));

    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
    if (snapshot == INVALID_HANDLE_VALUE) return;
    MODULEENTRY32 entry{};
    // Module32First refuses an entry whose size is not set. The loop ends at the last module or at
    // kMaxProcessModules, whichever comes first.
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32First(snapshot, &entry); more && info.modules.size() < kMaxProcessModules;
         more = Module32Next(snapshot, &entry)) {
        entry.szModule[sizeof entry.szModule - 1] = '\0';
        entry.szExePath[sizeof entry.szExePath - 1] = '\0';
        ProcessModule pm;
        pm.name.assign(entry.szModule, strnlen(entry.szModule, 261));
        if (FileVersion(entry.szExePath, parts)) {
            std::transform(pm.name.begin(), pm.name.end(), pm.name.begin(),
                           [](char ch) { return char(std::tolower(static_cast<unsigned char>(ch))); });
            char text[32];
            std::snprintf(text, sizeof text, "%d.%d.%d.%d", int(parts[0]), int(parts[1]), int(parts[2]), int(parts[3]));
            pm.version = text;
        } else {
            pm.version = "???";
        }
        info.modules.push_back(std::move(pm));
    }
    CloseHandle(snapshot);
}

#else

// The number after "key" in a "key : value" line; false for another line.
bool KeyedNumber(const char* line, const char* key, unsigned long long* value) {
    // The colon test after the blanks keeps longer keys apart: for the key "model" the line "model
    // name : X" stops at the "n" and is refused, while "model : 158" yields 158. On false, value
    // may not have been written.
    const size_t n = std::strlen(key);
    if (std::strncmp(line, key, n) != 0) return false;
    const char* p = line + n;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != ':') return false;
    return std::sscanf(p + 1, "%llu", value) == 1;
}

// Lines of a /proc file, each cut to the line buffer, at most maxLines of them; stop() ends
// the walk early.
template <class Each>
void ForLines(const char* path, int maxLines, Each&& each) {
    // A file that cannot be opened gives no calls at all, so the callers' starting values stand. A
    // line of more than 511 characters arrives in several calls, each counting towards maxLines.
    // The line end stays in the buffer, which lets a caller recognise an empty line by its first
    // character.
    std::FILE* f = std::fopen(path, "r");
    if (!f) return;
    char line[512];
    for (int i = 0; i < maxLines && std::fgets(line, sizeof line, f); ++i)
        if (!each(line)) break;
    std::fclose(f);
}

// Counterpart of the Windows function, filling the same fields from sysconf, /proc, uname and the
// dynamic linker. Sources that cannot be read leave zeros, empty text or, for the processor count,
// 1.
void ReadPlatform(ComputerInfo& info) {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    info.processors = online > 0 && online < 1000000 ? int(online) : 1;
    unsigned long long family = 0, model = 0, stepping = 0;
    // The first processor's block is enough.
    ForLines("/proc/cpuinfo", 200, [&](const char* line) {
        // An empty line closes the first processor's block; returning false ends the walk there.
        if (line[0] == '\n') return false;
        unsigned long long v = 0;
        if (KeyedNumber(line, "cpu family", &v)) family = v;
        else if (KeyedNumber(line, "model", &v)) model = v;
        else if (KeyedNumber(line, "stepping", &v)) stepping = v;
        return true;
    });
    info.level = int(family & 0xFFFF);
    // Packs the two numbers the way AppendComputerInfo unpacks them: model 158 (0x9E) and stepping
    // 10 (0x0A) give 0x9E0A.
    info.revision = int((model & 0xFF) << 8 | (stepping & 0xFF));

    unsigned long long memTotal = 0, memFree = 0, memAvailable = 0, swapTotal = 0, swapFree = 0, vmSize = 0;
    // Kept apart from the value, so that a reported 0 is not mistaken for a kernel that has no
    // MemAvailable line; only then does MemFree take its place.
    bool haveAvailable = false;
    ForLines("/proc/meminfo", 400, [&](const char* line) {
        unsigned long long v = 0;
        if (KeyedNumber(line, "MemTotal", &v)) memTotal = v;
        else if (KeyedNumber(line, "MemFree", &v)) memFree = v;
        else if (KeyedNumber(line, "MemAvailable", &v)) memAvailable = v, haveAvailable = true;
        else if (KeyedNumber(line, "SwapTotal", &v)) swapTotal = v;
        else if (KeyedNumber(line, "SwapFree", &v)) swapFree = v;
        return true;
    });
    ForLines("/proc/self/status", 200, [&](const char* line) {
        unsigned long long v = 0;
        if (KeyedNumber(line, "VmSize", &v)) vmSize = v;
        return true;
    });
    // Values in KiB; kept below 2^54 so that the byte counts cannot wrap.
    auto bytes = [](unsigned long long kib) { return uint64_t(std::min(kib, 1ULL << 53)) << 10; };
    info.physTotal = bytes(memTotal);
    info.physAvail = bytes(haveAvailable ? memAvailable : memFree);
    // Like the commit limit of a page file: memory and swap together.
    info.pageTotal = info.physTotal + bytes(swapTotal);
    info.pageAvail = info.physAvail + bytes(swapFree);
    // The user address space of the process.
    info.virtTotal = sizeof(void*) == 8 ? (uint64_t(1) << 47) : (uint64_t(3) << 30);
    // The difference is unsigned, so a process larger than the assumed address space has to be
    // caught and shown as 0 instead of wrapping to a huge number.
    info.virtAvail = info.virtTotal > bytes(vmSize) ? info.virtTotal - bytes(vmSize) : 0;

    utsname u{};
    if (uname(&u) == 0) {
        u.machine[sizeof u.machine - 1] = u.release[sizeof u.release - 1] = '\0';
        // Machine names such as "x86_64" and "aarch64" contain "64"; "s390x" is 64-bit without
        // saying so and needs its own test.
        info.os64 = std::strstr(u.machine, "64") != nullptr || std::strcmp(u.machine, "s390x") == 0;
        int major = 0, minor = 0, patch = 0;
        // Two numbers are enough, and the third then stays 0: "6.8-custom" gives "6.8.0", while
        // "5.15.3-generic" gives "5.15.3". With fewer, osVersion stays empty.
        if (std::sscanf(u.release, "%d.%d.%d", &major, &minor, &patch) >= 2)
            std::snprintf(info.osVersion, sizeof info.osVersion, "%d.%d.%d", major, minor, patch);
    }
    info.wow64 = info.os64 && sizeof(void*) == 4;

    // The linker takes a plain C callback, so the lambda captures nothing and gets the module list
    // through the data pointer. Returning 1 ends the iteration, returning 0 goes on to the next
    // object.
    dl_iterate_phdr(
        [](dl_phdr_info* phdr, size_t, void* data) {
            auto& modules = *static_cast<std::vector<ProcessModule>*>(data);
            if (modules.size() >= kMaxProcessModules) return 1;
            char path[4096] = "";
            const char* name = phdr->dlpi_name;
            if (!name || !*name) {
                // The program itself has no name here.
                const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
                if (n <= 0) return 0;
                path[n] = '\0';
                name = path;
            }
            const char* slash = std::strrchr(name, '/');
            const char* base = slash ? slash + 1 : name;
            if (!*base) return 0;
            // Shared objects carry no file version.
            modules.push_back({std::string(base, strnlen(base, 261)), "???"});
            return 0;
        },
        &info.modules);
}

#endif

}  // namespace

// Neither step reports a failure; what cannot be read keeps its earlier value. Modules are
// appended without clearing the list, so pass a fresh ComputerInfo.
void ReadComputer(ComputerInfo& info) {
    ReadPlatform(info);
    ReadCpuid(info);
}

// With 8 processors and 4 logical ones per package the result is 2 packages and 8 cores. With 8
// and 16 the package claims more than the system has: cores are halved to 4, a quarter of 16 is 4,
// and 4 / 4 makes 1 package.
ProcessorCounts CountProcessors(int n, int logical) {
    const int l = std::max(1, logical);
    ProcessorCounts c{std::max(1, n / l), n, false};
    if (l > n) {
        c.halved = true;
        c.cores = n / 2;
        const int quarter = l / 4;
        // Without a quarter count there is no package count to tell: one package.
        c.packages = quarter != 0 ? std::max(1, c.cores / quarter) : 1;
    }
    return c;
}

// Writes the section piece by piece and returns the first non-zero code; the pieces already
// written stay in t.
int AppendComputerInfo(Text& t, const ComputerInfo& info, bool wine) {
    const char* e = t.eol();
    if (int r = t.Format("%sComputer:%s---------%s", e, e, e)) return r;

    const ProcessorCounts c = CountProcessors(info.processors, info.logicalPerPackage);
    if (int r = t.Format("%s  Processor(s):%s  -------------%s%s    %d CPU(s), %d", e, e, e, e, c.packages, c.cores)) return r;
    if (c.halved)
        if (int r = t.Format("(%d)", 2 * c.cores)) return r;
    // A revision of 0x9E0A is shown as model 158 and stepping 10.
    if (int r = t.Format(" Core(s),  %s, Family: %d, Model: %d, Stepping: %d%s    %s%s", info.vendor, info.level,
                         info.revision >> 8 & 0xFF, info.revision & 0xFF, e, info.brand, e))
        return r;

    static constexpr const char* kMemSeparator = "    +------------+---------------+---------------+";
    if (int r = t.Format("%s  Memory:%s  -------%s%s%s%s    |    [KByte] | Avail:        | Total:        |%s%s%s", e, e, e, e,
                         kMemSeparator, e, e, kMemSeparator, e))
        return r;
    const struct {
        const char* label;
        uint64_t avail, total;
    } rows[] = {{"Physical: ", info.physAvail, info.physTotal},
                {"Page File:", info.pageAvail, info.pageTotal},
                {"Virtual:  ", info.virtAvail, info.virtTotal}};
    for (const auto& row : rows)
        if (int r = t.Format("    | %s | %13llu | %13llu |%s", row.label, (unsigned long long)(row.avail >> 10),
                             (unsigned long long)(row.total >> 10), e))
            return r;
    if (int r = t.Format("%s%s%s%s", kMemSeparator, e, e, e)) return r;

    if (int r = t.Format("  Operating System:%s  -----------------%s%s", e, e, e)) return r;
    if (int r = t.Format("    Software is running %son a %d-bit OS%s    OS Version:    %s%s%s%s",
                         info.wow64 ? "in 32bit technology (WOW64) " : "", info.os64 ? 64 : 32, e, info.osVersion, e,
                         wine ? "    Running on Linux/Wine" : "", e))
        return r;
    // The Wine line has used up one of the line ends above, so this one restores it: two empty
    // lines follow the block in both cases.
    if (wine)
        if (int r = t.Eol()) return r;
    if (int r = t.Eol()) return r;

    if (int r = t.Format("  Software Modules Running:%s  -------------------------%s%s", e, e, e)) return r;
    // The columns are at least as wide as their headings, so that the heading row lines up.
    size_t nameWidth = std::strlen("SW-Module Name") - 2, versionWidth = std::strlen("Version");
    for (const ProcessModule& pm : info.modules) {
        nameWidth = std::max(nameWidth, pm.name.size());
        versionWidth = std::max(versionWidth, pm.version.size());
    }
    // Separators and rows stay below 300 characters with their line end.
    constexpr size_t kRowRoom = 300;
    // A row has 17 characters besides its two columns. With a two-character line end, widths
    // adding up to 280 give 299 and still fit; from 281 on FormatIn refuses the row with the same
    // code.
    if (nameWidth + versionWidth > kRowRoom) return err::kRamSecureHandling;
    char separator[kRowRoom + 1];
    // The dashes cover the column and the blanks beside it: nameWidth + 2 + 4 for the name,
    // versionWidth + 4 for the version.
    std::snprintf(separator, sizeof separator, "    +%s+%s+", std::string(nameWidth + 6, '-').c_str(),
                  std::string(versionWidth + 4, '-').c_str());
    auto row = [&](const char* name, const char* version) {
        return t.FormatIn(kRowRoom, "    |  %-*s  |  %-*s  |%s", int(nameWidth + 2), name, int(versionWidth), version, e);
    };
    auto line = [&](const char* text) { return t.FormatIn(kRowRoom, "%s%s", text, e); };
    if (int r = line(separator)) return r;
    if (int r = row("SW-Module Name", "Version")) return r;
    if (int r = line(separator)) return r;
    for (const ProcessModule& pm : info.modules)
        if (int r = row(pm.name.c_str(), pm.version.c_str())) return r;
    return line(separator);
}

}  // namespace support
