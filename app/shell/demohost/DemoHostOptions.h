// DemoHostOptions: the command line of the stand-alone demo host — where it listens, which discovery port it
// uses, where it announces itself and the limits a peer meets — read with every value checked, and the
// transport options and server limits it makes.
#pragma once

#include "platform/trunnel/TransportOptions.h"
#include "zadavu/server/ServerLimits.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tz {

struct DemoHostOptions {
    static constexpr const char* kDefaultListenAddress = "127.0.0.1";
    static constexpr std::uint16_t kDefaultDiscoveryPort = 49300;

    /** The address exported servers are bound to (IPv4 or IPv6 text, without brackets). */
    std::string listenAddress = kDefaultListenAddress;
    /** 0: an ephemeral port, announced. */
    std::uint16_t tcpPort = 0;
    /** 0: an ephemeral port. */
    std::uint16_t discoveryPort = kDefaultDiscoveryPort;
    /** Further announcement destinations, "ADDRESS:PORT" each (IPv6 as "[ADDRESS]:PORT"). */
    std::vector<std::string> announce;
    /** "--help" was asked for. */
    bool help = false;
    /** Limits a peer meets, set on the command line: a flag of demoHostLimits() and its value, in order. */
    std::vector<std::pair<std::string, std::uint64_t>> limits;

    /** The transport of a server-only process: network on, the demo exported at the listen address,
        discovery on the given port, announced to the destinations as well as to the multicast group. */
    TransportOptions toTransportOptions() const;
    /** The server's defaults with the limits of the command line. */
    ServerLimits toServerLimits() const;
};

/** Where the limits of the command line go: the transport's options and the served demo's. */
struct PeerLimits {
    TransportOptions transport;
    ServerLimits server;
};

/** A limit of the transport or the server that the command line sets: its flag, what it is, the smallest
    and largest value, where it goes and its default. */
struct DemoHostLimit {
    const char* flag;
    const char* what;
    std::uint64_t smallest;
    std::uint64_t largest;
    void (*apply)(PeerLimits& limits, std::uint64_t value);
    std::uint64_t (*current)(const PeerLimits& limits);
};
/** Every limit flag, in the order the usage lists them. */
const std::vector<DemoHostLimit>& demoHostLimits();

/** The usage text (several lines, each ended). */
const char* demoHostUsage();

/** Reads the arguments after the program name: "--listen ADDRESS[:PORT]", "--discovery-port PORT",
    "--announce DESTINATION..." (one or more destinations, up to the next option; may repeat), a limit of
    demoHostLimits() with its number, "--help".
    False with a one-line reason in error for an unknown argument, a missing value, an address that is no
    IP address, a port out of range or a destination without a port; out is then unchanged. */
bool parseDemoHostArguments(const std::vector<std::string_view>& arguments, DemoHostOptions& out,
                            std::string& error);

/** "ADDRESS:PORT", an IPv6 address in brackets. */
std::string hostAndPortText(const std::string& address, std::uint16_t port);

/** The warning about a host listening at address and port (without the program's name): the link is
    neither authenticated nor encrypted, and who can reach it: any client that reaches "ADDRESS:PORT", or
    for an address that stands for none in particular (0.0.0.0, ::) any client that reaches any address of
    this machine on that port. */
std::string listenWarning(const std::string& address, std::uint16_t port);

/** Whether text is an IPv4 address in dotted decimal ("127.0.0.1") or an IPv6 address ("::1",
    "fe80::1", "::ffff:10.0.0.1"; no zone, no brackets). */
bool isIpAddressText(std::string_view text);

} // namespace tz
