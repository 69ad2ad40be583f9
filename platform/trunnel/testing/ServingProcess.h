// Test programs that run themselves a second time as a server process: the parent's handle on the child,
// and the child's watch on its input, whose end tells it to stop.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

extern char** environ;

namespace tz::test {

/** The argument that makes a test program serve instead of testing; the port follows it. */
inline constexpr const char* kServeArgument = "--serve";

/** This program started again with kServeArgument and a port, its input a pipe from us; reaped however the
    test ends. */
class ServingProcess {
public:
    explicit ServingProcess(std::uint16_t port) {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
        std::string self = "/proc/self/exe";
        std::string argument = kServeArgument;
        std::string portText = std::to_string(port);
        char* arguments[] = {self.data(), argument.data(), portText.data(), nullptr};
        if (posix_spawn(&pid, self.c_str(), &actions, nullptr, arguments, environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[0]);
        input = pipeEnds[1];
    }
    ~ServingProcess() {
        closeInput();
        exitCode();
    }
    ServingProcess(const ServingProcess&) = delete;
    ServingProcess& operator=(const ServingProcess&) = delete;

    bool running() const { return pid > 0; }
    /** Tells the process to end. */
    void closeInput() {
        if (input >= 0) ::close(input);
        input = -1;
    }
    /** Waits for the process to end; -1 when it did not end normally or was reaped already. */
    int exitCode() {
        if (pid <= 0) return -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid = -1;
    int input = -1;
};

/** In the serving process: watches standard input on a thread of its own until the parent closes it. */
class InputWatch {
public:
    InputWatch()
        : watcher([this] {
              char buffer[64];
              while (::read(STDIN_FILENO, buffer, sizeof(buffer)) > 0) {
              }
              inputClosed = true;
          }) {}
    ~InputWatch() { watcher.join(); }
    InputWatch(const InputWatch&) = delete;
    InputWatch& operator=(const InputWatch&) = delete;

    bool closed() const { return inputClosed; }

private:
    std::atomic<bool> inputClosed{false};
    std::thread watcher;
};

} // namespace tz::test
