/*
 * Converts between JSON text and a DeviceDescription, and supplies two ready-made descriptions.
 * Reading runs from fromFile() to fromJson(), which passes an object through checkKeys() before
 * small readers convert its values, check their ranges and name the offending place in a
 * DescriptionError. An absent key generally leaves the member at its default. Rules that span
 * several members wait for validate(), which fromJson() calls last. toJson() writes the forms
 * these readers accept. A module is placed by slot or by path, and pathOf() turns both into a Path
 * so that they can be compared.
 */
#include <sim/device_description.h>

#include <sim/device.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace sim {

using nlohmann::json;

namespace {

// --- reading -------------------------------------------------------------------------------

void checkKeys(const json& j, std::initializer_list<const char*> allowed, const std::string& where) {
    // The readers look keys up with contains(), which is simply false on a list or a number.
    // Without this test such a value would pass as an object with no keys.
    if (!j.is_object()) throw DescriptionError(where + ": expected an object");
    for (const auto& [key, value] : j.items()) {
        bool known = false;
        // key is a std::string, so this compares characters and not pointers.
        for (const char* a : allowed) known |= key == a;
        if (!known) throw DescriptionError(where + ": unknown key \"" + key + "\"");
    }
}

// Takes a JSON integer or a text holding one, because JSON itself has no hexadecimal notation.
// Both end in the same inclusive range check, so callers can narrow the result to the type whose
// limits they passed.
long number(const json& j, const std::string& where, long lo, long hi) {
    long v = 0;
    if (j.is_number_integer()) {
        v = j.get<long>();
    } else if (j.is_string()) {
        const std::string s = j.get<std::string>();
        size_t used = 0;
        try {
            // Base 0 lets the prefix choose the notation: "0x1F" gives 31, "31" gives 31, and
            // "010" is octal and gives 8.
            v = std::stol(s, &used, 0);
        } catch (const std::exception&) {
            // stol throws both for text without digits and for a value too large for long; either
            // way used becomes 0 and the test below reports it.
            used = 0;
        }
        // used is the number of characters consumed, so "12ab" stops at 2 of 4 and is refused
        // instead of being read as 12.
        if (used == 0 || used != s.size()) throw DescriptionError(where + ": \"" + s + "\" is no number");
    } else {
        throw DescriptionError(where + ": expected a number");
    }
    if (v < lo || v > hi)
        throw DescriptionError(where + ": " + std::to_string(v) + " is outside " + std::to_string(lo) + ".." +
                               std::to_string(hi));
    return v;
}

std::string text(const json& j, const std::string& where) {
    if (!j.is_string()) throw DescriptionError(where + ": expected a text");
    return j.get<std::string>();
}

bool flag(const json& j, const std::string& where) {
    if (!j.is_boolean()) throw DescriptionError(where + ": expected true or false");
    return j.get<bool>();
}

Path pathFrom(const json& j, const std::string& where) {
    try {
        return parsePath(text(j, where));
    } catch (const std::invalid_argument& e) {
        // The parser's complaint is rethrown as a DescriptionError with the place in front, so
        // callers have one exception type to handle.
        throw DescriptionError(where + ": " + e.what());
    }
}

// The version is held as major in the high byte and minor in the low byte. An integer is taken as
// that packed value, so 513 (0x0201) and "2.01" mean the same. An unquoted 2.01 is a JSON fraction
// and is refused by text().
uint16_t versionFrom(const json& j, const std::string& where) {
    if (j.is_number_integer()) return static_cast<uint16_t>(number(j, where, 0, 0xFFFF));
    const std::string s = text(j, where);
    int major = 0, minor = 0;
    char tail = 0;
    // The trailing %c catches leftovers: "2.01b" converts three fields instead of two and fails.
    // The minor part is a whole number, not a decimal fraction, so "2.1" equals "2.01" while
    // "2.10" is minor 10.
    if (std::sscanf(s.c_str(), "%d.%d%c", &major, &minor, &tail) != 2 || major < 0 || major > 255 || minor < 0 ||
        minor > 255)
        throw DescriptionError(where + ": a firmware version reads like 2.01, not \"" + s + "\"");
    return static_cast<uint16_t>((major << 8) | minor);
}

// A counter left out counts as 0. The object's mere presence still matters, because the plugin
// then has an uptime at all, even an all-zero one.
UptimeCounters uptimeFrom(const json& j, const std::string& where) {
    checkKeys(j, {"total", "active", "scaled", "inc1", "inc2"}, where);
    UptimeCounters u;
    auto get = [&](const char* key, long hi) { return j.contains(key) ? number(j[key], where + "." + key, 0, hi) : 0; };
    u.total = static_cast<uint32_t>(get("total", 0xFFFFFFFFL));
    u.active = static_cast<uint32_t>(get("active", 0xFFFFFFFFL));
    u.scaled = static_cast<uint32_t>(get("scaled", 0xFFFFFFFFL));
    u.inc1 = static_cast<uint8_t>(get("inc1", 255));
    u.inc2 = static_cast<uint8_t>(get("inc2", 255));
    return u;
}

// A macro rather than an array, so that it can be spliced into a braced list: modules add "slot",
// "path" and "head" to it, while the backplane and heads take it alone. A key that pluginFrom()
// learns to read must be added here too, or checkKeys() refuses it first.
#define PLUGIN_KEYS "type", "serial", "power_up_mode", "write_protected", "boot_memory", "uptime", "constraints", "image_file", \
    "intensity_peak"

double real(const json& j, const std::string& where, double lo, double hi) {
    if (!j.is_number()) throw DescriptionError(where + ": expected a number");
    const double v = j.get<double>();
    // Written as a negated "inside" test so that a NaN, for which every comparison is false, is
    // rejected as well.
    if (!(v >= lo && v <= hi)) throw DescriptionError(where + ": out of range");
    return v;
}

// Keys that are missing keep the defaults of IntensityPeak, so an empty object is a valid peak.
IntensityPeak peakFrom(const json& j, const std::string& where) {
    checkKeys(j, {"vertical", "horizontal", "width", "shape", "top", "floor"}, where);
    IntensityPeak p;
    if (j.contains("vertical")) p.vertical = static_cast<int>(number(j["vertical"], where + ".vertical", -32768, 32767));
    if (j.contains("horizontal")) p.horizontal = static_cast<int>(number(j["horizontal"], where + ".horizontal", -32768, 32767));
    if (j.contains("width")) p.width = real(j["width"], where + ".width", 1, 1e6);
    if (j.contains("shape")) {
        const std::string shape = text(j["shape"], where + ".shape");
        if (shape != "gaussian" && shape != "paraboloid")
            throw DescriptionError(where + ".shape: \"gaussian\" or \"paraboloid\", not \"" + shape + "\"");
        p.paraboloid = shape == "paraboloid";
    }
    if (j.contains("top")) p.top = real(j["top"], where + ".top", 0, 1e30);
    if (j.contains("floor")) p.floor = real(j["floor"], where + ".floor", 0, 1e30);
    return p;
}

// Fills the part that backplane, modules and heads have in common, in place, so a
// ModuleDescription can be passed directly. "type" is the one required key. Unknown keys must have
// been refused by the caller through checkKeys(), and text lengths are left to validatePlugin().
void pluginFrom(const json& j, Plugin& p, const std::string& where) {
    if (!j.contains("type")) throw DescriptionError(where + ": \"type\" is missing");
    p.type = text(j["type"], where + ".type");
    if (j.contains("serial")) p.serial = text(j["serial"], where + ".serial");
    if (j.contains("power_up_mode")) p.powerUpMode = static_cast<uint8_t>(number(j["power_up_mode"], where + ".power_up_mode", 0, 255));
    if (j.contains("write_protected")) p.writeProtected = flag(j["write_protected"], where + ".write_protected");
    if (j.contains("boot_memory")) p.bootMemory = flag(j["boot_memory"], where + ".boot_memory");
    if (j.contains("uptime")) p.uptime = uptimeFrom(j["uptime"], where + ".uptime");
    if (j.contains("constraints")) p.constraints = static_cast<uint8_t>(number(j["constraints"], where + ".constraints", 0, 255));
    if (j.contains("image_file")) p.imageFile = text(j["image_file"], where + ".image_file");
    if (j.contains("intensity_peak")) p.intensityPeak = peakFrom(j["intensity_peak"], where + ".intensity_peak");
}

// --- writing -------------------------------------------------------------------------------

json pluginJson(const Plugin& p) {
    // Type and serial are always written; the other entries appear only when set, so that reading
    // the result does not turn an absent value into a present one.
    json j;
    j["type"] = p.type;
    j["serial"] = p.serial;
    if (p.powerUpMode) j["power_up_mode"] = p.powerUpMode;
    if (p.writeProtected) j["write_protected"] = true;
    if (p.bootMemory) j["boot_memory"] = true;
    // A braced list whose elements are all pairs starting with a text becomes a JSON object, not
    // an array. Adding an element of another shape would silently change that.
    if (p.uptime)
        j["uptime"] = {{"total", p.uptime->total}, {"active", p.uptime->active}, {"scaled", p.uptime->scaled},
                       {"inc1", p.uptime->inc1}, {"inc2", p.uptime->inc2}};
    // This tests whether a value is present, not whether it is non-zero: constraints of 0 are
    // written as "0x00". The text form is read back by number(), whose base 0 understands the
    // prefix.
    if (p.constraints) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", *p.constraints);
        j["constraints"] = hex;
    }
    if (!p.imageFile.empty()) j["image_file"] = p.imageFile;
    if (const auto& k = p.intensityPeak)
        j["intensity_peak"] = {{"vertical", k->vertical}, {"horizontal", k->horizontal}, {"width", k->width},
                               {"shape", k->paraboloid ? "paraboloid" : "gaussian"}, {"top", k->top}, {"floor", k->floor}};
    return j;
}

