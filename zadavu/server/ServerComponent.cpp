#include "zadavu/server/ServerComponent.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/ObjectNode.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/Commands.h"
#include "platform/base/ObjectRef.h"
#include "zadavu/core/ParameterPacketIO.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/Packet.h"
#include "zadavu/protocol/ParameterPackets.h"
#include "zadavu/server/ServerRootComponent.h"
#include "zadavu/server/SyncState.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

namespace tz {

DEFINE_CLASS(ServerComponent, UniversalComponent, "ServerComponent");
CLASS_INITIALIZER(ServerComponent) =
    ClassDescription::Initializer(ServerComponent::typeInfo).classNamespace("Zorv").registerClass();

namespace {

constexpr const char kRangeChanged[] = "rangeChanged";
constexpr const char kInvokeCommand[] = "InvokeCommand";

/** The client ids a change goes to: a few in place (a change is reported on every edit step), any more
    on the heap. */
class ClientIds {
public:
    void push(std::int32_t id) {
        if (count < kInPlace)
            inPlace[count] = id;
        else {
            if (count == kInPlace) more.assign(inPlace.begin(), inPlace.end());
            more.push_back(id);
        }
        ++count;
    }
    bool empty() const { return count == 0; }
    const std::int32_t* begin() const { return count <= kInPlace ? inPlace.data() : more.data(); }
    const std::int32_t* end() const { return begin() + count; }

private:
    static constexpr std::size_t kInPlace = 16;
    std::array<std::int32_t, kInPlace> inPlace;
    std::vector<std::int32_t> more;
    std::size_t count = 0;
};

} // namespace

ServerComponent::ServerComponent(const String& name) : Implements(name) {}

ServerComponent::ServerComponent(const ServerComponent& other)
    : Implements(other), syncExcluded(other.syncExcluded) {}

ServerComponent::~ServerComponent() = default;

Object* ServerComponent::clone() const { return new ServerComponent(*this); }

bool ServerComponent::hasPlainLookups() const { return typeid(*this) == typeid(ServerComponent); }

void ServerComponent::relink() const {
    // The count read first: a change while the links are worked out leaves them stale, not wrong.
    const std::uint64_t shape = ObjectNode::getShapeCount();
    parentKept = castFrom(getParent());
    rootKept = parentKept ? parentKept->getServerRoot() : nullptr;
    keptShape = shape;
}

ServerRootComponent* ServerComponent::getServerRoot() const {
    keepLinks();
    return rootKept;
}

tresult ServerComponent::initialize(IUnknown* context) {
    ParamContainer& params = getParams();
    for (std::int32_t i = 0, n = params.parameterCount(); i < n; i++)
        if (IParameter* parameter = params.parameterAt(i))
            parameter->setFlag(IParameter::kNotifyController, true);
    return UniversalComponent::initialize(context);
}

bool ServerComponent::paramChanged(IParameter* parameter) {
    ServerRootComponent* root = getServerRoot();
    if (root && static_cast<ServerComponent*>(root) != this) root->paramChanged(parameter);
    return true;
}

bool ServerComponent::paramAnnounced(IParameter* parameter, const char* id) {
    // The parameter passes the texts themselves: most often no comparison of their bytes.
    const bool changed = id == MessageID::kChanged || std::strcmp(id, MessageID::kChanged) == 0;
    if (!changed && std::strcmp(id, kRangeChanged) != 0) return false;
    // Held for the report, as a parameter's observer face is held while it hears a message.
    const ObjectRef<ServerComponent> keep(this);
    reportParameter(parameter, !changed);
    return true;
}

void ServerComponent::notify(ISubject* subject, IMessage& message) {
    const MutableCString& id = message.getID();
    const bool changed = id == MessageID::kChanged;
    if (changed || id == kRangeChanged) {
        const auto parameter = adoptRef(tz::queryInterface<IParameter>(subject));
        if (parameter) reportParameter(parameter.get(), !changed);
        return;
    }
    if (id == kInvokeCommand) {
        const Attributes* attributes = Attributes::cast(&message);
        if (!attributes) return;
        MutableCString category, name;
        Attributes::getCString(*attributes, category, "commandCategory");
        Attributes::getCString(*attributes, name, "commandName");
        Variant args;
        attributes->getAttribute(args, "commandArgs");
        CommandRequest request;
        request.category = category.str();
        request.name = name.str();
        request.checkOnly = false;
        // Only a nested list counts as the arguments; any other value is none.
        request.invoker = Attributes::cast(args.asUnknown()) ? args.asUnknown() : nullptr;
        interpretCommand(request);
    }
}

namespace {

bool isPlain(char16_t c) { return c > 0 && c < 0x80; }

/** The path of a component in UTF-8 with a "/" after each name, for paths of plain ASCII names (most are)
    no deeper than a packet's path holds; kept for the component asked last, as every echo of a change asks
    again. Null when the names need the UTF-16 path. */
class ComponentPathMemo {
public:
    const std::string* pathOf(const IObjectNode* component) {
        const std::uint64_t shape = ObjectNode::getShapeCount();
        if (shape != keptShape || component != kept) {
            plain = build(component);
            kept = component;
            keptShape = shape;
        }
        return plain ? &path : nullptr;
    }

private:
    const IObjectNode* kept = nullptr;
    std::uint64_t keptShape = 0;
    bool plain = false;
    std::string path;

