// ServerRequests: what a server root does with the packets and requests its clients send — the dispatch by
// code, parameter packets, attribute messages (method calls, menus, a client's own state) and file requests
// — with the refusals told once a second a link, the main thread's time charged to each peer address, and
// the large messages read off the main thread.
#pragma once

#include "platform/system/threads/MainThread.h"
#include "zadavu/protocol/DropLine.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/server/DecodingShares.h"
#include "zadavu/server/LargeMessages.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace tz {

class IMessage;
class IParameter;
class Object;
class ServerRootComponent;
class String;
struct ServerClient;

/** The root's packet operations, which a subclass may override (onParameterPacket, onMessage,
    onFileRequest, onPacketMI, onPacketTC, onPacketBO, resolveTarget, afterSend, now, clientOrigin), are
    called through the root. Main thread. */
class ServerRequests final : public LargeMessages::Owner {
public:
    /** What one message from a subscribed client may hold, by kind: the bytes of its text (inflated) and
        its elements. A client's Synchronize carries its state of the whole tree (the host model's is
        about 305,000 elements and 4.2 MiB of JSON at most); every other request, InvokeMethod with its
        arguments included, a few values. A message past its kind's bounds is refused before the rest of
        it is inflated or parsed, so none holds much memory or the main thread for long. */
    struct ClientMessageLimits {
        std::int64_t synchronizeBytes = std::int64_t{8} << 20;
        std::int64_t synchronizeElements = 640000;
        std::int64_t otherBytes = std::int64_t{256} << 10;
        std::int64_t otherElements = 16384;
    };

    explicit ServerRequests(ServerRootComponent& root);
    /** other's message limits; nothing else is shared. */
    ServerRequests(ServerRootComponent& root, const ServerRequests& other);
    ServerRequests(const ServerRequests&) = delete;
    ServerRequests& operator=(const ServerRequests&) = delete;
    ~ServerRequests() override;

    /** Dispatch by code, afterSend after every packet; the refusals counted, told once a second a link. 0,
        or the manager's answer for packets handed on to it. */
    std::int32_t handlePacket(const TrunnelContext* context, const void* packet) TZ_REQUIRES(theMainThread);
    /** "PV", "PS", "PC", "PE", "PI", "PM". */
    void onParameterPacket(const void* packet, std::size_t length) TZ_REQUIRES(theMainThread);
    /** An attribute message. */
    void onMessage(const TrunnelContext* context, const void* packet, std::size_t length)
        TZ_REQUIRES(theMainThread);
    /** "FR", answered by "FD". */
    void onFileRequest(const void* packet, std::size_t length) TZ_REQUIRES(theMainThread);
    /** The message target for a "url" (empty: the root); only descends. Null when nothing matches. No new
        reference. */
    Object* resolveTarget(const String& url) TZ_REQUIRES(theMainThread);
    /** "Synchronize" (from a client), "UpdateMenu" and "InvokeMenu" sent to the root; false for any other
        message. */
    bool serveNotification(IMessage& message) TZ_REQUIRES(theMainThread);
    /** Tells the refusals a second old, forgets the links quiet for a second and the addresses whose time
        spent has gone off. */
    void idleStep() TZ_REQUIRES(theMainThread);

    const ClientMessageLimits& getClientMessageLimits() const TZ_REQUIRES(theMainThread) {
        return clientLimits;
    }
    void setClientMessageLimits(const ClientMessageLimits& limits) TZ_REQUIRES(theMainThread) {
        clientLimits = limits;
    }

    // LargeMessages::Owner
    std::int64_t now() const override;
    const ServerClient* findClient(std::int32_t clientId) const override TZ_REQUIRES(theMainThread);
    MessageAttributes::KindLimits clientKindLimits() const override TZ_REQUIRES(theMainThread);
    /** What is done with a client's message made into a list. */
    void serveMessage(MessageAttributes& message) override TZ_REQUIRES(theMainThread);
    void servePacket(const TrunnelContext* context, const void* packet) override TZ_REQUIRES(theMainThread);
    void refreshClient(std::int32_t clientId) override TZ_REQUIRES(theMainThread);
    void chargeAddress(const std::string& address, std::int64_t ms) override TZ_REQUIRES(theMainThread);
    void noteDropped(std::uint64_t link, std::int32_t senderId, std::uint64_t count,
                     const std::string& reason) override TZ_REQUIRES(theMainThread);
    ServerRootComponent& stateRoot() override;

private:
    /** handlePacket, the refusals counted in drops. */
    std::int32_t handleCountedPacket(const TrunnelContext* context, const void* packet)
        TZ_REQUIRES(theMainThread);
    /** Whether a parameter packet from senderId may change parameter (published, writable, from a client,
        enabled unless it ends an edit); the client's lastSeen renewed when it may. */
    bool admitChange(IParameter& parameter, std::int32_t senderId, bool endsEdit) TZ_REQUIRES(theMainThread);
    /** The client's lastSeen renewed for a change it sent. */
    void renewSender(ServerClient& client) const TZ_REQUIRES(theMainThread);
    /** A client's "Synchronize" read from body as its events come: true when done with (applied or
        dropped), false when the body turned out to be another message or to be for a target that is
        no component (then it is made into a list as any other). */
    bool applyClientState(const AttributeMessageRecord& record, const MessageAttributes::BodyText& body)
        TZ_REQUIRES(theMainThread);
    /** Takes a client's message to read off the main thread when its text is large; false when it is
        read here. */
    bool readLater(const AttributeMessageRecord& record, const ServerClient& sender)
        TZ_REQUIRES(theMainThread);
    /** "InvokeMethod" on target from a known sender. */
    void invokeMethod(Object& target, const MessageAttributes& message) TZ_REQUIRES(theMainThread);
    /** "UpdateMenu" / "InvokeMenu" from a known sender. */
    void serveMenu(const MessageAttributes& message, bool update) TZ_REQUIRES(theMainThread);

    ServerRootComponent& root;
    ClientMessageLimits clientLimits TZ_GUARDED_BY(theMainThread);
    /** While a value packet read over a link is handled: when the link read it (coarse system ticks), the
        sender's sign of life; 0 otherwise (admitChange reads the clock). */
    std::int64_t valueReceivedAt TZ_GUARDED_BY(theMainThread) = 0;
    /** Packets refused by link (0: this process), told at most once a second a link. */
    std::unordered_map<std::uint64_t, DropLine> dropLines TZ_GUARDED_BY(theMainThread);
    DecodingShares shares;
    /** Made with the first large message. */
    std::unique_ptr<LargeMessages> largeMessages TZ_GUARDED_BY(theMainThread);
};

} // namespace tz