// Checks lengths in bytes for any plugin, whether it came from JSON or was filled in by code. An
// empty serial is allowed, an empty type is not.
void validatePlugin(const Plugin& p, const std::string& where) {
    if (p.type.empty() || p.type.size() > 4) throw DescriptionError(where + ": a type has 1 to 4 characters");
    if (p.serial.size() > 12) throw DescriptionError(where + ": a serial number has at most 12 characters");
}

// Places the module by slot and leaves path untouched, since validate() refuses a module that has
// both.
ModuleDescription moduleAt(int slot, const char* type, const char* serial, UptimeCounters uptime) {
    ModuleDescription m;
    m.slot = slot;
    m.type = type;
    m.serial = serial;
    m.uptime = uptime;
    return m;
}

Plugin headOf(const char* serial, UptimeCounters uptime) {
    Plugin h;
    h.type = "HQA";
    h.serial = serial;
    h.uptime = uptime;
    return h;
}

}  // namespace

// Neither demo() nor full() calls validate(), so whoever edits their tables has to keep to its
// limits.
DeviceDescription DeviceDescription::demo() {
    DeviceDescription d;
    d.backplane.type = "BKPL";
    d.backplane.serial = "BPL-25000001";
    d.modules.push_back(moduleAt(0, "KGD", "KGD-21000042", {918000, 612000, 590400, 1, 1}));
    d.modules.push_back(moduleAt(100, "HDX", "HDX-21000317", {918000, 450000, 431000, 1, 1}));
    // back() is the module pushed just before, so the head has to be set before the next
    // push_back().
    d.modules.back().head = headOf("HQA-21000555", {402000, 365000, 350000, 1, 1});
    d.modules.push_back(moduleAt(200, "HDX", "HDX-21000318", {918000, 12000, 11500, 1, 1}));
    d.modules.back().head = headOf("HQA-21000556", {12000, 9000, 8600, 1, 1});
    return d;
}

