// What a server does with the packets and requests its clients send.
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/ObjectNode.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/Commands.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/system/threads/ThreadPool.h"
#include "platform/text/Dictionaries.h"
#include "platform/text/Json.h"
#include "platform/uibase/ParameterMenus.h"
#include "zadavu/core/ParameterPacketIO.h"
#include "zadavu/core/ZadavuComponent.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/MessageCodecState.h"
#include "zadavu/protocol/Packet.h"
#include "zadavu/protocol/PacketDrops.h"
#include "zadavu/protocol/ParameterPackets.h"
#include "zadavu/protocol/PendingCall.h"
#include "zadavu/server/ServerRootComponent.h"
#include "zadavu/server/SyncState.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tz {

namespace {

/** The method call handed to a target's invokeMethod: an id and at most eight arguments. */
class MethodCall : public Implements<Object, IMessage> {
public:
    static constexpr std::int32_t kMaxArgs = 8;

    explicit MethodCall(const MutableCString& name) : id(name) {}

    void addArg(const Variant& value) {
        if (argCount < kMaxArgs) args[argCount++] = value;
    }

    const MutableCString& getID() const override { return id; }
    std::int32_t getArgCount() const override { return argCount; }
    const Variant& getArg(std::int32_t index) const override {
        return index >= 0 && index < argCount ? args[index] : Variant::empty();
    }

private:
    MutableCString id;
    std::int32_t argCount = 0;
    Variant args[kMaxArgs];
};

/** Holds the caller on the pending-call registry's stack for the duration of a call. */
class CallerScope {
public:
    explicit CallerScope(std::int32_t clientId) { PendingCallRegistry::instance().pushCaller(clientId); }
    ~CallerScope() { PendingCallRegistry::instance().popCaller(); }
    CallerScope(const CallerScope&) = delete;
    CallerScope& operator=(const CallerScope&) = delete;
};

/** Whether a client may change parameter: published, writable and enabled, as for parameter packets. */
bool isChangeable(const IParameter& parameter) {
    return parameter.hasFlag(IParameter::kZadavu) && !parameter.hasFlag(IParameter::kReadOnly) &&
           parameter.isEnabled();
}

/** The least menu of a list parameter that brings no menu of its own: one command item per entry, titled
    with the entry's text; running one selects that entry. */
class ListEntryMenu : public Implements<Object, IParameterMenuSource, ICommandHandler> {
public:
    static constexpr const char* kCategory = "SelectEntry";

    explicit ListEntryMenu(IParameter& parameter) : parameter(&parameter) { parameter.retain(); }
    ~ListEntryMenu() override { parameter->release(); } // retained in the constructor
    ListEntryMenu(const ListEntryMenu&) = delete;
    ListEntryMenu& operator=(const ListEntryMenu&) = delete;

    tresult buildParameterMenu(IMenu* menu) override {
        if (!menu) return kResultFailed;
        menu->setHandler(this);
        const std::vector<std::string> texts = listItemTextsOf(*parameter);
        for (std::size_t i = 0; i < texts.size(); ++i)
            if (!menu->addCommandItem(texts[i].c_str(), kCategory, std::to_string(i).c_str(), this)) break;
        return kResultOk;
    }

    bool checkCommandCategory(const CommandRequest& command) override {
        return std::strcmp(command.getCategory(), kCategory) == 0;
    }
    bool interpretCommand(const CommandRequest& command) override {
        if (!checkCommandCategory(command) || !isChangeable(*parameter)) return false;
        std::int32_t index = -1;
        const char* name = command.getName();
        const char* end = name + std::strlen(name);
        if (std::from_chars(name, end, index).ptr != end || index < 0 || index > parameter->getMax().asInt())
            return false;
        if (!command.checkOnly) parameter->setValue(Variant(index), true);
        return true;
    }

private:
    IParameter* parameter; // retained
};

/** What the menu provider is handed for parameter: the parameter itself when it builds its own menu, the
    least entry menu for a list parameter that does not. */
ObjectRef<IUnknown> menuSubjectFor(IParameter& parameter) {
    if (const auto own = adoptRef(tz::queryInterface<IParameterMenuSource>(&parameter)))
        return ObjectRef<IUnknown>(&parameter);
    if (parameter.getType() == IParameter::kListType)
        return adoptRef(
            static_cast<IUnknown*>(static_cast<IParameterMenuSource*>(new ListEntryMenu(parameter))));
    return ObjectRef<IUnknown>(&parameter);
}

/** A step of "PI" that leaves the value as it was ends the series: the range's end was reached. */
void stepParameter(IParameter& parameter, std::int32_t steps) {
    const bool up = steps > 0;
    const std::int32_t count = up ? steps : -steps;
    for (std::int32_t i = 0; i < count; ++i) {
        const Variant before = parameter.getValue();
        if (up)
            parameter.increment();
        else
            parameter.decrement();
        if (parameter.getValue().equals(before)) break;
    }
}

constexpr std::size_t kFileReplySize = 4128;
constexpr std::size_t kFileRequestWordOffset = 16;
constexpr std::size_t kFileStatusOffset = 28;
constexpr std::int16_t kFileStatusKnown = 3;
constexpr std::int16_t kFileStatusUnknown = 4;

} // namespace

// ---- dispatch ------------------------------------------------------------------------------------------

