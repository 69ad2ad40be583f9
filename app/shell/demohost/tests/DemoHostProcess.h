// zadavu-demohost started beside the test's process, its output and error output read through pipes as they
// come, so that a program that writes much never blocks on a full pipe.
#pragma once

#include "platform/system/core/testing/ChildSignals.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

#ifndef TZ_DEMOHOST_PROGRAM
#define TZ_DEMOHOST_PROGRAM "zadavu-demohost"
#endif

namespace tz::test {

/** A safety net for every wait on the program, never the synchronisation itself (the sanitizer build takes a
    few seconds to build the host model). */
inline constexpr std::chrono::seconds kDemoHostBound{60};

/** The program started with arguments, its output and error output read through pipes by a thread of
    its own from the start; killed and reaped however the test ends. */
class DemoHostProcess {
public:
    /** How the program's io_uring is had: as the system gives it, or refused (see startRefusingRing). */
    enum class Ring { asGiven, refused };

    /** The program begins with the signals of ignoredAtStart ignored, the other stop signals at their
        default (Ring::refused: all at their default). */
    explicit DemoHostProcess(const std::vector<std::string>& arguments, Ring ring = Ring::asGiven,
                             const char* program = TZ_DEMOHOST_PROGRAM,
                             const std::vector<int>& ignoredAtStart = {}) {
        int out[2];
        int err[2];
        outEnded = errEnded = true; // until the pipes are there
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        if (::pipe2(err, O_CLOEXEC) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            return;
        }
        outEnded = errEnded = false;
        std::vector<std::string> texts{program};
        texts.insert(texts.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& text : texts)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        if (ring == Ring::refused) {
            startRefusingRing(argv, out[1], err[1]);
        } else {
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
            posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
            if (spawnToStop(pid, texts[0].c_str(), &actions, argv.data(), environ, ignoredAtStart) != 0)
                pid = -1;
            posix_spawn_file_actions_destroy(&actions);
        }
        ::close(out[1]);
        ::close(err[1]);
        if (::pipe2(stop, O_CLOEXEC) != 0) stop[0] = stop[1] = -1;
        reader = std::thread([this, output = out[0], errors = err[0]] { readAll(output, errors); });
    }
    ~DemoHostProcess() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (stop[1] >= 0) ::close(stop[1]); // the reader's end of work, should a pipe stay open
        if (reader.joinable()) reader.join();
        if (stop[0] >= 0) ::close(stop[0]);
    }
    DemoHostProcess(const DemoHostProcess&) = delete;
    DemoHostProcess& operator=(const DemoHostProcess&) = delete;

    bool running() const { return pid > 0; }
    pid_t processId() const { return pid; }
    /** With Ring::refused: whether a seccomp filter refused io_uring_setup (false: the system would not
        take a filter, and the process switch forced the poll road instead). */
    bool ringFiltered() const { return filtered; }
    void signal(int number) const {
        if (pid > 0) ::kill(pid, number);
    }

