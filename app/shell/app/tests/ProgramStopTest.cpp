// The program asked to end by a signal (a logout, a service manager, Ctrl+C in a terminal, the terminal
// closed) ends as its user would end it: through its shut-down, with exit code 0, its settings written and
// its instance lock given back; an interrupt or hang-up it was started to ignore ends nothing. Run without
// windows, it leaves the window places and the welcome's mark that a run on the user's screen stored. A
// start where no window can open ends at once, with the reason, holding and writing nothing. Runs the
// program itself in a second process, without a display. Every wait is bounded; none sleeps but the
// hand-over's retry of a socket not listening yet.
#include "platform/gui/views/ArgumentHandOver.h"
#include "platform/system/core/testing/ChildSignals.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/packages/testing/Environment.h"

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
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

extern char** environ;

namespace tz {
namespace stoptest {
namespace {

using Clock = std::chrono::steady_clock;
using test::TemporaryFolder;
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

/** The program with its own runtime, settings and data folders and no display, its standard output and error
    in the file "output" of home; killed and reaped however the test ends. */
class Program {
public:
    /** gui: ZADAVU_GUI's value, or null for none. The program begins with the signals of ignoredAtStart
        ignored. */
    explicit Program(const TemporaryFolder& home, std::vector<std::string> arguments = {},
                     const char* gui = "headless", const std::vector<int>& ignoredAtStart = {})
        : output(home.at("output")) {
        for (const char* folder : {"run", "config", "data"})
            std::filesystem::create_directories(home.at(folder));
        ::chmod(home.at("run").c_str(), 0700);
        std::vector<std::string> variables = {"XDG_RUNTIME_DIR=" + home.at("run"),
                                              "XDG_CONFIG_HOME=" + home.at("config"),
                                              "XDG_DATA_HOME=" + home.at("data")};
        if (gui) variables.push_back(std::string("ZADAVU_GUI=") + gui);
        for (char** entry = environ; *entry; ++entry)
            if (std::strncmp(*entry, "XDG_", 4) != 0 && std::strncmp(*entry, "ZADAVU_GUI=", 11) != 0 &&
                std::strncmp(*entry, "DISPLAY=", 8) != 0 && std::strncmp(*entry, "WAYLAND_DISPLAY=", 16) != 0)
                variables.emplace_back(*entry);
        std::vector<char*> envp;
        for (std::string& text : variables)
            envp.push_back(text.data());
        envp.push_back(nullptr);
        arguments.insert(arguments.begin(), TZ_ZADAVU_PROGRAM);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (test::spawnToStop(pid, argv[0], &actions, argv.data(), envp.data(), ignoredAtStart) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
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

    /** Hands the program its own path over, as a later start would, and answers its answer (a
        HandOverAnswer; not taken when none came within the bound). The answer comes from its run loop's
        wait: its start-up is done. */
    int handOver(const TemporaryFolder& home) const {
        const test::ScopedEnvironment runtime("XDG_RUNTIME_DIR", home.at("run").c_str());
        const char* const arguments[] = {TZ_ZADAVU_PROGRAM};
        return ZorvHandArgumentsOver("corvane", 1, arguments,
                                     static_cast<std::int32_t>(millisecondsLeft(Clock::now() + kBound)));
    }

    /** Sends the signals in order and answers how the program ended (as ended does). */
    int stopWith(const std::vector<int>& signals) {
        for (const int signal : signals)
            ::kill(pid, signal);
        return ended();
    }

    /** Whether the kernel drops signal sent to the program: ignored, and not blocked by its main thread
        (where a signal sent to a process is judged), so that no thread could wait to take it. */
    bool drops(int signal) const {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        const auto has = [signal](const std::string& mask) {
            return (std::stoull(mask, nullptr, 16) >> (signal - 1) & 1) != 0;
        };
        bool ignored = false;
        bool blocked = true;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigIgn:\t", 0) == 0) ignored = has(line.substr(8));
            if (line.rfind("SigBlk:\t", 0) == 0) blocked = has(line.substr(8));
        }
        return ignored && !blocked;
    }

    /** Waits for the program's end: its exit code, or -1 (by a signal, or not by the bound). */
    int ended() {
        pollfd entry{handle, POLLIN, 0};
        if (::poll(&entry, 1, millisecondsLeft(Clock::now() + kBound)) <= 0) return -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    /** What it wrote to its standard output and error so far. */
    std::string said() const {
        std::ifstream file(output);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

private:
    std::string output;
    pid_t pid = -1;
    int handle = -1;
};

constexpr const char* kSettings = "config/Tessaro Zadavu/Tessaro Zadavu.settings";
/** What the user's last run on a 2560x1440 screen left: the start page's place, and no welcome shown yet
    (that run had none to show: an earlier version). */
constexpr const char* kDesktopSettings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Settings xmlns:x=\"urn:zadavu:archive:attributes\" name=\"Tessaro Zadavu\" version=\"1\">\n"
    "\t<Section path=\"Application.WindowStates\">\n"
    "\t\t<Attributes StartPage.size=\"1600,700,2400,1300\" StartPage.maximized=\"0\"/>\n"
    "\t</Section>\n"
    "</Settings>\n";

struct StopCase {
    const char* name;
    std::vector<int> signals;             // sent in order
    std::vector<int> ignoredAtStart = {}; // by the program
    std::vector<int> runIgnores = {};     // by this test run, as it started the program
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class ProgramStop : public testing::TestWithParam<StopCase> {};

TEST_P(ProgramStop, EndsThroughItsShutDown) {
    const StopCase& c = GetParam();
    TemporaryFolder home;
    ASSERT_TRUE(home.isValid());
    home.write(kSettings, kDesktopSettings);
    std::optional<Program> started;
    {
        const test::SignalsIgnored run(c.runIgnores);
        started.emplace(home, std::vector<std::string>{}, "headless", c.ignoredAtStart);
    }
    Program& program = *started;
    ASSERT_TRUE(program.running());
    // Up: the instance lock is held and later starts are listened for; nothing is written yet.
    ASSERT_TRUE(waitForFile(home.at("run"), "corvane.socket"));
    ASSERT_TRUE(std::filesystem::exists(home.at("run/corvane.lock")));
    // Its start-up done: what a signal then asks for is its end alone, which its stop deadline is for.
    ASSERT_EQ(program.handOver(home), kHandOverTaken) << program.said();
    ASSERT_EQ(home.read(kSettings), kDesktopSettings);
    for (const int ignored : c.ignoredAtStart)
        EXPECT_TRUE(program.drops(ignored)) << "signal " << ignored << " would wait to be taken";

    EXPECT_EQ(program.stopWith(c.signals), 0) << program.said();
    EXPECT_FALSE(std::filesystem::exists(home.at("run/corvane.lock"))) << "the lock goes with a clean end";
    EXPECT_FALSE(std::filesystem::exists(home.at("run/corvane.socket")));
    const std::string written = home.read(kSettings);
    EXPECT_NE(written.find("<Section path=\"UserOptions\">"), std::string::npos)
        << "the settings are written at the end: " << written;
    // No one saw this run's windows: the start page stays where the user left it on the screen, and the
    // welcome is still to be shown there.
    EXPECT_NE(written.find("StartPage.size=\"1600,700,2400,1300\""), std::string::npos) << written;
    EXPECT_EQ(written.find("shown=\"1\""), std::string::npos) << written;
}

INSTANTIATE_TEST_SUITE_P(
    Signals, ProgramStop,
    testing::Values(StopCase{"SIGTERM", {SIGTERM}}, StopCase{"SIGINT", {SIGINT}},
                    StopCase{"SIGHUP", {SIGHUP}},
                    // Started as a script's background job: the interrupt is dropped, the stop that follows
                    // ends it.
                    StopCase{"SIGINTIgnoredAtStart", {SIGINT, SIGTERM}, {SIGINT}},
                    // A test run started so (nohup make test &) still stops the program as it means to.
                    StopCase{"SIGHUPFromANohupRun", {SIGHUP}, {}, {SIGHUP, SIGINT}}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

struct StartCase {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    const char* said; // the start of a line of its output
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class ProgramWithoutDisplay : public testing::TestWithParam<StartCase> {};

// A start over a remote shell or from a service: nothing would show it, so it ends at once, before it takes
// the instance lock or reads and writes the settings.
TEST_P(ProgramWithoutDisplay, EndsAtOnceHoldingAndWritingNothing) {
    const StartCase& c = GetParam();
    TemporaryFolder home;
    ASSERT_TRUE(home.isValid());
    Program program(home, c.arguments, nullptr);
    ASSERT_TRUE(program.running());
    EXPECT_EQ(program.ended(), c.exitCode);
    const std::string said = program.said();
    EXPECT_TRUE(said.rfind(c.said, 0) == 0 || said.find(std::string("\n") + c.said) != std::string::npos)
        << said;
    EXPECT_TRUE(std::filesystem::is_empty(home.at("run"))) << "no lock, no socket";
    EXPECT_TRUE(std::filesystem::is_empty(home.at("config"))) << "no settings";
}

constexpr const char* kNoWindow = "error: no window can open: neither DISPLAY nor WAYLAND_DISPLAY is set. To "
                                  "run without windows: ZADAVU_GUI=headless";

INSTANTIATE_TEST_SUITE_P(Starts, ProgramWithoutDisplay,
                         testing::Values(StartCase{"Plain", {}, 1, kNoWindow},
                                         StartCase{"Demo", {"--demo"}, 1, kNoWindow},
                                         StartCase{"Help", {"--help"}, 0, "usage: zadavu"}),
                         [](const testing::TestParamInfo<StartCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace stoptest
} // namespace tz