std::int32_t ServerRootComponent::handlePacket(const TrunnelContext* context, const void* packet) {
    // A peer's bad packets at full speed would be a line each: counted, and told once a second a link.
    const PacketDrops drops;
    const std::int32_t result = handleCountedPacket(context, packet);
    if (drops.count() > 0)
        if (PacketHeader header; PacketHeader::read(packet, PacketHeader::kSize, header))
            noteDropped(clientOrigin(header.senderId).link, header.senderId, drops.count(),
                        drops.lastReason());
    return result;
}

void ServerRootComponent::noteDropped(std::uint64_t link, std::int32_t senderId, std::uint64_t count,
                                      const std::string& reason) {
    dropLines.try_emplace(link, "client", "link", link).first->second.note(senderId, count, reason, now());
}

void ServerRootComponent::tellDrops() {
    const std::int64_t time = now();
    for (auto at = dropLines.begin(); at != dropLines.end();)
        at = at->second.tell(time) ? std::next(at) : dropLines.erase(at);
}

std::int32_t ServerRootComponent::handleCountedPacket(const TrunnelContext* context, const void* packet) {
    // Before anything is sent again: nothing loops over the clients here.
    removeGoneClients();
    PacketHeader header;
    if (!packet || !PacketHeader::read(packet, PacketHeader::kSize, header)) return 0;
    if (header.size < PacketHeader::kSize) {
        PacketDrops::report("Packet with size word %d from %d dropped", header.size, header.senderId);
        afterSend();
        return 0;
    }
    if (largeMessages && waitBehindLargeMessage(context, packet, header)) {
        afterSend();
        return 0;
    }
    const auto length = static_cast<std::size_t>(header.size);
    // Most packets are values: no walk through the codes.
    if (header.code == PacketCode::kParamValue) {
        // The time the transport read it serves as the sender's sign of life: no clock reading for it.
        const std::int64_t outer = valueReceivedAt;
        valueReceivedAt = context ? context->receivedAt : 0;
        onParameterPacket(packet, length);
        valueReceivedAt = outer;
        afterSend();
        return 0;
    }
    std::int32_t result = 0;
    switch (header.code) {
    case PacketCode::kParamValue:
    case PacketCode::kParamString:
    case PacketCode::kParamColor:
    case PacketCode::kParamEdit:
    case PacketCode::kParamIncrement:
    case PacketCode::kParamMenu:
        onParameterPacket(packet, length);
        break;
    case PacketCode::kJsonMessage:
    case PacketCode::kUBJsonMessage:
    case PacketCode::kZippedJsonMessage:
    case PacketCode::kZippedUBJsonMessage:
        onMessage(context, packet, length);
        break;
    case PacketCode::kKeepAlive:
        if (PacketHeader keepAlive; readKeepAlive(packet, length, keepAlive))
            refreshClient(keepAlive.senderId);
        break;
    case PacketCode::kFileTransferA:
    case PacketCode::kFileTransferD:
    case PacketCode::kFileTransferS:
        refreshClient(header.senderId);
        result = fileTransferManager->handlePacket(context, packet);
        break;
    case PacketCode::kFileRequest:
        onFileRequest(packet, length);
        break;
    case PacketCode::kApplicationMI:
        onPacketMI(packet, length);
        break;
    case PacketCode::kTime:
        onPacketTC(packet, length);
        break;
    case PacketCode::kApplicationBO:
        onPacketBO(packet, length);
        break;
    default:
        result = networkManager->handlePacket(context, packet);
        break;
    }
    afterSend();
    return result;
}

// ---- parameter packets ---------------------------------------------------------------------------------

inline void ServerRootComponent::renewSender(ServerClient& client) const {
    // Read at the clock's tick (a few milliseconds), far finer than the time-outs it is measured against
    // and much cheaper than the exact reading: every change a client sends comes here. A value read over a
    // link counts from when the link read it, with no reading at all; a later sign of life seen meanwhile
    // stands.
    if (!valueReceivedAt)
        client.lastSeen = ZorvGetCoarseSystemTicks();
    else if (valueReceivedAt > client.lastSeen)
        client.lastSeen = valueReceivedAt;
}

bool ServerRootComponent::admitChange(IParameter& parameter, std::int32_t senderId, bool endsEdit) {
    if (!parameter.hasFlag(IParameter::kZadavu) || parameter.hasFlag(IParameter::kReadOnly)) return false;
    ServerClient* client = findClient(senderId);
    if (!client) return false;
    if (!parameter.isEnabled() && !endsEdit) return false;
    renewSender(*client);
    return true;
}

