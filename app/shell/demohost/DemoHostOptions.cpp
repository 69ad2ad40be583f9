#include "app/shell/demohost/DemoHostOptions.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <optional>
#include <string>

namespace tz {

namespace {

/** A decimal number with no sign, no blanks and nothing after it, at most max. */
bool parseNumber(std::string_view text, std::uint32_t max, std::uint32_t& out) {
    if (text.empty() || text.size() > 10) return false;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > max) return false;
    out = value;
    return true;
}

bool isIpv4(std::string_view text) {
    std::int32_t parts = 0;
    std::size_t at = 0;
    while (true) {
        std::size_t end = text.find('.', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view part = text.substr(at, end - at);
        std::uint32_t value = 0;
        // Leading zeros read as octal elsewhere: refused rather than guessed.
        if (part.size() > 3 || (part.size() > 1 && part[0] == '0') || !parseNumber(part, 255, value))
            return false;
        ++parts;
        if (end == text.size()) break;
        at = end + 1;
    }
    return parts == 4;
}

bool isHexGroup(std::string_view group) {
    if (group.empty() || group.size() > 4) return false;
    for (const char c : group)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

bool isIpv6(std::string_view text) {
    if (text.size() < 2 || text.size() > 45) return false;
    const std::size_t gap = text.find("::");
    if (gap != std::string_view::npos && text.find("::", gap + 1) != std::string_view::npos) return false;
    std::int32_t groups = 0;
    // The groups on each side of "::" (or of the whole text); an IPv4 tail counts as two groups.
    const auto countSide = [&groups](std::string_view side, bool last) {
        if (side.empty()) return true;
        std::size_t at = 0;
        while (true) {
            std::size_t end = side.find(':', at);
            if (end == std::string_view::npos) end = side.size();
            const std::string_view group = side.substr(at, end - at);
            if (last && end == side.size() && group.find('.') != std::string_view::npos) {
                if (!isIpv4(group)) return false;
                groups += 2;
                return true;
            }
            if (!isHexGroup(group)) return false;
            ++groups;
            if (end == side.size()) return true;
            at = end + 1;
        }
    };
    if (gap == std::string_view::npos) return countSide(text, true) && groups == 8;
    return countSide(text.substr(0, gap), false) && countSide(text.substr(gap + 2), true) && groups <= 7;
}

/** "ADDRESS", "ADDRESS:PORT", "[IPV6]" or "[IPV6]:PORT"; a bare IPv6 address takes no port. */
bool splitAddressAndPort(std::string_view text, bool portRequired, std::string& address,
                         std::optional<std::uint16_t>& port) {
    std::string_view host = text;
    std::string_view portText;
    bool hasPort = false;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) return false;
        host = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            portText = rest.substr(1);
            hasPort = true;
        }
        if (!isIpv6(host)) return false;
    } else if (const std::size_t colon = text.find(':');
               colon != std::string_view::npos && text.find(':', colon + 1) == std::string_view::npos) {
        host = text.substr(0, colon);
        portText = text.substr(colon + 1);
        hasPort = true;
        if (!isIpv4(host)) return false;
    } else if (!isIpAddressText(host)) {
        return false;
    }
    if (hasPort) {
        std::uint32_t value = 0;
        if (!parseNumber(portText, 65535, value)) return false;
        port = static_cast<std::uint16_t>(value);
    } else if (portRequired) {
        return false;
    }
    address = std::string(host);
    return true;
}

} // namespace

namespace {

/** transport and the server's defaults, with limits applied in order. */
PeerLimits withLimits(const std::vector<std::pair<std::string, std::uint64_t>>& limits,
                      const TransportOptions& transport) {
    PeerLimits all{transport, ServerLimits()};
    for (const auto& [flag, value] : limits)
        for (const DemoHostLimit& limit : demoHostLimits())
            if (flag == limit.flag) limit.apply(all, value);
    return all;
}

} // namespace

bool isIpAddressText(std::string_view text) { return isIpv4(text) || isIpv6(text); }

