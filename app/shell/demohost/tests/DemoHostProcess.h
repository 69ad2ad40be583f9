// zadavu-demohost started beside the test's process, its output and error output read through pipes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace tz::test {

/** A safety net for every wait on the program, never the synchronisation itself (the sanitizer build takes a
    few seconds to build the host model). */
inline constexpr std::chrono::seconds kDemoHostBound{60};

/** The program started with arguments, its output and error output read through pipes; killed and reaped
    however the test ends. */
class DemoHostProcess {
public:
    explicit DemoHostProcess(const std::vector<std::string>& arguments,
                             const char* program = TZ_DEMOHOST_PROGRAM) {
        int out[2];
        int err[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        if (::pipe2(err, O_CLOEXEC) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        std::vector<std::string> texts{program};
        texts.insert(texts.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& text : texts)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, texts[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        output = out[0];
        errors = err[0];
    }
    ~DemoHostProcess() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (output >= 0) ::close(output);
        if (errors >= 0) ::close(errors);
    }
    DemoHostProcess(const DemoHostProcess&) = delete;
    DemoHostProcess& operator=(const DemoHostProcess&) = delete;

    bool running() const { return pid > 0; }
    pid_t processId() const { return pid; }
    void signal(int number) const {
        if (pid > 0) ::kill(pid, number);
    }

    /** The next line of the output without its end; nothing when the output ended or the bound passed. */
    std::optional<std::string> readLine() {
        const auto until = std::chrono::steady_clock::now() + kDemoHostBound;
        while (true) {
            if (const std::size_t end = outText.find('\n'); end != std::string::npos) {
                std::string line = outText.substr(0, end);
                outText.erase(0, end + 1);
                return line;
            }
            if (!readMore(output, outText, until)) return std::nullopt;
        }
    }
    /** Reads both outputs to their end (the process closes them as it ends), then its exit code; -1 when it
        did not end normally or the bound passed. */
    int finish(std::string& restOfOutput, std::string& errorOutput) {
        const auto until = std::chrono::steady_clock::now() + kDemoHostBound;
        while (readMore(output, outText, until)) {
        }
        while (readMore(errors, errText, until)) {
        }
        restOfOutput = outText;
        errorOutput = errText;
        if (pid <= 0 || std::chrono::steady_clock::now() > until) return -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid = -1;
    int output = -1;
    int errors = -1;
    std::string outText;
    std::string errText;

    /** Appends what descriptor has; false at its end or once the bound passed. */
    static bool readMore(int descriptor, std::string& text, std::chrono::steady_clock::time_point until) {
        if (descriptor < 0) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) return false;
        pollfd entry{descriptor, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(left)) <= 0) return false;
        char buffer[4096];
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count <= 0) return false;
        text.append(buffer, static_cast<std::size_t>(count));
        return true;
    }
};

/** The port at the end of a line such as "... on TCP 127.0.0.1:PORT"; 0 without one. */
inline std::uint16_t portAfterLastColon(const std::string& text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) return 0;
    return static_cast<std::uint16_t>(std::stoul(text.substr(colon + 1)));
}

} // namespace tz::test
