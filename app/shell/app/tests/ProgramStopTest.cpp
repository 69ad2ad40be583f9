// The program asked to end by a signal (a logout, a service manager, Ctrl+C in a terminal, the terminal
// closed) ends as its user would end it: through its shut-down, with exit code 0, its settings written and
// its instance lock given back. Runs the program itself, headless, in a second process. Every wait is
// bounded; none sleeps.
#include "platform/system/core/testing/TemporaryFolder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

extern char** environ;

namespace tz {
namespace stoptest {
namespace {

using Clock = std::chrono::steady_clock;
/** A safety net for every wait (the sanitizer build takes seconds to start the program). */
constexpr std::chrono::seconds kBound{90};

int millisecondsLeft(Clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

/** Waits until name appears in folder (watched with inotify, so no poll of the disk); false at the bound. */
bool waitForFile(const std::string& folder, const std::string& name) {
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0) return false;
    ::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO);
    const auto until = Clock::now() + kBound;
    bool found = false;
    // Looked for after the watch is set, so a file made in between is not missed.
    while (!(found = std::filesystem::exists(folder + "/" + name))) {
        pollfd entry{watch, POLLIN, 0};
        if (::poll(&entry, 1, millisecondsLeft(until)) <= 0) break;
        char events[4096];
        while (::read(watch, events, sizeof events) > 0) {
        }
    }
    ::close(watch);
    return found;
}

/** The program with its own runtime, settings and data folders; killed and reaped however the test ends. */
class Program {
public:
    explicit Program(const TemporaryFolder& home) {
        for (const char* folder : {"run", "config", "data"})
            std::filesystem::create_directories(home.at(folder));
        ::chmod(home.at("run").c_str(), 0700);
        std::vector<std::string> variables = {"XDG_RUNTIME_DIR=" + home.at("run"),
                                              "XDG_CONFIG_HOME=" + home.at("config"),
                                              "XDG_DATA_HOME=" + home.at("data"), "ZADAVU_GUI=headless"};
        for (char** entry = environ; *entry; ++entry)
            if (std::strncmp(*entry, "XDG_", 4) != 0 && std::strncmp(*entry, "ZADAVU_GUI=", 11) != 0)
                variables.emplace_back(*entry);
        std::vector<char*> envp;
        for (std::string& text : variables)
            envp.push_back(text.data());
        envp.push_back(nullptr);
        std::string program = TZ_ZADAVU_PROGRAM;
        char* argv[] = {program.data(), nullptr};
        if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, envp.data()) != 0) pid = -1;
        if (pid > 0) handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    }
    ~Program() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (handle >= 0) ::close(handle);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool running() const { return pid > 0 && handle >= 0; }

    /** Sends signal and answers how the program ended: its exit code, or -1 (by a signal, or not by the
        bound). */
    int stopWith(int signal) {
        ::kill(pid, signal);
        pollfd entry{handle, POLLIN, 0};
        if (::poll(&entry, 1, millisecondsLeft(Clock::now() + kBound)) <= 0) return -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid = -1;
    int handle = -1;
};

constexpr const char* kSettings = "config/Tessaro Zadavu/Tessaro Zadavu.settings";

struct StopCase {
    const char* name;
    int signal;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class ProgramStop : public testing::TestWithParam<StopCase> {};

TEST_P(ProgramStop, EndsThroughItsShutDown) {
    TemporaryFolder home;
    ASSERT_TRUE(home.isValid());
    Program program(home);
    ASSERT_TRUE(program.running());
    // Up: the instance lock is held and later starts are listened for; nothing is written yet.
    ASSERT_TRUE(waitForFile(home.at("run"), "corvane.socket"));
    ASSERT_TRUE(std::filesystem::exists(home.at("run/corvane.lock")));
    ASSERT_FALSE(std::filesystem::exists(home.at(kSettings)));

    EXPECT_EQ(program.stopWith(GetParam().signal), 0);
    EXPECT_FALSE(std::filesystem::exists(home.at("run/corvane.lock"))) << "the lock goes with a clean end";
    EXPECT_FALSE(std::filesystem::exists(home.at("run/corvane.socket")));
    std::ifstream settings(home.at(kSettings));
    const std::string written((std::istreambuf_iterator<char>(settings)), std::istreambuf_iterator<char>());
    EXPECT_NE(written.find("StartPage.size=\""), std::string::npos)
        << "the settings, the start page's place among them, are written at the end: " << written;
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramStop,
                         testing::Values(StopCase{"SIGTERM", SIGTERM}, StopCase{"SIGINT", SIGINT},
                                         StopCase{"SIGHUP", SIGHUP}),
                         [](const testing::TestParamInfo<StopCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace stoptest
} // namespace tz
