#include "zadavu/server/ServerRequests.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/ObjectNode.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/Commands.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/text/Dictionaries.h"
#include "platform/text/Json.h"
#include "platform/uibase/ParameterMenus.h"
#include "zadavu/core/ParameterPacketIO.h"
#include "zadavu/core/ZadavuComponent.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/Packet.h"
#include "zadavu/protocol/PacketDrops.h"
#include "zadavu/protocol/ParameterPackets.h"
#include "zadavu/protocol/PendingCall.h"
#include "zadavu/server/ClientStateEvents.h"
#include "zadavu/server/ServerRootComponent.h"
#include "zadavu/server/SyncState.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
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

ServerRequests::ServerRequests(ServerRootComponent& root) : root(root), shares(root) {}

ServerRequests::ServerRequests(ServerRootComponent& root, const ServerRequests& other)
    : root(root), clientLimits(other.clientLimits), shares(root) {}

ServerRequests::~ServerRequests() = default;

// ---- dispatch ------------------------------------------------------------------------------------------

std::int32_t ServerRequests::handlePacket(const TrunnelContext* context, const void* packet) {
    // A peer's bad packets at full speed would be a line each: counted, and told once a second a link.
    const PacketDrops drops;
    const std::int32_t result = handleCountedPacket(context, packet);
    if (drops.count() > 0)
        if (PacketHeader header; PacketHeader::read(packet, PacketHeader::kSize, header))
            noteDropped(root.clientOrigin(header.senderId).link, header.senderId, drops.count(),
                        drops.lastReason());
    return result;
}

void ServerRequests::noteDropped(std::uint64_t link, std::int32_t senderId, std::uint64_t count,
                                 const std::string& reason) {
    dropLines.try_emplace(link, "client", "link", link).first->second.note(senderId, count, reason, now());
}

void ServerRequests::idleStep() {
    const std::int64_t time = now();
    for (auto at = dropLines.begin(); at != dropLines.end();)
        at = at->second.tell(time) ? std::next(at) : dropLines.erase(at);
    shares.forgetSpentShares();
}

std::int32_t ServerRequests::handleCountedPacket(const TrunnelContext* context, const void* packet) {
    // Before anything is sent again: nothing loops over the clients here.
    root.getClientTable().removeGoneClients();
    PacketHeader header;
    if (!packet || !PacketHeader::read(packet, PacketHeader::kSize, header)) return 0;
    if (header.size < PacketHeader::kSize) {
        PacketDrops::report("Packet with size word %d from %d dropped", header.size, header.senderId);
        root.afterSend();
        return 0;
    }
    if (largeMessages && largeMessages->waitBehind(context, packet, header)) {
        root.afterSend();
        return 0;
    }
    const auto length = static_cast<std::size_t>(header.size);
    // Most packets are values: no walk through the codes.
    if (header.code == PacketCode::kParamValue) {
        // The time the transport read it serves as the sender's sign of life: no clock reading for it.
        const std::int64_t outer = valueReceivedAt;
        valueReceivedAt = context ? context->receivedAt : 0;
        root.onParameterPacket(packet, length);
        valueReceivedAt = outer;
        root.afterSend();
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
        root.onParameterPacket(packet, length);
        break;
    case PacketCode::kJsonMessage:
    case PacketCode::kUBJsonMessage:
    case PacketCode::kZippedJsonMessage:
    case PacketCode::kZippedUBJsonMessage:
        root.onMessage(context, packet, length);
        break;
    case PacketCode::kKeepAlive:
        if (PacketHeader keepAlive; readKeepAlive(packet, length, keepAlive))
            refreshClient(keepAlive.senderId);
        break;
    case PacketCode::kFileTransferA:
    case PacketCode::kFileTransferD:
    case PacketCode::kFileTransferS:
        refreshClient(header.senderId);
        result = root.getSender().getFileTransferManager()->handlePacket(context, packet);
        break;
    case PacketCode::kFileRequest:
        root.onFileRequest(packet, length);
        break;
    case PacketCode::kApplicationMI:
        root.onPacketMI(packet, length);
        break;
    case PacketCode::kTime:
        root.onPacketTC(packet, length);
        break;
    case PacketCode::kApplicationBO:
        root.onPacketBO(packet, length);
        break;
    default:
        result = root.getNetworkManager()->handlePacket(context, packet);
        break;
    }
    root.afterSend();
    return result;
}