DeviceDescription DeviceDescription::full() {
    // The pump and the wavelength selector find each other in neighbouring slots (700, 800).
    // The large frame has ten slots at the first level; the last four modules sit behind the
    // second-level multiplexer of slot 900, which itself stays empty.
    struct Entry {
        int slot;
        const char* type;
        const char* serial;
        const char* head = nullptr;  // the laser head's serial
    };
    static constexpr Entry kModules[] = {
        {0, "KGD", "KGD-25000101"},
        {100, "HDX", "HDX-25000102", "HQA-25000114"},
        {200, "NHX", "NHX-25000103"},
        {300, "CKG", "CKG-25000104"},
        {400, "CKGX", "CKGX-2500105"},
        {500, "TBX", "TBX-25000106"},
        {600, "PFX", "PFX-25000107"},
        {700, "AGX", "AGX-25000108"},
        {800, "BPX", "BPX-25000109"},
        {910, "TRX", "TRX-25000110"},
        {920, "KYR", "KYR-25000111"},
        {930, "DOV", "DOV-25000112"},
        {940, "SLV", "SLV-25000113"},
    };
    const UptimeCounters uptime{360000, 72000, 70000, 1, 1};
    DeviceDescription d;
    d.serial = "OX2-0200";
    d.backplane.type = "BKPL";
    d.backplane.serial = "BPL-25000200";
    for (const auto& e : kModules) {
        d.modules.push_back(moduleAt(e.slot, e.type, e.serial, uptime));
        // Entries that list no head carry nullptr from the member's default and get none.
        if (e.head) d.modules.back().head = headOf(e.head, {300000, 70000, 68000, 1, 1});
    }
    return d;
}

