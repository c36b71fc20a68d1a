// One libusb round trip through the umockdev front: the real libusb enumerates the simulated
// device, reads its strings and talks to the firmware and the I2C world.
#include <sim/device.h>
#include <sim/umockdev_bed.h>

#include "orvex2_settings.h"

#include <gtest/gtest.h>
#include <libusb.h>

#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// Request type bytes of a vendor request to the device itself. Bit 7 gives the direction: 0xC0 has
// it set and reads from the device, 0x40 has it clear and writes to it.
constexpr uint8_t kIn = 0xC0, kOut = 0x40;

// One model on one bed, reached through one libusb handle. The device must outlive the bed that
// serves it, so TearDown drops the bed first and the members are declared in the same sense: bed_
// after device_, hence destroyed before it.
class SimUmockdevFront : public ::testing::Test {
protected:
    void SetUp() override {
        bed_ = std::make_unique<sim::UmockdevBed>();
        // The skip leaves SetUp here, so usb_ and handle_ stay null and the test body does not
        // run.
        if (!sim::UmockdevBed::inMockEnvironment())
            GTEST_SKIP() << "needs the umockdev preload (LD_PRELOAD=libumockdev-preload.so.0)";
        // The device joins the bed before libusb starts and searches, so the open by vendor and
        // product ID can find it.
        bed_->add(device_);
        ASSERT_EQ(libusb_init(&usb_), 0);
        handle_ = libusb_open_device_with_vid_pid(usb_, ORVEX2_VENDOR_ID, ORVEX2_PRODUCT_ID);
        ASSERT_NE(handle_, nullptr);
    }
    // Runs after a skip or a failed assertion in SetUp too, hence the null checks. The order
    // matters: the handle belongs to the context and must be closed before libusb_exit, and both
    // are done with before the bed goes. The clash check works on device_, which is still alive.
    void TearDown() override {
        if (handle_) libusb_close(handle_);
        if (usb_) libusb_exit(usb_);
        bed_.reset();
        EXPECT_TRUE(device_.bus().clashes().empty());
    }
    // Returns the error's name in place of the text when the read fails, so a test can compare
    // either outcome as a string. The length comes from libusb's result, not from a terminator.
    std::string text(uint8_t index) {
        unsigned char s[128] = {};
        const int r = libusb_get_string_descriptor_ascii(handle_, index, s, sizeof s);
        return r < 0 ? libusb_error_name(r) : std::string(reinterpret_cast<char*>(s), static_cast<size_t>(r));
    }

    sim::Device device_;
    std::unique_ptr<sim::UmockdevBed> bed_;
    libusb_context* usb_ = nullptr;
    libusb_device_handle* handle_ = nullptr;
};

}  // namespace

