/*
 * Plays the whole USB device: the controller firmware, the modules on its I2C bus and the answers
 * on the control and bulk pipes. The constructor builds the bus from the description, sets the
 * laser supply and starts the firmware, which fills its memory by reading the modules over that
 * bus. A host request enters at control(), which checks presence, restart and planned faults
 * before dispatch() picks a handler, and then logs the outcome. A restart has no timer: it
 * completes when a later transfer finds its time has passed. The handlers run under the lock that
 * control() holds.
 */
#include <sim/device.h>

#include <sim/controller_devices.h>
#include <sim/image_builder.h>

#include "orvex2_settings.h"

#include <algorithm>
#include <cstring>

namespace sim {
namespace {

constexpr uint8_t kProductId = 0x07;
constexpr uint8_t kStringManufacturer = 1, kStringProduct = 2, kStringFirmware = 3, kStringSerial = 4;
constexpr uint8_t kBulkOut = 0x01, kBulkIn = 0x81;
constexpr uint16_t kSerialAt = 0x1818, kPowerUpModeAt = 0x1834;

struct Setup {
    uint8_t type, request;
    uint16_t value, index, length;
    bool in() const { return (type & 0x80) != 0; }
};

Setup parse(const uint8_t s[8]) {
    return {s[0], s[1], static_cast<uint16_t>(s[2] | (s[3] << 8)), static_cast<uint16_t>(s[4] | (s[5] << 8)),
            static_cast<uint16_t>(s[6] | (s[7] << 8))};
}

// Copies an answer into the IN data stage, cut to what the host asked for.
int reply(uint8_t* data, uint16_t length, const std::vector<uint8_t>& bytes) {
    // A host may ask for more or less than there is: of an 18-byte descriptor, a request for 8
    // gets 8 bytes and a request for 255 gets 18.
    const size_t n = std::min<size_t>(length, bytes.size());
    std::copy_n(bytes.begin(), n, data);
    return static_cast<int>(n);
}

std::vector<uint8_t> stringOf(const std::string& text) {
    // The length byte counts itself, the type byte and two bytes per character, so "SLV" gives 8;
    // texts of up to 126 characters fit. The zero high bytes below limit the text to one-byte
    // characters.
    std::vector<uint8_t> d{static_cast<uint8_t>(2 + 2 * text.size()), 0x03};
    for (char c : text) {
        d.push_back(static_cast<uint8_t>(c));
        d.push_back(0);
    }
    return d;
}

// Used when the description gives a plug-in no constraints of its own. Bit 0x20 matters most here,
// as it makes bootFirmware() read uptime counters; a KGD module with uptime gets 0x30.
uint8_t defaultConstraints(const Plugin& p, ModuleSite::Role role) {
    const uint8_t uptime = p.uptime ? 0x20 : 0x00;
    switch (role) {
    case ModuleSite::Role::Backplane: return 0x80 | uptime;
    case ModuleSite::Role::Head: return 0x40 | uptime;
    case ModuleSite::Role::Module: break;
    }
    return static_cast<uint8_t>((p.type.rfind("KGD", 0) == 0 ? 0x10 : 0x00) | uptime);
}

}  // namespace

Device::Device(DeviceDescription description)
    : description_(std::move(description)),
      clock_(std::make_shared<SteadyClock>()),
      restartWindow_(description_.restartWindow) {
    description_.validate();
    softLock_ = description_.softLock;
    keyLocked_ = description_.keyLocked;
    build();
    // This has to precede powerUp(), which copies the ADC readings into the controller memory: a
    // device that begins locked must already show its laser supply as off.
    switchLaserSupply();
    powerUp();
}

// --- the frame -------------------------------------------------------------------------------

void Device::build() {
    bus_.addMultiplexer(I2cBus::kRoot, 0xE0);
    if (description_.frame == 'L') {
        bus_.addMultiplexer(I2cBus::kRoot, 0xE4);
        bus_.addMultiplexer(I2cBus::kRoot, 0xE6);
    }
    auto place = [&](const Plugin& plugin, ModuleSite::Role role, int slot, Path path, I2cBus::Segment segment,
                     uint8_t address) {
        ModuleSite site;
        site.role = role;
        site.plugin = plugin;
        site.slot = slot;
        site.path = path;
        site.segment = segment;
        site.memoryAddress = address;
        site.memory = std::make_shared<Memory>(Memory::kModuleSize);
        site.memory->load(moduleImage(plugin, role == ModuleSite::Role::Backplane));
        site.memory->setWriteProtected(plugin.writeProtected);
        bus_.attach(segment, address, site.memory);
        // A type without a registered family gets only its memory, plus the boot memory if it has
        // one.
        if (auto family = findModuleFamily(plugin.type); family && family->devices) site.devices = family->devices(plugin);
        // The boot memory is appended after the family's devices because the assignment above
        // replaces the whole list. The loop below then attaches both kinds alike.
        if (plugin.bootMemory) site.devices.push_back({0xA2, std::make_shared<Memory>(Memory::kBootSize)});
        for (const auto& [a, d] : site.devices) bus_.attach(segment, a, d);
        sites_.push_back(std::move(site));
    };
    place(description_.backplane, ModuleSite::Role::Backplane, -1, Path{}, I2cBus::kRoot, 0xA4);

    // The firmware finds the modules in slot order, each laser head right behind its driver.
    std::vector<const ModuleDescription*> modules;
    for (const auto& m : description_.modules) modules.push_back(&m);
    // The sort is stable, so modules with the same slot number keep the order of the description.
    std::stable_sort(modules.begin(), modules.end(), [&](auto* a, auto* b) {
        return slotOfPath(description_.pathOf(*a)) < slotOfPath(description_.pathOf(*b));
    });
    for (const auto* m : modules) {
        const Path path = description_.pathOf(*m);
        const int slot = slotOfPath(path);
        const auto segment = bus_.segmentFor(path);
        // An index rather than a reference, since placing the head appends to sites_ and may move
        // its elements.
        const size_t site = sites_.size();
        place(*m, ModuleSite::Role::Module, slot, path, segment, 0xAC);
        if (m->head) place(*m->head, ModuleSite::Role::Head, slot, path, segment, 0xAE);
        if (auto family = findModuleFamily(m->type); family && family->headConnector)
            family->headConnector(sites_[site].devices, m->head.has_value());
    }
}

// --- the controller firmware -------------------------------------------------------------

uint16_t Device::word(uint16_t address) const {
    // Words are stored high byte first. The second byte is at address + 1 without wrapping, so the
    // address must be at most 0xFFFE.
    return static_cast<uint16_t>((fwMemory_[address] << 8) | fwMemory_[address + 1]);
}

void Device::writeWord(uint16_t address, uint16_t value) {
    fwMemory_[address] = static_cast<uint8_t>(value >> 8);
    fwMemory_[address + 1] = static_cast<uint8_t>(value);
}

void Device::pokeControllerMemory(uint16_t address, std::span<const uint8_t> bytes) {
    auto lk = lock();
    // Bytes beyond the end of the memory are dropped. What is poked here lasts until the next
    // firmware start, which clears the memory.
    for (size_t i = 0; i < bytes.size() && address + i < fwMemory_.size(); ++i) fwMemory_[address + i] = bytes[i];
}

void Device::setLastError(const LastErrorRecord& record) {
    auto lk = lock();
    // Kept in the description as well, because bootFirmware() clears the memory and writes the
    // record again from there. It calls this method with the lock already held, so the lock must
    // allow the same thread to take it twice.
    description_.lastError = record;
    uint8_t* r = &fwMemory_[fw::kLastErrorRecord];
    std::fill_n(r, 64, 0);
    writeWord(fw::kLastErrorRecord, static_cast<uint16_t>(record.phase));
    writeWord(fw::kLastErrorRecord + 2, static_cast<uint16_t>(record.location));
    writeWord(fw::kLastErrorRecord + 4, static_cast<uint16_t>(record.code));
    // The text takes bytes 6 to 59 at most. Byte 60 stays zero from the fill above, so even a cut
    // text is terminated before the path at 0x3D.
    std::copy_n(record.condition.begin(), std::min<size_t>(record.condition.size(), 54), r + 6);
    std::copy(record.path.begin(), record.path.end(), r + 0x3D);
}

void Device::bootFirmware() {
    bus_.closeAllMultiplexers();
    // A start forgets everything the host or a test wrote, the working-mode word included, so all
    // that should survive has to be written again below.
    fwMemory_.assign(0x10000, 0);
    const auto& d = description_;
    writeWord(fw::kVersion, d.firmwareVersion);
    // The address words hold where a table lies, not its content, so a reader takes the address
    // first and then reads the table there.
    writeWord(fw::kLastErrorAddress, fw::kLastErrorRecord);
    writeWord(fw::kMapAddress, fw::kMapTable);
    writeWord(fw::kTimerAddress, fw::kTimerTable);
    // Four tables of seven words each, 14 bytes apart: the words point at offsets 0, 14, 28 and
    // 42.
    for (int i = 0; i < 4; ++i) writeWord(static_cast<uint16_t>(fw::kSupplyActualAddress + 2 * i),
                                          static_cast<uint16_t>(fw::kSupplyTables + 14 * i));
    // The build word exists from version 1.06, or from build 419 of version 1.05. For 1.05 build
    // 418 it stays 0.
    if (d.firmwareVersion >= 0x0106 || (d.firmwareVersion == 0x0105 && d.firmwareBuild >= 419))
        writeWord(fw::kBuild, d.firmwareBuild);
    setLastError(d.lastError);

    // The module map: every site whose memory answers, with the serial it holds.
    size_t entries = 0, timers = 0;
    // Pointers into sites_ are good here because the start adds no site. Only sites in this list
    // get their power-up commands replayed, so a memory that does not answer silences its module
    // altogether.
    std::vector<const ModuleSite*> found;
    for (const auto& site : sites_) {
        // The memory takes a two-byte address, high byte first, and the read that follows begins
        // there.
        const uint8_t at[2] = {kSerialAt >> 8, kSerialAt & 0xFF};
        uint8_t serial[12];
        if (!bus_.writeOn(site.segment, site.memoryAddress, at) || !bus_.readOn(site.segment, site.memoryAddress, serial))
            continue;
        const uint8_t constraints = site.plugin.constraints.value_or(defaultConstraints(site.plugin, site.role));
        // An entry has 17 bytes: the path in 0 to 2, the constraints in 3, the serial in 4 to 15
        // and the row of the uptime counters in 16.
        uint8_t* e = &fwMemory_[fw::kMapTable + 17 * entries];
        std::copy(site.path.begin(), site.path.end(), e);
        e[3] = constraints;
        std::copy(std::begin(serial), std::end(serial), e + 4);
        if (constraints & 0x20) {
            // The uptime counters as the module keeps them, and the map index they belong to.
            const uint16_t counters = site.role == ModuleSite::Role::Backplane ? 0x17F0 : 0x05F0;
            const uint8_t from[2] = {static_cast<uint8_t>(counters >> 8), static_cast<uint8_t>(counters)};
            uint8_t* t = &fwMemory_[fw::kTimerTable + 16 * timers];
            // A row is 14 counter bytes plus the map index, and each side names the other: if the
            // third map entry is the second with counters, bytes 30 and 31 of the timer table hold
            // 2 and its e[16] holds 1. When the memory does not answer, timers stays as it is and
            // the next module takes the same row.
            if (bus_.writeOn(site.segment, site.memoryAddress, from) &&
                bus_.readOn(site.segment, site.memoryAddress, std::span(t, 14))) {
                writeWord(static_cast<uint16_t>(fw::kTimerTable + 16 * timers + 14), static_cast<uint16_t>(entries));
                e[16] = static_cast<uint8_t>(timers++);
            }
        }
        found.push_back(&site);
        ++entries;
    }
    // Lengths count bytes, not entries: three modules give 51, which moduleMap() divides by 17
    // again.
    writeWord(fw::kMapLength, static_cast<uint16_t>(17 * entries));
    writeWord(fw::kTimerLength, static_cast<uint16_t>(16 * timers));

    // The lists run after the whole map is written and in map order, so a laser driver gets its
    // commands before its head. The backplane's list is not played.
    for (const ModuleSite* site : found)
        if (site->role != ModuleSite::Role::Backplane) replayPowerUpList(*site);

    // Supply readings of this power-up, from the controller's ADC.
    for (const ModuleSite* site : found) {
        // The cast gives null both for an empty address and for another kind of device at 0x50.
        // The first module with a supply ADC provides all the readings, and the break below ends
        // the search.
        auto* adc = dynamic_cast<SupplyAdc*>(bus_.deviceOn(site->segment, 0x50));
        if (!adc || site->role != ModuleSite::Role::Module) continue;
        for (int i = 0; i < 7; ++i) {
            // One reading goes into three tables, and the fourth gets the control byte in the high
            // half of its word. For input 2 the words are at offsets 4, 18 and 32 and the control
            // byte at 46.
            for (int table = 0; table < 3; ++table)
                writeWord(static_cast<uint16_t>(fw::kSupplyTables + 14 * table + 2 * i), adc->reading(i));
            fwMemory_[fw::kSupplyTables + 14 * 3 + 2 * i] = adc->controlByte(i);
        }
        break;
    }
    bus_.closeAllMultiplexers();
    ++starts_;
}

void Device::replayPowerUpList(const ModuleSite& site) {
    const uint8_t modeAt[2] = {kPowerUpModeAt >> 8, kPowerUpModeAt & 0xFF};
    uint8_t mode = 0;
    if (!bus_.writeOn(site.segment, site.memoryAddress, modeAt) ||
        !bus_.readOn(site.segment, site.memoryAddress, std::span(&mode, 1)))
        return;
    // Any mode other than 0 selects the list at 0x1A00, and 0 the one at the start of the memory.
    // If either read fails, the module gets no commands.
    const uint16_t block = mode != 0 ? 0x1A00 : 0x0000;
    const uint8_t blockAt[2] = {static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block)};
    std::vector<uint8_t> bytes(ImageBuilder::kBlockSize);
    if (!bus_.writeOn(site.segment, site.memoryAddress, blockAt) || !bus_.readOn(site.segment, site.memoryAddress, bytes))
        return;
    // Device 0 marks an entry without a target. The low address bit is the read flag and is masked
    // off, so 0x1D is written to as 0x1C.
    for (const auto& c : readCommandList(bytes, 0))
        if (c.device != 0) bus_.writeOn(site.segment, c.device & 0xFE, c.data);  // a failed command is passed over
}

