// The bridge's entry as the library meets it: refusals leave the record byte for byte as it
// was, acceptance fills every slot; the diagnostic exports write their texts to stderr only.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "bridge_library.h"

namespace {

using wine_test::BridgeLibrary;
using wine_test::libraryRecord;

// Two pages, the second one read-only: a record placed at an offset from the end of the first
// page has that many writable bytes, the rest lies on the read-only page.
class GuardedPages {
public:
    // Protection works on whole pages, so the mapping is sized by the system's page size. A failed
    // mmap leaves MAP_FAILED in base_, which is why a test asserts ok() before it calls place().
    GuardedPages() : page_(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
        base_ = static_cast<unsigned char *>(mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE,
                                                  MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    }
    // Both pages go in one call, whatever their protection. A record returned by place() lies
    // inside them, so it must not be used after this object is gone.
    ~GuardedPages() {
        if (base_ != MAP_FAILED) munmap(base_, 2 * page_);
    }
    // Copies the record so that writableBytes of it lie on the writable page, then guards.
    UsbPointers *place(const UsbPointers &record, size_t writableBytes) {
        // The record starts writableBytes before the page boundary. With 80 for a 152-byte record,
        // 80 bytes lie on the first page and 72 on the second; with 0 it starts exactly at the
        // second page. writableBytes must not exceed a page.
        unsigned char *at = base_ + page_ - writableBytes;
        std::memcpy(at, &record, sizeof record);
        // The copy has to come first: once the second page is read-only, a memcpy that reaches
        // into it would crash the test. For the same reason an object serves for one record that
        // spills over.
        mprotect(base_ + page_, page_, PROT_READ);
        return reinterpret_cast<UsbPointers *>(at);
    }
    bool ok() const { return base_ != MAP_FAILED; }

private:
    size_t page_;
    unsigned char *base_;
};

class BridgeEntry : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can use bridge_ without
    // checking again that it loaded.
    void SetUp() override { ASSERT_TRUE(bridge_.loaded()) << dlerror(); }
    BridgeLibrary bridge_;
};

TEST_F(BridgeEntry, RefusesNullRecord) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(bridge_.entry()(nullptr), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "linkshimentry called with NULL ptr\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(BridgeEntry, RefusesRecordItCannotWriteWholly) {
    // 0: all on the read-only page. 80: the extent of a 32-bit record is writable but the
    // 64-bit record reaches 72 bytes further. Either way nothing may be written.
    for (size_t writableBytes : {size_t{0}, size_t{80}, sizeof(UsbPointers) - 1}) {
        SCOPED_TRACE(writableBytes);
        GuardedPages pages;
        ASSERT_TRUE(pages.ok());
        const UsbPointers before = libraryRecord();
        UsbPointers *record = pages.place(before, writableBytes);
        testing::internal::CaptureStderr();
        EXPECT_EQ(bridge_.entry()(record), -2);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "linkshim needs write access to usb pointers struct\n");
        // The guarded page stays readable, so the whole record can be compared, including the part
        // that cannot be written.
        EXPECT_EQ(std::memcmp(record, &before, sizeof before), 0);
    }
}

// The version must match exactly: 00040001 shares its upper half with 00040000 and is refused all
// the same. The message pads the number to eight hex digits, so 0 appears as 00000000.
TEST_F(BridgeEntry, RefusesOtherVersionAndNamesBoth) {
    struct Case {
        uint32_t version;
        const char *message;
    } cases[] = {
        {0x00030000, "linkshim called with usb pointers from incorrect version 00030000. Please use V00040000.\n"},
        {0x00040001, "linkshim called with usb pointers from incorrect version 00040001. Please use V00040000.\n"},
        {0, "linkshim called with usb pointers from incorrect version 00000000. Please use V00040000.\n"},
    };
    for (const Case &c : cases) {
        UsbPointers record = libraryRecord();
        record.Version = c.version;
        // Taken after the version is changed, so the comparison below shows only what the entry
        // did.
        const UsbPointers before = record;
        testing::internal::CaptureStderr();
        EXPECT_EQ(bridge_.entry()(&record), -4);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(std::memcmp(&record, &before, sizeof before), 0);
    }
}