void ServerRootComponent::onParameterPacket(const void* packet, std::size_t length) {
    // Most packets are a "PV" for the path asked last (a control being moved): its path is matched in its
    // field, and no view is made.
    if (ValuePacketWords words; readValuePacketWords(packet, length, words))
        if (IParameter* parameter = findKeptPeerPath(words.pathField, ParamPacketLayout::kPathSize)) {
            if (!admitChange(*parameter, words.header.senderId, false)) return;
            // Held for its turn: a component told of the change may let go of the parameter.
            const ObjectRef<IParameter> held(parameter);
            applyLinearValue(*parameter, words.value, true);
            return;
        }

    ParamPacketView view;
    if (!readParamPacketInto(packet, length, view)) return;
    IParameter* parameter = findParameterByPeerPath(view.path);
    if (!parameter) return;
    const bool endsEdit = view.code() == PacketCode::kParamEdit && !view.editBegins();
    if (!admitChange(*parameter, view.header.senderId, endsEdit)) return;
    // Held for its turn: a component told of the change may let go of the parameter.
    const ObjectRef<IParameter> held(parameter);

    switch (view.code()) {
    case PacketCode::kParamValue:
    case PacketCode::kParamString:
    case PacketCode::kParamColor:
        applyParamPacket(*parameter, view, true);
        break;
    case PacketCode::kParamEdit:
        if (view.editBegins())
            beginClientEdit(*parameter, view.header.senderId);
        else
            endClientEdit(*parameter, view.header.senderId);
        break;
    case PacketCode::kParamIncrement:
        stepParameter(*parameter, view.steps);
        break;
    case PacketCode::kParamMenu:
        if (IParamListener* controller = parameter->getController())
            if (const auto notify = adoptRef(tz::queryInterface<IParamNotify>(controller)))
                notify->notifyParameter(parameter, ParamNotification(IParamNotify::kMenuEntryChosen,
                                                                     Variant(String::fromUTF8(view.text))));
        break;
    default:
        break;
    }
}

// ---- edits -------------------------------------------------------------------------------------------

std::int32_t ServerRootComponent::findEditor(const IParameter& parameter) const {
    for (const OpenEdit& edit : openEdits)
        if (edit.parameter.get() == &parameter) return edit.clientId;
    return 0;
}

void ServerRootComponent::beginClientEdit(IParameter& parameter, std::int32_t clientId) {
    if (parameter.hasFlag(IParameter::kZadavuEdit)) return;
    // An entry left from an edit whose flag someone else cleared is replaced.
    std::erase_if(openEdits,
                  [&parameter](const OpenEdit& edit) { return edit.parameter.get() == &parameter; });
    openEdits.push_back(OpenEdit{ObjectRef<IParameter>(&parameter), clientId});
    parameter.setFlag(IParameter::kZadavuEdit, true);
    parameter.beginEdit();
}

void ServerRootComponent::endClientEdit(IParameter& parameter, std::int32_t clientId) {
    const auto open = std::find_if(openEdits.begin(), openEdits.end(), [&parameter](const OpenEdit& edit) {
        return edit.parameter.get() == &parameter;
    });
    if (open != openEdits.end()) {
        if (open->clientId != clientId) return;
        openEdits.erase(open);
    }
    // Without an entry the flag was set by no client: whoever ends it may.
    if (!parameter.hasFlag(IParameter::kZadavuEdit)) return;
    parameter.endEdit();
    parameter.setFlag(IParameter::kZadavuEdit, false);
}

void ServerRootComponent::endClientEdits(std::int32_t clientId, bool everyClient) {
    // Taken out first: ending an edit reaches components that may send, and an afterSend may free clients.
    std::vector<OpenEdit> ended;
    std::vector<OpenEdit> kept;
    for (OpenEdit& edit : openEdits)
        (everyClient || edit.clientId == clientId ? ended : kept).push_back(std::move(edit));
    openEdits = std::move(kept);
    for (const OpenEdit& edit : ended) {
        if (!edit.parameter->hasFlag(IParameter::kZadavuEdit)) continue;
        edit.parameter->endEdit();
        edit.parameter->setFlag(IParameter::kZadavuEdit, false);
    }
}

// ---- attribute messages --------------------------------------------------------------------------------

Object* ServerRootComponent::resolveTarget(const String& url) {
    if (url.isEmpty()) return this;
    return Object::castFrom(lookupPeerPath(url));
}

void ServerRootComponent::onMessage(const TrunnelContext* context, const void* packet, std::size_t length) {
    const AttributeMessageRecord* record = AttributeMessageRecord::check(packet, length);
    if (!record) return;
    // Who sends is known before the body is read: a sender that is no client yet may only subscribe or
    // unsubscribe, so its body is read within the small bounds of such a request; a client's within those
    // of its message's kind.
    const std::int32_t senderId = record->header.senderId;
    ServerClient* sender = findClient(senderId);
    ObjectRef<MessageAttributes> message;
    {
        // Its reading is charged to its address whether it is a client or not: one that is no client (a
        // client that timed out behind its own address's flood, an id never subscribed) would otherwise
        // send unbounded. Serving it is not: a subscription's answer is the server's own work, which the
        // subscription bounds bound, and an address's programs subscribe once for each panel they open.
        const DecodingTurn turn(*this, sender ? sender->origin : clientOrigin(senderId), senderId,
                                context ? context->receivedAt : 0);
        if (!turn.admitted()) return;
        if (sender) {
            if (readLater(*record, *sender)) return;
            MessageAttributes::BodyText body;
            if (!body.read(*record, clientKindLimits())) return;
            // A client's state, the largest message there is, is applied as it is read, not made into a list.
            if (body.leadingName() == "Synchronize" && applyClientState(*record, body)) return;
            message = body.decode(*record);
        } else {
            message = MessageAttributes::decode(packet, length, MessageAttributes::kGuestLimits);
        }
    }
    if (message) serveMessage(*message);
}

