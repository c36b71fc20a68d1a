#include <sim/umockdev_bed.h>

#include <umockdev.h>

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>

namespace sim {

// Each client of the node (one open file of the device node, in whichever process) has its
// own URBs, as a usbdevfs file has: a URB is reaped only by the client that submitted it, and
// the interface is claimed by one client at a time.
struct UmockdevBed::Node {
    struct Client {
        std::deque<UMockdevIoctlData*> done;   // answered URBs, waiting to be reaped
        std::vector<UMockdevIoctlData*> held;  // URBs the device does not answer, until discarded
    };

    Device& device;
    UMockdevTestbed* testbed;
    std::string devnode, syspath;
    UMockdevIoctlBase* handler = nullptr;
    std::mutex m;
    std::map<UMockdevIoctlClient*, Client> clients;  // each holds a reference to its client
    UMockdevIoctlClient* claimedBy = nullptr;        // the client holding interface 0, if any
    std::atomic<bool> removed{false};

    Node(Device& d, UMockdevTestbed* tb) : device(d), testbed(tb) {}
    ~Node() {
        if (handler) {
            umockdev_testbed_detach_ioctl(testbed, devnode.c_str(), nullptr);
            g_object_unref(handler);
        }
        for (auto& [client, urbs] : clients) {
            drop(urbs);
            g_object_unref(client);
        }
    }

    static void drop(Client& c) {
        for (auto* u : c.done) g_object_unref(u);
        for (auto* u : c.held) g_object_unref(u);
        c.done.clear();
        c.held.clear();
    }

    // The state of a client, made on its first use. Call with m held.
    Client& stateOf(UMockdevIoctlClient* client) {
        auto it = clients.find(client);
        if (it == clients.end()) it = clients.emplace(static_cast<UMockdevIoctlClient*>(g_object_ref(client)), Client{}).first;
        return it->second;
    }

    // A client whose file was closed (its process may have ended) loses its claim and URBs.
    // umockdev tells of the close only through the client's connected flag.
    void forgetClosedClients() {
        std::lock_guard lk(m);
        for (auto it = clients.begin(); it != clients.end();) {
            if (umockdev_ioctl_client_get_connected(it->first)) {
                ++it;
                continue;
            }
            if (claimedBy == it->first) claimedBy = nullptr;
            drop(it->second);
            g_object_unref(it->first);
            it = clients.erase(it);
        }
    }

    static gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
        static_cast<Node*>(self)->handle(client);
        return TRUE;
    }

    static gboolean completeLater(gpointer client) {
        umockdev_ioctl_client_complete(static_cast<UMockdevIoctlClient*>(client), -1, EAGAIN);
        g_object_unref(client);
        return G_SOURCE_REMOVE;
    }

    static void complete(UMockdevIoctlClient* client, int result, int error) {
        umockdev_ioctl_client_complete(client, result, error);
    }

    // A device that is gone answers every URB still pending with "no device", as the kernel
    // does on a disconnect, so that a transfer under way ends instead of waiting for ever.
    void endPending() {
        std::lock_guard lk(m);
        for (auto& [client, c] : clients) {
            for (auto* u : c.held) {
                reinterpret_cast<usbdevfs_urb*>(u->data)->status = -ESHUTDOWN;
                c.done.push_back(u);
            }
            c.held.clear();
        }
    }

    void handle(UMockdevIoctlClient* client);
    void claim(UMockdevIoctlClient* client, gulong request, UMockdevIoctlData* arg);
    void submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    void reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    void discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
};

namespace {

std::string hex(const std::vector<uint8_t>& bytes) {
    std::string s;
    char b[3];
    for (uint8_t x : bytes) {
        std::snprintf(b, sizeof b, "%02X", x);
        s += b;
    }
    return s;
}

// The text of a string descriptor, for the sysfs attributes.
std::string textOf(const std::vector<uint8_t>& d) {
    std::string s;
    for (size_t i = 2; i + 1 < d.size(); i += 2) s += static_cast<char>(d[i]);
    return s;
}

}  // namespace

void UmockdevBed::Node::handle(UMockdevIoctlClient* client) {
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    GError* error = nullptr;
    forgetClosedClients();
    if (removed || !device.attached()) {
        // What was pending is answered and can still be reaped; everything else fails.
        endPending();
        if (request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY) return reap(client, arg);
        return complete(client, -1, ENODEV);
    }

    switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
        UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(uint32_t), &error);
        if (!d) return complete(client, -1, EFAULT);
        const uint32_t caps = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM;
        std::memcpy(d->data, &caps, sizeof caps);
        return complete(client, 0, 0);
    }
    case USBDEVFS_GETDRIVER:  // no kernel driver bound
        return complete(client, -1, ENODATA);
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE:
        return claim(client, request, arg);
    case USBDEVFS_SETCONFIGURATION:
    case USBDEVFS_SETINTERFACE:
    case USBDEVFS_CLEAR_HALT:
    case USBDEVFS_RESET:
        return complete(client, 0, 0);
    case USBDEVFS_SUBMITURB:
        return submit(client, arg);
    case USBDEVFS_DISCARDURB:
        return discard(client, arg);
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY:
        return reap(client, arg);
    default:
        return complete(client, -1, ENOTTY);
    }
}

