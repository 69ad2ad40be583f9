// What the programs that tests start inherit of this process's signals: starting one that a test stops by
// signal, whatever the test run was started with; the stop signals blocked in this thread as the program
// blocks them in all of its threads; and a script that tells the signal mask it began with.
#pragma once

#include "platform/system/core/SpawnAttributes.h"

#include <pthread.h>
#include <signal.h>
#include <spawn.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tz::test {

/** Blocks SIGINT, SIGTERM and SIGHUP in this thread while it lives. */
class StopSignalsBlocked {
public:
    StopSignalsBlocked() {
        sigset_t stops;
        sigemptyset(&stops);
        for (const int stop : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&stops, stop);
        pthread_sigmask(SIG_BLOCK, &stops, &before);
    }
    ~StopSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
    StopSignalsBlocked(const StopSignalsBlocked&) = delete;
    StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

private:
    sigset_t before;
};

/** Ignores signals in this process while it lives, as nohup ignores SIGHUP and a shell SIGINT for a
    script's background job, and puts back what was there. */
class SignalsIgnored {
public:
    explicit SignalsIgnored(const std::vector<int>& signals) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        for (const int signal : signals) {
            struct sigaction old {};
            if (sigaction(signal, &ignore, &old) == 0) before.emplace_back(signal, old);
        }
    }
    ~SignalsIgnored() {
        for (const auto& [signal, old] : before)
            sigaction(signal, &old, nullptr);
    }
    SignalsIgnored(const SignalsIgnored&) = delete;
    SignalsIgnored& operator=(const SignalsIgnored&) = delete;

private:
    std::vector<std::pair<int, struct sigaction>> before;
};

/** posix_spawn for a program that a test stops by signal: it begins with SIGINT, SIGTERM and SIGHUP at
    their default action, whatever the test run was started with (nohup, a script's background job), except
    those in ignoredAtStart, which it begins with ignored. */
inline int spawnToStop(pid_t& pid, const char* path, const posix_spawn_file_actions_t* actions,
                       char* const* argv, char* const* envp, const std::vector<int>& ignoredAtStart = {}) {
    SpawnAttributes attributes;
    for (const int stop : {SIGINT, SIGTERM, SIGHUP})
        if (std::find(ignoredAtStart.begin(), ignoredAtStart.end(), stop) == ignoredAtStart.end())
            attributes.startAtDefault(stop);
    const SignalsIgnored ignored(ignoredAtStart);
    return ::posix_spawn(&pid, path, actions, attributes.get(), argv, envp);
}

/** A shell script that writes the signals it began with blocked (its status's "SigBlk:", a hexadecimal mask)
    to the file "mask" beside it, whole once it is there. Read by the shell itself: a shell changes its mask
    around the commands it starts. */
inline constexpr const char* kMaskScript = "#!/bin/sh\n"
                                           "while read -r key value; do [ \"$key\" = SigBlk: ] && echo "
                                           "\"$value\" > \"$0.part\"; done < /proc/$$/status\n"
                                           "mv \"$0.part\" \"${0%/*}/mask\"\n";

/** The mask, as the script writes it, of a process that began with no signal blocked. */
inline constexpr const char* kNoneBlocked = "0000000000000000\n";

/** The content of the file at path once it exists (a safety net of bound; empty when it never came), for a
    file written by a process that is reaped elsewhere. */
inline std::string readOnceWritten(const std::string& path,
                                   std::chrono::seconds bound = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream file(path);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

} // namespace tz::test
