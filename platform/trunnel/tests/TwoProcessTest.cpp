// A client process and a server process on 127.0.0.1: the program runs itself again with "--serve" as the
// server, which announces an echo server by discovery to the client's discovery port and ends when its
// standard input closes.

#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/TransportOptions.h"
#include "platform/trunnel/testing/LoopbackSettle.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "platform/trunnel/testing/PacketTesting.h"
#include "platform/trunnel/testing/ServingProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tz::test {
namespace {

// Upper bound in milliseconds for a wait on the other process. The waits end as soon as their
// condition holds, so a passing run doesn't spend it.
constexpr int kBoundMs = 30000;
// Both processes use this name: serve() announces it and Listener ignores servers with another
// one.
constexpr const char* kServiceName = "Echo/1";

TransportOptions loopbackOptions() {
    TransportOptions options = loopbackTransportOptions();
    options.exportServers = false; // the serving process exports its server
    return options;
}

// ---- The server process ----

/** Sends each "PV" back to its sender, with the ids turned round and every other byte as it came. */
class EchoServer : public ITrunnelPacketHandler {
public:
    // The packet's length is read at offset 4, the sender's id at 8 and the receiver's at 12. Both
    // ids are read from the untouched packet, not from the copy, so the first write can't spoil
    // the second. Packets of another code get no answer.
    std::int32_t handlePacket(const TrunnelContext*, const void* packet) override {
        if (getInt32(packet, 0) != trunnelCode('P', 'V')) return 0;
        const auto* bytes = static_cast<const std::uint8_t*>(packet);
        Bytes reply(bytes, bytes + getInt32(packet, 4));
        putInt32(reply, 8, getInt32(packet, 12));
        putInt32(reply, 12, getInt32(packet, 8));
        UCGetNetworkManager()->send(reply.data(), 0);
        return 0;
    }
};

// The return value becomes the exit code of the process: 2 when the manager doesn't start, 3 when
// the server isn't accepted, 0 after a normal end, which is what both tests expect.
int serve(std::uint16_t clientDiscoveryPort) {
    TransportOptions options = loopbackOptions();
    options.exportServers = true;
    options.unicastDestinations = {"127.0.0.1:" + std::to_string(clientDiscoveryPort)};
    trunnelSetTransportOptions(options);
    INetworkManager& nm = *UCGetNetworkManager();
    if (nm.start(0) != kTrunnelOk) return 2;
    EchoServer echo;
    TrunnelServiceRecord record;
    record.name = kServiceName;
    record.category = "DAW";
    record.flags = 0x4103;
    std::int32_t serverId = 0;
    if (nm.startServer(&serverId, &echo, &record, 1, 0) != kTrunnelOk) return 3;

    {
        // The watch lives in a block of its own, so it is gone before the server and the manager
        // are stopped.
        const InputWatch input;
        // The main thread's run loop: deliver whenever packets wait.
        while (!input.closed()) {
            trunnelWaitForPacketsForTesting(1, 50);
            nm.idle();
        }
    }
    // The manager was given a pointer to echo, a local object, so the server is stopped before
    // this function returns.
    nm.stopServer(&echo);
    nm.stop();
    trunnelResetForTesting();
    return 0;
}

// ---- The client process ----

class Listener : public ITrunnelDiscoveryListener {
public:
    // Waiters are woken for a server of another name too; their predicates look again and go on
    // waiting.
    void serverAvailable(std::int32_t serverId, const TrunnelServiceRecord* record) override {
        std::lock_guard lock(mutex);
        if (record->name && std::string(record->name) == kServiceName) available = serverId;
        changed.notify_all();
    }
    // Only the end of the server found earlier counts. Its id stays in available, so found()
    // remains true afterwards.
    void serverUnavailable(std::int32_t serverId) override {
        std::lock_guard lock(mutex);
        if (available && *available == serverId) gone = true;
        changed.notify_all();
    }
    void serverChanged(std::int32_t) override {}

