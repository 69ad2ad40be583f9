// Test programs that run themselves a second time as a server process: the parent's handle on the child,
// and the child's watch on its input, whose end tells it to stop.
#pragma once

#include "platform/system/threads/MainWait.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

extern char** environ;

namespace tz::test {

/** The argument that makes a test program serve instead of testing; one argument follows it (the tests: a
    port). */
inline constexpr const char* kServeArgument = "--serve";

/** This program started again with kServeArgument and argument, its input a pipe from us and, with
    readsOutput, its output a pipe to us (readLine); reaped however the test ends. */
class ServingProcess {
public:
    explicit ServingProcess(std::uint16_t port) : ServingProcess(std::to_string(port), false) {}
    ServingProcess(std::string argument, bool readsOutput) {
        int inputEnds[2];
        int outputEnds[2] = {-1, -1};
        if (::pipe(inputEnds) != 0) return;
        if (readsOutput && ::pipe(outputEnds) != 0) {
            ::close(inputEnds[0]);
            ::close(inputEnds[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, inputEnds[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, inputEnds[1]);
        if (readsOutput) {
            posix_spawn_file_actions_adddup2(&actions, outputEnds[1], STDOUT_FILENO);
            posix_spawn_file_actions_addclose(&actions, outputEnds[0]);
        }
        // By its path, which a tool that runs the program (valgrind) answers for the program, not itself.
        std::string self(4096, '\0');
        const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
        self.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
        if (self.empty()) self = "/proc/self/exe";
        std::string serve = kServeArgument;
        char* arguments[] = {self.data(), serve.data(), argument.data(), nullptr};
        if (posix_spawn(&pid, self.c_str(), &actions, nullptr, arguments, environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(inputEnds[0]);
        input = inputEnds[1];
        if (readsOutput) {
            ::close(outputEnds[1]);
            output = outputEnds[0];
        }
    }
    ~ServingProcess() {
        // Closed first: a process still writing to it must not block while we wait for it.
        if (output >= 0) ::close(output);
        closeInput();
        exitCode();
    }
    ServingProcess(const ServingProcess&) = delete;
    ServingProcess& operator=(const ServingProcess&) = delete;

    bool running() const { return pid > 0; }
    /** The process's id while it runs, else -1. */
    pid_t processId() const { return pid; }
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

    /** The next line of the process's output, without its end; empty when the output ended (or is not ours).
     */
    std::string readLine() {
        std::string line;
        char next = 0;
        while (output >= 0 && ::read(output, &next, 1) == 1 && next != '\n')
            line += next;
        return line;
    }

private:
    pid_t pid = -1;
    int input = -1;
    int output = -1;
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
              // A main thread waiting for packets hears of it now, not at its wait's time-out.
              ZorvWakeMainThread();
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
