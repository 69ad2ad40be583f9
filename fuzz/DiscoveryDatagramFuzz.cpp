// Fuzz target: discovery datagrams. The input is one datagram; one that parses is made again from its
// fields and must come out byte for byte the same, and parse to the same fields.
#include "fuzz/FuzzSupport.h"
#include "platform/trunnel/Discovery.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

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
