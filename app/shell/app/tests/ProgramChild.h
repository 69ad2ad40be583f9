// The program entry run for real in a child process: this test program started again with a filter that
// picks the child's test, its own settings, data and runtime folders and a headless GUI. Every wait is
// bounded; none sleeps.
#pragma once

#include "platform/system/core/testing/TemporaryFolder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace tz::test {

struct ChildRun {
    bool ended = false; // every process that shares the child's output ended within the bound
    int status = -1;    // the child's exit code, -1 when it did not exit
    pid_t pid = -1;
    std::string output; // what the processes wrote to standard output
};

/** The child's environment: ours without the test framework's options, with the child's folders (below
    folder: "config", "data", "runtime"), the filter that picks its test and variable naming folder. */
inline std::vector<std::string> programChildEnvironment(const TemporaryFolder& folder, const char* filter,
                                                        const char* variable) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (text.rfind("GTEST_", 0) == 0 || text.rfind("XDG_", 0) == 0 || text.rfind("ZADAVU_", 0) == 0)
            continue;
        entries.push_back(text);
    }
    entries.push_back(std::string("GTEST_FILTER=") + filter);
    entries.push_back(std::string(variable) + "=" + folder.path);
    entries.push_back("ZADAVU_GUI=headless");
    entries.push_back("XDG_CONFIG_HOME=" + folder.at("config"));
    entries.push_back("XDG_DATA_HOME=" + folder.at("data"));
    entries.push_back("XDG_RUNTIME_DIR=" + folder.at("runtime"));
    return entries;
}

/** Starts this program again in that environment (the folders made) and waits, at most bound, until every
    process that inherited its output has ended; a child still running then is killed. */
inline ChildRun runProgramChild(const TemporaryFolder& folder, const char* filter, const char* variable,
                                std::chrono::seconds bound) {
    ChildRun run;
    for (const char* made : {"config", "data", "runtime"})
        std::filesystem::create_directories(folder.at(made));
    ::chmod(folder.at("runtime").c_str(), 0700);
    std::vector<std::string> environment = programChildEnvironment(folder, filter, variable);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return run;
    char* argv[] = {self, nullptr};

    // Every process of the run writes to this pipe (a restart inherits it): its end says all are gone.
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const int spawned = ::posix_spawn(&run.pid, self, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return run;
    }
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!run.ended) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
                .count();
        pollfd entry{out[0], POLLIN, 0};
        if (left <= 0 || ::poll(&entry, 1, static_cast<int>(left)) <= 0) break;
        char buffer[4096];
        const ssize_t count = ::read(out[0], buffer, sizeof buffer);
        if (count > 0) run.output.append(buffer, static_cast<std::size_t>(count));
        run.ended = count == 0;
    }
    ::close(out[0]);
    if (!run.ended) ::kill(run.pid, SIGKILL);
    int status = 0;
    ::waitpid(run.pid, &status, 0);
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

} // namespace tz::test