void Device::powerUp() {
    auto lk = lock();
    // Dropping a pending restart first keeps its end time from starting the firmware a second
    // time.
    restartPending_ = false;
    bootFirmware();
}

size_t Device::startCount() const {
    auto lk = std::unique_lock(m_);
    return starts_;
}

void Device::settleRestart() {
    // Called at the start of each transfer, since nothing else watches the clock. Between the end
    // of the window and the next transfer, restarting() is already false while startCount() still
    // has the old number. The end instant itself counts as over, here as in restarting().
    if (restartPending_ && clock_->now() >= restartDone_) {
        restartPending_ = false;
        bootFirmware();
    }
}

bool Device::restarting() const {
    auto lk = std::unique_lock(m_);
    return restartPending_ && clock_->now() < restartDone_;
}

void Device::setClock(std::shared_ptr<const Clock> clock) {
    auto lk = lock();
    // Null brings back the steady clock. The end time of a pending restart is not converted, so
    // change clocks only while none is pending.
    clock_ = clock ? std::move(clock) : std::make_shared<SteadyClock>();
}

void Device::setRestartWindow(std::chrono::milliseconds window, int answer) {
    auto lk = lock();
    // The new window applies from the next restart request on, as a pending one keeps its end
    // time; the new answer applies at once.
    restartWindow_ = window;
    restartAnswer_ = answer;
}

