// zadavu-demohost started beside the test's process, its output and error output read through pipes.
#pragma once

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
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

#ifndef TZ_DEMOHOST_PROGRAM
#define TZ_DEMOHOST_PROGRAM "zadavu-demohost"
#endif

namespace tz::test {

/** A safety net for every wait on the program, never the synchronisation itself (the sanitizer build takes a
    few seconds to build the host model). */
inline constexpr std::chrono::seconds kDemoHostBound{60};

/** The program started with arguments, its output and error output read through pipes; killed and reaped
    however the test ends. */
class DemoHostProcess {
public:
    /** How the program's io_uring is had: as the system gives it, or refused (see startRefusingRing). */
    enum class Ring { asGiven, refused };

    explicit DemoHostProcess(const std::vector<std::string>& arguments, Ring ring = Ring::asGiven,
                             const char* program = TZ_DEMOHOST_PROGRAM) {
        int out[2];
        int err[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        if (::pipe2(err, O_CLOEXEC) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            return;
        }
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
            if (posix_spawn(&pid, texts[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
            posix_spawn_file_actions_destroy(&actions);
        }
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
    /** With Ring::refused: whether a seccomp filter refused io_uring_setup (false: the system would not
        take a filter, and the process switch forced the poll road instead). */
    bool ringFiltered() const { return filtered; }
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
    bool filtered = false;
    int output = -1;
    int errors = -1;
    std::string outText;
    std::string errText;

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
