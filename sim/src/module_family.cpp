/*
 * Maps module type names to families, each a pair of callbacks: one fills in a module's image, the
 * other creates its simulated I2C devices. moduleImage() either loads a finished image from a file
 * or starts an ImageBuilder from the plugin's fields and lets the family add its content. The
 * registry is shared by the whole process and guarded by a mutex; saving and restoring its map
 * undoes replacements. The controller's supply table feeds both its image and its devices, so
 * limits and readings agree.
 */
#include <sim/module_family.h>

#include <sim/controller_devices.h>
#include <sim/modules/agx_model.h>
#include <sim/modules/bpx_model.h>
#include <sim/modules/hdx_model.h>
#include <sim/modules/kyr_dov_model.h>
#include <sim/modules/nhx_model.h>
#include <sim/modules/oscillator.h>
#include <sim/modules/pfx_model.h>
#include <sim/modules/slv_model.h>
#include <sim/modules/tbx_model.h>
#include <sim/modules/trx_model.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

namespace sim {
namespace {

// --- the controller ----------------------------------------------------------------------

// Raw readings are 16 bits with the 12-bit conversion in bits 4..15. Input 6 is bipolar
// (control bit 2): its readings are signed, and its limits compare as the raw words.
const std::vector<SupplyInput> kSupply = {
    {0x80, 0x76C0, 0x8340, 0.0025f, 0.0f, "+5V logic", 0x7D00},
    {0x90, 0x8340, 0x8FC0, 0.0015f, 0.0f, "+3.3V logic", 0x8980},
    {0xA0, 0x8E80, 0x9D80, 0.0050f, 0.0f, "+12V", 0x9600},
    {0xB0, 0x8E80, 0x9D80, 0.0100f, 0.0f, "+24V main", 0x9600},
    {0xC0, 0x8E80, 0x9D80, 0.00625f, 0.0f, "+15V analog", 0x9600},
    {0xD0, 0x8E80, 0x9D80, 0.0200f, 0.0f, "laser supply", 0x9600},
    {0xE4, 0x9D90, 0xA6F0, 0.0100f, 0.0f, "-15V analog", 0xA240},
    {0xF0, 0x0000, 0xFFF0, 0.0010f, 0.0f, "spare", 0x0000},
};

void putLittleEndian(std::vector<uint8_t>& v, uint32_t x, int bytes) {
    for (int i = 0; i < bytes; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// One 16-bit word per row of kSupply, 16 bytes in all. The count is given separately, so
// SupplyAdc::kInputs has to match the number of rows.
template <class F>
TaggedBlock wordsBlock(const char* tag, F value) {
    TaggedBlock b{tag, {}, SupplyAdc::kInputs};
    for (const auto& in : kSupply) putLittleEndian(b.payload, value(in), 2);
    return b;
}

template <class F>
TaggedBlock floatsBlock(const char* tag, F value) {
    TaggedBlock b{tag, {}, SupplyAdc::kInputs};
    for (const auto& in : kSupply) {
        const float f = value(in);
        uint32_t bits;
        // Stores the float's bit pattern, low byte first: 1.0f would become 00 00 80 3F.
        std::memcpy(&bits, &f, sizeof bits);
        putLittleEndian(b.payload, bits, 4);
    }
    return b;
}

void controllerImage(const Plugin&, ImageBuilder& b) {
    TaggedBlock names{"ADC_Input", {}, SupplyAdc::kInputs};
    for (const auto& in : kSupply) {
        const size_t n = std::strlen(in.name);
        // Names are packed with a length byte in front and no terminator: "+12V" takes five bytes,
        // 04 and its four characters.
        names.payload.push_back(static_cast<uint8_t>(n));
        names.payload.insert(names.payload.end(), in.name, in.name + n);
    }
    // The controller keeps its calibration in the default block.
    b.defaultTaggedBlocks({
        wordsBlock("ADCControl", [](const SupplyInput& in) { return in.control; }),
        wordsBlock("ADCMinRead", [](const SupplyInput& in) { return in.minRaw; }),
        wordsBlock("ADCMaxRead", [](const SupplyInput& in) { return in.maxRaw; }),
        floatsBlock("ADCScale", [](const SupplyInput& in) { return in.scale; }),
        floatsBlock("ADCOffset", [](const SupplyInput& in) { return in.offset; }),
        names,
    });
}

DeviceList controllerDevices(const Plugin&) {
    std::array<uint8_t, SupplyAdc::kInputs> control{};
    std::array<uint16_t, SupplyAdc::kInputs> raw{};
    // In the first row 0x7D00 holds the conversion 2000, which at a scale of 0.0025 makes 5.0 V
    // and lies between the limits 0x76C0 and 0x8340.
    for (size_t i = 0; i < kSupply.size(); ++i) {
        control[i] = kSupply[i].control;
        raw[i] = kSupply[i].raw;
    }
    // New objects on each call, so two controllers do not share device state.
    return {{0x50, std::make_shared<SupplyAdc>(control, raw)},
            {0x90, std::make_shared<TemperatureSensor>(25.0)},
            {0xB0, std::make_shared<ControllerWordDevice>(0x0200, 0x0300)}};
}

// --- laser heads ---------------------------------------------------------------------------

void headImage(const Plugin&, ImageBuilder& b) {
    // Heads keep head data in their main timer block, sealed with start value 0.
    b.timerCrcStart(0);
}

// Makes a type known while leaving the builder's content as it is.
void noContent(const Plugin&, ImageBuilder&) {}

// Entries are shared pointers to constant families, so a family already handed out stays usable
// after its entry is replaced.
struct Registry {
    std::mutex m;
    ModuleFamilies families;

    Registry() {
        auto add = [&](const char* type, ModuleFamily f) {
            families[type] = std::make_shared<const ModuleFamily>(std::move(f));
        };
        add("KGD", {controllerImage, controllerDevices});
        // A null second callback means that the family brings no devices of its own.
        for (const char* t : {"HQA", "HQB", "HQ_"}) add(t, {headImage, nullptr});
        for (const char* t : {"BKPL", "BKPS", "BKXL", "BKXS"}) add(t, {noContent, nullptr});
        // Every module model with its default content; tests replace one to vary it.
        add("HDX", hdx::family());
        add("NHX", nhx::family());
        add("CKG", ckg::family());
        add("CKGX", ckgx::family());
        add("TBX", tbx::family());
        add("PFX", pfx::family());
        add("AGX", agx::family());
        add("BPX", bpx::family());
        add("TRX", trx::family());
        add("KYR", kyr_dov::family());
        // Same model code as KYR, set up with different content.
        add("DOV", kyr_dov::family(kyr_dov::setupOf(kyr_dov::dovContent())));
        add("SLV", slv::family());
    }
};

// Built on first use, which C++ makes thread-safe and independent of the order in which other
// globals are initialised.
Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

const std::vector<SupplyInput>& controllerSupplyInputs() { return kSupply; }

// Replaces an existing entry of the same type.
void registerModuleFamily(const std::string& type, ModuleFamily family) {
    auto& r = registry();
    std::lock_guard lk(r.m);
    r.families[type] = std::make_shared<const ModuleFamily>(std::move(family));
}

// Copies the map under the lock; the families themselves are shared with the copy.
ModuleFamilies savedModuleFamilies() {
    auto& r = registry();
    std::lock_guard lk(r.m);
    return r.families;
}

// Drops whatever was registered or replaced since the map was saved.
void restoreModuleFamilies(ModuleFamilies saved) {
    auto& r = registry();
    std::lock_guard lk(r.m);
    r.families = std::move(saved);
}

// The exact name goes first, so CKGX finds its own entry. A longer unknown name falls back to its
// first three characters, as "HDXA" does to HDX; null when that fails too.
std::shared_ptr<const ModuleFamily> findModuleFamily(const std::string& type) {
    auto& r = registry();
    std::lock_guard lk(r.m);
    if (auto it = r.families.find(type); it != r.families.end()) return it->second;
    if (type.size() > 3)
        if (auto it = r.families.find(type.substr(0, 3)); it != r.families.end()) return it->second;
    return nullptr;
}

std::vector<uint8_t> moduleImage(const Plugin& plugin, bool backplane) {
    // A file is taken as it is: the plugin's serial, uptime and power-up mode and the family's
    // content play no part.
    if (!plugin.imageFile.empty()) {
        std::ifstream in(plugin.imageFile, std::ios::binary);
        if (!in) throw DescriptionError("cannot read the module-data file " + plugin.imageFile);
        std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (image.size() != ImageBuilder::kImageSize)
            throw DescriptionError("the module-data file " + plugin.imageFile + " holds " +
                                   std::to_string(image.size()) + " bytes, not 8192");
        return image;
    }
    ImageBuilder b;
    b.type(plugin.type).serial(plugin.serial).powerUpMode(plugin.powerUpMode).label(plugin.type);
    b.releaseDate("25/01/15").revision("1.0");
    if (plugin.uptime) b.uptime(*plugin.uptime);
    // Moves the uptime counters into the timer area of preset 2.
    if (backplane) b.backplaneLayout();
    // Runs last, so a family can override the fields set above. An unknown type still gets an
    // image, built from those fields alone.
    if (auto family = findModuleFamily(plugin.type); family && family->image) family->image(plugin, b);
    return b.build();
}

}  // namespace sim
