// Test helpers for discovery: a listener that records its reports and a raw UDP socket on 127.0.0.1.
#pragma once

#include "platform/trunnel/Discovery.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tz::test {

/** Records discovery reports (copies of the services) and lets a test wait for them with a bound. */
class DiscoveryRecorder : public IDiscoveryListener {
public:
    enum class Kind { available, unavailable, changed };
    struct Event {
        Kind kind;
        DiscoveredService service;
        /** The record's texts as seen during the call (null texts as "<null>"). */
        std::string recordClassId;
        std::string recordPersistentId;
    };

    /** Bound of every wait: a safety net, never the synchronisation itself. */
    static constexpr std::chrono::seconds kBound{20};

    void serviceAvailable(const DiscoveredService& service) override { add(Kind::available, service); }
    void serviceUnavailable(const DiscoveredService& service) override { add(Kind::unavailable, service); }
    void serviceChanged(const DiscoveredService& service) override { add(Kind::changed, service); }

    /** Waits until at least count reports arrived; false when the bound passed first. */
    bool waitForCount(std::size_t count) {
        std::unique_lock guard(mutex);
        return changed.wait_for(guard, kBound, [&] { return recorded.size() >= count; });
    }
    std::vector<Event> events() const {
        std::lock_guard guard(mutex);
        return recorded;
    }
    std::size_t count() const {
        std::lock_guard guard(mutex);
        return recorded.size();
    }

private:
    void add(Kind kind, const DiscoveredService& service) {
        const TrunnelServiceRecord record = service.record();
        // Notified under the lock: a waiter that sees the count may let the recorder go at once.
        std::lock_guard guard(mutex);
        recorded.push_back({kind, service, record.classId ? record.classId : "<null>",
                            record.persistentId ? record.persistentId : "<null>"});
        changed.notify_all();
    }

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<Event> recorded;
};

/** A plain UDP socket on 127.0.0.1 (or another loopback address, standing for another machine) with an
    ephemeral port, for sending hand-made datagrams and reading what a Discovery sends. */
class DiscoveryRawSocket {
public:
    explicit DiscoveryRawSocket(std::uint32_t loopbackAddress = INADDR_LOOPBACK) {
        descriptor = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local = loopback(0);
        local.sin_addr.s_addr = htonl(loopbackAddress);
        if (descriptor >= 0 && ::bind(descriptor, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0) {
            socklen_t length = sizeof local;
            if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &length) == 0)
                boundPort = ntohs(local.sin_port);
        }
    }
    ~DiscoveryRawSocket() {
        if (descriptor >= 0) ::close(descriptor);
    }
    DiscoveryRawSocket(const DiscoveryRawSocket&) = delete;
    DiscoveryRawSocket& operator=(const DiscoveryRawSocket&) = delete;

    /** 0 when the socket could not be made. */
    std::uint16_t port() const { return boundPort; }
    std::string destination() const { return "127.0.0.1:" + std::to_string(boundPort); }

    bool sendTo(std::uint16_t port, const std::vector<std::uint8_t>& bytes) const {
        const sockaddr_in to = loopback(port);
        return ::sendto(descriptor, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                        sizeof to) == static_cast<ssize_t>(bytes.size());
    }

    /** The next datagram, waiting at most waitMs (0: only what has arrived already); false when none. */
    bool receive(std::vector<std::uint8_t>& bytes, int waitMs = 20000) const {
        pollfd ready{descriptor, POLLIN, 0};
        if (::poll(&ready, 1, waitMs) != 1) return false;
        bytes.assign(2048, 0);
        const ssize_t length = ::recv(descriptor, bytes.data(), bytes.size(), 0);
        if (length < 0) return false;
        bytes.resize(static_cast<std::size_t>(length));
        return true;
    }

private:
    static sockaddr_in loopback(std::uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    int descriptor = -1;
    std::uint16_t boundPort = 0;
};

/** An announcement as another process would send it. */
inline DiscoveryDatagram discoveryAnnouncement(std::uint32_t tag, std::int32_t serverId, std::string name,
                                               std::uint16_t tcpPort = 4242) {
    DiscoveryDatagram d;
    d.kind = DiscoveryKind::announce;
    d.tcpPort = tcpPort;
    d.instanceId = (static_cast<std::uint64_t>(tag) << 32) | static_cast<std::uint32_t>(serverId);
    d.flags = 0x103;
    d.name = std::move(name);
    d.category = "DAW";
    d.classId = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
    d.persistentId = "persistent-1";
    d.hostName = "studio";
    return d;
}

inline std::vector<std::uint8_t> discoveryBytes(const DiscoveryDatagram& datagram) {
    std::vector<std::uint8_t> bytes;
    encodeDiscoveryDatagram(datagram, bytes);
    return bytes;
}

} // namespace tz::test
