// Test helpers for a process that reaches its own exported servers over TCP on 127.0.0.1: the options, a tap
// that serves a handler and echoes a marker packet, and a probe that waits for that echo, so that a test can
// wait until nothing is in flight on a link without timers.
#pragma once

#include "platform/system/threads/MainThread.h"
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/TransportOptions.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tz::test {

/** The network route on 127.0.0.1 with servers exported on an ephemeral port and discovery kept to an
    ephemeral port (no multicast). */
inline TransportOptions loopbackTransportOptions() {
    TransportOptions options;
    options.networkEnabled = true;
    options.exportServers = true;
    options.bindAddress = "127.0.0.1";
    options.tcpPort = 0;
    options.discoveryBindAddress = "127.0.0.1";
    options.discoveryPort = 0;
    options.multicastGroup.clear();
    options.broadcast = false;
    return options;
}

/** The marker: a header and a sequence number. No handler of the program knows the code. */
inline constexpr std::int32_t kSettleMarkerCode = trunnelCode('q', 'm');
inline constexpr std::int32_t kSettleMarkerSize = 24;

namespace settle {

inline std::uint64_t readLittle(const void* record, std::size_t offset, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value |= static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(record)[offset + i]) << (8 * i);
    return value;
}

inline void writeLittle(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint64_t value,
                        std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline std::int32_t readInt32(const void* record, std::size_t offset) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(readLittle(record, offset, 4)));
}

/** A marker record (little-endian like every record): header, then the sequence number. */
inline std::vector<std::uint8_t> marker(std::int32_t sender, std::int32_t target, std::uint64_t sequence) {
    std::vector<std::uint8_t> bytes(kSettleMarkerSize, 0);
    const std::int32_t header[4] = {kSettleMarkerCode, kSettleMarkerSize, sender, target};
    for (std::size_t i = 0; i < 4; ++i)
        writeLittle(bytes, 4 * i, static_cast<std::uint32_t>(header[i]), 4);
    writeLittle(bytes, 16, sequence, 8);
    return bytes;
}

inline std::uint64_t sequenceOf(const void* record) { return readLittle(record, 16, 8); }

} // namespace settle

/** Serves handler as a server of this process: every packet goes to handler unchanged and is counted, except
    the marker, which goes back to its sender. Main thread only. */
class TappedServer : public ITrunnelPacketHandler {
public:
    explicit TappedServer(ITrunnelPacketHandler& handler) : handler(handler) {}
    ~TappedServer() override { stop(); }
    TappedServer(const TappedServer&) = delete;
    TappedServer& operator=(const TappedServer&) = delete;

    bool start(std::int32_t* serverId, const TrunnelServiceRecord& record) {
        TZ_ASSERT_MAIN_THREAD();
        running = UCGetNetworkManager()->startServer(serverId, this, &record, 0, 0) == kTrunnelOk;
        return running;
    }
    void stop() {
        TZ_ASSERT_MAIN_THREAD();
        if (running) UCGetNetworkManager()->stopServer(this);
        running = false;
    }

    std::int32_t handlePacket(const TrunnelContext* context, const void* packet) override {
        TZ_ASSERT_MAIN_THREAD();
        if (packet && settle::readInt32(packet, 0) == kSettleMarkerCode &&
            settle::readInt32(packet, 4) == kSettleMarkerSize) {
            const auto echo = settle::marker(settle::readInt32(packet, 12), settle::readInt32(packet, 8),
                                             settle::sequenceOf(packet));
            UCGetNetworkManager()->send(echo.data(), 0);
            return 0;
        }
        ++forwarded;
        return handler.handlePacket(context, packet);
    }

    /** Packets passed on to the handler so far. */
    std::uint64_t forwardedCount() const {
        TZ_ASSERT_MAIN_THREAD();
        return forwarded;
    }

private:
    ITrunnelPacketHandler& handler;
    bool running TZ_GUARDED_BY(theMainThread) = false;
    std::uint64_t forwarded TZ_GUARDED_BY(theMainThread) = 0;
};

/** A client endpoint that sends the marker to a tapped server's entry and waits for the echo, delivering
    meanwhile with idle() only. A link keeps the order both ways: once the echo is delivered, so is everything
    sent to the server on that link before the marker, and everything the server sent before the echo. */
class SettleProbe : public ITrunnelPacketHandler {
public:
    enum class Result { echoed, noLink, timedOut };

    /** A safety net, never the synchronisation itself. */
    static constexpr std::chrono::milliseconds kBound{20000};

    SettleProbe() { UCGetNetworkManager()->addPacketHandler(&id, this); }
    ~SettleProbe() override { UCGetNetworkManager()->removePacketHandler(this); }
    SettleProbe(const SettleProbe&) = delete;
    SettleProbe& operator=(const SettleProbe&) = delete;

    std::int32_t handlePacket(const TrunnelContext*, const void* packet) override {
        TZ_ASSERT_MAIN_THREAD();
        if (packet && settle::readInt32(packet, 0) == kSettleMarkerCode &&
            settle::readInt32(packet, 4) == kSettleMarkerSize && settle::sequenceOf(packet) == sequence)
            echoed = true;
        return 0;
    }

    /** The marker travels over the link that endpoints subscribed to serverEntry opened; noLink when none is
        open (the marker is dropped with a report line). A link its last subscriber left closes at the next
        idle(), which comes first, so that it cannot close behind the marker. */
    Result roundTrip(std::int32_t serverEntry) {
        TZ_ASSERT_MAIN_THREAD();
        UCGetNetworkManager()->idle();
        ++sequence;
        echoed = false;
        const auto packet = settle::marker(id, serverEntry, sequence);
        if (UCGetNetworkManager()->send(packet.data(), 0) != kTrunnelOk) return Result::noLink;
        const auto until = std::chrono::steady_clock::now() + kBound;
        while (!echoed && std::chrono::steady_clock::now() < until) {
            trunnelWaitForPacketsForTesting(1, 100);
            UCGetNetworkManager()->idle();
        }
        return echoed ? Result::echoed : Result::timedOut;
    }

private:
    std::int32_t id TZ_GUARDED_BY(theMainThread) = 0;
    std::uint64_t sequence TZ_GUARDED_BY(theMainThread) = 0;
    bool echoed TZ_GUARDED_BY(theMainThread) = false;
};

/** Pumps (pump delivers what is queued and runs what is posted until nothing is left), then sends the marker
    through serverEntry's link, until a round passes in which the handlers got nothing else (deliveries counts
    what they got). Answers false when an echo did not come within the bound or the rounds ran out; with no
    open link (or serverEntry 0) it only pumps. */
inline bool settleLoopback(SettleProbe& probe, std::int32_t serverEntry, const std::function<void()>& pump,
                           const std::function<std::uint64_t()>& deliveries, std::int32_t maxRounds = 64) {
    for (std::int32_t round = 0; round < maxRounds; ++round) {
        // A packet the pump delivers may leave work posted for the next pump: that round is not quiet.
        const std::uint64_t before = deliveries();
        pump();
        if (serverEntry == 0) return true;
        switch (probe.roundTrip(serverEntry)) {
        case SettleProbe::Result::noLink:
            pump();
            return true;
        case SettleProbe::Result::timedOut:
            return false;
        case SettleProbe::Result::echoed:
            if (deliveries() == before) return true;
            break;
        }
    }
    return false;
}

} // namespace tz::test