// Names match exactly, including case. An unknown name gives nullopt rather than an exception,
// which leaves the caller free to treat it as something else.
std::optional<DeviceDescription> DeviceDescription::builtIn(std::string_view name) {
    if (name == "demo") return demo();
    if (name == "full") return full();
    return std::nullopt;
}

DeviceDescription DeviceDescription::fromJson(std::string_view textIn) {
    json j;
    try {
        j = json::parse(textIn);
    } catch (const json::parse_error& e) {
        throw DescriptionError(std::string("device description: ") + e.what());
    }
    // Refusing unknown keys before anything is read turns a misspelt key into an error instead of
    // a silently kept default.
    checkKeys(j, {"frame", "firmware", "usb", "backplane", "modules", "last_error", "key_locked", "soft_lock",
                  "restart_window_ms"},
              "device");
    DeviceDescription d;
    if (j.contains("frame")) {
        const std::string f = text(j["frame"], "frame");
        if (f != "small" && f != "large") throw DescriptionError("frame: \"small\" or \"large\", not \"" + f + "\"");
        d.frame = f == "small" ? 'S' : 'L';
    }
    if (j.contains("firmware")) {
        const json& fw = j["firmware"];
        checkKeys(fw, {"version", "build", "text"}, "firmware");
        if (fw.contains("version")) d.firmwareVersion = versionFrom(fw["version"], "firmware.version");
        if (fw.contains("build")) d.firmwareBuild = static_cast<uint16_t>(number(fw["build"], "firmware.build", 0, 0xFFFF));
        if (fw.contains("text")) d.firmwareText = text(fw["text"], "firmware.text");
    }
    if (j.contains("usb")) {
        const json& usb = j["usb"];
        checkKeys(usb, {"manufacturer", "product", "serial"}, "usb");
        if (usb.contains("manufacturer")) d.manufacturer = text(usb["manufacturer"], "usb.manufacturer");
        if (usb.contains("product")) d.product = text(usb["product"], "usb.product");
        if (usb.contains("serial")) d.serial = text(usb["serial"], "usb.serial");
    }
    // The frame must be known by now, because it decides the backplane's default type. The line
    // stands outside the block below so that it also applies when no backplane is described.
    d.backplane.type = d.frame == 'S' ? "BKPS" : "BKPL";
    if (j.contains("backplane")) {
        // A copy, so that the default type can be filled in: pluginFrom() insists on "type", but
        // for the backplane it may be left out.
        json bp = j["backplane"];
        checkKeys(bp, {PLUGIN_KEYS}, "backplane");
        if (!bp.contains("type")) bp["type"] = d.backplane.type;
        pluginFrom(bp, d.backplane, "backplane");
    }
    if (j.contains("modules")) {
        if (!j["modules"].is_array()) throw DescriptionError("modules: expected a list");
        int i = 0;
        for (const json& mj : j["modules"]) {
            // Carries the zero-based position into every message, so an error in the second
            // module's head reads "modules[1].head...".
            const std::string where = "modules[" + std::to_string(i++) + "]";
            checkKeys(mj, {PLUGIN_KEYS, "slot", "path", "head"}, where);
            ModuleDescription m;
            pluginFrom(mj, m, where);
            // Slot and path are both read if both are given; validate() is what rejects the pair,
            // and also a module with neither.
            if (mj.contains("slot")) m.slot = static_cast<int>(number(mj["slot"], where + ".slot", 0, 989));
            if (mj.contains("path")) m.path = pathFrom(mj["path"], where + ".path");
            if (mj.contains("head")) {
                checkKeys(mj["head"], {PLUGIN_KEYS}, where + ".head");
                // Creates the head before it is dereferenced in the next line.
                m.head.emplace();
                pluginFrom(mj["head"], *m.head, where + ".head");
            }
            d.modules.push_back(std::move(m));
        }
    }
    if (j.contains("last_error")) {
        const json& e = j["last_error"];
        checkKeys(e, {"phase", "location", "code", "condition", "path"}, "last_error");
        if (e.contains("phase")) d.lastError.phase = static_cast<int16_t>(number(e["phase"], "last_error.phase", -32768, 32767));
        if (e.contains("location")) d.lastError.location = static_cast<int16_t>(number(e["location"], "last_error.location", -32768, 32767));
        if (e.contains("code")) d.lastError.code = static_cast<int16_t>(number(e["code"], "last_error.code", -32768, 32767));
        if (e.contains("condition")) d.lastError.condition = text(e["condition"], "last_error.condition");
        if (e.contains("path")) d.lastError.path = pathFrom(e["path"], "last_error.path");
    }
    if (j.contains("key_locked")) d.keyLocked = flag(j["key_locked"], "key_locked");
    if (j.contains("soft_lock")) d.softLock = static_cast<uint8_t>(number(j["soft_lock"], "soft_lock", 0, 255));
    if (j.contains("restart_window_ms"))
        d.restartWindow = std::chrono::milliseconds(number(j["restart_window_ms"], "restart_window_ms", 0, 600000));
    // Has to come last: turning a slot into a path depends on the frame, and collisions show only
    // when all modules are known.
    d.validate();
    return d;
}

