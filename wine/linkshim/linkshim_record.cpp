// The entry's checks of the library's function record, the ready-filled record and the
// diagnostic texts. Messages go to stderr only.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "linkshim_core.h"
#include "linkshim_slots.h"

namespace {

// True when the process may write size bytes at address. The bytes travel through a pipe and
// back into the same place: the kernel refuses a bad range with EFAULT instead of a fault, and
// the content stays as it was.
bool writable(void *address, size_t size) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    const bool ok = write(ends[1], address, size) == static_cast<ssize_t>(size) &&
                    read(ends[0], address, size) == static_cast<ssize_t>(size);
    close(ends[0]);
    close(ends[1]);
    return ok;
}

}  // namespace

extern "C" int linkshim_take_record(UsbPointers *record) {
    if (!record) {
        std::fputs("linkshimentry called with NULL ptr\n", stderr);
        return -1;
    }
    // The whole record is filled below, so the whole record must be writable: 152 bytes in a
    // 64-bit process, not only the 80 of a 32-bit one.
    if (!writable(record, sizeof *record)) {
        std::fputs("linkshim needs write access to usb pointers struct\n", stderr);
        return -2;
    }
    if (record->Version != USB_POINTERS_VERSION) {
        std::fprintf(stderr, "linkshim called with usb pointers from incorrect version %0*x. Please use V%0*x.\n", 8,
                     record->Version, 8, USB_POINTERS_VERSION);
        return -4;
    }
    record->Wine = 1;
    linkshim::write_slots(*record);
    std::fputs("Usb pointers OK.\n", stderr);
    return 0;
}

extern "C" UsbPointers linkshim_ready_record(void) {
    UsbPointers record{};
    record.Size = sizeof record;
    record.Version = USB_POINTERS_VERSION;
    record.Wine = 0;
    linkshim::write_slots(record);
    return record;
}

extern "C" void linkshim_write_diagnostics(const UsbPointers *record) {
    if (!record) return;
    std::fprintf(stderr, "Sizeof pointers: %d, Version: %x, Wine: %d\n\n", static_cast<int>(record->Size),
                 record->Version, record->Wine);
}

extern "C" void linkshim_vtrace(const char *format, va_list args) {
    if (!format) return;
    char text[1999];  // at most 1998 characters
    std::vsnprintf(text, sizeof text, format, args);
    std::fputs(text, stderr);
}