std::string hostAndPortText(const std::string& address, std::uint16_t port) {
    const bool v6 = address.find(':') != std::string::npos;
    return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

std::string listenWarning(const std::string& address, std::uint16_t port) {
    // All of its bits zero (0.0.0.0, ::, 0:0::0 ...): every digit of the address is a zero.
    const bool everyAddress =
        isIpAddressText(address) && address.find_first_not_of("0:.") == std::string::npos;
    const std::string reach = everyAddress
                                  ? "any address of this machine on TCP port " + std::to_string(port) + " (" +
                                        address + " listens on every one)"
                                  : hostAndPortText(address, port);
    return "the link is neither authenticated nor encrypted; any client that reaches " + reach +
           " can subscribe and control the demo";
}

const std::vector<DemoHostLimit>& demoHostLimits() {
    static const std::vector<DemoHostLimit> limits = {
        {"--connections", "links accepted at once", 1, 65535,
         [](PeerLimits& l, std::uint64_t v) { l.transport.connectionCap = static_cast<std::uint32_t>(v); },
         [](const PeerLimits& l) -> std::uint64_t { return l.transport.connectionCap; }},
        {"--links-per-address", "links accepted at once from one address", 1, 65535,
         [](PeerLimits& l, std::uint64_t v) { l.transport.linksPerAddress = static_cast<std::uint32_t>(v); },
         [](const PeerLimits& l) -> std::uint64_t { return l.transport.linksPerAddress; }},
        {"--delivery-queue", "bytes received and not handled yet", 64 << 10, 0xFFFFFFFF,
         [](PeerLimits& l, std::uint64_t v) { l.transport.deliveryQueueCap = v; },
         [](const PeerLimits& l) -> std::uint64_t { return l.transport.deliveryQueueCap; }},
        {"--stranger-queue", "of them, bytes of links not subscribed", 4 << 10, 0xFFFFFFFF,
         [](PeerLimits& l, std::uint64_t v) { l.transport.strangerDeliveryCap = v; },
         [](const PeerLimits& l) -> std::uint64_t { return l.transport.strangerDeliveryCap; }},
        {"--frames-in-progress", "bytes all links' frames share until read", 64 << 10, 0xFFFFFFFF,
         [](PeerLimits& l, std::uint64_t v) { l.transport.framesInProgressCap = v; },
         [](const PeerLimits& l) -> std::uint64_t { return l.transport.framesInProgressCap; }},
        {"--stranger-frame", "largest frame of a link not subscribed", 1 << 10, 16u << 20,
         [](PeerLimits& l, std::uint64_t v) {
             l.transport.strangerFrameLimit = static_cast<std::uint32_t>(v);
         },
         [](const PeerLimits& l) -> std::uint64_t { return l.transport.strangerFrameLimit; }},
        {"--subscriptions-per-link", "subscriptions one link holds", 1, 1024,
         [](PeerLimits& l, std::uint64_t v) { l.server.subscriptionsPerLink = static_cast<std::int32_t>(v); },
         [](const PeerLimits& l) -> std::uint64_t { return std::uint64_t(l.server.subscriptionsPerLink); }},
        {"--subscriptions-per-address", "subscriptions of all links from one address", 1, 65535,
         [](PeerLimits& l, std::uint64_t v) {
             l.server.subscriptionsPerAddress = static_cast<std::int32_t>(v);
         },
         [](const PeerLimits& l) -> std::uint64_t {
             return std::uint64_t(l.server.subscriptionsPerAddress);
         }},
        {"--decoding-share", "percent of the main thread for one address's messages", 1, 100,
         [](PeerLimits& l, std::uint64_t v) { l.server.decodingSharePercent = static_cast<std::int32_t>(v); },
         [](const PeerLimits& l) -> std::uint64_t { return std::uint64_t(l.server.decodingSharePercent); }},
        {"--decoding-allowance", "ms an address may spend beyond its share", 0, 60000,
         [](PeerLimits& l, std::uint64_t v) { l.server.decodingAllowanceMs = static_cast<std::int32_t>(v); },
         [](const PeerLimits& l) -> std::uint64_t { return std::uint64_t(l.server.decodingAllowanceMs); }},
    };
    return limits;
}

const char* demoHostUsage() {
    static const std::string usage = [] {
        // Every option and its text, in one column.
        static constexpr std::size_t column = 34;
        const auto row = [](std::string option, const std::string& what) {
            option.insert(0, "  ");
            option.resize(std::max<std::size_t>(option.size() + 1, column), ' ');
            return option + what + "\n";
        };
        std::string text =
            "usage: zadavu-demohost [--listen ADDRESS[:PORT]] [--discovery-port PORT] "
            "[--announce DESTINATION...] [LIMIT NUMBER...]\n" +
            row("--listen ADDRESS[:PORT]", "where clients connect (default 127.0.0.1, any free port)") +
            row("--discovery-port PORT", "the UDP port of discovery (default 49300)") +
            row("--announce ADDRESS:PORT", "also announce the demo to these discovery ports") +
            "limits a peer meets:\n";
        const PeerLimits defaults;
        for (const DemoHostLimit& limit : demoHostLimits())
            text += row(std::string(limit.flag) + " N", std::string(limit.what) + " (default " +
                                                            std::to_string(limit.current(defaults)) + ")");
        return text;
    }();
    return usage.c_str();
}

bool parseDemoHostArguments(const std::vector<std::string_view>& arguments, DemoHostOptions& out,
                            std::string& error) {
    DemoHostOptions read = out;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size() && !arguments[i + 1].starts_with("--");
        if (argument == "--help" || argument == "-h") {
            read.help = true;
        } else if (argument == "--listen") {
            if (!hasValue) {
                error = "--listen needs an address";
                return false;
            }
            const std::string_view value = arguments[++i];
            std::optional<std::uint16_t> port;
            if (!splitAddressAndPort(value, false, read.listenAddress, port)) {
                error = "--listen: \"" + std::string(value) +
                        "\" is not ADDRESS[:PORT] with an IP address and a "
                        "port up to 65535";
                return false;
            }
            read.tcpPort = port.value_or(0);
        } else if (argument == "--discovery-port") {
            if (!hasValue) {
                error = "--discovery-port needs a port";
                return false;
            }
            const std::string_view value = arguments[++i];
            std::uint32_t port = 0;
            if (!parseNumber(value, 65535, port)) {
                error = "--discovery-port: \"" + std::string(value) + "\" is not a port from 0 to 65535";
                return false;
            }
            read.discoveryPort = static_cast<std::uint16_t>(port);
        } else if (argument == "--announce") {
            if (!hasValue) {
                error = "--announce needs at least one ADDRESS:PORT";
                return false;
            }
            while (i + 1 < arguments.size() && !arguments[i + 1].starts_with("--")) {
                const std::string_view value = arguments[++i];
                std::string address;
                std::optional<std::uint16_t> port;
                if (!splitAddressAndPort(value, true, address, port) || *port == 0) {
                    error = "--announce: \"" + std::string(value) +
                            "\" is not ADDRESS:PORT with an IP address and a port from 1 to 65535";
                    return false;
                }
                read.announce.emplace_back(value);
            }
        } else if (const auto limit =
                       std::find_if(demoHostLimits().begin(), demoHostLimits().end(),
                                    [&](const DemoHostLimit& l) { return argument == l.flag; });
                   limit != demoHostLimits().end()) {
            std::uint32_t value = 0;
            if (!hasValue ||
                !parseNumber(arguments[i + 1], static_cast<std::uint32_t>(limit->largest), value) ||
                value < limit->smallest) {
                error = std::string(limit->flag) + " needs a number from " + std::to_string(limit->smallest) +
                        " to " + std::to_string(limit->largest);
                return false;
            }
            ++i;
            read.limits.emplace_back(limit->flag, value);
        } else {
            error = "unknown argument \"" + std::string(argument) + "\"";
            return false;
        }
    }
    out = std::move(read);
    return true;
}

TransportOptions DemoHostOptions::toTransportOptions() const {
    TransportOptions options;
    options.networkEnabled = true;
    options.exportServers = true;
    options.bindAddress = listenAddress;
    options.tcpPort = tcpPort;
    options.discoveryBindAddress = isIpv4(listenAddress) ? "0.0.0.0" : "::";
    options.discoveryPort = discoveryPort;
    options.unicastDestinations = announce;
    return withLimits(limits, options).transport;
}

ServerLimits DemoHostOptions::toServerLimits() const { return withLimits(limits, TransportOptions()).server; }

} // namespace tz