// --- USB -------------------------------------------------------------------------------------

int Device::control(const uint8_t setup[8], uint8_t* data) {
    auto lk = lock();
    const Setup s = parse(setup);
    Transfer t{s.type, s.request, s.value, s.index, s.length, {}, 0};
    // Data from the host is copied before the request runs, so the log shows it even when the
    // request fails.
    if (!s.in() && s.length > 0) t.data.assign(data, data + s.length);

    int result;
    // The order decides what a planned fault hits: transfers to an unplugged or restarting device
    // do not reach faults_.take(), so the rule waits for one the firmware would answer.
    if (!attached_) {
        result = kNoDevice;
    } else {
        settleRestart();
        if (restarting()) {
            result = restartAnswer_;
        } else if (auto rule = faults_.take(setup)) {
            switch (rule->action) {
            case FaultAction::Stall: result = kStall; break;
            case FaultAction::Timeout: result = kTimeout; break;
            case FaultAction::ShortReply:
                // The request runs in full, with its effects, and only the reported count is cut:
                // 18 bytes with a short length of 8 become 8. A stall or time-out stays as it is.
                result = dispatch(setup, data);
                if (result > 0) result = std::min(result, static_cast<int>(rule->shortLength));
                break;
            default: result = kStall; break;
            }
        } else {
            result = dispatch(setup, data);
        }
    }
    // The log gets just the bytes reported to the host, so a shortened answer is logged short and
    // a failed one empty.
    if (s.in() && result > 0) t.data.assign(data, data + result);
    t.result = result;
    log_.record(std::move(t));
    return result;
}

