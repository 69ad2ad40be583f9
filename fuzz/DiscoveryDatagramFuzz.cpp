// Fuzz target: discovery datagrams. The input is one datagram. It is sent over 127.0.0.1 to a running
// discovery, whose own handler reads it on the transport thread as one from the network (its list and
// listener change as the datagram says). One that parses is made again from its fields and must come out byte
// for byte the same, and parse to the same fields.
#include "fuzz/FuzzSupport.h"
#include "platform/trunnel/Discovery.h"
#include "platform/trunnel/TransportOptions.h"
#include "platform/trunnel/TransportThread.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

/** Reads what every report carries, as a holder of the list would. */
class ReadingListener final : public tz::IDiscoveryListener {
public:
    void serviceAvailable(const tz::DiscoveredService& service) override { read(service); }
    void serviceUnavailable(const tz::DiscoveredService& service) override { read(service); }
    void serviceChanged(const tz::DiscoveredService& service) override { read(service); }

private:
    static void read(const tz::DiscoveredService& service) {
        const tz::TrunnelServiceRecord record = service.record();
        (void)record;
    }
};

/** A discovery on 127.0.0.1 (an ephemeral port, no destinations) run by a transport thread, and a socket
    that sends it datagrams. */
struct DiscoveryRig {
    DiscoveryRig() {
        thread.ensureRunning();
        tz::TransportOptions options;
        options.discoveryPort = 0;
        options.multicastGroup.clear();
        options.broadcast = false;
        options.announceIntervalMs = 60000;
        if (!discovery.start(options, "127.0.0.1")) std::abort();
        sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        to.sin_family = AF_INET;
        to.sin_port = htons(discovery.localPort());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (sender < 0) std::abort();
    }
    ~DiscoveryRig() {
        discovery.stop();
        ::close(sender);
    }

    /** Sends bytes and returns once the handler took them. */
    void deliver(const std::vector<std::uint8_t>& bytes) {
        if (::sendto(sender, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                     sizeof to) < 0)
            return; // too long for a datagram
        ++sent;
        if (!discovery.waitFor([this](const tz::DiscoveryStats& s) { return s.received >= sent; },
                               std::chrono::seconds(10)))
            std::abort();
    }

    tz::trunnel::TransportThread thread{[] { return tz::trunnel::TransportThread::kNoDeadline; }};
    ReadingListener listener;
    tz::Discovery discovery{thread.context(), listener};
    int sender = -1;
    sockaddr_in to{};
    std::uint64_t sent = 0;
};

bool sameFields(const tz::DiscoveryDatagram& a, const tz::DiscoveryDatagram& b) {
    return a.kind == b.kind && a.tcpPort == b.tcpPort && a.instanceId == b.instanceId && a.flags == b.flags &&
           a.name == b.name && a.category == b.category && a.classId == b.classId &&
           a.persistentId == b.persistentId && a.hostName == b.hostName;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tz;
    fuzz::silenceDebugOutput();
    // The datagram in a block of its own, so reading past it is caught.
    const std::vector<std::uint8_t> bytes(data, data + size);
    static DiscoveryRig rig;
    rig.deliver(bytes);
    DiscoveryDatagram datagram;
    if (parseDiscoveryDatagram(bytes.empty() ? nullptr : bytes.data(), bytes.size(), datagram) !=
        DiscoveryDatagramError::none)
        return 0;
    std::vector<std::uint8_t> written;
    if (!encodeDiscoveryDatagram(datagram, written) || written != bytes) std::abort();
    DiscoveryDatagram again;
    if (parseDiscoveryDatagram(written.data(), written.size(), again) != DiscoveryDatagramError::none ||
        !sameFields(datagram, again))
        std::abort();
    return 0;
}