DeviceDescription DeviceDescription::fromFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw DescriptionError("cannot read the device description " + path);
    // Only a failed open is reported above. An empty file yields an empty text, which the JSON
    // parser refuses, so it too ends in a DescriptionError.
    std::stringstream s;
    s << in.rdbuf();
    return fromJson(s.str());
}

std::string DeviceDescription::toJson() const {
    json j;
    j["frame"] = frame == 'S' ? "small" : "large";
    char version[16];
    // Two digits keep the minor number unambiguous for people: 0x0201 prints as "2.01" and 0x020A
    // as "2.10", and versionFrom() returns both to the same values.
    std::snprintf(version, sizeof version, "%d.%02d", firmwareVersion >> 8, firmwareVersion & 0xFF);
    j["firmware"] = {{"version", version}, {"build", firmwareBuild}};
    if (firmwareText) j["firmware"]["text"] = *firmwareText;
    j["usb"] = {{"manufacturer", manufacturer}, {"product", product}, {"serial", serial}};
    j["backplane"] = pluginJson(backplane);
    // Set explicitly so that a device without modules writes an empty list, not a missing key.
    j["modules"] = json::array();
    for (const auto& m : modules) {
        json mj = pluginJson(m);
        // Exactly one of the two keys is written, as validate() demands when the text is read
        // again.
        if (m.path)
            mj["path"] = formatPath(*m.path);
        else
            mj["slot"] = m.slot;
        if (m.head) mj["head"] = pluginJson(*m.head);
        j["modules"].push_back(mj);
    }
    j["last_error"] = {{"phase", lastError.phase}, {"location", lastError.location}, {"code", lastError.code},
                       {"condition", lastError.condition}, {"path", formatPath(lastError.path)}};
    j["key_locked"] = keyLocked;
    j["soft_lock"] = softLock;
    j["restart_window_ms"] = restartWindow.count();
    return j.dump(2) + "\n";
}

// True for versions after 1.05, and for 1.05 itself from build 420 on: 1.05 build 419 gives false,
// 1.06 build 0 gives true. The packed version compares correctly as one number because major is in
// the high byte.
bool DeviceDescription::firmwareKeepsMode() const {
    return firmwareVersion > 0x0105 || (firmwareVersion == 0x0105 && firmwareBuild > 419);
}

// An explicit text wins, even an empty one. Otherwise the text is built from the numbers: version
// 0x0201 with build 7 gives "V2.01 Build 0007".
std::string DeviceDescription::firmwareDescriptorText() const {
    if (firmwareText) return *firmwareText;
    char s[40];
    std::snprintf(s, sizeof s, "V%d.%02d Build %04u", firmwareVersion >> 8, firmwareVersion & 0xFF, firmwareBuild);
    return s;
}