int Device::dispatch(const uint8_t setup[8], uint8_t* data) {
    const Setup s = parse(setup);
    if ((s.type & 0x60) == 0x00) return standardRequest(setup, data);
    // Only the device as recipient is accepted; 0x41, a vendor request to an interface, stalls.
    if (s.type != 0x40 && s.type != 0xC0) return kStall;  // vendor requests go to the device itself

    using Handler = int (Device::*)(bool, uint16_t, uint16_t, uint8_t*);
    static constexpr struct {
        uint8_t request;
        Handler handler;
    } kVendor[] = {
        {kFirmwareMemory, &Device::firmwareMemory}, {kRestart, &Device::restartRequest},
        {kSoftLock, &Device::softLockRequest},      {kI2c, &Device::i2cRequest},
        {kLockStatus, &Device::lockStatusRequest},
    };
    // The handlers get no wIndex, so its value has no influence on a vendor request, though the
    // log keeps it.
    for (const auto& v : kVendor)
        if (v.request == s.request) return (this->*v.handler)(s.in(), s.value, s.length, data);
    return kStall;
}

int Device::standardRequest(const uint8_t setup[8], uint8_t* data) {
    const Setup s = parse(setup);
    switch (s.request) {
    case 0x06:  // GET_DESCRIPTOR
        if (s.type != 0x80) return kStall;
        // The high byte of wValue is the descriptor type and the low byte its index: 0x0304 asks
        // for string 4, the serial.
        switch (s.value >> 8) {
        case 1: return reply(data, s.length, deviceDescriptor());
        case 2: return (s.value & 0xFF) == 0 ? reply(data, s.length, configurationDescriptor()) : kStall;
        case 3: {
            const auto d = stringDescriptor(static_cast<uint8_t>(s.value));
            return d.empty() ? kStall : reply(data, s.length, d);
        }
        default: return kStall;
        }
    case 0x00:  // GET_STATUS: bus powered, no remote wake-up, no halted endpoint
        return (s.type & 0x80) ? reply(data, s.length, {0x00, 0x00}) : kStall;
    case 0x08:  // GET_CONFIGURATION
        return s.type == 0x80 ? reply(data, s.length, {configuration_}) : kStall;
    case 0x09:  // SET_CONFIGURATION
        // 0 means unconfigured and 1 is the single configuration on offer.
        if (s.type != 0x00 || s.value > 1) return kStall;
        configuration_ = static_cast<uint8_t>(s.value);
        return 0;
    case 0x0A:  // GET_INTERFACE
        return s.type == 0x81 && s.index == 0 ? reply(data, s.length, {0x00}) : kStall;
    case 0x0B:  // SET_INTERFACE: interface 0 has alternate setting 0 only
        return s.type == 0x01 && s.index == 0 && s.value == 0 ? 0 : kStall;
    case 0x01:  // CLEAR_FEATURE (endpoint halt and the like): nothing to clear
        return (s.type & 0x80) ? kStall : 0;
    default:
        return kStall;
    }
}

