// The umockdev front: a umockdev test bed in which each added sim::Device appears as a USB
// device (sysfs entry and usbdevfs node) whose ioctls the device model answers, so that the
// real libusb, the bridge and the tools run unchanged against it.
//
// Every open file of a device node is a client of its own, as with usbdevfs: it reaps only its
// own URBs, and interface 0 is claimed by one client at a time (EBUSY for any other, and for
// all while Device::setBusy holds); closing the file, by the process ending too, frees the
// claim. An unplug answers every URB still pending with "no device", as the kernel does.
//
// The process that uses libusb must run with libumockdev-preload.so.0 in LD_PRELOAD
// (ctest: orvex2_add_test(... UMOCKDEV)); inMockEnvironment() tells whether it does, once a
// bed exists. A device must outlive the bed it was added to. Do not hold Device::lock() while
// calling libusb: the answers come from umockdev's thread and need that lock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <sim/device.h>

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace sim {

class UmockdevBed {
public:
    UmockdevBed();   // sets UMOCKDEV_DIR for this process and its children
    ~UmockdevBed();
    UmockdevBed(const UmockdevBed&) = delete;
    UmockdevBed& operator=(const UmockdevBed&) = delete;

    // True when this process runs with the umockdev preload (only meaningful with a bed).
    static bool inMockEnvironment();

    // Adds a device as /dev/bus/usb/001/<002 + index>; returns its index. Throws
    // std::runtime_error when umockdev refuses it.
    size_t add(Device& device);
    // The device leaves: its pending URBs are answered "no device", a "remove" uevent, its
    // sysfs entry goes, its node answers ENODEV.
    void unplug(size_t index);
    size_t size() const { return nodes_.size(); }
    std::string devnode(size_t index) const;
    std::string syspath(size_t index) const;
    UMockdevTestbed* testbed() { return testbed_; }

private:
    struct Node;
    UMockdevTestbed* testbed_;
    std::vector<std::unique_ptr<Node>> nodes_;
};

}  // namespace sim