TEST_F(BridgeEntry, AcceptsRecordFillsEverySlotAndLeavesSizeAlone) {
    GuardedPages pages;
    ASSERT_TRUE(pages.ok());
    // place() copies this record, so the local one keeps its slots as they were and serves as the
    // reference after the call.
    UsbPointers library = libraryRecord();
    library.Size = 0xDEADBEEF;  // never consulted
    // Exactly writable: the record ends where the read-only page begins.
    UsbPointers *record = pages.place(library, sizeof library);
    testing::internal::CaptureStderr();
    ASSERT_EQ(bridge_.entry()(record), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Usb pointers OK.\n");
    EXPECT_EQ(record->Size, 0xDEADBEEFu);
    EXPECT_EQ(record->Version, USB_POINTERS_VERSION);
    EXPECT_EQ(record->Wine, 1);

    const auto *slots = reinterpret_cast<const unsigned char *>(record) + USB_POINTERS_FIRST_SLOT;
    const auto *stale = reinterpret_cast<const unsigned char *>(&library) + USB_POINTERS_FIRST_SLOT;
    for (int i = 0; i < USB_POINTERS_SLOT_COUNT; ++i) {
        void *slot;
        // The slot's bytes are copied out rather than read through a void pointer type that the
        // record may not declare there.
        std::memcpy(&slot, slots + i * sizeof slot, sizeof slot);
        EXPECT_NE(slot, nullptr) << "slot " << i;
        // Not being null is not enough, since a slot could still hold what the library had put
        // there; it must also differ from the old value.
        EXPECT_NE(std::memcmp(slots + i * sizeof slot, stale + i * sizeof slot, sizeof slot), 0) << "slot " << i;
    }
}

TEST_F(BridgeEntry, ExportsEntryAndDiagnosticsOnly) {
    for (const char *name : {"linkshimentry", "InitializeUsbPointers", "outputUsbPointerDiagnostics", "__trace", "Usb"})
        EXPECT_NE(bridge_.symbol(name), nullptr) << name;
    for (const char *name : {"linkshim_take_record", "linkshim_ready_record", "linkshim_vtrace", "UsbOpenDevice"})
        EXPECT_EQ(bridge_.symbol(name), nullptr) << name;
}

TEST_F(BridgeEntry, ReadyRecordCarriesTheSlotsTheEntryWrites) {
    // This symbol is data, not a function: its address is the bridge's own filled record.
    const auto *ready = static_cast<const UsbPointers *>(bridge_.symbol("Usb"));
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->Size, sizeof(UsbPointers));
    EXPECT_EQ(ready->Version, USB_POINTERS_VERSION);
    // The ready record keeps Wine at 0 while the entry sets it to 1 in the caller's record, so the
    // comparison below starts at the first slot and leaves the header out.
    EXPECT_EQ(ready->Wine, 0);
    UsbPointers record = libraryRecord();
    // Captured only to keep the entry's message out of the test output; its text is checked
    // elsewhere.
    testing::internal::CaptureStderr();
    ASSERT_EQ(bridge_.entry()(&record), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char *>(ready) + USB_POINTERS_FIRST_SLOT,
                          reinterpret_cast<const char *>(&record) + USB_POINTERS_FIRST_SLOT,
                          sizeof record - USB_POINTERS_FIRST_SLOT),
              0);
}

TEST_F(BridgeEntry, DiagnosticsAndTraceGoToStderr) {
    using Diagnostics = void (*)(const UsbPointers *);
    using Trace = void (*)(const char *, ...);
    const auto diagnostics = bridge_.function<Diagnostics>("outputUsbPointerDiagnostics");
    const auto trace = bridge_.function<Trace>("__trace");
    ASSERT_TRUE(diagnostics && trace);

    UsbPointers record = libraryRecord();
    record.Wine = 1;
    const std::string longText(3000, 'x');
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    diagnostics(&record);
    // A null record prints nothing: the expected text holds just one diagnostics line.
    diagnostics(nullptr);
    trace("%s %d|", "slot", 16);
    trace("%s", longText.c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The version is printed in hex without padding, so 0x00040000 reads 40000. Each trace call is
    // cut on its own: the short one arrives whole, while the 3000 characters end after 1998.
    const std::string expected = "Sizeof pointers: " + std::to_string(sizeof record) + ", Version: 40000, Wine: 1\n\n" +
                                 "slot 16|" + std::string(1998, 'x');
    EXPECT_EQ(err, expected);
}

// The diagnostic hand-over loads the bridge beside itself, lets its entry take the record and
// tells each step on stderr; it acts once per process.
TEST_F(BridgeEntry, DiagnosticHandOverRunsOnce) {
    using HandOver = int (*)(UsbPointers *);
    const auto handOver = bridge_.function<HandOver>("InitializeUsbPointers");
    ASSERT_NE(handOver, nullptr);
    UsbPointers record = libraryRecord();
    testing::internal::CaptureStderr();
    EXPECT_EQ(handOver(&record), 0);
    // The entry's own "Usb pointers OK." stands between the hand-over's lines, which shows when it
    // is called. The diagnostics come last and therefore already report Wine: 1.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Initializing usbwrapper pointers.\n Trying to link stub dll...\n"
              "Usb pointers OK.\n"
              "Initialized stub. Switched to Wine Stub\n"
              "Sizeof pointers: " + std::to_string(sizeof record) + ", Version: 40000, Wine: 1\n\n");
    EXPECT_EQ(record.Wine, 1);

    UsbPointers second = libraryRecord();
    const UsbPointers before = second;
    testing::internal::CaptureStderr();
    // The repeated call also returns 0, yet prints nothing and leaves the new record untouched, so
    // 0 alone does not tell a caller that its record was filled.
    EXPECT_EQ(handOver(&second), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(std::memcmp(&second, &before, sizeof before), 0);
}

}  // namespace
