// A stop signal ends the program through its run loop, and also when the main thread is stuck in a call that
// never returns: then, after the deadline, the signals' own thread gives back what the end would and ends
// the process with the end's exit code. A hang-up the process was started to outlive (nohup), or an interrupt
// it was started to ignore (a script's background job), ends nothing. Each case runs in a child process (this
// test program started again with a filter that picks the child's case); every wait is bounded, none sleeps.
#include "platform/gui/views/StopSignals.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/core/testing/ChildSignals.h"
#include "platform/system/core/testing/TemporaryFolder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

extern char** environ;

namespace tz {
namespace {

using test::TemporaryFolder;

constexpr const char* kChildFolder = "TZ_STOP_SIGNALS_CHILD";
constexpr int kForcedExitCode = 3;
constexpr int kLoopExitCode = 7;
/** A safety net for every wait of the parent (the sanitizer builds start slowly on a busy machine). */
constexpr std::chrono::seconds kBound{60};

std::string childFile(const char* name) { return std::string(std::getenv(kChildFolder)) + "/" + name; }

/** Tells the parent that the signals are taken (one line on the standard output). */
void sayReady() {
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
}

class StopSignalsChild : public test::GUITest {
protected:
    void SetUp() override {
        if (!std::getenv(kChildFolder)) GTEST_SKIP() << "runs in the child process only";
        test::GUITest::SetUp();
        std::ofstream(childFile("held")) << "held";
    }
    StopDeadline deadline(std::chrono::milliseconds after) {
        return {after, [] { std::filesystem::remove(childFile("held")); }, kForcedExitCode};
    }
};

TEST_F(StopSignalsChild, MainThreadStuck) {
    StopSignals signals([] {}, deadline(std::chrono::milliseconds(300)));
    sayReady();
    // Every stop signal is blocked here: only the deadline ends the process.
    for (;;)
        ::pause();
}

TEST_F(StopSignalsChild, EndsThroughItsLoop) {
    {
        StopSignals signals([this] { gui.quit(kLoopExitCode); }, deadline(kBound));
        signals.attach();
        sayReady();
        EXPECT_EQ(gui.run(), kLoopExitCode);
        std::printf("stopped by %d\n", signals.received());
    }
    EXPECT_TRUE(std::filesystem::exists(childFile("held"))) << "nothing is given back by the waiter";
}

struct Outcome {
    bool ended = false;
    int exitCode = -1;  // -1: ended by a signal
    std::string output; // the child's standard output
};

/** Runs the child's case, sends it the signals in order once it is ready, and waits for its end
    (bounded). The child begins with the signals of ignoredAtStart ignored. */
Outcome stopChild(const TemporaryFolder& folder, const char* childCase, const std::vector<int>& signals,
                  const std::vector<int>& ignoredAtStart) {
    Outcome outcome;
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "GTEST_", 6) != 0) variables.emplace_back(*entry);
    variables.push_back(std::string("GTEST_FILTER=StopSignalsChild.") + childCase);
    variables.push_back(std::string(kChildFolder) + "=" + folder.path);
    std::vector<char*> envp;
    for (std::string& text : variables)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return outcome;
    char* argv[] = {self, nullptr};
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return outcome;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int spawned = test::spawnToStop(pid, self, &actions, argv, envp.data(), ignoredAtStart);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return outcome;
    }
    // Read until the output closes: "ready" comes first, the close when the child is gone.
    const auto until = std::chrono::steady_clock::now() + kBound;
    std::string& output = outcome.output;
    bool signalled = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
                .count();
        pollfd entry{out[0], POLLIN, 0};
        if (left <= 0 || ::poll(&entry, 1, static_cast<int>(left)) <= 0) break;
        char buffer[4096];
        const ssize_t count = ::read(out[0], buffer, sizeof buffer);
        if (count <= 0) {
            outcome.ended = true;
            break;
        }
        output.append(buffer, static_cast<std::size_t>(count));
        if (!signalled && output.find("ready\n") != std::string::npos) {
            for (const int signal : signals)
                ::kill(pid, signal);
            signalled = true;
        }
    }
    ::close(out[0]);
    if (!outcome.ended) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    outcome.ended = outcome.ended && signalled;
    if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
    return outcome;
}

struct StopCase {
    const char* name;
    const char* childCase;
    std::vector<int> signals; // sent in order
    int exitCode;             // the child's: the deadline's, or the test program's 0 after its loop ended
    bool givenBack;           // the deadline's give-back ran
    int stoppedBy;            // the signal its loop ended on; 0: the loop did not end
    std::vector<int> ignoredAtStart = {}; // by the child
    std::vector<int> runIgnores = {};     // by this test run, as it started the child
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopSignalsEnd : public testing::TestWithParam<StopCase> {};

TEST_P(StopSignalsEnd, EndsTheProcess) {
    const StopCase& c = GetParam();
    TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    const test::SignalsIgnored run(c.runIgnores);
    const Outcome outcome = stopChild(folder, c.childCase, c.signals, c.ignoredAtStart);
    ASSERT_TRUE(outcome.ended) << "the child did not end after the signal";
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    EXPECT_EQ(std::filesystem::exists(folder.at("held")), !c.givenBack);
    if (c.stoppedBy != 0)
        EXPECT_NE(outcome.output.find("stopped by " + std::to_string(c.stoppedBy) + "\n"), std::string::npos)
            << outcome.output;
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StopSignalsEnd,
    testing::Values(
        StopCase{"StuckSIGTERM", "MainThreadStuck", {SIGTERM}, kForcedExitCode, true, 0},
        StopCase{"StuckSIGINT", "MainThreadStuck", {SIGINT}, kForcedExitCode, true, 0},
        StopCase{"StuckSIGHUP", "MainThreadStuck", {SIGHUP}, kForcedExitCode, true, 0},
        StopCase{"LoopSIGTERM", "EndsThroughItsLoop", {SIGTERM}, 0, false, SIGTERM},
        StopCase{"LoopSIGHUP", "EndsThroughItsLoop", {SIGHUP}, 0, false, SIGHUP},
        // Under nohup the hang-up is dropped, and in a script's background job the interrupt;
        // what ends the process is the stop that follows.
        StopCase{"NohupSIGHUP", "EndsThroughItsLoop", {SIGHUP, SIGTERM}, 0, false, SIGTERM, {SIGHUP}},
        StopCase{"BackgroundSIGINT", "EndsThroughItsLoop", {SIGINT, SIGTERM}, 0, false, SIGTERM, {SIGINT}},
        // A test run started so (nohup make test &) still stops its children as it means to.
        StopCase{"StuckSIGHUPFromANohupRun",
                 "MainThreadStuck",
                 {SIGHUP},
                 kForcedExitCode,
                 true,
                 0,
                 {},
                 {SIGHUP, SIGINT}},
        StopCase{"LoopSIGINTFromABackgroundRun",
                 "EndsThroughItsLoop",
                 {SIGINT},
                 0,
                 false,
                 SIGINT,
                 {},
                 {SIGHUP, SIGINT}}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tz
