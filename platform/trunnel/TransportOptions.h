// Options of the network route: TCP links, discovery datagrams, limits and time-outs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tz {

/** Set by the program before the transport starts (tests set them directly). Times are milliseconds
    on the system ticks. */
struct TransportOptions {
    /** Whether the network route runs at all (discovery, links, exports); off, only the in-process route
        serves. */
    bool networkEnabled = false;

    // ---- TCP ----
    /** Port the acceptor listens on; 0 picks an ephemeral port, which is then announced. */
    std::uint16_t tcpPort = 0;
    /** Address exported servers are bound to (IPv4/IPv6 text). */
    std::string bindAddress = "127.0.0.1";
    /** Whether servers started in this process are reachable from the network at all. */
    bool exportServers = false;

    // ---- Discovery (UDP) ----
    /** Address the discovery socket is bound to. */
    std::string discoveryBindAddress = "0.0.0.0";
    /** Port announcements are sent to and received on; 0 picks an ephemeral port (tests). */
    std::uint16_t discoveryPort = 49300;
    /** Multicast group announcements go to; empty: none. */
    std::string multicastGroup = "239.255.42.99";
    /** Whether announcements also go to the IPv4 broadcast address. */
    bool broadcast = false;
    /** Further destinations, "address:port" each (tests use 127.0.0.1). */
    std::vector<std::string> unicastDestinations;
    /** Interval between announcements; a service unheard for three of them is gone. */
    std::int64_t announceIntervalMs = 1000;
    /** Most services a discovery list keeps; further ones are ignored. */
    std::uint32_t discoveryEntryCap = 256;

    // ---- Limits and time-outs of a TCP link ----
    /** Largest frame length L accepted or sent (record plus body). */
    std::uint32_t frameLimit = 16u << 20;
    /** Bytes queued for output on one link beyond which the link is closed. */
    std::uint64_t linkQueueCap = 64ull << 20;
    /** Bytes queued for output on all links together (each frame counting its allocations too), plus
        totalQueuePerLink for each open link and at most totalQueueCeiling, beyond which a link that is sent
        to while its own output waits (a peer that does not read) is closed. Scaled by the links, the host's
        memory stays near its own plus a few MB a link, however few links there are; the base holds one
        frame of the largest size. */
    std::uint64_t totalQueueCap = 16ull << 20;
    std::uint64_t totalQueuePerLink = 2ull << 20;
    std::uint64_t totalQueueCeiling = 256ull << 20;
    /** Bytes received over links and not delivered yet (each packet counting a fixed overhead besides its
        frame) beyond which links stop reading until the main thread has delivered half of them. */
    std::uint64_t deliveryQueueCap = 16ull << 20;
    /** A link whose output has waited this long without a byte of it written, while its peer has sent
        nothing for as long (a peer that neither reads nor keeps its link alive), is closed, so its backlog
        neither grows to its cap nor holds memory others need. */
    std::int64_t outputStallMs = 4000;
    /** A link whose output has waited this long, not all of it written since, is closed though its peer
        still sends (a reader that stopped for good, or one slower than what it is sent). Until then a peer
        that keeps its link alive only pauses its reading: its queue holds one value of each parameter
        (latestOnlyCode), and the latest reach it as it reads again. */
    std::int64_t outputPauseMs = 30000;
    /** A link whose output has not moved this long while it holds more than its share of the output of
        all links (see totalQueueCap) is closed as it is sent to, before outputStallMs. */
    std::int64_t outputBehindMs = 500;
    /** A link silent this long (nothing received, keep-alives included) is closed; so is one whose frame
        has not ended this long (plus a millisecond per KiB of the frame) after its length word. */
    std::int64_t linkTimeoutMs = 6000;
    /** A keep-alive frame goes out after this much silence on the sending side. */
    std::int64_t keepAliveMs = 2000;
    /** A peer that has not sent its hello this long after the connection is closed. */
    std::int64_t helloTimeoutMs = 3000;
    /** Accepted connections beyond this many open ones are closed at once, unless a link gives way to the
        new one from an address holding at least two links fewer: the oldest such link that has not
        subscribed, else the newest of the address holding the most. */
    std::uint32_t connectionCap = 64;
    /** Accepted links open at once from one peer address (loopback included); further connections from
        it are closed at once, so one peer cannot take every place. */
    std::uint32_t linksPerAddress = 8;
    /** An accepted link none of whose endpoints has subscribed to a server this long after it opened is
        closed; keep-alives do not extend it. */
    std::int64_t subscribeTimeoutMs = 10000;
    /** Distinct remote endpoint ids one link may introduce; frames from further ones are dropped. */
    std::uint32_t remoteIdsPerLink = 1024;
    /** Frames waiting for a link that is still connecting; further ones are refused (send answers
        kTrunnelQueueFull) and the link stays. */
    std::uint32_t pendingFramesCap = 4096;
    /** The room all links' frames share: a frame that arrives in pieces takes room for all of it as it
        begins, and a large one keeps it until it is delivered and its body is no longer kept
        (trunnelKeepBody). A frame that does not fit waits in its socket until room is given back. With the
        read buffers of a full set of links (64 KiB each) the frames keep within 64 MiB. */
    std::uint64_t framesInProgressCap = 56ull << 20;
    /** Largest frame an accepted link that has not subscribed yet takes in (a stranger may only subscribe,
        whose message is read within 64 KiB): the rest of a larger one waits in the socket until the link
        subscribes, or the frame's deadline closes it. */
    std::uint32_t strangerFrameLimit = (64u << 10) + 32;
    /** Bytes of deliveryQueueCap that accepted links which have not subscribed may hold together (a
        stranger may only subscribe): past it the link that pushed stops reading, as at the whole cap. */
    std::uint64_t strangerDeliveryCap = 1ull << 20;
    /** Frames of this code (0: none) whose records agree in their first latestOnlyKeyBytes bytes carry
        states of one thing, each newer than the last: a link's output holds one of each unsent. The next
        takes the bytes of the one waiting in its place, or, when a frame of another code waits after that
        one, goes at the end while that one is dropped, so no value goes before a frame of another code sent
        before it. A peer that reads slower than a value changes gets the latest value at once, not a backlog
        of old ones before anything else sent to it. By default the parameter value packet ("PV": its header
        and path). */
    std::int32_t latestOnlyCode = 'P' << 8 | 'V';
    std::uint32_t latestOnlyKeyBytes = 144;
    /** Bytes a link's socket holds unsent at most (TCP_NOTSENT_LOWAT; 0: the system's default): the rest
        waits in the link, where a newer value replaces an older one, so a peer that stops reading for a
        while gets the latest values when it reads again, not every old one the system held. */
    std::uint32_t socketUnsentBytes = 16u << 10;
};

/** Replaces the transport options (before start; links and acceptors made later use them). */
void trunnelSetTransportOptions(const TransportOptions& options);
TransportOptions trunnelTransportOptions();

} // namespace tz