TEST_F(SimUmockdevFront, LibusbTalksToTheModel) {
    libusb_device_descriptor dd{};
    ASSERT_EQ(libusb_get_device_descriptor(libusb_get_device(handle_), &dd), 0);
    EXPECT_EQ(dd.bcdDevice, 0x0201);
    EXPECT_EQ(text(dd.iProduct), "Orvex II");
    EXPECT_EQ(text(dd.iSerialNumber), "OX2-0001");
    EXPECT_EQ(text(3), "V2.01 Build 0112");
    // A string index the device does not answer ends in a stall, which libusb reports as a pipe
    // error.
    EXPECT_EQ(text(5), "LIBUSB_ERROR_PIPE");
    ASSERT_EQ(libusb_claim_interface(handle_, 0), 0);

    unsigned char buf[64];
    // The two bytes come high byte first: 0x02, 0x01 is 0x0201, the same version the device
    // descriptor gave above.
    ASSERT_EQ(libusb_control_transfer(handle_, kIn, 0xA3, 0xD000, 0, buf, 2, 1000), 2);
    EXPECT_EQ(buf[0], 0x02);
    EXPECT_EQ(buf[1], 0x01);
    // Open the controller's channel, set the memory pointer, read the type abbreviation.
    unsigned char open[] = {0x04}, at[] = {0x18, 0x08};
    // The I2C addresses are written in their 8-bit form, while the request value takes the 7-bit
    // one: 0xE0 >> 1 is 0x70 and 0xAC >> 1 is 0x56.
    ASSERT_EQ(libusb_control_transfer(handle_, kOut, 0xAF, 0xE0 >> 1, 0, open, 1, 1000), 1);
    // The pointer goes out high byte first, so 0x18, 0x08 sets offset 0x1808. The read that
    // follows carries no offset of its own and relies on this write.
    ASSERT_EQ(libusb_control_transfer(handle_, kOut, 0xAF, 0xAC >> 1, 0, at, 2, 1000), 2);
    ASSERT_EQ(libusb_control_transfer(handle_, kIn, 0xAF, 0xAC >> 1, 0, buf, 4, 1000), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "KGD ");
    // Nothing is expected to answer at 0xAE, and the failed I2C read must reach the host as a
    // stall.
    EXPECT_EQ(libusb_control_transfer(handle_, kIn, 0xAF, 0xAE >> 1, 0, buf, 1, 1000), LIBUSB_ERROR_PIPE);

    const auto log = device_.log().vendor();
    // Five vendor requests were sent above, the failed one included. This has to be an assertion
    // that stops the test, because the index below would wrap around on a log shorter than two.
    ASSERT_GE(log.size(), 5u);
    // The failed read of 0xAE is the last entry, so the read that returned the four characters is
    // the one before it.
    EXPECT_EQ(log[log.size() - 2], sim::Transfer::i2cRead(0xAC, {'K', 'G', 'D', ' '})) << sim::describe(log);
    EXPECT_EQ(libusb_release_interface(handle_, 0), 0);
}

TEST_F(SimUmockdevFront, TimeOutBusyAndUnplug) {
    // The fault takes only the first matching request. The first read below runs into its 50 ms
    // limit, and the second, the same request, has to succeed.
    device_.faults().timeoutNth(1, sim::RequestMatch::request(0xB0));
    unsigned char b = 0;
    EXPECT_EQ(libusb_control_transfer(handle_, kIn, 0xB0, 0, 0, &b, 1, 50), LIBUSB_ERROR_TIMEOUT);
    EXPECT_EQ(libusb_control_transfer(handle_, kIn, 0xB0, 0, 0, &b, 1, 1000), 1) << "usable after the time-out";

    device_.setBusy(true);
    EXPECT_EQ(libusb_claim_interface(handle_, 0), LIBUSB_ERROR_BUSY);
    device_.setBusy(false);
    EXPECT_EQ(libusb_claim_interface(handle_, 0), 0);

    // Index 0 is the first device added to the bed. The handle stays open, and its next transfer
    // has to report the loss.
    bed_->unplug(0);
    EXPECT_EQ(libusb_control_transfer(handle_, kIn, 0xB0, 0, 0, &b, 1, 1000), LIBUSB_ERROR_NO_DEVICE);
}