    /** The next line of the output without its end; nothing when the output ended or the bound passed. */
    std::optional<std::string> readLine() {
        std::unique_lock lock(mutex);
        std::size_t end = std::string::npos;
        changed.wait_for(lock, kDemoHostBound,
                         [&] { return (end = outText.find('\n')) != std::string::npos || outEnded; });
        if (end == std::string::npos) return std::nullopt;
        std::string line = outText.substr(0, end);
        outText.erase(0, end + 1);
        return line;
    }
    /** Waits for both outputs' end (the process closes them as it ends), then for its exit code; -1 when
        it did not end normally or the bound passed. */
    int finish(std::string& restOfOutput, std::string& errorOutput) {
        std::unique_lock lock(mutex);
        const bool ended = changed.wait_for(lock, kDemoHostBound, [&] { return outEnded && errEnded; });
        restOfOutput = outText;
        errorOutput = errText;
        lock.unlock();
        if (pid <= 0 || !ended) return -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid = -1;
    bool filtered = false;
    int stop[2] = {-1, -1};
    std::thread reader;
    std::mutex mutex;
    std::condition_variable changed;
    std::string outText; // read and not yet taken
    std::string errText;
    bool outEnded = false;
    bool errEnded = false;

    /** Starts the program as a container's default seccomp profile would: io_uring_setup fails with EPERM.
        The filter goes on in the child before exec (only system calls between fork and exec: this process
        has threads); a child that cannot install one runs the program with ZADAVU_MAIN_WAIT=poll and says
        so on a pipe that exec closes otherwise. */
    void startRefusingRing(const std::vector<char*>& argv, int outEnd, int errEnd) {
        std::vector<std::string> switched;
        for (char** variable = environ; *variable; ++variable)
            if (std::string_view(*variable).rfind("ZADAVU_MAIN_WAIT=", 0) != 0)
                switched.emplace_back(*variable);
        switched.emplace_back("ZADAVU_MAIN_WAIT=poll");
        std::vector<char*> switchedEnvironment;
        for (std::string& variable : switched)
            switchedEnvironment.push_back(variable.data());
        switchedEnvironment.push_back(nullptr);
        int told[2];
        if (::pipe2(told, O_CLOEXEC) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(outEnd, STDOUT_FILENO);
            ::dup2(errEnd, STDERR_FILENO);
            // As spawnToStop starts it: whatever the test run inherited, the stop signals stop it.
            struct sigaction byDefault {};
            byDefault.sa_handler = SIG_DFL;
            for (const int stop : {SIGINT, SIGTERM, SIGHUP})
                ::sigaction(stop, &byDefault, nullptr);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            if (refuseRingHere()) {
                ::execve(argv[0], argv.data(), environ);
            } else {
                const char switchedTo = 'p';
                [[maybe_unused]] const ssize_t written = ::write(told[1], &switchedTo, 1);
                ::execve(argv[0], argv.data(), switchedEnvironment.data());
            }
            ::_exit(127);
        }
        ::close(told[1]);
        char switchedTo = 0;
        filtered = pid > 0 && ::read(told[0], &switchedTo, 1) == 0;
        ::close(told[0]);
    }

    /** Installs the filter that refuses io_uring_setup in this process and what it starts; false when the
        system takes none. */
    static bool refuseRingHere() {
#if defined(__x86_64__) || defined(__aarch64__)
#if defined(__x86_64__)
        constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#else
        constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#endif
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
               ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
        return false;
#endif
    }

    /** On the reader thread: appends what each pipe brings until both end (closing them) or stop's
        write end closes. */
    void readAll(int output, int errors) {
        pollfd entries[3] = {{output, POLLIN, 0}, {errors, POLLIN, 0}, {stop[0], POLLIN, 0}};
        while (entries[0].fd >= 0 || entries[1].fd >= 0) {
            if (::poll(entries, 3, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (entries[2].revents != 0) break;
            for (int i = 0; i < 2; ++i) {
                if (entries[i].fd < 0 || entries[i].revents == 0) continue;
                char buffer[4096];
                const ssize_t count = ::read(entries[i].fd, buffer, sizeof buffer);
                if (count < 0 && errno == EINTR) continue;
                const std::lock_guard lock(mutex);
                if (count > 0) {
                    (i == 0 ? outText : errText).append(buffer, static_cast<std::size_t>(count));
                } else {
                    ::close(entries[i].fd);
                    entries[i].fd = -1;
                    (i == 0 ? outEnded : errEnded) = true;
                }
                changed.notify_all();
            }
        }
        const std::lock_guard lock(mutex);
        for (int i = 0; i < 2; ++i)
            if (entries[i].fd >= 0) ::close(entries[i].fd);
        outEnded = errEnded = true;
        changed.notify_all();
    }
};

/** The port at the end of a line such as "... on TCP 127.0.0.1:PORT"; 0 without one. */
inline std::uint16_t portAfterLastColon(const std::string& text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) return 0;
    return static_cast<std::uint16_t>(std::stoul(text.substr(colon + 1)));
}

} // namespace tz::test
