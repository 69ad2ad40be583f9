// LargeMessages: a server's reassembly of the large messages its clients send over links — each read off the
// main thread, a client's state kept as the events it is made of and applied in slices of the main thread,
// and the packets of its link kept meanwhile and served after it, in the order sent.
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"
#include "platform/trunnel/NetworkManager.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/PacketHeader.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tz {

class ClientStateEvents;
class IThreadPool;
class LargeMessageRead;
class ServerRootComponent;
struct ServerClient;

/** A client's message over a link whose text is larger than kInlineBytes is read off the main thread, into
    the events a client's state is made of (what else it may be, the main thread makes into a list once
    read, within the small bounds of other messages); its changes are then applied on the main thread in
    slices of kSliceMs, links taking turns. Until that is done, the packets of the clients of its link wait,
    copied, so that each is served in the order sent (while fewer than kWaitingBytes of a link wait; past
    that they are dropped). The time taken on either thread is charged to the link's address. Main thread,
    but for the reads, which run on a pool of its own, made with it. */
class LargeMessages {
public:
    static constexpr std::int64_t kInlineBytes = std::int64_t{64} << 10;
    static constexpr std::int64_t kSliceMs = 8;
    static constexpr std::size_t kWaitingBytes = std::size_t{1} << 20;

    /** What the reassembly asks of the server it works for (the root's requests; tests fake it). */
    class Owner {
    public:
        virtual ~Owner() = default;
        /** The server's clock (system ticks). */
        virtual std::int64_t now() const = 0;
        /** The record of clientId, or null. */
        virtual const ServerClient* findClient(std::int32_t clientId) const = 0;
        /** The limits of a subscribed client's message, by kind. */
        virtual MessageAttributes::KindLimits clientKindLimits() const = 0;
        /** Serves a client's message made into a list. */
        virtual void serveMessage(MessageAttributes& message) = 0;
        /** Serves a packet that waited, as the transport would have handed it over. */
        virtual void servePacket(const TrunnelContext* context, const void* packet) = 0;
        /** The client's sign of life, for a state of it applied. */
        virtual void refreshClient(std::int32_t clientId) = 0;
        /** Adds ms of some thread's time to what a peer address spent. */
        virtual void chargeAddress(const std::string& address, std::int64_t ms) = 0;
        /** count packets of senderId over link refused, the last for reason. */
        virtual void noteDropped(std::uint64_t link, std::int32_t senderId, std::uint64_t count,
                                 const std::string& reason) = 0;
        /** The root whose tree the clients' states are applied to. */
        virtual ServerRootComponent& stateRoot() = 0;
    };

    /** With a pool of its own for the reads; null when none could be made. */
    static std::unique_ptr<LargeMessages> create(Owner& owner);
    /** Nothing it posted arrives after this, and the pool's thread is done with its reads once the pool
        goes. */
    ~LargeMessages();
    LargeMessages(const LargeMessages&) = delete;
    LargeMessages& operator=(const LargeMessages&) = delete;

    /** Whether a message from sender is one to read off the main thread: it came over a link, and its text
        is larger than what is read on the main thread (a deflated one is inflated that far to tell). */
    static bool takes(const AttributeMessageRecord& record, const ServerClient& sender);
    /** Takes a client's message that it takes (takes) to read off the main thread; false when it is to be
        read here after all. */
    bool readLater(const AttributeMessageRecord& record, const ServerClient& sender)
        TZ_REQUIRES(theMainThread);
    /** Keeps a copy of packet (read as header) when its sender's link has a large message being read or
        applied, or drops it when no more fit; false when it is served now. */
    bool waitBehind(const TrunnelContext* context, const void* packet, const PacketHeader& header)
        TZ_REQUIRES(theMainThread);
    /** A turn of the main thread for the large messages read, the links in turn, for about kSliceMs. The
        turns come by themselves, posted to the main thread's queue. */
    void serveTurn() TZ_REQUIRES(theMainThread);

private:
    /** A packet that waits behind its link's large message: record and body copied. */
    struct WaitingPacket {
        TrunnelContext context;
        bool hasContext = false;
        std::vector<std::uint64_t> record; // aligned as the transport delivers it
        std::vector<std::uint8_t> body;
        std::size_t counted = 0; // what it counts against the bytes that may wait
    };
    /** A link's large message and the packets that wait behind it. */
    struct Link {
        std::string address; // its peer's, charged for the time its messages take
        ObjectRef<LargeMessageRead> read;
        MutableCString options; // the sender's, while its state is handed on and applied
        std::unique_ptr<ClientStateEvents> events;
        bool applying = false;
        std::deque<WaitingPacket> waiting;
        std::size_t waitingBytes = 0;
        bool replaying = false; // its waiting packets are being served
    };
    class Turns;

    explicit LargeMessages(Owner& owner);
    static bool isLargeText(const AttributeMessageRecord& record);
    /** Serves link's large message read and then the packets that waited behind it while goOn answers
        true; true when done with them. */
    bool serveLargeMessage(std::uint64_t link, const std::function<bool()>& goOn) TZ_REQUIRES(theMainThread);
    void postTurn() TZ_REQUIRES(theMainThread);

    Owner& owner;
    ObjectRef<IThreadPool> pool;
    /** Where the pool's reports and the main thread's further turns arrive. */
    ObjectRef<Turns> turns;
    std::map<std::uint64_t, Link> links TZ_GUARDED_BY(theMainThread);
    std::uint64_t
        nextLink TZ_GUARDED_BY(theMainThread) = 0; // links take turns: the first at or after it serves first
    bool turnPosted TZ_GUARDED_BY(theMainThread) = false;
    std::uint64_t
        dropped TZ_GUARDED_BY(theMainThread) = 0; // packets that found no room to wait, for the report lines
};

} // namespace tz
