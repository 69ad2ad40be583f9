/*
 * Keeps one client endpoint's link to a host: it registers for packets, subscribes to one server
 * at a time, sorts what arrives by packet code and stamps outgoing packets with both endpoint ids.
 * State packets pass a sender check before they reach their handler, and attribute messages are
 * split further by name into call replies, subscription news and notifications for a target
 * object. The server id ties it together: zero means no server, which blocks sending and makes
 * state packets be refused. A small list of recent edits, kept oldest first, tells whether a
 * parameter is still held off.
 */
#include "zadavu/client/ClientConnection.h"

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/url/ObjectTable.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/components/ComponentInterfaces.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/Subject.h"
#include "platform/system/DeviceInfo.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/Packet.h"
#include "zadavu/protocol/PacketDrops.h"
#include "zadavu/protocol/ParameterPackets.h"
#include "zadavu/protocol/PendingCall.h"

#include <cstring>

namespace tz {

// ---- RecentEdits ---------------------------------------------------------------------------------------

void RecentEdits::record(IParameter* parameter, std::int64_t tick) {
    // Recording a parameter again moves it to the end with the new tick, so it appears once at
    // most and index 0 is the oldest edit. When the list is full, that oldest entry makes room.
    if (!parameter) return;
    forget(parameter);
    if (used == kCapacity) removeAt(0);
    entries[static_cast<std::size_t>(used)].parameter.assign(parameter);
    entries[static_cast<std::size_t>(used)].tick = tick;
    ++used;
}

void RecentEdits::forget(IParameter* parameter) {
    // Runs from the end because removeAt moves later entries down by one; going forwards would
    // skip the entry that slides into the freed place.
    for (std::int32_t index = used - 1; index >= 0; --index)
        if (entries[static_cast<std::size_t>(index)].parameter.get() == parameter) removeAt(index);
}

bool RecentEdits::isHeldOff(const IParameter* parameter, std::int64_t now) const {
    const Entry* entry = find(parameter);
    return entry && entry->holdsOffAt(now);
}

// The pointer leads into the entries array, so it is good only until the next record, forget or
// clear. Null stands for a null parameter or one that was not recorded.
const RecentEdits::Entry* RecentEdits::find(const IParameter* parameter) const {
    if (!parameter) return nullptr;
    for (std::int32_t index = 0; index < used; ++index)
        if (entries[static_cast<std::size_t>(index)].parameter.get() == parameter)
            return &entries[static_cast<std::size_t>(index)];
    return nullptr;
}

void RecentEdits::clear() {
    // Overwrites the used entries instead of just resetting the count, so none of them goes on
    // holding a parameter.
    for (std::int32_t index = 0; index < used; ++index)
        entries[static_cast<std::size_t>(index)] = Entry();
    used = 0;
}

// Closes the gap and keeps the order; index must be below used. With four entries, removing index
// 1 moves 2 to 1 and 3 to 2, and slot 3 is then reset.
void RecentEdits::removeAt(std::int32_t index) {
    for (std::int32_t next = index + 1; next < used; ++next)
        entries[static_cast<std::size_t>(next - 1)] = std::move(entries[static_cast<std::size_t>(next)]);
    --used;
    entries[static_cast<std::size_t>(used)] = Entry();
}

// ---- ClientConnection ----------------------------------------------------------------------------------

namespace {

constexpr const char* kSubscribe = "Subscribe";
constexpr const char* kUnsubscribe = "Unsubscribe";
constexpr const char* kMethodResponse = "MethodResponse";
constexpr const char* kSubscriptionReply = "SubscriptionReply";
constexpr const char* kSubscriptionLost = "SubscriptionLost";

// Returns an empty string when the system call writes nothing for the key.
String systemInformation(const char* key) {
    std::string value;
    ZorvGetSystemInformation(key, value);
    return String::fromUTF8(value);
}

} // namespace

// The file transfer manager is obtained from the network manager, so networkManager has to be
// declared before fileTransferManager in the class: members are initialized in that order, not in
// the order written here.
ClientConnection::ClientConnection(const String& clientName, const String& clientInternalName)
    : networkManager(UCGetNetworkManager()), fileTransferManager(UCGetFileTransferManager(networkManager)),
      clientName(clientName), clientInternalName(clientInternalName) {
    // Passes localId by address to be filled in, so it has to come before the drop line, which is
    // labelled with that id.
    networkManager->addPacketHandler(&localId, this);
    dropLine = DropLine("endpoint", "connection", static_cast<std::uint64_t>(localId));
    clientType = systemInformation(kSystemDeviceModel);
    clientIdentifier = systemInformation(kSystemDeviceIdentifier);
    clientDescription = toTrimmedAscii(String::fromUTF8(ZorvGetComputerName()));
}

// The network manager was given a plain pointer to this object and must not keep it any longer
// than the object lives.
ClientConnection::~ClientConnection() { networkManager->removePacketHandler(this); }

std::int32_t ClientConnection::handlePacket(const TrunnelContext* context, const void* packet) {
    TZ_ASSERT_MAIN_THREAD();
    // A host's bad packets at full speed would be a warning each: counted, and told once a second.
    const PacketDrops refused;
    PacketHeader header;
    // A null packet or an unreadable header is answered with 0 and not dispatched. The drop count
    // below still runs, with the header as far as it was filled.
    const std::int32_t result = packet && PacketHeader::read(packet, PacketHeader::kSize, header)
                                    ? dispatchPacket(context, packet, header)
                                    : 0;
    if (refused.count() > 0)
        dropLine.note(header.senderId, refused.count(), refused.lastReason(), getTicks());
    return result;
}

std::int32_t ClientConnection::dispatchPacket(const TrunnelContext* context, const void* packet,
                                              const PacketHeader& header) {
    // The transport hands over exactly the size word's bytes (at least a header).
    const std::size_t length =
        header.size < PacketHeader::kSize ? PacketHeader::kSize : static_cast<std::size_t>(header.size);
    // Runs ahead of the switch so that no state handler sees a packet from another endpoint. File
    // transfer and unlisted codes are not covered and go on to their managers, whose result is
    // returned.
    if (isServerPacketCode(header.code) && !isFromServer(header)) return 0;
    switch (header.code) {
    case PacketCode::kMeterB:
    case PacketCode::kMeterR:
    case PacketCode::kMeterS:
        handleMeterPacket(packet, length);
        return 0;
    case PacketCode::kApplicationLR:
        handleLRPacket(packet, length);
        return 0;
    case PacketCode::kApplicationDB:
        handleDBPacket(packet, length);
        return 0;
    case PacketCode::kApplicationBO:
        handleEventListPacket(packet, length);
        return 0;
    case PacketCode::kJsonMessage:
    case PacketCode::kUBJsonMessage:
    case PacketCode::kZippedJsonMessage:
    case PacketCode::kZippedUBJsonMessage:
        handleAttributeMessage(packet, length);
        return 0;
    case PacketCode::kParamValue:
    case PacketCode::kParamString:
    case PacketCode::kParamColor:
    case PacketCode::kParamList:
    case PacketCode::kParamRange:
        handleParameterPacket(packet, length);
        return 0;
    case PacketCode::kTime:
        handleTimePacket(packet, length);
        return 0;
    case PacketCode::kFileTransferA:
    case PacketCode::kFileTransferD:
    case PacketCode::kFileTransferS:
        return fileTransferManager->handlePacket(context, packet);
    default:
        return networkManager->handlePacket(context, packet);
    }
}

// Has to be kept in step with the switch in dispatchPacket: a state code handled there but missing
// here would reach its handler without the sender check.
bool ClientConnection::isServerPacketCode(std::int32_t code) {
    switch (code) {
    case PacketCode::kMeterB:
    case PacketCode::kMeterR:
    case PacketCode::kMeterS:
    case PacketCode::kApplicationLR:
    case PacketCode::kApplicationDB:
    case PacketCode::kApplicationBO:
    case PacketCode::kJsonMessage:
    case PacketCode::kUBJsonMessage:
    case PacketCode::kZippedJsonMessage:
    case PacketCode::kZippedUBJsonMessage:
    case PacketCode::kParamValue:
    case PacketCode::kParamString:
    case PacketCode::kParamColor:
    case PacketCode::kParamList:
    case PacketCode::kParamRange:
    case PacketCode::kTime:
        return true;
    default:
        return false;
    }
}

bool ClientConnection::isFromServer(const PacketHeader& header) const {
    // A server we left (or never subscribed to) may still send: its state is not ours to mirror.
    if (serverId != 0 && header.senderId == serverId) return true;
    // Splits the code into its two letters for the report, high byte first: 0x4142 gives "AB".
    const char code[3] = {static_cast<char>((header.code >> 8) & 0xFF), static_cast<char>(header.code & 0xFF),
                          0};
    PacketDrops::report("Packet '%s' from endpoint %d dropped: the subscribed server is %d", code,
                        header.senderId, serverId);
    return false;
}

std::int64_t ClientConnection::getTicks() const { return ZorvGetSystemTicks(); }

// These handlers do nothing with the packet, and dispatchPacket still answers 0 for their codes.
void ClientConnection::handleMeterPacket(const void*, std::size_t) {}
void ClientConnection::handleLRPacket(const void*, std::size_t) {}
void ClientConnection::handleDBPacket(const void*, std::size_t) {}
void ClientConnection::handleEventListPacket(const void*, std::size_t) {}
void ClientConnection::handleParameterPacket(const void*, std::size_t) {}
void ClientConnection::handleTimePacket(const void*, std::size_t) {}

void ClientConnection::handleAttributeMessage(const void* packet, std::size_t length) {
    TZ_ASSERT_MAIN_THREAD();
    ObjectRef<MessageAttributes> message = MessageAttributes::decode(packet, length);
    if (!message) return;
    // The target is looked up before the name is examined, so a message whose address finds no
    // object is dropped, even when it is a reply to a call.
    IUnknown* target = findTarget(message->getUrl());
    if (!target) return;
    const MutableCString& name = message->getName();
    // The three names that concern the connection itself are taken first. Other messages go to the
    // target, provided it is an observer.
    if (name == kMethodResponse) {
        PendingCallRegistry::instance().complete(*message);
    } else if (name == kSubscriptionReply) {
        onSubscriptionReply(*message);
    } else if (name == kSubscriptionLost) {
        onSubscriptionLost(message.get());
    } else if (ObjectRef<IObserver> observer = adoptRef(tz::queryInterface<IObserver>(target))) {
        observer->notify(nullptr, static_cast<IMessage&>(*message));
    }
}

void ClientConnection::onSubscriptionReply(MessageAttributes&) {}

void ClientConnection::onSubscriptionLost(MessageAttributes*) {
    TZ_ASSERT_MAIN_THREAD();
    // Without a server there is nothing to renew. Otherwise the same server is subscribed to again
    // with the same flags.
    if (serverId == 0) return;
    // Has to come before subscribe: calls are cancelled by endpoint pair, and the pair stays the
    // same, so a later cancel would also hit calls made under the new subscription.
    cancelPendingCalls();
    subscribe(serverId, flags);
}

// Takes the flags as an argument because subscribe builds the message before it stores the new
// ones. The wide area attribute is left out entirely when its flag is not set.
void ClientConnection::buildSubscribeMessage(MessageAttributes& message, std::int32_t connectionFlags) const {
    message.setAttribute("clientName", Variant(clientName));
    message.setAttribute("clientInternalName", Variant(clientInternalName));
    message.setAttribute("clientType", Variant(clientType));
    message.setAttribute("clientDescription", Variant(clientDescription));
    message.setAttribute("clientIdentifier", Variant(clientIdentifier));
    message.setAttribute("clientOptions", Variant(clientOptions.str()));
    message.setAttribute("clientEncoding", Variant(encoding));
    if ((connectionFlags & kWideAreaFlag) != 0) message.setAttribute("clientWANConnection", Variant(1));
}

void ClientConnection::subscribe(std::int32_t newServerId, std::int32_t newFlags) {
    TZ_ASSERT_MAIN_THREAD();
    MessageAttributes message(kSubscribe);
    buildSubscribeMessage(message, newFlags);
    flags = newFlags;
    // Must be stored before sendMessage, which addresses the packet to serverId and refuses to
    // send while it is 0.
    serverId = newServerId;
    // Gets the old value of subscribed as its last argument, so the flag may be changed only after
    // this call.
    networkManager->setSubscription(localId, serverId, flags, true, subscribed);
    subscribed = true;
    sendMessage(message, PacketCode::kJsonMessage);
}

// Leaves serverId in place, since the farewell message still needs its address. Calling
// clearServer first would make sendMessage return false and the server would not be told.
void ClientConnection::unsubscribe() {
    TZ_ASSERT_MAIN_THREAD();
    MessageAttributes message(kUnsubscribe);
    networkManager->setSubscription(localId, serverId, flags, false, subscribed);
    subscribed = false;
    sendMessage(message, PacketCode::kJsonMessage);
}

// From here on, state packets are refused and sends return false. Pending calls are found through
// serverId, so cancel them before calling this.
void ClientConnection::clearServer() {
    serverId = 0;
    flags = 0;
}

void ClientConnection::cancelPendingCalls() const {
    // Looks for an existing registry without asking for a new one; if there is none, there are no
    // calls to cancel.
    if (PendingCallRegistry* registry = PendingCallRegistry::peekInstance())
        registry->cancelCalls(localId, serverId);
}

bool ClientConnection::sendPacket(void* packet) {
    TZ_ASSERT_MAIN_THREAD();
    // Without a server the transport would only refuse the packet and report it.
    if (!packet || serverId == 0) return false;
    PacketHeader header;
    if (!PacketHeader::read(packet, PacketHeader::kSize, header)) return false;
    // Writes both ids into the caller's own buffer, replacing whatever endpoints it carried.
    header.senderId = localId;
    header.targetId = serverId;
    header.write(packet);
    return networkManager->send(packet, 0) == kTrunnelOk;
}

bool ClientConnection::sendMessage(const MessageAttributes& message, std::int32_t messageEncoding) {
    TZ_ASSERT_MAIN_THREAD();
    if (serverId == 0) return false;
    Packet packet;
    // The packet is written first and given its endpoints afterwards. A message that cannot be
    // written in the requested encoding returns false, and nothing is sent.
    if (!message.writePacket(packet, messageEncoding)) return false;
    packet.setEndpoints(localId, serverId);
    return networkManager->send(&packet.getRecord(), 0) == kTrunnelOk;
}

bool ClientConnection::runKeepAlive() {
    const std::int64_t now = getTicks();
    if (!keepAliveAllowed()) {
        // Moves the clock along while keep-alives are not allowed, so a full interval passes once
        // they are allowed again. With an interval of 1000 and a last refusal at tick 5000, the
        // first packet is due at 6000.
        lastKeepAlive = now;
        return false;
    }
    if (serverId == 0 || now - lastKeepAlive < kKeepAliveInterval) return false;
    ParamPacketBuffer packet = makeKeepAlive();
    // Set before sending, so a failed send waits for the next interval instead of being repeated
    // on each call.
    lastKeepAlive = now;
    return sendPacket(packet.data());
}

void ClientConnection::addClientOption(const char* word) {
    if (!word || !*word) return;
    const String ascii = toTrimmedAscii(String(word));
    const MutableCString text(ascii);
    // Options are stored as one string separated by spaces, so a word with a space inside would
    // count as two. Such a word is ignored, as is one with nothing left after the clean-up.
    if (text.isEmpty() || text.contains(" ")) return;
    // Whole words only: "surround" is not there because "surroundX" is.
    const char* options = clientOptions.str();
    const std::size_t length = std::strlen(text.str());
    // With "surroundX surround" stored, adding "surround" first hits index 0, where an X follows,
    // and goes on to index 10, which is a whole word, so nothing is added. Stepping by the full
    // length cannot skip a whole word, because the text contains no space.
    for (const char* at = options; (at = std::strstr(at, text.str())) != nullptr; at += length) {
        const bool startsWord = at == options || at[-1] == ' ';
        const bool endsWord = at[length] == 0 || at[length] == ' ';
        if (startsWord && endsWord) return;
    }
    if (!clientOptions.isEmpty()) clientOptions.appendChar(' ');
    clientOptions.append(text);
}

void ClientConnection::readHostApplicationNames(String& internalName, String& name) {
    // Cleared first, so both names are empty when the host object, its interface or the record
    // cannot be had.
    internalName.clear();
    name.clear();
    ObjectRef<IUnknown> host =
        adoptRef(getObjectTable().lookupObject(Url(String(RootComponent::kHostAppLocation))));
    if (!host) return;
    ObjectRef<IApplicationInfo> information = adoptRef(tz::queryInterface<IApplicationInfo>(host.get()));
    if (!information) return;
    ApplicationInfo record;
    if (information->getApplicationInfo(record) != kResultOk) return;
    internalName = record.applicationId;
    name = record.title;
}

String ClientConnection::toTrimmedAscii(const String& text) {
    String copy(text);
    copy.trimWhitespace();
    std::string ascii;
    for (std::int32_t index = 0; index < copy.length(); ++index) {
        const char16_t c = copy.at(index);
        // Characters outside printable ASCII are dropped, not replaced, so a tab between two words
        // joins them: "a", tab, "b" becomes "ab".
        if (c >= 0x20 && c < 0x7F) ascii.push_back(static_cast<char>(c));
    }
    String result = String::fromUTF8(ascii);
    // Trimmed a second time because dropping characters can bring a space to the edge: "é Studio"
    // becomes " Studio" and then "Studio".
    result.trimWhitespace();
    return result;
}

} // namespace tz
