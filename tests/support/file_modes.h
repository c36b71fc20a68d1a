// File modes that hold for the test even when it runs as root (CI does): while a
// FileModesApply lives, the calling thread works without the capabilities that let root read,
// write and chmod past a file's modes; they come back when it goes.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <initializer_list>

namespace testsupport {

class FileModesApply {
public:
    FileModesApply() {
        if (!Get(saved_)) return;
        __user_cap_data_struct data[2] = {saved_[0], saved_[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            data[cap / 32].effective &= ~(uint32_t(1) << (cap % 32));
        active_ = Set(data);
    }
    ~FileModesApply() {
        if (active_) Set(saved_);
    }
    FileModesApply(const FileModesApply&) = delete;
    FileModesApply& operator=(const FileModesApply&) = delete;

private:
    static bool Get(__user_cap_data_struct* data) {
        __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
        return syscall(SYS_capget, &head, data) == 0;
    }
    static bool Set(__user_cap_data_struct* data) {
        __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
        return syscall(SYS_capset, &head, data) == 0;
    }

    __user_cap_data_struct saved_[2] = {};
    bool active_ = false;
};

}  // namespace testsupport
