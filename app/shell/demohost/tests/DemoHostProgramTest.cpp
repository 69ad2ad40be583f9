// zadavu-demohost run as a user runs it, beside this process on 127.0.0.1: bad values end it with exit code
// 2; otherwise it prints where it serves, announces itself to this process's discovery port, serves the
// demo to a client over TCP and ends cleanly on SIGTERM and SIGINT. Every wait is bounded, none sleeps.
#include "platform/base/testing/TestNames.h"
#include "platform/system/SignalHandler.h"
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/testing/LoopbackSettle.h"
#include "zadavu/protocol/PacketHeader.h"
#include "zadavu/protocol/ParameterPackets.h"
#include "zadavu/server/testing/TestClient.h"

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

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace tz {
namespace {

using Clock = std::chrono::steady_clock;
/** A safety net for every wait, never the synchronisation itself (the sanitizer build takes a few seconds
    to build the host model). */
constexpr std::chrono::seconds kBound{60};
constexpr const char* kServiceName = "Tessaro/8.0.0.0 (Demo Mode)";

/** The program started with arguments, its output and error output read through pipes; killed and reaped
    however the test ends. */
class DemoHostProcess {
public:
    /** How the program's io_uring is had: as the system gives it, or refused (see refuseRing). */
    enum class Ring { asGiven, refused };

    explicit DemoHostProcess(const std::vector<std::string>& arguments, Ring ring = Ring::asGiven) {
        int out[2];
        int err[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        if (::pipe2(err, O_CLOEXEC) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            return;
        }
        std::vector<std::string> texts{TZ_DEMOHOST_PROGRAM};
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
    /** With Ring::refused: whether a seccomp filter refused io_uring_setup (false: the system would not
        take a filter, and the process switch forced the poll road instead). */
    bool ringFiltered() const { return filtered; }
    void signal(int number) const {
        if (pid > 0) ::kill(pid, number);
    }

    /** The next line of the output without its end; nothing when the output ended or the bound passed. */
    std::optional<std::string> readLine() {
        const auto until = Clock::now() + kBound;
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
        const auto until = Clock::now() + kBound;
        while (readMore(output, outText, until)) {
        }
        while (readMore(errors, errText, until)) {
        }
        restOfOutput = outText;
        errorOutput = errText;
        if (pid <= 0 || Clock::now() > until) return -1;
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
    static bool readMore(int descriptor, std::string& text, Clock::time_point until) {
        if (descriptor < 0) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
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

// ---- bad values -----------------------------------------------------------------------------------------

struct BadValueCase {
    const char* what;
    std::vector<std::string> arguments;
    std::string message;
};

class DemoHostProgramRefuses : public ::testing::TestWithParam<BadValueCase> {};

TEST_P(DemoHostProgramRefuses, WithAMessageAndExitCodeTwo) {
    const BadValueCase& c = GetParam();
    DemoHostProcess program(c.arguments);
    ASSERT_TRUE(program.running());
    std::string output;
    std::string errors;
    EXPECT_EQ(program.finish(output, errors), 2);
    EXPECT_EQ(output, "") << "it serves nothing";
    EXPECT_NE(errors.find("zadavu-demohost: " + c.message), std::string::npos) << errors;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DemoHostProgramRefuses,
    ::testing::Values(
        BadValueCase{"a host name to listen on", {"--listen", "nowhere"}, "--listen: \"nowhere\""},
        BadValueCase{
            "a discovery port out of range", {"--discovery-port", "70000"}, "--discovery-port: \"70000\""},
        BadValueCase{
            "a destination without a port", {"--announce", "127.0.0.1"}, "--announce: \"127.0.0.1\""},
        BadValueCase{"an unknown argument", {"--verbose"}, "unknown argument"},
        // An address of the documentation range is on no interface of this machine.
        BadValueCase{"an address of another machine",
                     {"--listen", "192.0.2.1", "--discovery-port", "0"},
                     "--listen: cannot listen on 192.0.2.1:0"}),
    test::CaseName());

// ---- serving --------------------------------------------------------------------------------------------

/** The demo's entry as discovery reports it (on the transport thread). */
class Discovered : public ITrunnelDiscoveryListener {
public:
    void serverAvailable(std::int32_t serverId, const TrunnelServiceRecord* record) override {
        const std::lock_guard lock(mutex);
        if (record && record->name && std::string(record->name) == kServiceName) {
            available = serverId;
            category = record->category ? record->category : "";
        }
    }
    void serverUnavailable(std::int32_t) override {}
    void serverChanged(std::int32_t) override {}

    std::optional<std::int32_t> id() {
        const std::lock_guard lock(mutex);
        return available;
    }
    std::string getCategory() {
        const std::lock_guard lock(mutex);
        return category;
    }

private:
    std::mutex mutex;
    std::optional<std::int32_t> available;
    std::string category;
};

/** Turns the main thread's loop until done holds; answers done(). */
bool turnUntil(const std::function<bool()>& done) {
    const auto until = Clock::now() + kBound;
    while (!done()) {
        if (Clock::now() > until) return false;
        trunnelWaitForPackets(1, 50);
        ZorvGetSignalHandler().pump();
        UCGetNetworkManager()->idle();
    }
    return true;
}

/** The number after the last ':' of text, or 0. */
std::uint16_t portAfterLastColon(const std::string& text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) return 0;
    return static_cast<std::uint16_t>(std::stoul(text.substr(colon + 1)));
}

struct SignalCase {
    const char* what;
    int number;
    const char* name;
};

/** The demo host beside this process, found by discovery on loopback; this process exports nothing. */
class DemoHostServing : public ::testing::Test {
protected:
    void SetUp() override {
        trunnelResetForTesting();
        TransportOptions options = test::loopbackTransportOptions();
        options.exportServers = false;
        trunnelSetTransportOptions(options);
        UCGetNetworkManager()->addListener(&discovered);
    }
    void TearDown() override {
        UCGetNetworkManager()->removeListener(&discovered);
        trunnelResetForTesting();
    }

    /** A client subscribes over TCP, gets what the demo sends every subscriber, and moves a fader, which
        comes back as the server's own value. */
    static void clientSynchronisesAndMovesAFader(std::int32_t serverId) {
        INetworkManager& network = *UCGetNetworkManager();
        test::TestClient client;
        network.setSubscription(client.getId(), serverId, 0, true, false);
        ASSERT_TRUE(client.subscribe(serverId));
        ASSERT_TRUE(turnUntil([&] { return client.findMessage("SubscriptionReply") != nullptr; }));
        std::vector<std::string> first = client.codes();
        first.resize(6);
        EXPECT_EQ(first, (std::vector<std::string>{"ZM", "TC", "BO", "BO", "BO", "JM"}));
        const test::ReceivedPacket* sync = client.findMessage("Synchronize");
        ASSERT_NE(sync, nullptr);
        EXPECT_TRUE(sync->message) << "the host model's state decodes";

        client.clear();
        ASSERT_TRUE(client.sendParam(makeValuePacket("mixer/channel/ch1/volume", 0, 0.5f), serverId));
        float echoed = -1;
        ASSERT_TRUE(turnUntil([&] {
            for (const test::ReceivedPacket& packet : client.getReceived()) {
                ParamPacketView view;
                if (packet.code() == PacketCode::kParamValue && packet.readParam(view) &&
                    view.path == "mixer/channel/ch1/volume")
                    echoed = view.value;
            }
            return echoed >= 0;
        }));
        EXPECT_NEAR(echoed, 0.5f, 1e-6);
        network.setSubscription(client.getId(), serverId, 0, false, true);
    }

    Discovered discovered;
};

class DemoHostProgram : public DemoHostServing, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(DemoHostProgram, ServesOnLoopbackAnnouncesItselfAndEndsOnASignal) {
    const SignalCase& c = GetParam();
    INetworkManager& network = *UCGetNetworkManager();
    ASSERT_EQ(network.start(0), kTrunnelOk);
    const std::uint16_t ourDiscoveryPort = trunnelDiscoveryPort();
    ASSERT_NE(ourDiscoveryPort, 0);

    DemoHostProcess program(
        {"--discovery-port", "0", "--announce", "127.0.0.1:" + std::to_string(ourDiscoveryPort)});
    ASSERT_TRUE(program.running());

    // The first lines: the TCP address and its ephemeral port, the discovery port, the warning.
    const std::optional<std::string> serving = program.readLine();
    const std::optional<std::string> discovery = program.readLine();
    const std::optional<std::string> warning = program.readLine();
    ASSERT_TRUE(serving && discovery && warning);
    const std::string servingStart =
        "zadavu-demohost: serving \"" + std::string(kServiceName) + "\" on TCP 127.0.0.1:";
    ASSERT_EQ(serving->rfind(servingStart, 0), 0u) << *serving;
    const std::uint16_t tcpPort = portAfterLastColon(*serving);
    EXPECT_NE(tcpPort, 0);
    ASSERT_EQ(discovery->rfind("zadavu-demohost: discovery on UDP port ", 0), 0u) << *discovery;
    EXPECT_NE(std::stoul(discovery->substr(discovery->rfind(' ') + 1)), 0u);
    EXPECT_NE(warning->find("neither authenticated nor encrypted"), std::string::npos) << *warning;
    EXPECT_NE(warning->find("127.0.0.1:" + std::to_string(tcpPort)), std::string::npos) << *warning;

    // Listed by discovery as a host of this machine, at the printed port.
    ASSERT_TRUE(turnUntil([&] { return discovered.id().has_value(); })) << "the demo is announced to us";
    const std::int32_t serverId = *discovered.id();
    EXPECT_EQ(discovered.getCategory(), "DAW");
    TrunnelServerInfo info;
    ASSERT_EQ(network.getServerInfo(&info, serverId), kTrunnelOk);
    EXPECT_EQ(info.port, tcpPort);
    EXPECT_EQ(info.serverContext, 1) << "another process on this machine";

    clientSynchronisesAndMovesAFader(serverId);
    if (HasFatalFailure()) return;

    program.signal(c.number);
    std::string rest;
    std::string errors;
    EXPECT_EQ(program.finish(rest, errors), 0) << errors;
    EXPECT_NE(rest.find(std::string("zadavu-demohost: stopped (") + c.name + ")"), std::string::npos) << rest;
}

INSTANTIATE_TEST_SUITE_P(Cases, DemoHostProgram,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM, "SIGTERM"},
                                           SignalCase{"SIGINT", SIGINT, "SIGINT"}),
                         test::CaseName());

// ---- io_uring refused ------------------------------------------------------------------------------------

// As under the default seccomp profile of the common container runtimes, or with io_uring switched off: the
// host serves all the same.
TEST_F(DemoHostServing, ServesAClientWhereTheSystemRefusesIoUring) {
    INetworkManager& network = *UCGetNetworkManager();
    ASSERT_EQ(network.start(0), kTrunnelOk);
    DemoHostProcess program(
        {"--discovery-port", "0", "--announce", "127.0.0.1:" + std::to_string(trunnelDiscoveryPort())},
        DemoHostProcess::Ring::refused);
    ASSERT_TRUE(program.running());
    if (!program.ringFiltered())
        RecordProperty("ring", "no seccomp filter here: refused by ZADAVU_MAIN_WAIT=poll instead");
    const std::optional<std::string> serving = program.readLine();
    ASSERT_TRUE(serving);
    ASSERT_EQ(serving->rfind("zadavu-demohost: serving", 0), 0u) << *serving;

    ASSERT_TRUE(turnUntil([&] { return discovered.id().has_value(); })) << "the demo is announced to us";
    clientSynchronisesAndMovesAFader(*discovered.id());
    if (HasFatalFailure()) return;

    program.signal(SIGTERM);
    std::string rest;
    std::string errors;
    EXPECT_EQ(program.finish(rest, errors), 0) << errors;
}

// ---- found with the defaults on both sides ---------------------------------------------------------------

/** Every server discovery lists (on the transport thread). */
class Listed : public ITrunnelDiscoveryListener {
public:
    void serverAvailable(std::int32_t serverId, const TrunnelServiceRecord*) override {
        const std::lock_guard lock(mutex);
        ids.push_back(serverId);
    }
    void serverUnavailable(std::int32_t serverId) override {
        const std::lock_guard lock(mutex);
        std::erase(ids, serverId);
    }
    void serverChanged(std::int32_t) override {}

    std::vector<std::int32_t> all() {
        const std::lock_guard lock(mutex);
        return ids;
    }

private:
    std::mutex mutex;
    std::vector<std::int32_t> ids;
};

/** Discovery as the program has it: the default port and group, nothing exported. Another run's demo host
    on this machine may be listed too; the test looks for its own by the TCP port it printed. */
class DemoHostBesideAClient : public ::testing::Test {
protected:
    void SetUp() override {
        trunnelResetForTesting();
        TransportOptions options;
        options.networkEnabled = true;
        options.exportServers = false;
        trunnelSetTransportOptions(options);
        UCGetNetworkManager()->addListener(&listed);
    }
    void TearDown() override {
        UCGetNetworkManager()->removeListener(&listed);
        trunnelResetForTesting();
    }

    /** The listed server announced from address at tcpPort, or nothing. */
    std::optional<TrunnelServerInfo> listedAt(const std::string& address, std::uint16_t tcpPort) {
        for (const std::int32_t id : listed.all()) {
            TrunnelServerInfo info;
            if (UCGetNetworkManager()->getServerInfo(&info, id) == kTrunnelOk && info.port == tcpPort &&
                address == info.hostAddress)
                return info;
        }
        return std::nullopt;
    }

    Listed listed;
};

TEST_F(DemoHostBesideAClient, IsListedWithTheDefaultsOnBothSides) {
    ASSERT_EQ(UCGetNetworkManager()->start(0), kTrunnelOk);
    EXPECT_EQ(trunnelDiscoveryPort(), TransportOptions().discoveryPort) << "the port both sides share";

    DemoHostProcess program({});
    ASSERT_TRUE(program.running());
    const std::optional<std::string> serving = program.readLine();
    ASSERT_TRUE(serving);
    ASSERT_EQ(serving->rfind("zadavu-demohost: serving", 0), 0u) << *serving;
    const std::uint16_t tcpPort = portAfterLastColon(*serving);
    ASSERT_NE(tcpPort, 0);

    std::optional<TrunnelServerInfo> found;
    EXPECT_TRUE(turnUntil([&] { return (found = listedAt("127.0.0.1", tcpPort)).has_value(); }))
        << "the demo host on 127.0.0.1 is announced to this machine";
    if (found) {
        EXPECT_EQ(found->serverContext, 1) << "another process on this machine";
    }

    program.signal(SIGTERM);
    std::string rest;
    std::string errors;
    EXPECT_EQ(program.finish(rest, errors), 0) << errors;
    EXPECT_EQ(errors, "") << "a run with the defaults warns of nothing";
}

} // namespace
} // namespace tz
