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
#include "platform/system/threads/MainThread.h"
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
#include <unordered_map>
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
    if (treeRoot)
        rootKept = static_cast<ServerRootComponent*>(const_cast<ServerComponent*>(this));
    else
        rootKept = parentKept ? parentKept->getServerRoot() : nullptr;
    keptShape = shape;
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
    no deeper than a packet's path holds; kept for each component asked (a mixer's worth of controls moved
    in turn asks for one after another) while no tree changed, at most kKept of them. Null when the names
    need the UTF-16 path. */
class ComponentPathMemo {
public:
    static constexpr std::size_t kKept = 4096;

    const std::string* pathOf(const IObjectNode* component) {
        const std::uint64_t shape = ObjectNode::getShapeCount();
        if (shape != keptShape || paths.size() >= kKept) {
            paths.clear();
            keptShape = shape;
        }
        auto [found, added] = paths.try_emplace(component);
        if (added) found->second.plain = build(component, found->second.path);
        return found->second.plain ? &found->second.path : nullptr;
    }

private:
    struct Path {
        bool plain = false;
        std::string path;
    };
    std::uint64_t keptShape = 0;
    std::unordered_map<const IObjectNode*, Path> paths;

    static bool build(const IObjectNode* component, std::string& path) {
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

/** Who receives a change of owner's parameters: the clients of every group that sees owner, in group
    order. */
template <class Ids>
void collectTargets(const ServerRootComponent& root, const ServerComponent& owner, Ids& targets)
    TZ_REQUIRES(theMainThread) {
    // Most owners and their ancestors have no condition: then every group sees the owner, found with one
    // walk up the tree rather than one for each group.
    const bool conditional = owner.isConditional();
    for (const ServerClientGroup& group : root.getClientTable().getGroups())
        if (!group.empty() && group.front() &&
            (!conditional || ServerComponent::isVisibleForClient(owner, group.front()->clientOptions, true)))
            for (const ServerClient* client : group)
                if (client) targets.push(client->clientId);
}

/** What the last value report on this thread worked out, for the next change of a parameter that the
    same component owns and reports (a control being moved reports every step); the reporter is alive
    while it reports, and one that took a freed one's place was linked into its tree since:
    - who receives it, kept while the reporter and its root are the same and no tree, group or condition
      changed (ObjectNode::getShapeCount, ServerClientTable::getGroupChangeCount,
      UniversalComponent::getConditionChangeCount);
    - the "PV" echo with its path written, so that only flags, value and ids are written; its path
      stands while the reporter is the same, no tree changed and the parameter's name is the one it was
      written from (compared by its bytes: a freed name's place may hold another). A path that needs the
      UTF-16 text, or is cut, is not kept.
    Nothing in it needs a destructor, so reaching it costs no check of the thread's first use. */
class ValueReportMemo {
public:
    static constexpr std::size_t kMostTargets = 16;

    /** The memo ready for a change of parameter, owned and reported by reporter, to root's clients, to be
        handed back; null when it cannot serve (while a report further out on this thread, one whose send
        reached this one, still uses it; more targets than it keeps; a path that is not kept). */
    ValueReportMemo* take(const ServerComponent& reporter, const ServerRootComponent& root,
                          const IParameter& parameter) TZ_REQUIRES(theMainThread) {
        if (taken) return nullptr;
        // Read before anything is worked out: a change meanwhile leaves it stale, never wrong.
        const std::uint64_t shape = ObjectNode::getShapeCount();
        const std::uint64_t groups = ServerClientTable::getGroupChangeCount();
        const std::uint64_t conditions = UniversalComponent::getConditionChangeCount();
        if (&reporter != keptReporter || &root != keptRoot || shape != keptShape || groups != keptGroups ||
            conditions != keptConditions) {
            keptReporter = nullptr;
            keptName = 0; // the path goes with the reporter and the shape
            Targets fresh;
            collectTargets(root, reporter, fresh);
            if (fresh.count > kMostTargets) return nullptr;
            targets = fresh;
            keptReporter = &reporter;
            keptRoot = &root;
            keptShape = shape;
            keptGroups = groups;
            keptConditions = conditions;
        }
        const char* name = parameter.getName().str();
        if (keptName == 0 || !isKeptName(name)) {
            keptName = 0;
            std::string_view first, second;
            if (!plainPathPieces(&reporter, parameter, first, second) ||
                first.size() + second.size() >= ParamPacketLayout::kPathSize)
                return nullptr;
            packet = makeValuePacket(first, second, 0, 0.f);
            nameAt = ParamPacketLayout::kPathOffset + first.size();
            keptName = second.size() + 1;
        }
        taken = true;
        return this;
    }
    void handBack() { taken = false; }

    const std::int32_t* begin() const { return targets.ids; }
    const std::int32_t* end() const { return targets.ids + targets.count; }
    ParamPacketBuffer& echo() { return packet; }

private:
    /** Ids as collectTargets pushes them: kMostTargets kept, any more only counted. */
    struct Targets {
        std::size_t count = 0; // first: read with the first ids
        std::int32_t ids[kMostTargets] = {};
        void push(std::int32_t id) {
            if (count < kMostTargets) ids[count] = id;
            ++count;
        }
    };

    bool taken = false;
    const ServerComponent* keptReporter = nullptr; // null: nothing kept
    std::uint64_t keptShape = 0;
    std::uint64_t keptGroups = 0;
    std::uint64_t keptConditions = 0;
    Targets targets;
    const ServerRootComponent* keptRoot = nullptr;
    // The name is the last piece of the packet's path, at nameAt, keptName - 1 bytes and its 0 (0: none).
    std::size_t nameAt = 0;
    std::size_t keptName = 0;
    ParamPacketBuffer packet{ParamPacketBuffer::Zeroed{}};

    bool isKeptName(const char* name) const {
        // The packet's 0 after the name included: a longer name differs there, a shorter one before.
        const std::uint8_t* kept = static_cast<const std::uint8_t*>(packet.data()) + nameAt;
        for (std::size_t i = 0; i < keptName; ++i)
            if (static_cast<std::uint8_t>(name[i]) != kept[i]) return false;
        return true;
    }
};

constinit thread_local ValueReportMemo valueReportMemo;

/** Hands the memo back however the sends end. */
class TakenReport {
public:
    explicit TakenReport(ValueReportMemo* memo) : memo(memo) {}
    ~TakenReport() { memo->handBack(); }
    TakenReport(const TakenReport&) = delete;
    TakenReport& operator=(const TakenReport&) = delete;

private:
    ValueReportMemo* memo;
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

namespace {

/** reportParameter for a change the value memo does not serve: its receivers and packet worked out for it
    alone. value: a "PV" with linearValue. */
void reportAfresh(ServerRootComponent& root, const ServerComponent& owner, IParameter& parameter,
                  bool rangeChanged, std::int32_t type, std::uint16_t flags, bool value, float linearValue)
    TZ_REQUIRES(theMainThread) {
    // The ids are taken before anything is sent: a send may reach code that changes the groups.
    ClientIds targets;
    collectTargets(root, owner, targets);
    if (targets.empty()) return;

    // Only numbers are held off by a peer's edit, so texts and colours carry bit 0 alone.
    const std::uint16_t disabledOnly = flags & ParamPacketFlags::kDisabled;
    const std::int32_t serverId = root.getServerId();

    if (rangeChanged && type == IParameter::kColorType) {
        const auto palette = syncstate::findColorPalette(parameter);
        if (!palette) return;
        auto message = makeRef<MessageAttributes>(ServerComponent::kUpdatePalette);
        Attributes::setString(*message, "param", ServerComponent::makeParamPath(&owner, parameter));
        Variant colors;
        colors.setObjectShared(syncstate::makePaletteColors(*palette).get());
        message->setAttribute("colors", colors);
        // Encoded once, in the server's encoding rather than each client's.
        Packet packet;
        if (!message->writePacket(packet, root.getSender().getDefaultEncoding())) return;
        for (std::int32_t target : targets) {
            packet.setEndpoints(serverId, target);
            root.getSender().sendPacket(&packet.getRecord());
        }
        root.afterSend();
        return;
    }

    // Built in place (no copy of the buffer): made once per change.
    ParamPacketBuffer packet = [&] {
        constexpr std::string_view path;
        if (value) return makeValuePacket(path, flags, linearValue);
        if (type == IParameter::kStringType) return makeStringPacketFor(parameter, path, disabledOnly);
        if (!rangeChanged) return makeColorPacketFor(parameter, path, disabledOnly);
        if (type == IParameter::kListType) return makeListPacketFor(parameter, path, flags);
        return makeRangePacketFor(parameter, path, flags,
                                  static_cast<float>(ServerComponent::getReportedDefault(parameter)));
    }();
    if (std::string_view first, second; plainPathPieces(&owner, parameter, first, second))
        packet.setPlainPath(first, second);
    else
        packet.setPath(paramPathThroughUtf16(&owner, parameter));

    for (std::int32_t target : targets) {
        packet.setEndpoints(serverId, target);
        root.getSender().sendPacket(packet.data());
    }
    root.afterSend();
}

/** ServerComponent::reportParameter, where a parameter announces its change. */
void reportChange(ServerComponent& reporter, IParameter* parameter, bool rangeChanged)
    TZ_REQUIRES(theMainThread) {
    if (!parameter || !parameter->hasFlag(IParameter::kZadavu)) return;
    ServerRootComponent* root = reporter.getServerRoot();
    if (!root || root->getClientTable().countClients() == 0) return;
    // The component that hears a parameter's change is mostly its owner: no cast needed then.
    IParamListener* controller = parameter->getController();
    const ServerComponent* owner = controller == static_cast<IParamListener*>(&reporter)
                                       ? &reporter
                                       : ServerComponent::castFrom(controller);
    if (!owner) return;

    // The path and the clients are asked for last: the parameter's getters run first, and one of them may
    // report another change on this thread, which asks the memos for its own.
    const std::int32_t type = parameter->getType();
    const std::uint16_t flags = serverPacketFlags(*parameter);
    const bool value = !rangeChanged && type != IParameter::kStringType && type != IParameter::kColorType;
    const float linearValue = value ? linearValueOf(*parameter) : 0.f;
    // Most changes: a value of the parameter changed last, for the same clients as the last one.
    if (value && owner == &reporter)
        if (ValueReportMemo* memo = valueReportMemo.take(reporter, *root, *parameter)) {
            {
                // Handed back before afterSend: a change made there is served by it too.
                const TakenReport taken(memo);
                if (memo->begin() == memo->end()) return;
                ParamPacketBuffer& echo = memo->echo();
                echo.setValueFields(flags, linearValue);
                const std::int32_t serverId = root->getServerId();
                for (const std::int32_t target : *memo) {
                    echo.setEndpoints(serverId, target);
                    root->getSender().sendPacket(echo.data());
                }
            }
            root->afterSend();
            return;
        }
    reportAfresh(*root, *owner, *parameter, rangeChanged, type, flags, value, linearValue);
}

} // namespace

void ServerComponent::reportParameter(IParameter* parameter, bool rangeChanged) {
    TZ_ASSERT_MAIN_THREAD();
    reportChange(*this, parameter, rangeChanged);
}

bool ServerComponent::paramAnnounced(IParameter* parameter, const char* id) {
    TZ_ASSERT_MAIN_THREAD();
    // The parameter passes the texts themselves: most often no comparison of their bytes.
    const bool changed = id == MessageID::kChanged || std::strcmp(id, MessageID::kChanged) == 0;
    if (!changed && std::strcmp(id, kRangeChanged) != 0) return false;
    // Held for the report, as a parameter's observer face is held while it hears a message.
    const ObjectRef<ServerComponent> keep(this);
    reportChange(*this, parameter, !changed);
    return true;
}

ServerComponent* ServerComponent::castFrom(IUnknown* object) { return unknown_cast<ServerComponent>(object); }

} // namespace tz