MessageAttributes::KindLimits ServerRootComponent::clientKindLimits() const {
    return {{{"Synchronize", {clientLimits.synchronizeBytes, clientLimits.synchronizeElements}}},
            {clientLimits.otherBytes, clientLimits.otherElements}};
}

void ServerRootComponent::serveMessage(MessageAttributes& message) {
    const MutableCString& name = message.getName();
    Object* target = resolveTarget(message.getUrl());
    if (!target) {
        PacketDrops::report("Message '%s' for an unknown target dropped", name.str());
        return;
    }
    if (name == "Subscribe") {
        subscribe(message);
        return;
    }
    if (name == "Unsubscribe") {
        unsubscribe(message);
        return;
    }
    // Every other request acts on the tree: only subscribed clients may send one.
    const std::int32_t senderId = message.getArg(0).asInt();
    if (!findClient(senderId)) {
        PacketDrops::report("Message '%s' from client %d without subscription dropped", name.str(), senderId);
        return;
    }
    if (name == "InvokeMethod") {
        invokeMethod(*target, message);
        return;
    }
    if (const auto observer = adoptRef(tz::queryInterface<IObserver>(target->asUnknown())))
        observer->notify(nullptr, message);
}

// Named, not anonymous: the root's large messages keep them.
namespace requests {

/** A client's state as its document's events come (StateEvents), with the top-level "id" and "url" texts
    (the last of each counts, as in a list made of it). */
class ClientStateEvents final : public IJsonHandler {
public:
    ClientStateEvents(ServerComponent& root, const char* clientOptions) : state(root, clientOptions) {}
    virtual ~ClientStateEvents() = default;

    bool beginObject(const char* key) override { return ++depth, state.beginObject(key); }
    bool endObject() override { return --depth, state.endObject(); }
    bool beginArray(const char* key) override { return ++depth, state.beginArray(key); }
    bool endArray() override { return --depth, state.endArray(); }
    bool setValue(const char* key, const VariantData& data) override {
        if (depth == 1 && key && (std::strcmp(key, "id") == 0 || std::strcmp(key, "url") == 0)) {
            String text;
            const Variant value = Variant::borrowing(data);
            if (value.isString()) value.toString(text);
            (key[0] == 'i' ? name : url) = text;
        }
        return state.setValue(key, data);
    }
    bool wantsText(const char* key) override {
        return (depth == 1 && key && (std::strcmp(key, "id") == 0 || std::strcmp(key, "url") == 0)) ||
               state.wantsText(key);
    }

    syncstate::StateEvents state;
    String name;
    String url;

private:
    std::int32_t depth = 0;
};

enum class StateTarget : std::uint8_t { root, none, list };

/** What takes a client's state read whole: the root; none (another component of the tree passes it over,
    and an unknown target is reported); or, when it turned out to be another message or for a target that
    is no component, the message made into a list. */
StateTarget stateTargetOf(ServerRootComponent& root, const ClientStateEvents& events) {
    if (events.name != String("Synchronize")) return StateTarget::list;
    Object* target = root.resolveTarget(events.url);
    if (!target) {
        PacketDrops::report("Message '%s' for an unknown target dropped", "Synchronize");
        return StateTarget::none;
    }
    if (target == static_cast<Object*>(static_cast<ServerComponent*>(&root))) return StateTarget::root;
    return ServerComponent::castFrom(target->asUnknown()) ? StateTarget::none : StateTarget::list;
}

} // namespace requests

using requests::ClientStateEvents;
using requests::StateTarget;

bool ServerRootComponent::applyClientState(const AttributeMessageRecord& record,
                                           const MessageAttributes::BodyText& body) {
    const std::int32_t senderId = record.header.senderId;
    const ServerClient* client = findClient(senderId);
    if (!client) return false;
    // Copied: the changes are reported at once, and the record may go meanwhile.
    const MutableCString options(client->clientOptions);
    // Read whole before anything changes, as when it is made into a list: a body that does not parse
    // changes nothing.
    ClientStateEvents events(*this, options.str());
    std::string error;
    if (!body.parse(events, error)) {
        PacketDrops::report("Attribute message dropped: the body does not parse: %s\n", error.c_str());
        return true;
    }
    const StateTarget target = requests::stateTargetOf(*this, events);
    if (target != StateTarget::root) return target == StateTarget::none;
    // Only what the server publishes to this client: its stored state may hold parts it is not shown.
    if (isVisibleForClient(*this, options.str(), true)) events.state.apply();
    refreshClient(senderId);
    return true;
}

// ---- decoding turns ----------------------------------------------------------------------------------