int Device::firmwareMemory(bool in, uint16_t address, uint16_t length, uint8_t* data) {
    // The sum is computed as int and cannot wrap: 0x10 bytes at 0xFFF0 end exactly at 0x10000 and
    // pass, one byte more stalls.
    if (length > fw::kTransferSize || address + length > 0x10000) return kStall;
    if (in) {
        std::copy_n(fwMemory_.begin() + address, length, data);
        return length;
    }
    // The working-mode word is the one thing the host may write, on firmware that keeps it.
    if (!description_.firmwareKeepsMode() || address != fw::kWorkingMode || length != 2) return kStall;
    std::copy_n(data, 2, fwMemory_.begin() + address);
    return 2;
}

int Device::restartRequest(bool in, uint16_t, uint16_t length, uint8_t* data) {
    if (!in) return kStall;
    // The request itself is still answered normally; the restart answer applies to the transfers
    // that follow. The memory keeps its old content until settleRestart() starts the firmware.
    const int n = reply(data, length, {0x00, 0x00});
    restartPending_ = true;
    restartDone_ = clock_->now() + restartWindow_;
    settleRestart();  // a window of 0 starts the firmware at once
    return n;
}

int Device::softLockRequest(bool in, uint16_t value, uint16_t length, uint8_t* data) {
    if (in) return reply(data, length, {softLock_});
    if (length != 0) return kStall;
    // Only the low byte of wValue is kept: 0x0180 stores 0x80, which locks the laser. The supply
    // follows at once, while the supply tables in the controller memory keep the readings of the
    // last start.
    softLock_ = static_cast<uint8_t>(value);
    switchLaserSupply();
    return 0;
}

