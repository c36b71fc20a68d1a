// Registration API of the WinUSB/SetupAPI stand-in (builds without the Windows SDK).
//
// A test registers device models; the USB layer's SetupAPI and WinUSB calls then find them:
//   sim::Device device(sim::DeviceDescription::demo());
//   sim::StandinFront front(device);
//   int id = standin::AddDevice(front);              // a WinUSB device of the driver package
//   ...                                              // open, transfer, close through the slots
//   standin::RemoveAllDevices();                     // in the fixture's teardown
//
// The stand-in keeps a reference to each model: a model must stay alive until it is removed.
// Unplugging is the model's business (attached() false): its interface path leaves the
// enumeration and its open handles fail. Devices are listed in registration order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "interface/orvex2_standin/usb_device_model.h"

namespace standin {

// One driver node of the device's compatible-driver list.
struct DriverNode {
    uint16_t version[4] = {1, 0, 0, 0};  // major, minor, build, revision
    uint16_t year = 2024, month = 1, day = 1;
    bool installed = true;       // carries DNF_INSTALLEDDRIVER
    uint32_t otherFlags = 0;     // further DNF_ flags (only the trace names them)
};

// How the device presents itself to SetupAPI.
struct DeviceSetup {
    bool interfacePresent = true;  // exposes the driver package's device interface (ORVEX2_INTERFACE_GUID)
    bool hasHardwareId = true;
    std::string hardwareId;        // empty: "USB\VID_xxxx&PID_xxxx&REV_xxxx" from the device descriptor
    bool hasService = true;
    std::string service = "WinUSB";
    std::vector<DriverNode> drivers{DriverNode{}};
    std::string path;              // empty: an interface path made from the ids and the device's number
};

// Registers a device; returns its number (1, 2, ...).
int AddDevice(UsbDeviceModel& model, DeviceSetup setup = {});
// Removes one device or all of them; handles still open on them fail from then on.
void RemoveDevice(int number);
void RemoveAllDevices();
// The interface path the device is listed under ("" for an unknown number).
std::string InterfacePath(int number);

// File, WinUSB, device-information-set and notification handles not yet closed (teardown checks).
int OpenHandleCount();

// Paths handed to LoadLibraryExA, in order (checks that the bridge is loaded by full path only).
const std::vector<std::string>& LoadRequests();
void ClearLoadRequests();

// Failures of platform calls that a device cannot cause, for the layer's error paths.
struct ApiFailures {
    bool classDevs = false;         // SetupDiGetClassDevsA fails
    bool destroyInfoList = false;   // SetupDiDestroyDeviceInfoList reports a failure (the set is still freed)
    bool buildDriverList = false;   // SetupDiBuildDriverInfoList fails
    bool heapAlloc = false;         // HeapAlloc fails
    bool winUsbInitialize = false;  // WinUsb_Initialize fails
    bool pipePolicy = false;        // WinUsb_SetPipePolicy fails
    bool notification = false;      // RegisterDeviceNotificationA fails
};
ApiFailures& Failures();  // reset by RemoveAllDevices

}  // namespace standin