void UmockdevBed::Node::claim(UMockdevIoctlClient* client, gulong request, UMockdevIoctlData* arg) {
    GError* error = nullptr;
    UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned), &error);
    if (!d) return complete(client, -1, EFAULT);
    unsigned interface = 0;
    std::memcpy(&interface, d->data, sizeof interface);
    if (interface != 0) return complete(client, -1, ENOENT);
    std::lock_guard lk(m);
    if (request == USBDEVFS_RELEASEINTERFACE) {
        // Only the holder releases; for anyone else the interface was never theirs.
        if (claimedBy != client) return complete(client, -1, EINVAL);
        claimedBy = nullptr;
        return complete(client, 0, 0);
    }
    // Held by another client, or by a process outside the test bed (the injected fault).
    if ((claimedBy && claimedBy != client) || device.busy()) return complete(client, -1, EBUSY);
    stateOf(client);
    claimedBy = client;
    return complete(client, 0, 0);
}

void UmockdevBed::Node::submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    GError* error = nullptr;
    UMockdevIoctlData* urbData = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), &error);
    if (!urbData) return complete(client, -1, EFAULT);
    auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
    if (urb->buffer_length < 0) return complete(client, -1, EINVAL);
    UMockdevIoctlData* buffer =
        umockdev_ioctl_data_resolve(urbData, offsetof(usbdevfs_urb, buffer), static_cast<gsize>(urb->buffer_length), &error);
    if (!buffer) return complete(client, -1, EFAULT);
    urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);  // resolving may move it

    int result;
    if (urb->type == USBDEVFS_URB_TYPE_CONTROL) {
        // The buffer holds the setup packet and then the data stage.
        if (urb->buffer_length < 8) return complete(client, -1, EINVAL);
        const uint8_t* setup = buffer->data;
        const int wLength = setup[6] | (setup[7] << 8);
        if (8 + wLength > urb->buffer_length) return complete(client, -1, EINVAL);
        result = device.control(setup, buffer->data + 8);
    } else if (urb->type == USBDEVFS_URB_TYPE_BULK) {
        result = device.bulk(urb->endpoint, buffer->data, static_cast<uint32_t>(urb->buffer_length));
    } else {
        return complete(client, -1, EINVAL);
    }

    urb->actual_length = result > 0 ? result : 0;
    urb->status = result >= 0 ? 0 : result == kStall ? -EPIPE : result == kNoDevice ? -ENODEV : 0;
    g_object_ref(urbData);
    {
        std::lock_guard lk(m);
        Client& c = stateOf(client);
        if (result == kTimeout)
            c.held.push_back(urbData);  // never answered: libusb times out and discards it
        else
            c.done.push_back(urbData);
    }
    complete(client, 0, 0);  // copies the URB and the IN data back to the caller
}

void UmockdevBed::Node::discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    // The argument is the caller's URB pointer itself.
    gulong address = 0;
    std::memcpy(&address, arg->data, sizeof address);
    std::lock_guard lk(m);
    Client& c = stateOf(client);
    auto it = std::find_if(c.held.begin(), c.held.end(), [&](UMockdevIoctlData* u) { return u->client_addr == address; });
    if (it == c.held.end()) return complete(client, -1, EINVAL);
    UMockdevIoctlData* urbData = *it;
    c.held.erase(it);
    reinterpret_cast<usbdevfs_urb*>(urbData->data)->status = -ENOENT;
    c.done.push_back(urbData);
    complete(client, 0, 0);
}

void UmockdevBed::Node::reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    UMockdevIoctlData* urbData = nullptr;
    bool pending = false;
    {
        std::lock_guard lk(m);
        const auto it = clients.find(client);
        if (it != clients.end()) {
            Client& c = it->second;
            if (!c.done.empty()) {
                urbData = c.done.front();
                c.done.pop_front();
            }
            pending = !c.held.empty();
        }
    }
    if (!urbData) {
        if (removed || !device.attached()) return complete(client, -1, ENODEV);
        // The node polls ready all the time, so libusb reaps in a loop while a URB is held:
        // answer that loop's EAGAIN after 1 ms to keep it cheap.
        if (pending) {
            GSource* source = g_timeout_source_new(1);
            g_source_set_callback(source, &Node::completeLater, g_object_ref(client), nullptr);
            g_source_attach(source, g_main_context_get_thread_default());
            g_source_unref(source);
            return;
        }
        return complete(client, -1, EAGAIN);
    }
    GError* error = nullptr;
    UMockdevIoctlData* out = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), &error);
    if (!out) {
        g_object_unref(urbData);
        return complete(client, -1, EFAULT);
    }
    umockdev_ioctl_data_set_ptr(out, 0, urbData);  // *arg = the caller's address of the URB
    complete(client, 0, 0);
    g_object_unref(urbData);
}