// The laser is locked while the key is off or the soft lock (bit 7) is set; the controller
// then keeps the laser supply off.
bool Device::laserLocked() const { return keyLocked_ || (softLock_ & 0x80) != 0; }

void Device::switchLaserSupply() {
    // A head sits on its driver's segment, so one ADC can be visited twice; it is given the same
    // state each time.
    for (const auto& site : sites_)
        if (auto* adc = dynamic_cast<SupplyAdc*>(bus_.deviceOn(site.segment, 0x50))) adc->setLaserSupply(!laserLocked());
}

int Device::lockStatusRequest(bool in, uint16_t, uint16_t length, uint8_t* data) {
    if (!in) return kStall;
    return reply(data, length, {static_cast<uint8_t>(laserLocked() ? 1 : 0)});
}

int Device::i2cRequest(bool in, uint16_t address7, uint16_t length, uint8_t* data) {
    if (address7 > 0x7F || length > fw::kTransferSize) return kStall;
    // The bus works with 8-bit addresses: 0x56 from the host becomes 0xAC, a module's memory.
    const auto address8 = static_cast<uint8_t>(address7 << 1);
    const bool acknowledged = in ? bus_.read(address8, std::span(data, length)) : bus_.write(address8, std::span(data, length));
    return acknowledged ? length : kStall;  // a NAK on the bus fails the request
}

// Data sent out is accepted and dropped, and a read times out at once because the model has
// nothing to send. Bulk transfers are neither logged nor matched against planned faults.
int Device::bulk(uint8_t endpoint, uint8_t* data, uint32_t length) {
    (void)data;
    auto lk = lock();
    if (!attached_) return kNoDevice;
    settleRestart();
    if (restarting()) return restartAnswer_;
    if (endpoint == kBulkOut) return static_cast<int>(length);
    if (endpoint == kBulkIn) return kTimeout;
    return kStall;
}

std::vector<uint8_t> Device::deviceDescriptor() const {
    const uint16_t vid = ORVEX2_VENDOR_ID;
    const uint16_t bcd = description_.firmwareVersion;
    // Words go low byte first, so firmware version 0x0106 appears as 0x06, 0x01. The firmware
    // string has no field in this descriptor; a host must ask for index 3 directly.
    return {18, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 64,
            static_cast<uint8_t>(vid), static_cast<uint8_t>(vid >> 8), kProductId, 0x00,
            static_cast<uint8_t>(bcd), static_cast<uint8_t>(bcd >> 8),
            kStringManufacturer, kStringProduct, kStringSerial, 1};
}