    bool build(const IObjectNode* component) {
        constexpr std::size_t kMostInline = 16;
        const String* names[kMostInline];
        std::size_t depth = 0;
        std::size_t size = 0;
        for (const IObjectNode* node = component; node; node = node->getParent()) {
            const String& name = node->getName();
            const std::int32_t length = name.length();
            if (length <= 0) break;
            if (depth == kMostInline) return false;
            const char16_t* characters = name.getCharacters();
            if (!std::all_of(characters, characters + length, isPlain)) return false;
            names[depth++] = &name;
            size += static_cast<std::size_t>(length) + 1;
        }
        path.assign(size, '/');
        char* out = path.data();
        for (std::size_t i = depth; i-- > 0;) {
            const char16_t* characters = names[i]->getCharacters();
            out = std::transform(characters, characters + names[i]->length(), out,
                                 [](char16_t c) { return static_cast<char>(c); });
            ++out; // over the '/'
        }
        return true;
    }
};

thread_local ComponentPathMemo componentPathMemo;

/** makeParamPathUtf8 as two pieces of plain ASCII, the component's path with its "/" and the parameter's
    name, for names in plain ASCII (most are); false when any is not. The first piece is the memo's, valid
    until the next path asked for on this thread. */
bool plainPathPieces(const IObjectNode* component, const IParameter& parameter, std::string_view& first,
                     std::string_view& second) {
    const char* parameterName = parameter.getName().str();
    std::size_t parameterSize = 0;
    for (; parameterName[parameterSize]; ++parameterSize)
        if (!isPlain(static_cast<unsigned char>(parameterName[parameterSize]))) return false;
    const std::string* componentPath = componentPathMemo.pathOf(component);
    if (!componentPath) return false;
    first = *componentPath;
    second = std::string_view(parameterName, parameterSize);
    return true;
}

/** The "PV" echo of the parameter reported last on this thread, its path written: the next change of a
    parameter of that owner and name writes only its flags, value and ids. The path stands while the owner
    is the same, no tree changed (ObjectNode::getShapeCount) and the name is the one it was written from;
    a path that needs the UTF-16 text is not kept. */
class ValueEchoMemo {
public:
    /** The packet, to be handed back; null for a path that is not kept, or while a report further out on
        this thread (one whose send reached this one) still sends it. */
    ParamPacketBuffer* take(const IObjectNode* owner, const IParameter& parameter) {
        if (taken) return nullptr;
        const char* name = parameter.getName().str();
        // Read before the path is worked out: a change meanwhile leaves it stale, never wrong.
        const std::uint64_t shape = ObjectNode::getShapeCount();
        if (owner != keptOwner || shape != keptShape || !isKeptName(name)) {
            keptOwner = nullptr;
            std::string_view first, second;
            if (!plainPathPieces(owner, parameter, first, second)) return nullptr;
            packet = makeValuePacket(first, second, 0, 0.f);
            keptName.assign(second);
            keptOwner = owner;
            keptShape = shape;
        }
        taken = true;
        return &packet;
    }
    void handBack() { taken = false; }

private:
    const IObjectNode* keptOwner = nullptr;
    std::uint64_t keptShape = 0;
    std::string keptName; // plain ASCII, so no byte of it is 0
    bool taken = false;
    ParamPacketBuffer packet;

