// One simulated Orvex II device: USB identity, the controller firmware's vendor requests and
// memory, and the frame's I2C world. Both fronts (sim::StandinFront, sim::UmockdevBed) put the
// same model behind the library's USB code.
//
// Thread safety: control() and bulk() lock the device; so do the other members. Direct access
// to memories and devices (memory(), find(), bus()) is meant for while no transfer is in
// flight, or under lock().
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <sim/clock.h>
#include <sim/device_description.h>
#include <sim/faults.h>
#include <sim/i2c.h>
#include <sim/module_family.h>
#include <sim/transfer_log.h>

namespace sim {

// Controller memory (request 0xA3), words high byte first.
namespace fw {
constexpr uint16_t kVersion = 0xD000;         // major high byte, minor low byte
constexpr uint16_t kLastErrorAddress = 0xD002;
constexpr uint16_t kMapAddress = 0xD004;
constexpr uint16_t kTimerAddress = 0xD006;
constexpr uint16_t kSupplyActualAddress = 0xD008;   // supply tables of the last power-up,
constexpr uint16_t kSupplyMinAddress = 0xD00A;      // 7 inputs x 2 bytes each
constexpr uint16_t kSupplyMaxAddress = 0xD00C;
constexpr uint16_t kSupplyControlAddress = 0xD00E;
constexpr uint16_t kMapLength = 0xD010;
constexpr uint16_t kTimerLength = 0xD012;
constexpr uint16_t kBuild = 0xD014;
constexpr uint16_t kWorkingMode = 0xD016;    // firmware newer than 1.05 build 419 only
// Where this firmware keeps its tables.
constexpr uint16_t kLastErrorRecord = 0xD100;     // 64 bytes
constexpr uint16_t kSupplyTables = 0xD140;        // 4 x 14 bytes
constexpr uint16_t kMapTable = 0xD200;            // 17 bytes an entry
constexpr uint16_t kTimerTable = 0xD600;          // 16 bytes a record
constexpr size_t kMaxMapEntries = (kTimerTable - kMapTable) / 17;
constexpr size_t kTransferSize = 64;              // longest data stage of 0xA3 and 0xAF
}  // namespace fw

// Everything that carries a module memory in the frame, as the device built it.
struct ModuleSite {
    enum class Role { Backplane, Module, Head };
    Role role = Role::Module;
    Plugin plugin;
    int slot = -1;                  // -1 for the backplane
    Path path{};
    I2cBus::Segment segment = I2cBus::kRoot;
    uint8_t memoryAddress = 0xAC;   // 0xAC module, 0xAE head, 0xA4 backplane
    std::shared_ptr<Memory> memory;
    DeviceList devices;             // the family's devices beside the memory
};

// A module-map entry as the firmware reports it (17 bytes in controller memory).
struct MapEntry {
    Path path{};
    uint8_t constraints = 0;
    std::string serial;             // 12 characters as read from the module
    uint8_t timerIndex = 0;
    bool operator==(const MapEntry&) const = default;
};

class Device {
public:
    explicit Device(DeviceDescription description = DeviceDescription::demo());
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // --- USB ---------------------------------------------------------------------------
    // One control transfer: setup as on the wire; data has room for wLength bytes (IN) or
    // holds them (OUT). Returns the bytes moved or kStall / kTimeout / kNoDevice.
    int control(const uint8_t setup[8], uint8_t* data);
    // Bulk endpoints 0x01 (OUT: taken and dropped) and 0x81 (IN: nothing to send, times out).
    int bulk(uint8_t endpoint, uint8_t* data, uint32_t length);
    std::vector<uint8_t> deviceDescriptor() const;
    std::vector<uint8_t> configurationDescriptor() const;
    // The string descriptor (index 0: language table); empty when the device has none.
    std::vector<uint8_t> stringDescriptor(uint8_t index) const;