TEST(SimUmockdevBed, TwoDevicesAndOneLeaves) {
    // The second device differs in serial and firmware version. The version is what later tells
    // the two apart over USB, since it can be read through any open handle.
    auto second = sim::DeviceDescription::demo();
    second.serial = "OX2-0002";
    second.firmwareVersion = 0x0105;
    second.firmwareBuild = 419;
    sim::Device a, b(second);
    sim::UmockdevBed bed;
    if (!sim::UmockdevBed::inMockEnvironment()) GTEST_SKIP() << "needs the umockdev preload";
    // The number add returns is the index that devnode and unplug take.
    EXPECT_EQ(bed.add(a), 0u);
    EXPECT_EQ(bed.add(b), 1u);
    EXPECT_NE(bed.devnode(0), bed.devnode(1));

    libusb_context* usb = nullptr;
    ASSERT_EQ(libusb_init(&usb), 0);
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(usb, &list);
    std::vector<libusb_device_handle*> handles;
    for (ssize_t i = 0; i < n; ++i) {
        libusb_device_descriptor dd{};
        libusb_get_device_descriptor(list[i], &dd);
        libusb_device_handle* h = nullptr;
        // The product ID is checked before the open, so other USB devices in the list are left
        // untouched.
        if (dd.idVendor == ORVEX2_VENDOR_ID && dd.idProduct == 7 && libusb_open(list[i], &h) == 0) handles.push_back(h);
    }
    // Passing 1 drops the list's references to the devices. The opened ones stay valid, because
    // each open handle holds a reference of its own.
    libusb_free_device_list(list, 1);
    ASSERT_EQ(handles.size(), 2u);

    // Each handle reaches its own model: the firmware versions differ.
    std::vector<int> versions;
    for (auto* h : handles) {
        unsigned char v[2];
        ASSERT_EQ(libusb_control_transfer(h, kIn, 0xA3, 0xD000, 0, v, 2, 1000), 2);
        versions.push_back((v[0] << 8) | v[1]);
    }
    // The order in which libusb lists the devices need not be the order of adding, so the versions
    // are sorted before the comparison.
    std::sort(versions.begin(), versions.end());
    EXPECT_EQ(versions, (std::vector<int>{0x0105, 0x0201}));

    bed.unplug(0);
    int answering = 0, gone = 0;
    // Which handle belongs to the unplugged device is not known here, so each is judged by its
    // answer: two bytes must be the second device's 0x0105, anything else must be the no-device
    // error. Both handles are closed, the dead one too.
    for (auto* h : handles) {
        unsigned char v[2];
        const int r = libusb_control_transfer(h, kIn, 0xA3, 0xD000, 0, v, 2, 1000);
        if (r == 2) {
            ++answering;
            EXPECT_EQ((v[0] << 8) | v[1], 0x0105) << "the second device stays";
        } else {
            EXPECT_EQ(r, LIBUSB_ERROR_NO_DEVICE);
            ++gone;
        }
        libusb_close(h);
    }
    EXPECT_EQ(answering, 1);
    EXPECT_EQ(gone, 1);
    libusb_exit(usb);
}

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Two clients of one device node: two libusb contexts of this process, each with its own
// handle and so its own open file, as two processes have.
class SimUmockdevClients : public ::testing::Test {
protected:
    void SetUp() override {
        bed_ = std::make_unique<sim::UmockdevBed>();
        if (!sim::UmockdevBed::inMockEnvironment()) GTEST_SKIP() << "needs the umockdev preload";
        bed_->add(device_);
        for (auto& c : clients_) {
            ASSERT_EQ(libusb_init(&c.usb), 0);
            c.handle = libusb_open_device_with_vid_pid(c.usb, ORVEX2_VENDOR_ID, ORVEX2_PRODUCT_ID);
            ASSERT_NE(c.handle, nullptr);
        }
    }
    void TearDown() override {
        for (auto& c : clients_) {
            // A test may have closed a handle itself and set it to null, as the claim test does.
            if (c.handle) libusb_close(c.handle);
            if (c.usb) libusb_exit(c.usb);
        }
        bed_.reset();
    }
    libusb_device_handle* handle(int i) { return clients_[i].handle; }
    // The front learns of a closed file on its own thread: a claim after a close may need a
    // moment to be let in.
    static int claimSoon(libusb_device_handle* h) {
        const Clock::time_point until = Clock::now() + 2s;
        int r;
        // Only a busy answer is tried again; success or another error returns at once. After two
        // seconds the busy code itself is returned, so a claim that is never freed fails the test
        // instead of hanging it.
        while ((r = libusb_claim_interface(h, 0)) == LIBUSB_ERROR_BUSY && Clock::now() < until)
            std::this_thread::sleep_for(5ms);
        return r;
    }

    struct Client {
        libusb_context* usb = nullptr;
        libusb_device_handle* handle = nullptr;
    };
    sim::Device device_;
    std::unique_ptr<sim::UmockdevBed> bed_;
    Client clients_[2];
};

}  // namespace

