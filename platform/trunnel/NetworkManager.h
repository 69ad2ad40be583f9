// The network library: endpoints, servers, discovery and packet transport, in-process and over TCP.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tz {

// ---- Records handed across the library's interface (plain memory, integers little-endian) ----

/** A packet code from its two letters: the first letter in bits 8-15 ("JM" is 0x4A4D). */
constexpr std::int32_t trunnelCode(char first, char second) {
    return static_cast<std::int32_t>((static_cast<std::uint8_t>(first) << 8) |
                                     static_cast<std::uint8_t>(second));
}

/** Every packet starts with this 16-byte header: code, size word (the record's byte count, header
    included), sender id, target id. The transport reads it byte-wise; the protocol owns its own type. */
inline constexpr std::int32_t kTrunnelHeaderSize = 16;
/** Records of these codes carry a separate body: its address (8 bytes) at 16 and its byte count (uint32)
    at 24; the record is at least 32 bytes. The transport copies the body and points its copy's record at
    the copied bytes. */
inline constexpr std::int32_t kTrunnelBodyAddressOffset = 16;
inline constexpr std::int32_t kTrunnelBodyLengthOffset = 24;
inline constexpr std::int32_t kTrunnelBodyRecordSize = 32;
/** Whether records of code carry a body ("JM", "UB", "ZM", "ZB" and "BO"). */
constexpr bool trunnelCodeHasBody(std::int32_t code) {
    // Asked several times for every packet, and mostly of codes without a body: one test of the second
    // letter's low five bits (those of B, M and O) rules out most of them before the codes are compared.
    constexpr std::uint32_t kSecondLetters = 1u << ('B' & 31) | 1u << ('M' & 31) | 1u << ('O' & 31);
    if (((kSecondLetters >> (code & 31)) & 1u) == 0) return false;
    return code == trunnelCode('J', 'M') || code == trunnelCode('U', 'B') || code == trunnelCode('Z', 'M') ||
           code == trunnelCode('Z', 'B') || code == trunnelCode('B', 'O');
}

/** Largest record (size word) and body that send accepts. */
inline constexpr std::int32_t kTrunnelMaxRecordSize = 1 << 20;
inline constexpr std::uint32_t kTrunnelMaxBodySize = 64u << 20;

/** Service record: what a server announces (48 bytes). Texts are NUL-terminated UTF-8; the library keeps
    its own copies, so the caller's texts need to live only for the call that hands the record over. */
struct TrunnelServiceRecord {
    std::int32_t size = 48;
    std::int32_t reserved1 = 0;
    const char* name = nullptr; ///< service name, or name "/" version
    const char* category = nullptr;
    const char* classId = nullptr;      ///< UID text, or null
    const char* persistentId = nullptr; ///< or null
    std::uint32_t flags = 0;
    std::uint32_t reserved2 = 0;
};

/** Server-information record (144 bytes), filled by getServerInfo. */
struct TrunnelServerInfo {
    std::int32_t size = 144;
    std::int32_t serverContext = 0; ///< 2 for a server inside this process
    char hostAddress[64] = {};
    char hostName[64] = {};
    std::uint16_t port = 0;
    std::uint16_t reserved = 0;
    std::uint32_t flags = 0;
};

/** Error record given to an error handler (24 bytes; the first four bytes carry its size and are not
    read by receivers). The text lives only for the reportError call. */
struct TrunnelErrorRecord {
    std::int32_t size = 24;
    std::int32_t code = 0;
    const char* address = nullptr; ///< host address, NUL-terminated UTF-8
    std::uint16_t port = 0;
    std::uint8_t local = 0; ///< non-zero when the report concerns services on this machine
    std::uint8_t reserved[5] = {};
};

/** Error codes of error records. */
inline constexpr std::int32_t kTrunnelErrorLinkLost = 1003;
inline constexpr std::int32_t kTrunnelErrorRefused = 1004;

/** serverContext of a server inside this process. */
inline constexpr std::int32_t kTrunnelInProcessContext = 2;

/** Results of the library's operations (0 is success). */
enum TrunnelResult : std::int32_t {
    kTrunnelOk = 0,
    kTrunnelInvalidArgument = 1, ///< null packet or handler, size word below 16 or over the record limit
    kTrunnelBodyTooLarge = 2,
    kTrunnelUnknownEndpoint = 3, ///< no endpoint with that id (the packet is dropped with a report line)
    kTrunnelAlreadyRegistered = 4,
    kTrunnelNotRunning = 5,
    kTrunnelQueueFull = 6,    ///< the link still connects and holds as many packets as it may
    kTrunnelIdsExhausted = 7, ///< no endpoint id is left in this run
    /** start: the in-process route and the exports run, but discovery could not open its socket
        (trunnelDiscoveryFailure says why); a later start tries again. */
    kTrunnelDiscoveryUnavailable = 8,
};

