// The two probes: Checkport asks for libusb under its plain name only, TryLoad loads what the
// loader finds by the given name; a second call gives the same answer.
#include <dlfcn.h>
#include <link.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;

// The -1 stays when the pipe, the spawn or the wait fails or a signal ends the child, so such a
// run matches neither of the exit codes 0 and 1 the tests expect.
struct RunResult {
    int exitCode = -1;
    std::string out;
};

// Runs the Checkport runner with LD_LIBRARY_PATH set to folder (other variables inherited).
RunResult runCheckport(const fs::path &folder) {
    std::vector<std::string> env;
    // The '=' belongs to the prefix, so a variable whose name merely begins with LD_LIBRARY_PATH
    // is kept. An inherited entry is dropped because, with two of the same name, it is not certain
    // which one the child takes.
    for (char **e = environ; *e; ++e)
        if (std::string(*e).rfind("LD_LIBRARY_PATH=", 0) != 0) env.emplace_back(*e);
    env.push_back("LD_LIBRARY_PATH=" + folder.string());
    std::vector<char *> envp;
    // envp points into the strings of env, so env must be complete by now: a later push_back could
    // move them and leave dangling pointers.
    for (std::string &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string runner = CHECKPORT_RUNNER_PATH, probe = CHECKPORT_LIBRARY_PATH;
    char *argv[] = {runner.data(), probe.data(), nullptr};
    pid_t pid;
    RunResult result;
    const int spawned = posix_spawn(&pid, runner.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The read loop ends only when no write end is open any more; with this one left open the
    // parent would wait for itself forever.
    close(out[1]);
    char buffer[256];
    // Reading to the end comes before waitpid: a child that has filled the pipe blocks until
    // someone reads, and would never exit if the parent only waited.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) result.out.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

// The file behind the versioned name the host's libusb has.
fs::path realLibusb() {
    void *handle = dlopen("libusb-1.0.so.0", RTLD_NOW | RTLD_LOCAL);
    link_map *map = nullptr;
    if (!handle || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return {};
    return fs::path(map->l_name);
}

class CheckportProbe : public ::testing::Test {
protected:
    void SetUp() override {
        work_ = fs::path(PROBE_WORK_DIR) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Leftovers of a run cut short before TearDown would make create_symlink fail on an
        // existing name.
        fs::remove_all(work_);
        fs::create_directories(work_);
    }
    void TearDown() override { fs::remove_all(work_); }
    fs::path work_;
};

TEST_F(CheckportProbe, SucceedsWhenThePlainNameLoads) {
    const fs::path libusb = realLibusb();
    ASSERT_FALSE(libusb.empty()) << "the host's libusb-1.0.so.0 does not load";
    fs::create_symlink(libusb, work_ / "libusb.so");
    const RunResult run = runCheckport(work_);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "\nSuccess\n\nSuccess\n");
}

TEST_F(CheckportProbe, FailsWhenOnlyTheVersionedNameExists) {
    // LD_LIBRARY_PATH only adds a folder to the loader's usual places: a host's own libusb.so
    // would still be found, and the expected failure could not occur.
    if (void *plain = dlopen("libusb.so", RTLD_NOW | RTLD_LOCAL)) {
        dlclose(plain);
        GTEST_SKIP() << "this host has a plain libusb.so on the loader's path";
    }
    fs::create_symlink(realLibusb(), work_ / "libusb-1.0.so.0");
    const RunResult run = runCheckport(work_);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "\nFailed to load\n\nFailed to load\n");
}

class TryLoadProbe : public ::testing::Test {
protected:
    void SetUp() override {
        probe_ = dlopen(HOSTCHECK_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(probe_, nullptr) << dlerror();
        // dlsym gives an untyped address, so the compiler cannot check this signature against the
        // library's function; the two must be kept alike by hand.
        tryLoad_ = reinterpret_cast<int (*)(const char *)>(dlsym(probe_, "TryLoad"));
        ASSERT_NE(tryLoad_, nullptr);
    }
    void TearDown() override {
        // gtest runs TearDown even after a failed ASSERT in SetUp, so probe_ may still be null
        // here.
        if (probe_) dlclose(probe_);
    }
    void *probe_ = nullptr;
    int (*tryLoad_)(const char *) = nullptr;
};

TEST_F(TryLoadProbe, AnswersByWhatTheLoaderFinds) {
    struct Case {
        const char *name;
        int expected;
    } cases[] = {
        {"libusb-1.0.so.0", 1},
        {CHECKPORT_LIBRARY_PATH, 1},
        {"liborvex2-no-such-library.so", 0},
        {"/nonexistent/folder/libHostcheck.so", 0},
        {"", 0},
        {nullptr, 0},  // not the calling program itself, as dlopen would take it
    };
    for (const Case &c : cases) {
        EXPECT_EQ(tryLoad_(c.name), c.expected) << (c.name ? c.name : "(null)");
        EXPECT_EQ(tryLoad_(c.name), c.expected) << "second call, " << (c.name ? c.name : "(null)");
    }
}

}  // namespace
