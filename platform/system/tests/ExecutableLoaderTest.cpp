/*
 * Checks that the loader starts the running executable again, using real child processes. The test
 * binary is its own child: a parent test names an output file in the environment and passes a
 * gtest filter that picks one of the ExecutableLoaderChild tests, which writes what it finds to
 * that file. The parent waits for the child before it reads, because only the end of that process
 * guarantees a complete file. The last two tests start no process: one puts a recording loader in
 * place, the other passes arguments that must be refused.
 */
#include "platform/system/ExecutableLoader.h"
#include "platform/system/core/testing/ChildSignals.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/packages/testing/Environment.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::ScopedEnvironment;
using test::TemporaryFolder;

constexpr const char* kChildOutput = "TZ_LOADER_CHILD_OUTPUT";

// Runs only in the process the loader started: writes the arguments it was given, one a line.
TEST(ExecutableLoaderChild, WritesItsArguments) {
    const char* output = std::getenv(kChildOutput);
    // An ordinary run of the whole suite has no output file named, so the child tests skip
    // themselves there.
    if (!output) GTEST_SKIP() << "runs as the started process only";
    std::ofstream file(output);
    // gtest keeps this list from before it parses its own flags, so the filter argument is listed
    // too.
    for (const std::string& argument : ::testing::internal::GetArgvs())
        file << argument << "\n";
}

// Runs only in the process the loader started: writes the signals it began with blocked.
TEST(ExecutableLoaderChild, WritesItsSignalMask) {
    const char* output = std::getenv(kChildOutput);
    if (!output) GTEST_SKIP() << "runs as the started process only";
    std::ifstream status("/proc/self/status");
    std::ofstream file(output);
    // The prefix is 8 characters with its tab, so substr(8) leaves just the hexadecimal mask.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:\t", 0) == 0) file << line.substr(8) << "\n";
}

TEST(ExecutableLoader, StartsTheOwnExecutableWithTheArgumentsAsTheyAre) {
    TemporaryFolder folder;
    const std::string output = folder.path + "/arguments.txt";
    // Must be set before the start, since the child learns the file's path by inheriting this
    // environment.
    ScopedEnvironment child(kChildOutput, output.c_str());
    // Shell syntax stays text: no shell ever sees it.
    const char* arguments[] = {"--gtest_filter=ExecutableLoaderChild.WritesItsArguments", "/restart",
                               "$(touch x); echo 'a b'"};
    int processId = -1;
    // The count leaves out the program's name: 3 arguments here become 4 lines in the child's
    // file.
    ASSERT_TRUE(ZorvGetExecutableLoader().startSelf(3, arguments, &processId));
    ASSERT_GT(processId, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(processId, &status, 0), processId);
    // A skipped test also exits with 0, so this alone does not show that the child wrote anything;
    // the lines below do.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream file(output);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u);
    char self[4096] = {};
    // readlink adds no terminator; the zeroed array and the byte held back supply it.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    EXPECT_EQ(lines[0], self) << "the program's path is its name";
    EXPECT_EQ(lines[1], "--gtest_filter=ExecutableLoaderChild.WritesItsArguments");
    EXPECT_EQ(lines[2], "/restart");
    EXPECT_EQ(lines[3], "$(touch x); echo 'a b'");
    EXPECT_FALSE(std::ifstream(folder.path + "/x").good());
}

// A restart from the program, whose threads all block the stop signals, begins with none blocked.
TEST(ExecutableLoader, StartsTheProgramWithNoSignalBlocked) {
    TemporaryFolder folder;
    const std::string output = folder.path + "/mask";
    ScopedEnvironment child(kChildOutput, output.c_str());
    const char* arguments[] = {"--gtest_filter=ExecutableLoaderChild.WritesItsSignalMask"};
    int processId = -1;
    {
        // A blocked mask passes through fork and exec, so the block must be in force during
        // startSelf for the test to mean anything.
        const test::StopSignalsBlocked blocked;
        ASSERT_TRUE(ZorvGetExecutableLoader().startSelf(1, arguments, &processId));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(processId, &status, 0), processId);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(folder.read("mask"), test::kNoneBlocked);
}

TEST(ExecutableLoader, AReplacementLoaderTakesTheStartsUntilRemoved) {
    struct Recorder final : IExecutableLoader {
        std::vector<std::vector<std::string>> starts;
        bool startSelf(std::int32_t count, const char* const* arguments, int* processId) override {
            // Copies the strings, because the array belongs to the caller and is compared only
            // later.
            starts.emplace_back(arguments, arguments + count);
            if (processId) *processId = 42;
            return true;
        }
    } recorder;
    EXPECT_EQ(ZorvSetExecutableLoader(&recorder), nullptr);
    const char* restart[] = {"/restart"};
    int processId = 0;
    EXPECT_TRUE(ZorvGetExecutableLoader().startSelf(1, restart, &processId));
    EXPECT_EQ(processId, 42);
    // The recorder is a local object, so it has to be taken out before the test ends, or later
    // calls would reach a dead loader.
    EXPECT_EQ(ZorvSetExecutableLoader(nullptr), &recorder);
    ASSERT_EQ(recorder.starts.size(), 1u);
    EXPECT_EQ(recorder.starts[0], std::vector<std::string>{"/restart"});
}

TEST(ExecutableLoader, RefusesAMissingArgument) {
    const char* arguments[] = {"/restart", nullptr};
    int processId = 0;
    EXPECT_FALSE(ZorvGetExecutableLoader().startSelf(2, arguments, &processId));
    // Starting from 0 makes the -1 visible as something the refused call wrote.
    EXPECT_EQ(processId, -1);
    EXPECT_FALSE(ZorvGetExecutableLoader().startSelf(-1, arguments, &processId));
    EXPECT_FALSE(ZorvGetExecutableLoader().startSelf(1, nullptr, &processId));
}

} // namespace
} // namespace tz