static_assert(sizeof(TrunnelServiceRecord) == 48);
static_assert(offsetof(TrunnelServiceRecord, name) == 8 && offsetof(TrunnelServiceRecord, flags) == 40);
static_assert(sizeof(TrunnelServerInfo) == 144);
static_assert(offsetof(TrunnelServerInfo, hostName) == 72 && offsetof(TrunnelServerInfo, port) == 136 &&
              offsetof(TrunnelServerInfo, flags) == 140);
static_assert(sizeof(TrunnelErrorRecord) == 24);
static_assert(offsetof(TrunnelErrorRecord, code) == 4 && offsetof(TrunnelErrorRecord, address) == 8 &&
              offsetof(TrunnelErrorRecord, port) == 16 && offsetof(TrunnelErrorRecord, local) == 18);

/** What the library tells a packet handler about a delivery; the program passes it on to the managers' own
    packet entries, and may read when its packet was read. */
struct TrunnelContext {
    std::int32_t endpointId = 0; ///< the receiving endpoint
    std::int32_t route = 0;      ///< 0: in-process, 1: over a TCP link
    /** Over a TCP link: the coarse system ticks (ZorvGetCoarseSystemTicks) when its bytes were read, a
        sign of life of the sender that spares the handler a clock reading; 0 in-process. */
    std::int64_t receivedAt = 0;
};

// ---- Interfaces the library calls ----

/** Receives the packets addressed to an endpoint, always on the main thread. packet points at the record
    (header first, size word bytes long; a body-carrying record's body address points at the received
    bytes); both are valid only during the call. */
class ITrunnelPacketHandler {
public:
    virtual std::int32_t handlePacket(const TrunnelContext* context, const void* packet) = 0;

protected:
    virtual ~ITrunnelPacketHandler() = default;
};

/** Discovery reports; called on the library's transport thread, never the main thread. The record and its
    texts live only for the call. */
class ITrunnelDiscoveryListener {
public:
    virtual void serverAvailable(std::int32_t serverId, const TrunnelServiceRecord* record) = 0;
    virtual void serverUnavailable(std::int32_t serverId) = 0;
    virtual void serverChanged(std::int32_t serverId) = 0;

protected:
    virtual ~ITrunnelDiscoveryListener() = default;
};

/** Error reports; called on the library's transport thread. */
class ITrunnelErrorHandler {
public:
    virtual void reportError(const TrunnelErrorRecord* record) = 0;

protected:
    virtual ~ITrunnelErrorHandler() = default;
};

// ---- The library ----

/** The network manager, operations in the order of its interface. Handlers and listeners are not owned:
    their owners remove them before they go.

    In-process route: endpoint ids (servers and clients alike) are positive and never reused in a run.
    send copies the record and body before it returns and queues them; queued packets reach their handler
    only on the main thread, from idle() or when the signal handler's queue is pumped, never inside send,
    in sending order. A packet whose target is gone by then is dropped with a report line. Discovery and
    error reports come from the transport thread.

    Network route (only when the transport options enable it): servers of other processes, found by
    discovery (tests may add them by hand), get local ids; setSubscription opens one TCP link per such
    server, and packets to it travel as frames. Servers of this process are reachable from the network only
    when the options export them. Ids are mapped at the boundary: a remote endpoint gets a local id here
    (given to another only 60 s after its link closed), and replies to it carry its own id again on the
    wire. The links are neither authenticated nor encrypted: any peer that reaches an exported server can
    subscribe and send requests. */