    // Empty when the bound passes. The predicate is tested before sleeping, so an announcement
    // that came before the call is not missed.
    std::optional<std::int32_t> waitForAvailable() {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::milliseconds(kBoundMs), [&] { return available.has_value(); });
        return available;
    }
    bool found() {
        std::lock_guard lock(mutex);
        return available.has_value();
    }
    bool waitForGone() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(kBoundMs), [&] { return gone; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::int32_t> available;
    bool gone = false;
};

class Errors : public ITrunnelErrorHandler {
public:
    // The two lists grow under one lock and so keep equal length, while address, port and local
    // hold the latest report only. A null address is stored as an empty text.
    void reportError(const TrunnelErrorRecord* record) override {
        std::lock_guard lock(mutex);
        codes.push_back(record->code);
        ports.push_back(record->port);
        address = record->address ? record->address : "";
        port = record->port;
        local = record->local;
        changed.notify_all();
    }
    // Returns a copy of every code so far, which may be more than one, or an empty list when the
    // bound passes.
    std::vector<std::int32_t> waitForOne() {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::milliseconds(kBoundMs), [&] { return !codes.empty(); });
        return codes;
    }

    // Public with the fields below: a test that reads them directly takes this lock itself, as
    // reports may still arrive.
    std::mutex mutex;
    std::condition_variable changed;
    /** Linked by index: the code and the port of each report. */
    std::vector<std::int32_t> codes;
    std::vector<std::uint16_t> ports;
    std::string address;
    std::uint16_t port = 0;
    std::uint8_t local = 0;
};

class Client : public ITrunnelPacketHandler {
public:
    // Keeps a copy of the whole packet, its length taken from offset 4. There is no lock, because
    // packets are delivered from nm.idle() on the thread that also reads the list.
    std::int32_t handlePacket(const TrunnelContext*, const void* packet) override {
        const auto* bytes = static_cast<const std::uint8_t*>(packet);
        received.emplace_back(bytes, bytes + getInt32(packet, 4));
        return 0;
    }
    std::vector<Bytes> received;
};

