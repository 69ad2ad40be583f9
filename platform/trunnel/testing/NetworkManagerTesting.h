// Hooks into the network manager for tests and benchmarks: waits on the transport, its counters, a server
// added without discovery, and the reset between tests. Product code never calls them.
#pragma once

#include "platform/trunnel/NetworkManager.h"

#include <cstddef>
#include <cstdint>

namespace tz {

namespace trunnel {
struct LinkOutputRecord;
}

/** Makes a server of another process known by hand, as discovery would (its context from the address):
    remoteServerId is its id in that process. Answers the local server id, or 0 for an address that is not
    an IP address. Listeners hear it as available. */
std::int32_t trunnelAddRemoteServerForTesting(const char* address, std::uint16_t port,
                                              std::int32_t remoteServerId,
                                              const TrunnelServiceRecord* record);
/** Waits until at least count packets wait for delivery, or timeoutMs pass (a safety net for tests that
    wait for the transport thread); answers whether they do. */
bool trunnelWaitForPacketsForTesting(std::int32_t count, std::int32_t timeoutMs);
/** Blocks until the transport thread has made every discovery and error report queued so far (tests wait
    on this condition rather than on time). Not from inside a report. */
void trunnelWaitForReportsForTesting();
/** Returns once the transport thread has run what was queued to it before the call, a pass asked for
    included; at once while it does not run. Not from the transport thread. */
void trunnelWaitForTransportQueueForTesting();
/** Queued packets not delivered yet. */
std::int32_t trunnelQueuedPacketCountForTesting();
/** Bytes of frames still arriving that the links hold. */
std::uint64_t trunnelFramesInProgressForTesting();
/** Times the heap was trimmed so far after the output of closed links was freed. */
std::uint64_t trunnelHeapTrimsForTesting();
/** Passes the transport thread made so far over its links' deadlines, each one a wake by its timer or on
    request. */
std::uint64_t trunnelTransportPassesForTesting();
/** Delivery turns posted to the main thread's queue so far, each standing for the packets queued before it
    is delivered. */
std::uint64_t trunnelDeliveryTurnsPostedForTesting();
/** The next deadline the transport thread's last pass found (system ticks), or the largest int64 while it
    holds none and sleeps until a socket is ready. */
std::int64_t trunnelTransportDeadlineForTesting();
/** Lets at most count more endpoint ids be handed out until the next reset, as if the run had used up
    the rest. */
void trunnelLimitIdsForTesting(std::int32_t count);
/** Entries the endpoint table holds for peers of other processes: their endpoints, accepted links and
    blocks of ids resting before reuse. */
std::size_t trunnelNetworkEntriesForTesting();
/** Whether the transport thread runs. */
bool trunnelTransportRunningForTesting();
/** The TCP links open or connecting. */
std::size_t trunnelOpenLinksForTesting();
/** Hands fd, a connected socket, to the admission of accepted connections as one accepted just as a reset
    closed the acceptor; returns once the transport thread took it. */
void trunnelAdmitAfterAcceptorClosedForTesting(int fd);
/** The record of the output of the open link whose peer is at peerPort (TcpLink.h): when it last moved,
    from which its deadlines count, and what its socket took. Not open while no such link is open. */
trunnel::LinkOutputRecord trunnelLinkOutputForTesting(std::uint16_t peerPort);
/** Forgets every endpoint, subscription, listener, error handler and queued packet, closes every link,
    acceptor and the discovery socket, waits for the transport thread (and lets it start again after
    trunnelShutDown), and restores the default report
    function, local name and transport options; ids keep counting, so none is reused. Main thread only. */
void trunnelResetForTesting();

} // namespace tz
