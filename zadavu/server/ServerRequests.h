// ServerRequests: what a server root does with the packets and requests its clients send — the dispatch by
// code, parameter packets, attribute messages (method calls, menus, a client's own state) and file requests
// — with the refusals told once a second a link, the main thread's time charged to each peer address, and
// the large messages read off the main thread.
#pragma once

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
    std::int32_t handlePacket(const TrunnelContext* context, const void* packet);
    /** "PV", "PS", "PC", "PE", "PI", "PM". */
    void onParameterPacket(const void* packet, std::size_t length);
    /** An attribute message. */
    void onMessage(const TrunnelContext* context, const void* packet, std::size_t length);
    /** "FR", answered by "FD". */
    void onFileRequest(const void* packet, std::size_t length);
    /** The message target for a "url" (empty: the root); only descends. Null when nothing matches. No new
        reference. */
    Object* resolveTarget(const String& url);
    /** "Synchronize" (from a client), "UpdateMenu" and "InvokeMenu" sent to the root; false for any other
        message. */
    bool serveNotification(IMessage& message);
    /** Tells the refusals a second old, forgets the links quiet for a second and the addresses whose time
        spent has gone off. */
    void idleStep();

    const ClientMessageLimits& getClientMessageLimits() const { return clientLimits; }
    void setClientMessageLimits(const ClientMessageLimits& limits) { clientLimits = limits; }

    // LargeMessages::Owner
    std::int64_t now() const override;
    const ServerClient* findClient(std::int32_t clientId) const override;
    MessageAttributes::KindLimits clientKindLimits() const override;
    /** What is done with a client's message made into a list. */
    void serveMessage(MessageAttributes& message) override;
    void servePacket(const TrunnelContext* context, const void* packet) override;
    void refreshClient(std::int32_t clientId) override;
    void chargeAddress(const std::string& address, std::int64_t ms) override;
    void noteDropped(std::uint64_t link, std::int32_t senderId, std::uint64_t count,
                     const std::string& reason) override;
    ServerRootComponent& stateRoot() override;

private:
    /** handlePacket, the refusals counted in drops. */
    std::int32_t handleCountedPacket(const TrunnelContext* context, const void* packet);
    /** Whether a parameter packet from senderId may change parameter (published, writable, from a client,
        enabled unless it ends an edit); the client's lastSeen renewed when it may. */
    bool admitChange(IParameter& parameter, std::int32_t senderId, bool endsEdit);
    /** The client's lastSeen renewed for a change it sent. */
    void renewSender(ServerClient& client) const;
    /** A client's "Synchronize" read from body as its events come: true when done with (applied or
        dropped), false when the body turned out to be another message or to be for a target that is
        no component (then it is made into a list as any other). */
    bool applyClientState(const AttributeMessageRecord& record, const MessageAttributes::BodyText& body);
    /** Takes a client's message to read off the main thread when its text is large; false when it is
        read here. */
    bool readLater(const AttributeMessageRecord& record, const ServerClient& sender);
    /** "InvokeMethod" on target from a known sender. */
    void invokeMethod(Object& target, const MessageAttributes& message);
    /** "UpdateMenu" / "InvokeMenu" from a known sender. */
    void serveMenu(const MessageAttributes& message, bool update);

    ServerRootComponent& root;
    ClientMessageLimits clientLimits;
    /** While a value packet read over a link is handled: when the link read it (coarse system ticks), the
        sender's sign of life; 0 otherwise (admitChange reads the clock). */
    std::int64_t valueReceivedAt = 0;
    /** Packets refused by link (0: this process), told at most once a second a link. */
    std::unordered_map<std::uint64_t, DropLine> dropLines;
    DecodingShares shares;
    /** Made with the first large message. */
    std::unique_ptr<LargeMessages> largeMessages;
};

} // namespace tz