TEST(TwoProcesses, DiscoverySubscriptionRoundTripAndTheServersEnd) {
    trunnelResetForTesting();
    trunnelSetTransportOptions(loopbackOptions());
    INetworkManager& nm = *UCGetNetworkManager();
    Listener listener;
    Errors errors;
    // The listener and the error handler are in place before start, so nothing found or reported
    // from the first moment on is lost.
    nm.addListener(&listener);
    nm.setErrorHandler(&errors);
    ASSERT_EQ(nm.start(0), kTrunnelOk);
    // The port is handed to the serving process as its target, so it must be known before that
    // process is launched.
    ASSERT_NE(trunnelDiscoveryPort(), 0);

    ServingProcess server(trunnelDiscoveryPort());
    ASSERT_TRUE(server.running());
    const std::optional<std::int32_t> serverId = listener.waitForAvailable();
    ASSERT_TRUE(serverId) << "the server process is found by discovery";
    TrunnelServerInfo info;
    ASSERT_EQ(nm.getServerInfo(&info, *serverId), kTrunnelOk);
    EXPECT_EQ(info.serverContext, 1) << "another process on this machine";
    EXPECT_STREQ(info.hostAddress, "127.0.0.1");
    EXPECT_EQ(info.flags, 0x4103u);
    EXPECT_NE(info.port, 0);

    // Two client endpoints of this process on one link; each echo reaches the endpoint that sent it.
    Client one, two;
    std::int32_t c1 = 0, c2 = 0;
    ASSERT_EQ(nm.addPacketHandler(&c1, &one), kTrunnelOk);
    ASSERT_EQ(nm.addPacketHandler(&c2, &two), kTrunnelOk);
    nm.setSubscription(c1, *serverId, 0, true, false);
    nm.setSubscription(c2, *serverId, 0, true, false);
    for (const auto& [from, mark] : {std::pair{c1, 111}, std::pair{c2, 222}}) {
        Bytes record = makeRecord(trunnelCode('P', 'V'), 152, from, *serverId);
        // The mark fills the last four bytes of the 152-byte record (148 to 151), which the server
        // leaves alone. The packet from c1 carries 111 and should come back to one with 111 and c1
        // as receiver; c2 does the same with 222.
        putInt32(record, 148, mark);
        ASSERT_EQ(nm.send(record.data(), 0), kTrunnelOk);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    // Leaves when both clients have a packet or the deadline passes. The size checks below then
    // catch a lost echo (0) as well as a doubled one (2).
    while ((one.received.empty() || two.received.empty()) && std::chrono::steady_clock::now() < until) {
        trunnelWaitForPacketsForTesting(1, 100);
        nm.idle();
    }
    ASSERT_EQ(one.received.size(), 1u);
    ASSERT_EQ(two.received.size(), 1u);
    EXPECT_EQ(getInt32(one.received[0].data(), 148), 111);
    EXPECT_EQ(getInt32(two.received[0].data(), 148), 222);
    EXPECT_EQ(getInt32(one.received[0].data(), 8), *serverId) << "from the server's id in this process";
    EXPECT_EQ(getInt32(one.received[0].data(), 12), c1);
    EXPECT_EQ(getInt32(two.received[0].data(), 12), c2);

    // The server process ends: its subscribers hear the link lost.
    server.closeInput();
    const std::vector<std::int32_t> codes = errors.waitForOne();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes[0], kTrunnelErrorLinkLost);
    {
        std::lock_guard lock(errors.mutex);
        EXPECT_EQ(errors.address, "127.0.0.1");
        EXPECT_EQ(errors.port, info.port);
        EXPECT_EQ(errors.local, 1);
    }
    EXPECT_EQ(server.exitCode(), 0);
    EXPECT_TRUE(listener.waitForGone()) << "its withdrawal reaches discovery";
    // Two endpoints shared the link: its end is still reported once.
    trunnelWaitForReportsForTesting();
    {
        std::lock_guard lock(errors.mutex);
        std::int32_t linkLost = 0;
        // Only reports with the server's own port count, so an unrelated error doesn't disturb the
        // result.
        for (std::size_t i = 0; i < errors.codes.size(); ++i)
            if (errors.codes[i] == kTrunnelErrorLinkLost && errors.ports[i] == info.port) ++linkLost;
        EXPECT_EQ(linkLost, 1) << "codes reported: " << ::testing::PrintToString(errors.codes);
    }

    // The handlers are locals of this test and are taken out before they go out of scope.
    nm.removeListener(&listener);
    nm.removeErrorHandler(&errors);
    nm.removePacketHandler(&one);
    nm.removePacketHandler(&two);
    trunnelResetForTesting();
}

// The serving process keeps running until the checks are done, so the server must vanish through
// stop() alone and not through its own withdrawal.
TEST(TwoProcesses, StoppingDiscoveryForgetsTheServersItFound) {
    trunnelResetForTesting();
    trunnelSetTransportOptions(loopbackOptions());
    INetworkManager& nm = *UCGetNetworkManager();
    Listener listener;
    nm.addListener(&listener);
    ASSERT_EQ(nm.start(0), kTrunnelOk);
    ServingProcess server(trunnelDiscoveryPort());
    ASSERT_TRUE(server.running());
    const std::optional<std::int32_t> serverId = listener.waitForAvailable();
    ASSERT_TRUE(serverId);
    nm.removeListener(&listener);
    nm.stop();

    // A listener of a later run hears only of what that run finds.
    Listener later;
    nm.addListener(&later);
    trunnelWaitForReportsForTesting();
    nm.removeListener(&later);
    EXPECT_FALSE(later.found());
    TrunnelServerInfo info;
    // The id from the earlier run must not resolve any more, even though its server is still
    // alive.
    EXPECT_EQ(nm.getServerInfo(&info, *serverId), kTrunnelUnknownEndpoint);
    server.closeInput();
    EXPECT_EQ(server.exitCode(), 0);
    trunnelResetForTesting();
}

} // namespace
} // namespace tz::test

// The serving branch comes before GoogleTest is set up, so the child process runs no tests. It
// needs exactly two arguments, the switch and the client's discovery port.
int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], tz::test::kServeArgument) == 0)
        return tz::test::serve(static_cast<std::uint16_t>(std::atoi(argv[2])));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