ServerRootComponent::DecodingTurn::DecodingTurn(ServerRootComponent& root, const TrunnelClientOrigin& origin,
                                                std::int32_t senderId, std::int64_t receivedAt)
    : root(root) {
    if (origin.link == 0) return;
    address = origin.address;
    const std::int64_t time = root.now();
    DecodingShare& share = root.addressDecoding[address];
    // What it spent goes off at its share of the time (counted in hundredths of a ms: no rounding).
    const ServerLimits& limits = root.getLimits();
    const std::int64_t percent = std::clamp<std::int64_t>(limits.decodingSharePercent, 1, 100);
    if (share.at != 0 && time > share.at)
        share.spent = std::max<std::int64_t>(0, share.spent - (time - share.at) * percent);
    share.at = time;
    began = time;
    // What its links read from a hold of their reading up to its end waited in their sockets meanwhile: the
    // flood's backlog, which would otherwise keep the server at its share for seconds after the flood
    // stopped. What they read before the hold (kept behind a large message) did not.
    const std::int64_t readAt = receivedAt != 0 ? receivedAt : time;
    const bool leftByHold =
        share.heldUntil != 0 && readAt >= share.heldFrom && readAt <= share.heldUntil + kHoldBacklogMs;
    if (leftByHold || share.spent > std::max<std::int64_t>(0, limits.decodingAllowanceMs) * 100) {
        // Dropping it is charged too: a flood's messages come by the hundred thousand, and a hold that did
        // not count them would end long before their cost was taken back off.
        root.holdWhileOver(address, share);
        ++root.droppedMessages;
        if ((root.droppedMessages & (root.droppedMessages - 1)) == 0)
            UCReportMessage(0,
                            "Message from %d dropped: its address took more than its share of the server's "
                            "time (%llu dropped so far)",
                            senderId, static_cast<unsigned long long>(root.droppedMessages));
        admit = false;
    }
}

ServerRootComponent::DecodingTurn::~DecodingTurn() {
    if (!address.empty()) root.chargeAddress(address, root.now() - began);
}

void ServerRootComponent::chargeAddress(const std::string& address, std::int64_t ms) {
    const auto share = addressDecoding.find(address);
    if (share == addressDecoding.end()) return;
    share->second.spent += std::max<std::int64_t>(0, ms) * 100;
    holdWhileOver(address, share->second);
}

void ServerRootComponent::holdWhileOver(const std::string& address, DecodingShare& share) {
    // Dropped unread, an address's messages still took the main thread's reading, queueing and dropping,
    // hundreds of thousands a second: held, they wait in its sockets, and TCP slows the peer down.
    const std::int64_t time = now();
    const std::int64_t percent = std::clamp<std::int64_t>(limits.decodingSharePercent, 1, 100);
    const std::int64_t left = share.spent - (time > share.at ? (time - share.at) * percent : 0);
    const std::int64_t over = left - std::max<std::int64_t>(0, limits.decodingAllowanceMs) * 100;
    if (over <= 0) return;
    const std::int64_t until = time + (over + percent - 1) / percent;
    if (until <= share.heldUntil) return;
    if (share.heldUntil < time) share.heldFrom = time; // a hold of its own, not the last one longer
    share.heldUntil = until;
    holdReading(address, until - time);
}

void ServerRootComponent::forgetSpentShares() {
    const std::int64_t time = now();
    const std::int64_t percent = std::clamp<std::int64_t>(limits.decodingSharePercent, 1, 100);
    std::erase_if(addressDecoding, [&](const auto& entry) {
        return entry.second.spent - (time - entry.second.at) * percent <= 0;
    });
}

// ---- large messages ----------------------------------------------------------------------------------

namespace requests {

/** What a read posts when done. */
constexpr const char* kReadMessage = "LargeMessageRead";

/** A client's message read on the pool's thread: its text within its kind's bounds, and a client's state
    kept as the events it is made of. */
class LargeMessageRead final : public WorkItem {
public:
    /** kept, when given, holds the record's body past its delivery (trunnelKeepBody); else it is copied. */
    LargeMessageRead(const void* owner, IObserver* observer, const AttributeMessageRecord& record,
                     MessageAttributes::KindLimits kinds, std::shared_ptr<const void> kept)
        : WorkItem(owner), record(record), observer(observer), kinds(std::move(kinds)),
          kept(std::move(kept)) {
        if (this->kept) return;
        const auto* bytes = static_cast<const std::uint8_t*>(record.body);
        body.assign(bytes, bytes + record.bodyLength);
        this->record.body = body.data();
    }

    bool isDone() const { return done.load(); }