    // --- presence and timing -------------------------------------------------------------
    bool attached() const;
    void unplug();   // every transfer then gives kNoDevice
    void replug();
    bool busy() const;
    void setBusy(bool on);   // held by another process: opening is refused
    // Interface 0 without endpoints (no bulk pipes); fronts read the descriptors when the
    // device is added, so call it before UmockdevBed::add.
    void setEndpoints(bool on);
    void setClock(std::shared_ptr<const Clock> clock);
    // After a restart request the device answers nothing for this long (default: the
    // description's restart window), each transfer giving `answer` (kTimeout by default).
    void setRestartWindow(std::chrono::milliseconds window, int answer = kTimeout);
    bool restarting() const;
    // Starts the firmware now, as at power-up: rebuilds the module map, closes every
    // multiplexer and replays each module's power-up command list.
    // Every start clears the working-mode word 0xD016 (stay permanent): a volatile mode does
    // not survive a restart.
    void powerUp();
    size_t startCount() const;   // firmware starts so far (1 after construction)

    // --- fixtures --------------------------------------------------------------------------
    TransferLog& log() { return log_; }
    Faults& faults() { return faults_; }
    I2cBus& bus() { return bus_; }
    std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(m_); }
    const DeviceDescription& description() const { return description_; }

    const std::vector<ModuleSite>& sites() const { return sites_; }
    // The memory of the module in `slot` (primary) or of its laser head (primary false);
    // slot -1 is the backplane. Null when there is none.
    Memory* memory(int slot, bool primary = true);
    // A device of the module in `slot` by its 8-bit address (the memory included), cast to T.
    template <class T>
    T* find(int slot, uint8_t address8) {
        auto lk = lock();
        const ModuleSite* site = siteOf(slot, true);
        return site ? dynamic_cast<T*>(bus_.deviceOn(site->segment, address8)) : nullptr;
    }
    const ModuleSite* siteOf(int slot, bool primary) const;

    // --- controller --------------------------------------------------------------------------
    std::vector<MapEntry> moduleMap() const;
    uint16_t workingModeWord() const;
    // Request 0xB0 answers 1 while the key is locked or bit 7 of the soft lock (0xAE) is set;
    // the laser supply (ADC input 5) then reads off.
    uint8_t softLock() const;
    void setKeyLocked(bool locked);
    void setLastError(const LastErrorRecord& record);
    // Overwrites controller memory as a damaged firmware might leave it (tests of the host's
    // checks: a map length that is no multiple of 17, a path the frame cannot have). The next
    // firmware start rebuilds it.
    void pokeControllerMemory(uint16_t address, std::span<const uint8_t> bytes);

private:
    void build();
    void bootFirmware();
    void writeWord(uint16_t address, uint16_t value);
    uint16_t word(uint16_t address) const;
    void settleRestart();
    int dispatch(const uint8_t setup[8], uint8_t* data);
    int standardRequest(const uint8_t setup[8], uint8_t* data);
    int firmwareMemory(bool in, uint16_t address, uint16_t length, uint8_t* data);
    int restartRequest(bool in, uint16_t value, uint16_t length, uint8_t* data);
    int softLockRequest(bool in, uint16_t value, uint16_t length, uint8_t* data);
    int i2cRequest(bool in, uint16_t address7, uint16_t length, uint8_t* data);
    int lockStatusRequest(bool in, uint16_t value, uint16_t length, uint8_t* data);
    void replayPowerUpList(const ModuleSite& site);
    bool laserLocked() const;
    void switchLaserSupply();

    mutable std::recursive_mutex m_;
    DeviceDescription description_;
    I2cBus bus_;
    Faults faults_{bus_, m_};
    TransferLog log_;
    std::shared_ptr<const Clock> clock_;
    std::vector<ModuleSite> sites_;
    std::vector<uint8_t> fwMemory_;
    uint8_t softLock_ = 0;
    bool keyLocked_ = false;
    bool attached_ = true;
    bool busy_ = false;
    bool endpoints_ = true;
    std::chrono::milliseconds restartWindow_;
    int restartAnswer_ = kTimeout;
    bool restartPending_ = false;
    TimePoint restartDone_{};
    size_t starts_ = 0;
    uint8_t configuration_ = 1;
};

}  // namespace sim
