// zadavu-demohost run as a user runs it, beside this process on 127.0.0.1: bad values end it with exit code
// 2; otherwise it prints where it serves, announces itself to this process's discovery port, serves the
// demo to a client over TCP and ends cleanly on SIGTERM, SIGINT and SIGHUP. Every wait is bounded, none
// sleeps.
#include "app/shell/demohost/DemoHostOptions.h"
#include "app/shell/demohost/tests/DemoHostProcess.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/TransportOptions.h"
#include "platform/trunnel/testing/LoopbackSettle.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "zadavu/protocol/PacketHeader.h"
#include "zadavu/protocol/ParameterPackets.h"
#include "zadavu/server/testing/TestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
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

namespace tz {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kBound = test::kDemoHostBound;
using test::DemoHostProcess;
using test::portAfterLastColon;
constexpr const char* kServiceName = "Tessaro/8.0.0.0 (Demo Mode)";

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

// Another program holds the discovery port: the host says which port and how to choose another.
TEST(DemoHostProgramTakenPort, EndsWithTheReasonAndTheWayOut) {
    const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));
    DemoHostProcess program({"--discovery-port", port});
    ASSERT_TRUE(program.running());
    std::string output;
    std::string errors;
    EXPECT_EQ(program.finish(output, errors), 1);
    EXPECT_EQ(output, "") << "it serves nothing";
    EXPECT_NE(errors.find("zadavu-demohost: discovery did not start: UDP port " + port +
                          " is in use; another port: --discovery-port PORT"),
              std::string::npos)
        << errors;
    ::close(holder);
}

// ---- the process beside the test -------------------------------------------------------------------------

// The host reports every client that comes and goes on its error output: a long run writes more than a
// pipe holds, and a program blocked on a full pipe answers nobody. Its output is read all the same.
TEST(DemoHostProcessOutput, IsReadAsItComesHoweverMuchTheProgramWrites) {
    DemoHostProcess program({"-c", "head -c 1000000 /dev/zero >&2; echo first; head -c 1000000 /dev/zero"},
                            DemoHostProcess::Ring::asGiven, "/bin/sh");
    ASSERT_TRUE(program.running());
    EXPECT_EQ(program.readLine(), std::optional<std::string>("first"));
    std::string rest;
    std::string errors;
    EXPECT_EQ(program.finish(rest, errors), 0);
    EXPECT_EQ(rest.size(), 1000000u);
    EXPECT_EQ(errors.size(), 1000000u);
}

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
        trunnelWaitForPacketsForTesting(1, 50);
        ZorvGetSignalHandler().pump();
        UCGetNetworkManager()->idle();
    }
    return true;
}

/** The number after the last ':' of text, or 0. */
struct SignalCase {
    const char* what;
    std::vector<int> numbers;             // sent in order
    const char* name;                     // of the one that stops it
    std::vector<int> ignoredAtStart = {}; // by the program
    std::vector<int> runIgnores = {};     // by this test run, as it started the program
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

    std::optional<DemoHostProcess> started;
    {
        const test::SignalsIgnored run(c.runIgnores);
        started.emplace(std::vector<std::string>{"--discovery-port", "0", "--announce",
                                                 "127.0.0.1:" + std::to_string(ourDiscoveryPort)},
                        DemoHostProcess::Ring::asGiven, TZ_DEMOHOST_PROGRAM, c.ignoredAtStart);
    }
    DemoHostProcess& program = *started;
    ASSERT_TRUE(program.running());

    // The first lines: the TCP address and its ephemeral port, the discovery port; the warning goes to the
    // error output.
    const std::optional<std::string> serving = program.readLine();
    const std::optional<std::string> discovery = program.readLine();
    ASSERT_TRUE(serving && discovery);
    const std::string servingStart =
        "zadavu-demohost: serving \"" + std::string(kServiceName) + "\" on TCP 127.0.0.1:";
    ASSERT_EQ(serving->rfind(servingStart, 0), 0u) << *serving;
    const std::uint16_t tcpPort = portAfterLastColon(*serving);
    EXPECT_NE(tcpPort, 0);
    ASSERT_EQ(discovery->rfind("zadavu-demohost: discovery on UDP port ", 0), 0u) << *discovery;
    EXPECT_NE(std::stoul(discovery->substr(discovery->rfind(' ') + 1)), 0u);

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

    for (const int number : c.numbers)
        program.signal(number);
    std::string rest;
    std::string errors;
    EXPECT_EQ(program.finish(rest, errors), 0) << errors;
    EXPECT_NE(rest.find(std::string("zadavu-demohost: stopped (") + c.name + ")"), std::string::npos) << rest;
    EXPECT_EQ(rest.find("warning"), std::string::npos) << rest;
    EXPECT_NE(
        errors.find("zadavu-demohost: warning: the link is neither authenticated nor encrypted; any client "
                    "that reaches 127.0.0.1:" +
                    std::to_string(tcpPort) + " can subscribe"),
        std::string::npos)
        << errors;
    EXPECT_EQ(errors.find("Trunnel:"), std::string::npos)
        << "a client that came and went is reported only on request: " << errors;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DemoHostProgram,
    ::testing::Values(SignalCase{"SIGTERM", {SIGTERM}, "SIGTERM"}, SignalCase{"SIGINT", {SIGINT}, "SIGINT"},
                      SignalCase{"SIGHUP", {SIGHUP}, "SIGHUP"},
                      // Started as a script's background job, or under nohup: the interrupt or hang-up
                      // is dropped, the stop that follows ends it.
                      SignalCase{"SIGINTIgnoredAtStart", {SIGINT, SIGTERM}, "SIGTERM", {SIGINT}},
                      SignalCase{"SIGHUPIgnoredAtStart", {SIGHUP, SIGTERM}, "SIGTERM", {SIGHUP}},
                      // A test run started so (nohup make test &) still stops it.
                      SignalCase{"SIGHUPFromANohupRun", {SIGHUP}, "SIGHUP", {}, {SIGHUP, SIGINT}}),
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
    EXPECT_EQ(errors, "zadavu-demohost: warning: " + listenWarning("127.0.0.1", tcpPort) + "\n")
        << "a run with the defaults warns of nothing but the open link";
}

} // namespace
} // namespace tz