    // Written on the pool's thread before done; read on the main thread after.
    AttributeMessageRecord record; ///< its body the copy below
    MessageAttributes::BodyText text;
    bool readable = false; ///< the text read within its kind's bounds
    bool isState = false;  ///< named "Synchronize" first
    bool parsed = false;   ///< (a state) its events all in the tape
    std::string error;
    std::string refusal; ///< why its text was not read, if it was not
    syncstate::StateTape tape;
    std::int64_t workedMs = 0;

protected:
    void run() override {
        const std::int64_t began = ZorvGetSystemTicks();
        // Told on the main thread, with the link's other refusals.
        const PacketDrops drops;
        if (!isCancelled()) {
            // A state is inflated as it is parsed, its texts kept as bytes: neither is ever held twice.
            readable = text.open(record, kinds);
            isState = readable && text.leadingName() == "Synchronize";
            if (isState)
                parsed = text.parse(tape, error, &tape);
            else if (readable)
                readable = text.read(record, kinds);
        }
        refusal = drops.lastReason();
        workedMs = ZorvGetSystemTicks() - began;
        done.store(true);
        (void)post(observer, makeRef<Message>(MutableCString(kReadMessage)).detach());
    }

private:
    IObserver* const observer;
    const MessageAttributes::KindLimits kinds;
    // The body as the transport delivered it, kept without a copy: while it is, a large one counts against
    // the room all links' frames share, so links wait in their sockets instead of the reads piling up.
    const std::shared_ptr<const void> kept;
    std::vector<std::uint8_t> body;
    std::atomic<bool> done{false};
};

/** A packet that waits behind its link's large message: record and body copied. */
struct WaitingPacket {
    TrunnelContext context;
    bool hasContext = false;
    std::vector<std::uint64_t> record; // aligned as the transport delivers it
    std::vector<std::uint8_t> body;
    std::size_t counted = 0; // what it counts against the bytes that may wait
};

/** Whether the text of a client's message is larger than what is read on the main thread; a deflated one
    is inflated that far to tell. */
bool isLargeText(const AttributeMessageRecord& record) {
    const std::int32_t code = record.header.code;
    if (code != PacketCode::kZippedJsonMessage && code != PacketCode::kZippedUBJsonMessage)
        return record.bodyLength > ServerRootComponent::kInlineBytes;
    if (record.bodyLength > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
        return false;
    MemoryStream scratch;
    // One that does not inflate is read off the main thread too, which tells why it is dropped.
    return !MessageCodecState::forThisThread().inflate(record.body,
                                                       static_cast<std::int32_t>(record.bodyLength), scratch,
                                                       ServerRootComponent::kInlineBytes);
}

} // namespace requests

using requests::LargeMessageRead;
using requests::WaitingPacket;

struct ServerRootComponent::LargeMessages {
    /** Where the pool's reports and the main thread's further turns arrive. */
    class Turns : public Object {
    public:
        explicit Turns(ServerRootComponent& root) : root(root) {}
        void notify(ISubject*, IMessage& message) override {
            // A read done while a turn waits already is served by that turn.
            if (message.getID() == requests::kReadMessage && root.largeMessages->turnPosted) return;
            root.serveLargeMessages();
        }

    private:
        ServerRootComponent& root;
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

    ObjectRef<IThreadPool> pool;
    ObjectRef<Turns> turns;
    std::map<std::uint64_t, Link> links;
    std::uint64_t nextLink = 0; // links take turns: the first at or after it serves first
    bool turnPosted = false;
    std::uint64_t dropped = 0; // packets that found no room to wait, for the report lines