    bool isKeptName(const char* name) const {
        // A shorter name ends in its 0, which no kept byte matches.
        for (std::size_t i = 0; i < keptName.size(); ++i)
            if (name[i] != keptName[i]) return false;
        return name[keptName.size()] == 0;
    }
};

thread_local ValueEchoMemo valueEchoMemo;

/** Hands the echo back however the sends end. */
class TakenEcho {
public:
    explicit TakenEcho(ParamPacketBuffer* packet) : packet(packet) {}
    ~TakenEcho() {
        if (packet) valueEchoMemo.handBack();
    }
    TakenEcho(const TakenEcho&) = delete;
    TakenEcho& operator=(const TakenEcho&) = delete;
    ParamPacketBuffer* get() const { return packet; }

private:
    ParamPacketBuffer* packet;
};

/** The UTF-16 path converted: for names that are not plain ASCII. */
std::string paramPathThroughUtf16(const IObjectNode* component, const IParameter& parameter) {
    return UniversalComponent::makeParamPath(component, parameter).toUTF8();
}

} // namespace

std::string ServerComponent::makeParamPathUtf8(const IObjectNode* component, const IParameter& parameter) {
    std::string_view first, second;
    if (!plainPathPieces(component, parameter, first, second))
        return paramPathThroughUtf16(component, parameter);
    std::string path;
    path.reserve(first.size() + second.size());
    path.append(first).append(second);
    return path;
}

void ServerComponent::reportParameter(IParameter* parameter, bool rangeChanged) {
    if (!parameter) return;
    // A float parameter of the plain class (most that a control moves) is read without virtual calls.
    const FloatParam* exact = FloatParam::exactlyFrom(*parameter);
    if (exact ? !exact->Parameter::hasFlag(IParameter::kZadavu) : !parameter->hasFlag(IParameter::kZadavu))
        return;
    ServerRootComponent* root = getServerRoot();
    if (!root || root->countClients() == 0) return;
    // The component that hears a parameter's change is mostly its owner: no cast needed then.
    IParamListener* controller = exact ? exact->Parameter::getController() : parameter->getController();
    const ServerComponent* owner =
        controller == static_cast<IParamListener*>(this) ? this : castFrom(controller);
    if (!owner) return;

    // Most owners and their ancestors have no condition: then every group sees the owner, found with one
    // walk up the tree rather than one for each group.
    bool conditional = false;
    for (const ServerComponent* node = owner; node && !conditional; node = node->getServerParent())
        conditional = node->hasCondition();

    // The ids are taken before anything is sent: a send may reach code that changes the groups.
    ClientIds targets;
    for (const ServerClientGroup& group : root->getGroups())
        if (!group.empty() && group.front() &&
            (!conditional || isVisibleForClient(*owner, group.front()->clientOptions, true)))
            for (const ServerClient* client : group)
                if (client) targets.push(client->clientId);
    if (targets.empty()) return;

    const std::int32_t type = exact ? IParameter::kFloatType : parameter->getType();
    const std::uint16_t flags =
        exact ? serverPacketFlagsOf(exact->getFlags()) : serverPacketFlags(*parameter);
    // Only numbers are held off by a peer's edit, so texts and colours carry bit 0 alone.
    const std::uint16_t disabledOnly = flags & ParamPacketFlags::kDisabled;
    const std::int32_t serverId = root->getServerId();

    if (rangeChanged && type == IParameter::kColorType) {
        const auto palette = syncstate::findColorPalette(*parameter);
        if (!palette) return;
        auto message = makeRef<MessageAttributes>(kUpdatePalette);
        Attributes::setString(*message, "param", makeParamPath(owner, *parameter));
        Variant colors;
        colors.setObjectShared(syncstate::makePaletteColors(*palette).get());
        message->setAttribute("colors", colors);
        // Encoded once, in the server's encoding rather than each client's.
        Packet packet;
        if (!message->writePacket(packet, root->getDefaultEncoding())) return;
        for (std::int32_t target : targets) {
            packet.setEndpoints(serverId, target);
            root->sendPacket(&packet.getRecord());
        }
        root->afterSend();
        return;
    }

    // The path is asked for last: the parameter's getters run first, and one of them may report another
    // change on this thread, which asks the path memo for a path of its own.
    const bool value = !rangeChanged && type != IParameter::kStringType && type != IParameter::kColorType;
    if (value) {
        // Most changes: a value of the parameter changed last, whose echo is kept with its path.
        const float linearValue = exact ? exactLinearValueOf(*exact) : linearValueOf(*parameter);
        if (const TakenEcho echo(valueEchoMemo.take(owner, *parameter)); echo.get()) {
            echo.get()->setValueFields(flags, linearValue);
            for (std::int32_t target : targets) {
                echo.get()->setEndpoints(serverId, target);
                root->sendPacket(echo.get()->data());
            }
        } else {
            ParamPacketBuffer packet =
                makeValuePacket(makeParamPathUtf8(owner, *parameter), flags, linearValue);
            for (std::int32_t target : targets) {
                packet.setEndpoints(serverId, target);
                root->sendPacket(packet.data());
            }
        }
        root->afterSend();
        return;
    }

    // Built in place (no copy of the buffer): made once per change.
    ParamPacketBuffer packet = [&] {
        constexpr std::string_view path;
        if (type == IParameter::kStringType) return makeStringPacketFor(*parameter, path, disabledOnly);
        if (!rangeChanged) return makeColorPacketFor(*parameter, path, disabledOnly);
        if (type == IParameter::kListType) return makeListPacketFor(*parameter, path, flags);
        return makeRangePacketFor(*parameter, path, flags,
                                  static_cast<float>(getReportedDefault(*parameter)));
    }();
    if (std::string_view first, second; plainPathPieces(owner, *parameter, first, second))
        packet.setPlainPath(first, second);
    else
        packet.setPath(paramPathThroughUtf16(owner, *parameter));

    for (std::int32_t target : targets) {
        packet.setEndpoints(serverId, target);
        root->sendPacket(packet.data());
    }
    root->afterSend();
}

ServerComponent* ServerComponent::castFrom(IUnknown* object) { return unknown_cast<ServerComponent>(object); }

} // namespace tz