// For a module placed by slot the result depends on the frame, so changing the frame can move it.
// A slot that cannot be converted surfaces as std::invalid_argument, which validate() translates.
Path DeviceDescription::pathOf(const ModuleDescription& module) const {
    return module.path ? *module.path : pathForSlot(module.slot, frame);
}

// Throws at the first broken rule and changes nothing. The order of the checks matters, since the
// comparison of paths at the end relies on each path being well formed and unique.
void DeviceDescription::validate() const {
    if (frame != 'S' && frame != 'L') throw DescriptionError("frame: 'S' or 'L'");
    // A string descriptor holds at most 126 UTF-16 characters.
    for (const auto* s : {&manufacturer, &product})
        if (s->size() > 126) throw DescriptionError("usb: texts have at most 126 characters");
    if (serial.size() > 12) throw DescriptionError("usb.serial: at most 12 characters");
    if (firmwareText && firmwareText->size() > 126) throw DescriptionError("firmware.text: at most 126 characters");
    if (lastError.condition.size() > 54) throw DescriptionError("last_error.condition: at most 54 characters");
    validatePlugin(backplane, "backplane");
    std::set<Path> taken;
    std::vector<Path> paths;
    // The count starts at one before any module; each module adds one and its head another. The
    // demo device, with three modules and two heads, comes to 1 + 3 + 2 = 6.
    size_t entries = 1;
    for (size_t i = 0; i < modules.size(); ++i) {
        const auto& m = modules[i];
        const std::string where = "modules[" + std::to_string(i) + "]";
        validatePlugin(m, where);
        // The two conditions are equal when both places are given or neither is, and both cases
        // are errors. A module placed by path must therefore keep a negative slot.
        if (m.path.has_value() == (m.slot >= 0)) throw DescriptionError(where + ": give either \"slot\" or \"path\"");
        Path path{};
        try {
            path = pathOf(m);
        } catch (const std::invalid_argument& e) {
            throw DescriptionError(where + ": " + e.what());
        }
        bool ended = false;
        for (uint8_t b : path) {
            // Zeros may only fill the end of a path: 01 00 02 fails at its third byte. This lets
            // the search below take the first zero as the path's length.
            if (ended && b != 0) throw DescriptionError(where + ": a path ends at its first 00");
            if (b == 0) ended = true;
            else if ((b & 0x0F) < 1 || (b & 0x0F) > 4) throw DescriptionError(where + ": path byte without channel 1..4");
        }
        // An all-zero path passes the loop above, but its length of 0 would make it a prefix of
        // every other path in the comparison below.
        if (path[0] == 0) throw DescriptionError(where + ": a module sits behind at least one multiplexer");
        // Both forms are already converted, so a module given by slot also collides with one given
        // by the equivalent path.
        if (!taken.insert(path).second) throw DescriptionError(where + ": two modules at " + formatPath(path));
        paths.push_back(path);
        if (m.head) validatePlugin(*m.head, where + ".head");
        entries += m.head ? 2 : 1;
    }
    // A channel that leads to a module leads to no multiplexer as well: the module's memory
    // would share the bus with every module behind it.
    // No two paths are equal by now, so i != j is all that keeps a path from matching itself.
    for (size_t i = 0; i < paths.size(); ++i)
        for (size_t j = 0; j < paths.size(); ++j) {
            const Path& inner = paths[i];
            const Path& outer = paths[j];
            // The number of bytes before the first zero, or the full length if there is none. With
            // outer 01 00 and inner 01 02, depth is 1 and the first bytes agree, so inner is
            // refused. With the roles swapped depth is 2 and 02 differs from 00, which is why both
            // orders are tried.
            const size_t depth = std::find(outer.begin(), outer.end(), uint8_t{0}) - outer.begin();
            if (i != j && std::equal(outer.begin(), outer.begin() + depth, inner.begin()))
                throw DescriptionError("modules[" + std::to_string(i) + "] at " + formatPath(inner) +
                                       " lies behind the channel of modules[" + std::to_string(j) + "] at " +
                                       formatPath(outer) + ", which holds a module itself");
        }
    if (entries > fw::kMaxMapEntries)
        throw DescriptionError("the module map holds at most " + std::to_string(fw::kMaxMapEntries) + " entries");
}

}  // namespace sim