    void postTurn() {
        if (turnPosted) return;
        turnPosted = true;
        ZorvGetSignalHandler().postMessage(turns.get(),
                                           makeRef<Message>(MutableCString("LargeMessages")).detach(), 0);
    }
};

void ServerRootComponent::LargeMessagesDeleter::operator()(LargeMessages* messages) const {
    // Nothing is posted after this, and the pool's thread is done with its reads once the pool goes.
    if (messages->pool) messages->pool->cancelWork(messages, IThreadPool::kCancelOwner);
    ZorvGetSignalHandler().cancelObserver(messages->turns.get());
    delete messages;
}

bool ServerRootComponent::readLater(const AttributeMessageRecord& record, const ServerClient& sender) {
    const std::uint64_t link = sender.origin.link;
    if (link == 0 || !requests::isLargeText(record)) return false;
    if (!largeMessages) {
        ThreadPoolDescription description;
        description.name = "Server messages";
        auto made = std::unique_ptr<LargeMessages, LargeMessagesDeleter>(new LargeMessages);
        made->pool = adoptRef(ZorvCreateThreadPool(description));
        made->turns = makeRef<LargeMessages::Turns>(*this);
        if (!made->pool) return false;
        largeMessages = std::move(made);
    }
    LargeMessages::Link& waiting = largeMessages->links[link];
    waiting.address = sender.origin.address;
    if (waiting.read) return false; // served in order already: not expected
    auto read = makeRef<LargeMessageRead>(largeMessages.get(), largeMessages->turns.get(), record,
                                          clientKindLimits(), trunnelKeepBody(&record));
    if (!largeMessages->pool->scheduleWork(read.get())) return false;
    waiting.read = std::move(read);
    return true;
}

bool ServerRootComponent::waitBehindLargeMessage(const TrunnelContext* context, const void* packet,
                                                 const PacketHeader& header) {
    if (largeMessages->links.empty()) return false;
    const ServerClient* sender = findClient(header.senderId);
    if (!sender || sender->origin.link == 0) return false;
    const auto found = largeMessages->links.find(sender->origin.link);
    if (found == largeMessages->links.end() || found->second.replaying) return false;
    LargeMessages::Link& link = found->second;
    // Kept or dropped, it is charged to its address: a flood behind a large message costs the main thread
    // as much as one served.
    const AddressCharge charge(*this, link.address);
    const auto size = static_cast<std::size_t>(header.size);
    const std::uint8_t* body = nullptr;
    std::uint32_t bodyLength = 0;
    if (trunnelCodeHasBody(header.code) && header.size >= kTrunnelBodyRecordSize) {
        std::memcpy(&body, static_cast<const std::uint8_t*>(packet) + kTrunnelBodyAddressOffset, sizeof body);
        std::memcpy(&bodyLength, static_cast<const std::uint8_t*>(packet) + kTrunnelBodyLengthOffset,
                    sizeof bodyLength);
        if (!body) bodyLength = 0;
    }
    // One more while fewer bytes wait than the bound: a message as large as a client may send fits.
    if (link.waitingBytes >= kWaitingBytes) {
        ++largeMessages->dropped;
        if ((largeMessages->dropped & (largeMessages->dropped - 1)) == 0)
            UCReportMessage(0,
                            "Packet from client %d dropped: its link's packets wait for a large message, and "
                            "no more fit (%llu dropped so far)",
                            sender->clientId, static_cast<unsigned long long>(largeMessages->dropped));
        return true;
    }
    WaitingPacket copy;
    copy.hasContext = context != nullptr;
    if (context) copy.context = *context;
    copy.record.resize((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    std::memcpy(copy.record.data(), packet, size);
    if (body) {
        copy.body.assign(body, body + bodyLength);
        const void* address = copy.body.data();
        std::memcpy(reinterpret_cast<std::uint8_t*>(copy.record.data()) + kTrunnelBodyAddressOffset, &address,
                    sizeof address);
    }
    copy.counted = size + bodyLength;
    link.waitingBytes += copy.counted;
    link.waiting.push_back(std::move(copy));
    return true;
}

void ServerRootComponent::serveLargeMessages() {
    if (!largeMessages) return;
    // A client's state being applied holds the root: its last reference may go with it.
    const ObjectRef<ServerComponent> self(this);
    LargeMessages& large = *largeMessages;
    large.turnPosted = false;
    const std::int64_t began = now();
    const auto goOn = [this, began] { return now() - began < kSliceMs; };
    // The links in turn, from the one after the link served last; each serves until done or the turn ends.
    std::vector<std::uint64_t> order;
    for (auto at = large.links.lower_bound(large.nextLink); at != large.links.end(); ++at)
        order.push_back(at->first);
    for (auto at = large.links.begin(); at != large.links.end() && at->first < large.nextLink; ++at)
        order.push_back(at->first);
    for (const std::uint64_t id : order) {
        if (!goOn()) break;
        const auto found = large.links.find(id);
        if (found == large.links.end()) continue;
        LargeMessages::Link& link = found->second;
        if (link.read && !link.read->isDone()) continue;
        large.nextLink = id + 1;
        const bool done = serveLargeMessage(id, goOn);
        if (done && !link.read && link.waiting.empty()) large.links.erase(id);
    }
    for (const auto& [id, link] : large.links)
        if (!link.read || link.read->isDone()) {
            large.postTurn();
            break;
        }
}

bool ServerRootComponent::serveLargeMessage(std::uint64_t id, const std::function<bool()>& goOn) {
    LargeMessages::Link& link = largeMessages->links[id];
    const PacketDrops drops;
    std::int32_t sender = 0;
    struct DropsTold {
        ServerRootComponent& root;
        const PacketDrops& drops;
        std::uint64_t link;
        const std::int32_t& sender;
        ~DropsTold() {
            if (drops.count() > 0) root.noteDropped(link, sender, drops.count(), drops.lastReason());
        }
    } told{*this, drops, id, sender};
    if (link.read) {
        // This slice is charged to the address; the packets served after it charge what they take themselves.
        const AddressCharge charge(*this, link.address);
        LargeMessageRead& read = *link.read;
        const std::int32_t senderId = read.record.header.senderId;
        sender = senderId;
        if (!link.events) {
            const ServerClient* client = findClient(senderId);
            if (!read.refusal.empty()) PacketDrops::report("%s", read.refusal.c_str());
            bool served = !client || !read.readable;
            if (!served && !read.isState) {
                if (const auto message = read.text.decode(read.record)) serveMessage(*message);
                served = true;
            } else if (!served && !read.parsed) {
                PacketDrops::report("Attribute message dropped: the body does not parse: %s\n",
                                    read.error.c_str());
                served = true;
            }
            if (!served) {
                // Copied: the record may go meanwhile.
                link.options = MutableCString(client->clientOptions);
                link.events = std::make_unique<ClientStateEvents>(*this, link.options.str());
            }
        }
        if (link.events && !link.applying) {
            if (!read.tape.replay(*link.events, goOn)) return false;
            const StateTarget target = requests::stateTargetOf(*this, *link.events);
            if (target == StateTarget::list) {
                // Another message after all, or a state for something that is no component: made into a list
                // here only within the bounds of messages other than a state, so it cannot hold the main
                // thread longer.
                const MessageAttributes::KindLimits others{{}, clientKindLimits().others};
                MessageAttributes::BodyText bounded;
                if (bounded.read(read.record, others))
                    if (const auto message = bounded.decode(read.record)) serveMessage(*message);
            } else if (target == StateTarget::root) {
                // Only what the server publishes to this client: its stored state may hold parts it is not
                // shown.
                link.applying = isVisibleForClient(*this, link.options.str(), true);
                if (!link.applying) refreshClient(senderId);
            }
        }
        if (link.applying) {
            if (!link.events->state.apply(goOn)) return false;
            refreshClient(senderId);
        }
        chargeAddress(link.address, read.workedMs);
        link.applying = false;
        link.events.reset();
        link.read = nullptr;
    }
    // Then what waited behind it, in order, until another large message of the link is to be read.
    link.replaying = true;
    while (!link.waiting.empty() && !link.read) {
        if (!goOn()) break;
        const WaitingPacket packet = std::move(link.waiting.front());
        link.waiting.pop_front();
        link.waitingBytes -= packet.counted;
        handlePacket(packet.hasContext ? &packet.context : nullptr, packet.record.data());
    }
    link.replaying = false;
    return link.waiting.empty() || link.read;
}

void ServerRootComponent::invokeMethod(Object& target, const MessageAttributes& message) {
    MutableCString method;
    Attributes::getCString(message, method, "method");
    std::int32_t argc = 0;
    Attributes::getIntValue(message, argc, "argc");
    // Only the arguments a call can hold are read, however many the peer claims.
    const std::int32_t taken = std::clamp(argc, 0, MethodCall::kMaxArgs);
    const auto call = makeRef<MethodCall>(method);
    for (std::int32_t i = 0; i < taken; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "arg%d", static_cast<int>(i));
        Variant value;
        message.getAttribute(value, key);
        call->addArg(value);
    }

    Variant result;
    bool succeeded = false;
    {
        const CallerScope caller(message.getArg(0).asInt());
        const PeerCallScope peer; // a peer's lookups reach only what a peer may reach
        succeeded = target.invokeMethod(result, *call);
    }

    if (!message.contains("callid")) return;
    MessageAttributes response("MethodResponse");
    // Swapped request ids give the header server → client.
    response.setArguments(message.getArg(1), message.getArg(0));
    Attributes::setInt64Value(response, "callid", Attributes::getNumberAsInt64(message, "callid"));
    if (!succeeded)
        Attributes::setInt64Value(response, "failed", 1);
    else
        response.setAttribute("result", result);
    Packet packet;
    if (!response.writePacket(packet, PacketCode::kJsonMessage)) {
        UCReportMessage(0, "MethodResponse for '%s' could not be encoded", method.str());
        return;
    }
    networkManager->send(&packet.getRecord(), 0);
}

void ServerRootComponent::notify(ISubject* subject, IMessage& message) {
    const MutableCString& name = message.getID();
    const MessageAttributes* attributes = MessageAttributes::cast(&message);
    if (attributes && name == "Synchronize") {
        const std::int32_t senderId = message.getArg(0).asInt();
        const ServerClient* client = findClient(senderId);
        if (!client) return;
        // Copied: the changes are reported at once, and the record may go meanwhile.
        const MutableCString options(client->clientOptions);
        // Only what the server publishes to this client: its stored state may hold parts it is not shown.
        if (isVisibleForClient(*this, options.str(), true))
            syncstate::applyState(*this, *attributes, options.str());
        refreshClient(senderId);
        return;
    }
    if (attributes && (name == "UpdateMenu" || name == "InvokeMenu")) {
        if (!findClient(message.getArg(0).asInt())) return;
        serveMenu(*attributes, name == "UpdateMenu");
        return;
    }
    ServerComponent::notify(subject, message);
}

void ServerRootComponent::serveMenu(const MessageAttributes& message, bool update) {
    String path;
    Attributes::readString(message, path, "paramName");
    IParameter* parameter = findParameterByPeerPath(path);
    // The menu shows a published parameter; running one of its items changes it, so that takes what a
    // parameter packet takes.
    if (!parameter || !parameter->hasFlag(IParameter::kZadavu) || (!update && !isChangeable(*parameter)))
        return;
    // The command library makes the provider; a server without it has no menus to serve.
    IParameterMenu* made = nullptr;
    if (ZorvGetPlugInManager().createInstance(kParameterMenuClass, IParameterMenu::iid,
                                              reinterpret_cast<void**>(&made)) != kResultOk)
        made = nullptr;
    const ObjectRef<IParameterMenu> menu = adoptRef(made);
    if (!menu || !menu->setParameter(menuSubjectFor(*parameter).get())) return;

    if (!update) {
        MutableCString category;
        MutableCString command;
        Attributes::getCString(message, category, "commandCategory");
        Attributes::getCString(message, command, "commandName");
        menu->runCommand(category, command);
        return;
    }
    MessageAttributes reply("UpdateMenu");
    Attributes::setString(reply, "paramName", path);
    const ObjectRef<ICStringDictionary> form = adoptRef(ZorvCreateCStringDictionary());
    if (form && menu->writeMenu(*form))
        for (std::int32_t i = 0; i < form->countEntries(); ++i)
            Attributes::setString(reply, form->getKeyAt(i), String::fromUTF8(form->getValueAt(i)));
    sendMessage(reply, defaultEncoding, message.getArg(0).asInt());
    afterSend();
}

// ---- file requests -------------------------------------------------------------------------------------

void ServerRootComponent::onFileRequest(const void* packet, std::size_t length) {
    PacketHeader request;
    if (length < kFileRequestWordOffset + 4 || !PacketHeader::read(packet, length, request)) {
        PacketDrops::report("Short file request (%zu bytes) dropped", length);
        return;
    }
    std::vector<std::uint8_t> reply(kFileReplySize, 0);
    PacketHeader{PacketCode::kFileTransferD, static_cast<std::int32_t>(kFileReplySize), request.targetId,
                 request.senderId}
        .write(reply.data());
    std::memcpy(reply.data() + kFileRequestWordOffset,
                static_cast<const std::uint8_t*>(packet) + kFileRequestWordOffset, 4);
    const std::int16_t status = findClient(request.senderId) ? kFileStatusKnown : kFileStatusUnknown;
    reply[kFileStatusOffset] = static_cast<std::uint8_t>(status & 0xFF);
    reply[kFileStatusOffset + 1] = static_cast<std::uint8_t>((status >> 8) & 0xFF);
    networkManager->send(reply.data(), 0);
}

} // namespace tz