TEST_F(SimUmockdevClients, TheInterfaceIsClaimedByOneClientAtATime) {
    ASSERT_EQ(libusb_claim_interface(handle(0), 0), 0);
    EXPECT_EQ(libusb_claim_interface(handle(1), 0), LIBUSB_ERROR_BUSY);
    // libusb records which interfaces a handle has claimed, so a repeated claim on the same handle
    // succeeds without a new request.
    EXPECT_EQ(libusb_claim_interface(handle(0), 0), 0) << "the holder may claim again";
    ASSERT_EQ(libusb_release_interface(handle(0), 0), 0);
    ASSERT_EQ(libusb_claim_interface(handle(1), 0), 0) << "free after the release";
    EXPECT_EQ(libusb_claim_interface(handle(0), 0), LIBUSB_ERROR_BUSY);

    // Closing the holder's file frees the claim, released or not (a process that ends).
    libusb_close(clients_[1].handle);
    // Keeps TearDown from closing the same handle a second time.
    clients_[1].handle = nullptr;
    ASSERT_EQ(claimSoon(handle(0)), 0);
    // A third client without libusb, working on the device node directly. Opening the file takes
    // no claim; only the ioctl below does, after handle 0 has let go.
    const int fd = open(bed_->devnode(0).c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(libusb_release_interface(handle(0), 0), 0);
    unsigned interface = 0;
    ASSERT_EQ(ioctl(fd, USBDEVFS_CLAIMINTERFACE, &interface), 0);
    EXPECT_EQ(libusb_claim_interface(handle(0), 0), LIBUSB_ERROR_BUSY);
    close(fd);
    EXPECT_EQ(claimSoon(handle(0)), 0);

    // The injected fault stands for a holder outside the test bed.
    ASSERT_EQ(libusb_release_interface(handle(0), 0), 0);
    device_.setBusy(true);
    EXPECT_EQ(libusb_claim_interface(handle(0), 0), LIBUSB_ERROR_BUSY);
}

TEST_F(SimUmockdevClients, TwoClientsAtWorkEachGetTheirOwnAnswers) {
    // Both read the controller's memory at once; every answer must reach the client that
    // asked, or a client waits for a URB that another one reaped.
    auto work = [&](int i, int* good) {
        // Each client reads its own address and takes its first answer as the reference, so an
        // answer that went to the wrong client can show up as a changed value.
        const uint16_t address = i == 0 ? 0xD000 : 0xD002;
        unsigned char first[2];
        if (libusb_control_transfer(handle(i), kIn, 0xA3, address, 0, first, 2, 1000) != 2) return;
        for (int n = 0; n < 300; ++n) {
            unsigned char v[2];
            if (libusb_control_transfer(handle(i), kIn, 0xA3, address, 0, v, 2, 1000) != 2 || v[0] != first[0] ||
                v[1] != first[1])
                return;
            ++*good;
        }
    };
    int good[2] = {0, 0};
    const Clock::time_point start = Clock::now();
    // Each thread writes only its own counter, and the counters are read after the join, so no
    // lock is needed.
    std::thread other(work, 1, &good[1]);
    work(0, &good[0]);
    other.join();
    EXPECT_EQ(good[0], 300);
    EXPECT_EQ(good[1], 300);
    // Each client makes 301 transfers in a row, so the limit allows about 33 ms for each.
    EXPECT_LT(Clock::now() - start, 10s);
}

TEST_F(SimUmockdevClients, AnUnplugAnswersTheTransferUnderWay) {
    // The first 0xA3 request is left without an answer, so it is still pending when the unplug
    // comes 300 ms later. Its own limit of 10 s is far beyond the 1300 ms allowed below, so only
    // the unplug can end it in time.
    device_.faults().timeoutNth(1, sim::RequestMatch::request(0xA3));
    std::thread unplug([&] {
        std::this_thread::sleep_for(300ms);
        bed_->unplug(0);
    });
    const Clock::time_point start = Clock::now();
    unsigned char v[2];
    const int r = libusb_control_transfer(handle(0), kIn, 0xA3, 0xD000, 0, v, 2, 10000);
    const auto took = Clock::now() - start;
    unplug.join();
    EXPECT_EQ(r, LIBUSB_ERROR_NO_DEVICE);
    EXPECT_LT(took, 1300ms) << "the transfer waited on after the unplug";
    // The other client had no transfer pending, but its handle was opened before the unplug and
    // must report the loss as well.
    EXPECT_EQ(libusb_control_transfer(handle(1), kIn, 0xA3, 0xD000, 0, v, 2, 1000), LIBUSB_ERROR_NO_DEVICE);
}