UmockdevBed::UmockdevBed() : testbed_(umockdev_testbed_new()) {
    if (!testbed_) throw std::runtime_error("umockdev: cannot create a test bed");
}

UmockdevBed::~UmockdevBed() {
    nodes_.clear();  // handlers go before the bed
    g_object_unref(testbed_);
}

bool UmockdevBed::inMockEnvironment() { return umockdev_in_mock_environment(); }

size_t UmockdevBed::add(Device& device) {
    const size_t index = nodes_.size();
    const int devnum = static_cast<int>(index) + 2;
    auto node = std::make_unique<Node>(device, testbed_);
    char name[64], devnumText[16];
    std::snprintf(devnumText, sizeof devnumText, "%03d", devnum);
    std::snprintf(name, sizeof name, "1-%zu", index + 1);
    node->devnode = std::string("/dev/bus/usb/001/") + devnumText;
    node->syspath = std::string("/sys/devices/pci0000:00/0000:00:14.0/usb1/") + name;

    std::vector<uint8_t> descriptors = device.deviceDescriptor();
    const auto config = device.configurationDescriptor();
    descriptors.insert(descriptors.end(), config.begin(), config.end());
    const auto& dd = descriptors;
    char ids[64];
    std::snprintf(ids, sizeof ids, "A: idVendor=%02x%02x\\n\nA: idProduct=%02x%02x\\n\nA: bcdDevice=%02x%02x\\n\n", dd[9],
                  dd[8], dd[11], dd[10], dd[13], dd[12]);
    // umockdev's record format; "\\n" is an escaped newline inside an A: value (sysfs
    // attributes end in a newline).
    std::string record = std::string("P: /devices/pci0000:00/0000:00:14.0/usb1/") + name + "\n" +
                         "N: bus/usb/001/" + devnumText + "=" + hex(descriptors) + "\n" +
                         "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DEVNAME=" + node->devnode + "\n" +
                         "E: BUSNUM=001\nE: DEVNUM=" + devnumText + "\n" +
                         "A: busnum=1\\n\nA: devnum=" + std::to_string(devnum) + "\\n\n" +
                         "A: speed=12\\n\nA: bConfigurationValue=1\\n\nA: bNumConfigurations=1\\n\n" +
                         "A: bDeviceClass=00\\n\nA: bNumInterfaces= 1\\n\nA: version= 2.00\\n\n" + ids +
                         "A: manufacturer=" + textOf(device.stringDescriptor(1)) + "\\n\n" +
                         "A: product=" + textOf(device.stringDescriptor(2)) + "\\n\n" +
                         "A: serial=" + textOf(device.stringDescriptor(4)) + "\\n\n" +
                         "A: dev=189:" + std::to_string(devnum - 1) + "\\n\n" +
                         "H: descriptors=" + hex(descriptors) + "\n";
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed_, record.c_str(), &error)) {
        std::string message = std::string("umockdev: cannot add the device: ") + (error ? error->message : "?");
        g_clear_error(&error);
        throw std::runtime_error(message);
    }
    node->handler = umockdev_ioctl_base_new();
    g_signal_connect(node->handler, "handle-ioctl", G_CALLBACK(&Node::onIoctl), node.get());

    if (!umockdev_testbed_attach_ioctl(testbed_, node->devnode.c_str(), node->handler, &error)) {
        std::string message = std::string("umockdev: cannot serve the device node: ") + (error ? error->message : "?");
        g_clear_error(&error);
        throw std::runtime_error(message);
    }
    nodes_.push_back(std::move(node));
    return index;
}

void UmockdevBed::unplug(size_t index) {
    Node& node = *nodes_.at(index);
    if (node.removed.exchange(true)) return;
    node.device.unplug();
    node.endPending();
    umockdev_testbed_uevent(testbed_, node.syspath.c_str(), "remove");
    umockdev_testbed_remove_device(testbed_, node.syspath.c_str());
}

std::string UmockdevBed::devnode(size_t index) const { return nodes_.at(index)->devnode; }
std::string UmockdevBed::syspath(size_t index) const { return nodes_.at(index)->syspath; }

}  // namespace sim