class INetworkManager {
public:
    /** The library's handling of a packet no program handler takes; answers 0. */
    virtual std::int32_t handlePacket(const TrunnelContext* context, const void* packet) = 0;
    /** Starts discovery (0 = started). */
    virtual std::int32_t start(std::int32_t mode) = 0;
    virtual void stop() = 0;
    /** Accepted once at start-up (the program gives 0, 0, 2); the values mean nothing to this library. */
    virtual void configure(std::int32_t reserved1, std::int32_t reserved2, std::int32_t reserved3) = 0;
    /** The host name given for servers of this process (ASCII); "" or null: the machine's name. A change
        reports serverChanged for every running server. */
    virtual void setLocalName(const char* name) = 0;
    virtual void setDiscoveryMode(std::int32_t mode) = 0;
    /** Also reports (from the transport thread) every server already running. */
    virtual void addListener(ITrunnelDiscoveryListener* listener) = 0;
    /** Returns once no report to listener is running (unless called from inside one), so the listener may
        go right after. */
    virtual void removeListener(ITrunnelDiscoveryListener* listener) = 0;
    /** Registers handler as a server endpoint, writes its id to *serverId and announces record to the
        listeners; 0 = serving. The last two values (the host gives 1, 0) mean nothing to this library. */
    virtual std::int32_t startServer(std::int32_t* serverId, ITrunnelPacketHandler* handler,
                                     const TrunnelServiceRecord* record, std::int32_t reserved1,
                                     std::int32_t reserved2) = 0;
    /** Withdraws the server of handler: announces it gone and reports 1003 to each subscriber. Like
        removePacketHandler, returns once no delivery to handler runs, unless called from inside one. */
    virtual void stopServer(ITrunnelPacketHandler* handler) = 0;
    virtual std::int32_t addPacketHandler(std::int32_t* endpointId, ITrunnelPacketHandler* handler) = 0;
    /** Returns once no delivery to handler runs, unless called from inside one (its owner may free it). */
    virtual void removePacketHandler(ITrunnelPacketHandler* handler) = 0;
    /** Queues a copy of packet for its target; refuses a null packet, a size word below 16 or above the
        record limit, and a body above the body limit; a target that is not registered is refused with
        kTrunnelUnknownEndpoint and a report line. timeContextFlag (1 for time-context packets) changes
        nothing here. */
    virtual std::int32_t send(const void* packet, std::int32_t timeContextFlag) = 0;
    /** A subscription of endpointId to serverId; activating one to a server that is not running reports
        1004. */
    virtual void setSubscription(std::int32_t endpointId, std::int32_t serverId, std::int32_t flags,
                                 bool active, bool wasActive) = 0;
    /** Delivers the queued packets (main thread only). */
    virtual void idle() = 0;
    /** Fills info for serverId (any thread); leaves it as it is for an unknown id. */
    virtual std::int32_t getServerInfo(TrunnelServerInfo* info, std::int32_t serverId) = 0;
    /** Nothing to do: the in-process list is always current. */
    virtual void rescan(std::int32_t mode) = 0;
    virtual void setErrorHandler(ITrunnelErrorHandler* handler) = 0;
    /** Returns once no report to handler is running (see removeListener). */
    virtual void removeErrorHandler(ITrunnelErrorHandler* handler) = 0;
    /** Reports 1003 for each active subscription. */
    virtual void simulateErrors() = 0;
    /** 1 for a client endpoint of this process or of another process on this machine, else 0. */
    virtual std::int32_t queryClient(std::int32_t clientId) = 0;

protected:
    virtual ~INetworkManager() = default;
};

/** File transfers: takes "FA", "FD" and "FS" (answering 0) and the end of an endpoint's transfers. */
class IFileTransferManager {
public:
    virtual std::int32_t handlePacket(const TrunnelContext* context, const void* packet) = 0;
    virtual void endTransfers(std::int32_t endpointId, bool timedOut) = 0;

protected:
    virtual ~IFileTransferManager() = default;
};

/** The process-wide network manager; never null, never released. */
INetworkManager* UCGetNetworkManager();
/** The file-transfer manager of manager (the process-wide one); never null. */
IFileTransferManager* UCGetFileTransferManager(INetworkManager* manager);
/** A diagnostic line of the library (printf format; level is 0). Any thread. */
void UCReportMessage(std::int32_t level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
/** Receives each diagnostic text (without line end), on the reporting thread; an empty function restores
    the default, the debug output. */
void UCSetReportFunction(std::function<void(const char* text)> function);

// ---- The network route (its options: TransportOptions.h) ----

/** The TCP port exported servers are reached on; 0 while none is exported. */
std::uint16_t trunnelExportPort();
/** The UDP port discovery listens on; 0 while it does not run. */
std::uint16_t trunnelDiscoveryPort();
/** Why the last start could not start discovery, in words for a user; empty when it runs. Main thread. */
std::string trunnelDiscoveryFailure();
/** A server of this process took the subscription of clientId: when that is an endpoint of another
    process, its link is kept past the time a link has to subscribe in, and no longer gives way to a new
    connection while the links are at their cap. */
void trunnelClientSubscribed(std::int32_t clientId);
/** Where the packets of a client endpoint come from: the link (a number no other link of the process had)
    and its peer's address; link 0 and no address for an endpoint of this process, or one not known. */
struct TrunnelClientOrigin {
    std::uint64_t link = 0;
    std::string address;
};
TrunnelClientOrigin trunnelClientOrigin(std::int32_t clientId);
/** The links of a peer address (as trunnelClientOrigin gives it), open or to come, read nothing for the next
    ms: what it sends waits in their sockets, where TCP holds the peer back. For a peer that took more than
   its share of this process's time; a hold that ends later stands. Any thread. */
void trunnelHoldReading(const std::string& address, std::int64_t ms);
/** During the delivery of packet to its handler (main thread, in the handler's call): keeps the packet's body
    past the delivery without a copy; the record's body address points at it for as long as the answer is
    held. A large body that came over a link counts meanwhile against the room all links' frames share
    (TransportOptions::framesInProgressCap): links wait in their sockets rather than the process holding more.
    Null for another packet than the one delivered, or one without a body. */
std::shared_ptr<const void> trunnelKeepBody(const void* packet);
/** Ends the network route for the rest of the run: discovery stops, every link and the acceptor close (no
    report of it), and the transport thread has ended when it returns; it does not start again (start
    answers kTrunnelNotRunning). The in-process route serves on. A program calls it before it returns from
    main, so that nothing of the route runs while the process's statics go. Main thread. */
void trunnelShutDown();

} // namespace tz