// ---- parameter packets ---------------------------------------------------------------------------------

inline void ServerRequests::renewSender(ServerClient& client) const {
    // Read at the clock's tick (a few milliseconds), far finer than the time-outs it is measured against
    // and much cheaper than the exact reading: every change a client sends comes here. A value read over a
    // link counts from when the link read it, with no reading at all; a later sign of life seen meanwhile
    // stands.
    if (!valueReceivedAt)
        client.lastSeen = ZorvGetCoarseSystemTicks();
    else if (valueReceivedAt > client.lastSeen)
        client.lastSeen = valueReceivedAt;
}

bool ServerRequests::admitChange(IParameter& parameter, std::int32_t senderId, bool endsEdit) {
    if (!parameter.hasFlag(IParameter::kZadavu) || parameter.hasFlag(IParameter::kReadOnly)) return false;
    ServerClient* client = root.getClientTable().findClient(senderId);
    if (!client) return false;
    if (!parameter.isEnabled() && !endsEdit) return false;
    renewSender(*client);
    return true;
}

void ServerRequests::onParameterPacket(const void* packet, std::size_t length) {
    // Most packets are a "PV" for the path asked last (a control being moved): its path is matched in its
    // field, and no view is made.
    if (ValuePacketWords words; readValuePacketWords(packet, length, words))
        if (IParameter* parameter = root.findKeptPeerPath(words.pathField, ParamPacketLayout::kPathSize)) {
            if (!admitChange(*parameter, words.header.senderId, false)) return;
            // Held for its turn: a component told of the change may let go of the parameter.
            const ObjectRef<IParameter> held(parameter);
            applyLinearValue(*parameter, words.value, true);
            return;
        }

    ParamPacketView view;
    if (!readParamPacketInto(packet, length, view)) return;
    IParameter* parameter = root.findParameterByPeerPath(view.path);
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
            root.getClientTable().getEdits().beginClientEdit(*parameter, view.header.senderId);
        else
            root.getClientTable().getEdits().endClientEdit(*parameter, view.header.senderId);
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

// ---- attribute messages --------------------------------------------------------------------------------

Object* ServerRequests::resolveTarget(const String& url) {
    if (url.isEmpty()) return &root;
    return Object::castFrom(root.lookupPeerPath(url));
}

void ServerRequests::onMessage(const TrunnelContext* context, const void* packet, std::size_t length) {
    const AttributeMessageRecord* record = AttributeMessageRecord::check(packet, length);
    if (!record) return;
    // Who sends is known before the body is read: a sender that is no client yet may only subscribe or
    // unsubscribe, so its body is read within the small bounds of such a request; a client's within those
    // of its message's kind.
    const std::int32_t senderId = record->header.senderId;
    const ServerClient* sender = findClient(senderId);
    ObjectRef<MessageAttributes> message;
    {
        // Its reading is charged to its address whether it is a client or not: one that is no client (a
        // client that timed out behind its own address's flood, an id never subscribed) would otherwise
        // send unbounded. Serving it is not: a subscription's answer is the server's own work, which the
        // subscription bounds bound, and an address's programs subscribe once for each panel they open.
        const DecodingShares::DecodingTurn turn(shares, sender ? sender->origin : root.clientOrigin(senderId),
                                                senderId, context ? context->receivedAt : 0);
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

MessageAttributes::KindLimits ServerRequests::clientKindLimits() const {
    return {{{"Synchronize", {clientLimits.synchronizeBytes, clientLimits.synchronizeElements}}},
            {clientLimits.otherBytes, clientLimits.otherElements}};
}

void ServerRequests::serveMessage(MessageAttributes& message) {
    const MutableCString& name = message.getName();
    Object* target = root.resolveTarget(message.getUrl());
    if (!target) {
        PacketDrops::report("Message '%s' for an unknown target dropped", name.str());
        return;
    }
    if (name == "Subscribe") {
        root.subscribe(message);
        return;
    }
    if (name == "Unsubscribe") {
        root.unsubscribe(message);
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

bool ServerRequests::applyClientState(const AttributeMessageRecord& record,
                                      const MessageAttributes::BodyText& body) {
    const std::int32_t senderId = record.header.senderId;
    const ServerClient* client = findClient(senderId);
    if (!client) return false;
    // Copied: the changes are reported at once, and the record may go meanwhile.
    const MutableCString options(client->clientOptions);
    // Read whole before anything changes, as when it is made into a list: a body that does not parse
    // changes nothing.
    ClientStateEvents events(root, options.str());
    std::string error;
    if (!body.parse(events, error)) {
        PacketDrops::report("Attribute message dropped: the body does not parse: %s\n", error.c_str());
        return true;
    }
    const ClientStateEvents::Target target = events.targetIn(root);
    if (target != ClientStateEvents::Target::root) return target == ClientStateEvents::Target::none;
    // Only what the server publishes to this client: its stored state may hold parts it is not shown.
    if (ServerComponent::isVisibleForClient(root, options.str(), true)) events.state.apply();
    refreshClient(senderId);
    return true;
}

void ServerRequests::invokeMethod(Object& target, const MessageAttributes& message) {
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
    root.getNetworkManager()->send(&packet.getRecord(), 0);
}

bool ServerRequests::serveNotification(IMessage& message) {
    const MutableCString& name = message.getID();
    const MessageAttributes* attributes = MessageAttributes::cast(&message);
    if (attributes && name == "Synchronize") {
        const std::int32_t senderId = message.getArg(0).asInt();
        const ServerClient* client = findClient(senderId);
        if (!client) return true;
        // Copied: the changes are reported at once, and the record may go meanwhile.
        const MutableCString options(client->clientOptions);
        // Only what the server publishes to this client: its stored state may hold parts it is not shown.
        if (ServerComponent::isVisibleForClient(root, options.str(), true))
            syncstate::applyState(root, *attributes, options.str());
        refreshClient(senderId);
        return true;
    }
    if (attributes && (name == "UpdateMenu" || name == "InvokeMenu")) {
        if (!findClient(message.getArg(0).asInt())) return true;
        serveMenu(*attributes, name == "UpdateMenu");
        return true;
    }
    return false;
}

void ServerRequests::serveMenu(const MessageAttributes& message, bool update) {
    String path;
    Attributes::readString(message, path, "paramName");
    IParameter* parameter = root.findParameterByPeerPath(path);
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
    ServerSender& sender = root.getSender();
    sender.sendMessage(reply, sender.getDefaultEncoding(), message.getArg(0).asInt());
    root.afterSend();
}

// ---- large messages ----------------------------------------------------------------------------------

bool ServerRequests::readLater(const AttributeMessageRecord& record, const ServerClient& sender) {
    if (!LargeMessages::takes(record, sender)) return false;
    if (!largeMessages) largeMessages = LargeMessages::create(*this);
    return largeMessages && largeMessages->readLater(record, sender);
}

std::int64_t ServerRequests::now() const { return root.now(); }

const ServerClient* ServerRequests::findClient(std::int32_t clientId) const {
    return root.getClientTable().findClient(clientId);
}

void ServerRequests::servePacket(const TrunnelContext* context, const void* packet) {
    root.handlePacket(context, packet);
}

void ServerRequests::refreshClient(std::int32_t clientId) { root.getClientTable().refreshClient(clientId); }

void ServerRequests::chargeAddress(const std::string& address, std::int64_t ms) {
    shares.chargeAddress(address, ms);
}

ServerRootComponent& ServerRequests::stateRoot() { return root; }

// ---- file requests -------------------------------------------------------------------------------------

void ServerRequests::onFileRequest(const void* packet, std::size_t length) {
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
    root.getNetworkManager()->send(reply.data(), 0);
}

} // namespace tz
