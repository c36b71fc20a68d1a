// A named pipe and a link to /dev/zero in a folder, the files that made file procedures wait
// for a writer or read without end. While they exist a guard opens the pipe for writing now and
// then after a grace time, so that a procedure that still opens it ends (and fails its test's
// time check) instead of hanging the test.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace testsupport {

class SpecialFiles {
public:
    // Grace time after which a reader waiting on the pipe is released; a procedure that refuses
    // the pipe at once ends far sooner.
    static constexpr std::chrono::milliseconds kGrace{2000};

    SpecialFiles(const std::filesystem::path& dir, const std::string& pipeName, const std::string& zeroName)
        : pipe_((dir / pipeName).string()), zero_((dir / zeroName).string()) {
        std::filesystem::remove(pipe_);
        std::filesystem::remove(zero_);
        EXPECT_EQ(mkfifo(pipe_.c_str(), 0600), 0);
        std::filesystem::create_symlink("/dev/zero", zero_);
        guard_ = std::thread([this] {
            const auto start = std::chrono::steady_clock::now();
            while (!done_) {
                if (std::chrono::steady_clock::now() - start > kGrace) {
                    const int fd = open(pipe_.c_str(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0) close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    ~SpecialFiles() {
        done_ = true;
        guard_.join();
        std::error_code ec;
        std::filesystem::remove(pipe_, ec);
        std::filesystem::remove(zero_, ec);
    }
    SpecialFiles(const SpecialFiles&) = delete;
    SpecialFiles& operator=(const SpecialFiles&) = delete;

    const std::string& pipe() const { return pipe_; }
    const std::string& zero() const { return zero_; }

    // Runs `procedure` on each of the two and checks that it ended well within the grace time.
    template <class Procedure>
    void EachEndsAtOnce(Procedure&& procedure) const {
        for (const std::string* path : {&pipe_, &zero_}) {
            SCOPED_TRACE(*path);
            const auto start = std::chrono::steady_clock::now();
            procedure(*path);
            EXPECT_LT(std::chrono::steady_clock::now() - start, kGrace / 2);
        }
    }

private:
    std::string pipe_, zero_;
    std::atomic<bool> done_{false};
    std::thread guard_;
};

}  // namespace testsupport