std::vector<uint8_t> Device::configurationDescriptor() const {
    auto lk = std::unique_lock(m_);
    // The third byte is the total length and must match what follows: 9 + 9 = 18 here and 9 + 9 +
    // 7 + 7 = 32 below. The 50 counts units of 2 mA.
    if (!endpoints_)
        return {9, 0x02, 18, 0, 1, 1, 0, 0x80, 50,   // configuration 1, one interface
                9, 0x04, 0, 0, 0, 0xFF, 0x00, 0x00, 0};  // interface 0: no endpoints
    return {// configuration 1: one interface, bus powered, 100 mA
            9, 0x02, 32, 0, 1, 1, 0, 0x80, 50,
            // interface 0: vendor class, two endpoints
            9, 0x04, 0, 0, 2, 0xFF, 0x00, 0x00, 0,
            // bulk OUT 0x01 and bulk IN 0x81, 64 bytes
            7, 0x05, kBulkOut, 0x02, 64, 0, 0,
            7, 0x05, kBulkIn, 0x02, 64, 0, 0};
}

std::vector<uint8_t> Device::stringDescriptor(uint8_t index) const {
    switch (index) {
    // The language list, holding 0x0409, US English.
    case 0: return {4, 0x03, 0x09, 0x04};
    case kStringManufacturer: return stringOf(description_.manufacturer);
    case kStringProduct: return stringOf(description_.product);
    case kStringSerial: return stringOf(description_.serial);
    case kStringFirmware: {
        const std::string text = description_.firmwareDescriptorText();
        // An empty result makes standardRequest() stall, so a device without this text looks the
        // same as one asked for an unknown index.
        return text.empty() ? std::vector<uint8_t>{} : stringOf(text);
    }
    default: return {};
    }
}

// --- presence and accessors --------------------------------------------------------------

bool Device::attached() const {
    auto lk = std::unique_lock(m_);
    return attached_;
}

void Device::unplug() {
    auto lk = lock();
    // Only the flag changes. Memory, locks and a pending restart stay, and replug() continues from
    // them without a firmware start; powerUp() gives one.
    attached_ = false;
}

void Device::replug() {
    auto lk = lock();
    attached_ = true;
}

bool Device::busy() const {
    auto lk = std::unique_lock(m_);
    return busy_;
}

void Device::setBusy(bool on) {
    auto lk = lock();
    // control() and bulk() do not look at this flag, so a busy device still answers them.
    busy_ = on;
}

void Device::setEndpoints(bool on) {
    auto lk = lock();
    endpoints_ = on;
}

const ModuleSite* Device::siteOf(int slot, bool primary) const {
    auto lk = std::unique_lock(m_);
    for (const auto& site : sites_) {
        // Any negative slot means the backplane, and primary is then ignored. The result points
        // into sites_, which is filled only during construction.
        if (slot < 0) {
            if (site.role == ModuleSite::Role::Backplane) return &site;
            continue;
        }
        if (site.slot == slot && site.role == (primary ? ModuleSite::Role::Module : ModuleSite::Role::Head)) return &site;
    }
    return nullptr;
}

Memory* Device::memory(int slot, bool primary) {
    const ModuleSite* site = siteOf(slot, primary);
    return site ? site->memory.get() : nullptr;
}

std::vector<MapEntry> Device::moduleMap() const {
    auto lk = std::unique_lock(m_);
    std::vector<MapEntry> map;
    // The map is read from the controller memory as a host would, so poked bytes show up here. The
    // cap keeps a poked length from running past the table.
    const size_t count = std::min<size_t>(word(fw::kMapLength) / 17, fw::kMaxMapEntries);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = &fwMemory_[fw::kMapTable + 17 * i];
        // The serial is taken as 12 characters, zero bytes included.
        map.push_back({{e[0], e[1], e[2]}, e[3], std::string(e + 4, e + 16), e[16]});
    }
    return map;
}

uint16_t Device::workingModeWord() const {
    auto lk = std::unique_lock(m_);
    return word(fw::kWorkingMode);
}

uint8_t Device::softLock() const {
    auto lk = std::unique_lock(m_);
    return softLock_;
}

void Device::setKeyLocked(bool locked) {
    auto lk = lock();
    keyLocked_ = locked;
    // Comes after the flag is set, because the supply state is derived from laserLocked(). With
    // the soft lock still set, turning the key on leaves the supply off.
    switchLaserSupply();
}

}  // namespace sim
