#include "zadavu/server/SyncState.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Formatter.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "framework/application/parameters/IParamCurve.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ParamCurve.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/UID.h"
#include "platform/uibase/ColorText.h"
#include "zadavu/core/ParameterPacketIO.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/Packet.h"
#include "zadavu/protocol/PacketHeader.h"
#include "zadavu/server/ServerComponent.h"

#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tz {
namespace syncstate {

namespace {

/** The nested list under key in out, made and appended on first use. */
Attributes& nestedList(Attributes& out, ObjectRef<Attributes>& list, const char* key) {
    if (!list) {
        list = makeRef<Attributes>();
        Variant value;
        value.setObjectShared(list.get());
        out.setAttribute(key, value);
    }
    return *list;
}

} // namespace

ObjectRef<IColorPalette> findColorPalette(IParameter& parameter) {
    const auto holder = adoptRef(tz::queryInterface<IPaletteHolder>(&parameter));
    if (!holder || !holder->getPalette()) return {};
    return adoptRef(tz::queryInterface<IColorPalette>(holder->getPalette()));
}

ObjectRef<AttributeQueue> makePaletteColors(const IColorPalette& palette) {
    auto colors = makeRef<AttributeQueue>();
    for (std::int32_t i = 0, n = palette.countColors(); i < n; i++) {
        std::uint32_t color = 0;
        if (!palette.getColorAt(color, i)) continue;
        // Palette lists carry colours as the host has them, ARGB, and signed: an opaque colour is negative.
        colors->addValue(Variant(static_cast<std::int32_t>(argbFromColorWord(color))));
    }
    return colors;
}

std::vector<std::string> collectItemTexts(const IParameter& parameter) {
    std::vector<std::string> texts;
    const std::int64_t maximum = parameter.getMax().asInt64();
    for (std::int64_t i = 0; i <= maximum; i++) {
        String text;
        parameter.toString(text, Variant(i));
        texts.push_back(text.toUTF8());
    }
    return texts;
}

bool getCurveMid(const IParameter& parameter, double& mid) {
    const auto* curve = unknown_cast<InterpolatorCurve>(parameter.getCurve());
    if (!curve) return false;
    mid = curve->getInterpolator() ? curve->getInterpolator()->getMid() : 0.0;
    return true;
}

ObjectRef<Attributes> makeRangeList(const IParameter& parameter) {
    auto range = makeRef<Attributes>();
    Attributes::setFloatValue(*range, "min", parameter.getMin().asDouble());
    Attributes::setFloatValue(*range, "max", parameter.getMax().asDouble());
    Attributes::setFloatValue(*range, "def", ServerComponent::getReportedDefault(parameter));
    if (const IFormatter* formatter = parameter.getFormatter(); formatter && formatter->getName())
        Attributes::setStringValue(*range, "units", formatter->getName());
    if (const IParamCurve* curve = parameter.getCurve(); curve && curve->getName())
        Attributes::setStringValue(*range, "curve", curve->getName());
    if (double mid = 0; getCurveMid(parameter, mid)) Attributes::setFloatValue(*range, "mid", mid);
    return range;
}

} // namespace syncstate

// ---- ServerComponent: values, visibility, state -----------------------------------------------------

double ServerComponent::getReportedDefault(const IParameter& parameter) {
    const double def = parameter.getDefault().asDouble();
    if (!parameter.hasFlag(IParameter::kReverse)) return def;
    // Mirrored within the plain range, so ranges other than 0..1 stay sound.
    return parameter.getMin().asDouble() + parameter.getMax().asDouble() - def;
}

double ServerComponent::getLinearValue(const IParameter& parameter) {
    // Adding 0 turns the -0 of an empty range into a plain 0.
    return static_cast<double>(linearValueOf(parameter)) + 0.0;
}

bool ServerComponent::isVisibleForClient(const ServerComponent& component, const char* clientOptions,
                                         bool recursive) {
    const char* options = clientOptions ? clientOptions : "";
    for (const ServerComponent* node = &component; node;) {
        if (node->hasCondition() && !std::strstr(options, node->getCondition().str())) return false;
        if (!recursive) break;
        node = node->getServerParent();
    }
    return true;
}

bool ServerComponent::buildSyncState(ServerRootComponent*, Attributes& out, const ServerComponent& component,
                                     const char* clientOptions) {
    if (clientOptions && !isVisibleForClient(component, clientOptions, true)) return false;
    return syncstate::writeState(out, component, clientOptions);
}

namespace syncstate {

namespace {

/** The component's own part of its state (its class id, lists of states, ranges and item texts, and its
    values) into out; whether anything was written. */
bool writeOwnState(Attributes& out, const ServerComponent& component) {
    using Keys = ServerComponent;
    auto values = makeRef<Attributes>();
    ObjectRef<Attributes> ranges, strings, states;
    bool wroteClassId = false;

    if (component.isMutable()) {
        MutableCString text;
        component.getClassUID().toCString(text);
        Attributes::setStringValue(out, Keys::kClassIdKey, text.str());
        wroteClassId = true;
    }

    const ParamContainer& params = component.getParams();
    for (std::int32_t i = 0, n = params.parameterCount(); i < n; i++) {
        IParameter* parameter = params.parameterAt(i);
        if (!parameter || !parameter->hasFlag(IParameter::kZadavu)) continue;
        // Room for the rest at once: grown entry by entry, a list of ten is made three times over.
        if (values->isEmpty()) (void)values->reserve(n - i);
        const char* name = parameter->getName().str();
        const std::int32_t type = parameter->getType();
        const bool rangeSent = parameter->hasFlag(IParameter::kRangeSignal);

        if (type == IParameter::kColorType) {
            // Unsigned under "values": opaque black is 4278190080.
            values->setAttribute(name, Variant(static_cast<std::int64_t>(packetColorOf(*parameter))));
            if (rangeSent)
                if (const auto palette = findColorPalette(*parameter)) {
                    const auto colors = makePaletteColors(*palette);
                    Variant value;
                    value.setObjectShared(colors.get());
                    nestedList(out, ranges, Keys::kRangesKey).setAttribute(name, value);
                }
        } else if (type == IParameter::kStringType) {
            String text;
            parameter->getString(text);
            values->setAttribute(name, Variant(text), IAttributes::kShare);
        } else {
            values->setAttribute(name, Variant(ServerComponent::getLinearValue(*parameter)));
            if (rangeSent) {
                Variant value;
                if (type == IParameter::kListType) {
                    auto texts = makeRef<AttributeQueue>();
                    for (const std::string& text : collectItemTexts(*parameter)) {
                        Variant item;
                        item.setStringShared(String::fromUTF8(text));
                        texts->addValue(item);
                    }
                    value.setObjectShared(texts.get());
                    nestedList(out, strings, Keys::kStringsKey).setAttribute(name, value);
                } else {
                    const auto range = makeRangeList(*parameter);
                    value.setObjectShared(range.get());
                    nestedList(out, ranges, Keys::kRangesKey).setAttribute(name, value);
                }
            }
        }
        if (!parameter->isEnabled()) nestedList(out, states, Keys::kStatesKey).setAttribute(name, Variant(1));
    }

    const bool wroteValues = !values->isEmpty();
    if (wroteValues) {
        Variant value;
        value.setObjectShared(values.get());
        out.setAttribute(Keys::kValuesKey, value);
    }
    return wroteValues || wroteClassId;
}

/** The states of the component's children that clientOptions shows under "children" in out (after the
    component's own part); whether any was written. */
bool writeChildStates(Attributes& out, const ServerComponent& component, const char* clientOptions) {
    using Keys = ServerComponent;
    ObjectRef<Attributes> children;
    for (std::int32_t i = 0, n = component.countChildren(); i < n; i++) {
        const ServerComponent* child = ServerComponent::castFrom(component.getChild(i));
        if (!child || child->isSyncExcluded()) continue;
        // The ancestors were seen already: only the child's own condition is left to test.
        if (clientOptions && !ServerComponent::isVisibleForClient(*child, clientOptions, false)) continue;
        auto state = makeRef<Attributes>();
        if (!writeState(*state, *child, clientOptions)) continue;
        Variant value;
        value.setObjectShared(state.get());
        MutableCString childName(child->getName(), kEncodingASCII);
        const bool first = !children;
        Attributes& list = nestedList(out, children, Keys::kChildrenKey);
        if (first) (void)list.reserve(n - i); // a mixer's thousands of strips grow it no more
        list.setAttribute(childName.str(), value);
    }
    return children;
}

/** Whether writeState writes anything for the component, without writing it. */
bool writesState(const ServerComponent& component, const char* clientOptions) {
    if (component.isMutable()) return true;
    const ParamContainer& params = component.getParams();
    for (std::int32_t i = 0, n = params.parameterCount(); i < n; i++)
        if (const IParameter* parameter = params.parameterAt(i);
            parameter && parameter->hasFlag(IParameter::kZadavu))
            return true;
    for (std::int32_t i = 0, n = component.countChildren(); i < n; i++) {
        const ServerComponent* child = ServerComponent::castFrom(component.getChild(i));
        if (!child || child->isSyncExcluded()) continue;
        if (clientOptions && !ServerComponent::isVisibleForClient(*child, clientOptions, false)) continue;
        if (writesState(*child, clientOptions)) return true;
    }
    return false;
}

/** Past this depth the whole state is written as one list instead (where the encoder's depth bound applies).
 */
constexpr std::int32_t kMostSplicedDepth = 32;
/** Pieces gathered before they go on to the stream. */
constexpr std::int32_t kSplicedBlock = 16 * 1024;

/** A "Synchronize" message written a component at a time, in one or two encodings at once: each
    component's own part is built once and encoded as a list of its own (in a wrapper that gives its key),
    its children's states follow, and only one component's part is held at a time. The pieces are the
    bytes the whole state's list would take: both encodings write an object as its opening byte, its
    members (JSON: separated by commas) and its closing byte, and "children" is the last member of a
    component's state. A component whose children repeat a name (a list keeps one entry for it) is
    written as one list, and a tree deeper than kMostSplicedDepth is answered as too deep, for the caller
    to write the whole state (where the encoder's own depth bound applies). */
class SplicedState {
public:
    enum class Result : std::uint8_t { written, failed, tooDeep };

    explicit SplicedState(const char* clientOptions) : clientOptions(clientOptions) {}

    /** Adds an encoding's output: its stream, its list writer, and whether it is JSON. */
    void addOutput(IStream& stream, const MessageAttributes::ListWriter& save, bool json) {
        outputs.push_back({&stream, &save, json, makeRef<MemoryStream>()});
    }

    /** The top-level object: the message's own list, then the root's children when the root is shown. */
    Result writeMessage(MessageAttributes& message, const ServerComponent* root) {
        const Result result = writeObject(message, root, 1, nullptr);
        if (result != Result::written) return result;
        for (Output& output : outputs)
            if (!handOn(output)) return Result::failed;
        return Result::written;
    }

private:
    struct Output {
        IStream* stream;
        const MessageAttributes::ListWriter* save;
        bool json;
        ObjectRef<MemoryStream> pending; // pieces gathered for the stream
    };
    struct Child {
        MutableCString name;
        const ServerComponent* component;
    };
    const char* const clientOptions;
    std::vector<Output> outputs;

    static bool handOn(Output& output) {
        MemoryStreamBuffer& bytes = output.pending->getStreamBuffer();
        const std::int32_t size = bytes.getSize();
        const bool written = size == 0 || output.stream->write(bytes.getBuffer(), size) == size;
        (void)bytes.setSize(0);
        return written;
    }
    static bool put(Output& output, const char* text, std::int32_t size) {
        return output.pending->getStreamBuffer().write(text, size) == size;
    }
    /** Drops front bytes from the start of the piece that begins at from, and back bytes from its end. */
    static void cut(Output& output, std::int32_t from, std::int32_t front, std::int32_t back) {
        MemoryStreamBuffer& bytes = output.pending->getStreamBuffer();
        char* piece = static_cast<char*>(bytes.getBuffer()) + from;
        const std::int32_t kept = bytes.getSize() - from - front - back;
        std::memmove(piece, piece + front, static_cast<std::size_t>(kept));
        (void)bytes.setSize(from + kept);
    }

    /** own (the component's own part, or the message's list at the top) and the component's children;
        with a name, own is a member of its parent's list under it. */
    Result writeObject(Attributes& own, const ServerComponent* component, std::int32_t depth,
                       const char* name) {
        if (depth > kMostSplicedDepth) return Result::tooDeep;
        std::vector<Child> children;
        if (component) collectChildren(*component, children);
        if (hasRepeatedName(children)) {
            (void)writeChildStates(own, *component, clientOptions); // one list, as a list keeps a name once
            children.clear();
        }
        ObjectRef<Attributes> placeholder;
        if (!children.empty()) {
            placeholder = makeRef<Attributes>();
            Variant value;
            value.setObjectShared(placeholder.get());
            own.setAttribute(ServerComponent::kChildrenKey, value);
        }
        Attributes* list = &own;
        ObjectRef<Attributes> wrapper;
        if (name) {
            wrapper = makeRef<Attributes>();
            Variant value;
            value.setObjectShared(&own);
            wrapper->setAttribute(name, value);
            list = wrapper.get();
        }
        const std::int32_t wrapping = name ? 1 : 0;
        for (Output& output : outputs) {
            const std::int32_t from = output.pending->getStreamBuffer().getSize();
            if (!(*output.save)(*output.pending->asStream(), *list)) return Result::failed;
            // The wrapper's braces go; so do the closings of the empty children list and of own, which
            // are written after the children.
            cut(output, from, wrapping, wrapping + (children.empty() ? 0 : 2));
        }
        if (children.empty()) return Result::written;
        wrapper = nullptr;
        for (std::size_t i = 0; i < children.size(); ++i) {
            for (Output& output : outputs)
                if (output.json && i > 0 && !put(output, ",", 1)) return Result::failed;
            auto childOwn = makeRef<Attributes>();
            (void)writeOwnState(*childOwn, *children[i].component);
            const Result result =
                writeObject(*childOwn, children[i].component, depth + 1, children[i].name.str());
            if (result != Result::written) return result;
            for (Output& output : outputs)
                if (output.pending->getStreamBuffer().getSize() >= kSplicedBlock && !handOn(output))
                    return Result::failed;
        }
        for (Output& output : outputs)
            if (!put(output, "}}", 2)) return Result::failed;
        return Result::written;
    }

    void collectChildren(const ServerComponent& component, std::vector<Child>& children) const {
        for (std::int32_t i = 0, n = component.countChildren(); i < n; i++) {
            const ServerComponent* child = ServerComponent::castFrom(component.getChild(i));
            if (!child || child->isSyncExcluded()) continue;
            if (clientOptions && !ServerComponent::isVisibleForClient(*child, clientOptions, false)) continue;
            if (!writesState(*child, clientOptions)) continue;
            children.push_back({MutableCString(child->getName(), kEncodingASCII), child});
        }
    }

    static bool hasRepeatedName(const std::vector<Child>& children) {
        if (children.size() < 2) return false;
        std::unordered_set<std::string_view> seen;
        seen.reserve(children.size());
        for (const Child& child : children)
            if (!seen.insert(std::string_view(child.name.str())).second) return true;
        return false;
    }
};

bool isJson(std::int32_t encoding) {
    return encoding != PacketCode::kUBJsonMessage && encoding != PacketCode::kZippedUBJsonMessage;
}

} // namespace

bool writeState(Attributes& out, const ServerComponent& component, const char* clientOptions) {
    const bool own = writeOwnState(out, component);
    return writeChildStates(out, component, clientOptions) || own;
}

bool writeSyncPackets(Packet& first, std::int32_t firstEncoding, Packet* second, std::int32_t secondEncoding,
                      const ServerComponent& root, const char* clientOptions) {
    const bool shown = !clientOptions || ServerComponent::isVisibleForClient(root, clientOptions, true);
    MessageAttributes message("Synchronize");
    if (shown) (void)writeOwnState(message, root);
    auto result = SplicedState::Result::failed;
    const auto writeAll = [&](SplicedState& state) {
        result = state.writeMessage(message, shown ? &root : nullptr);
        return result == SplicedState::Result::written;
    };
    bool written;
    if (second)
        written = message.writePacketsWith(
            first, firstEncoding, *second, secondEncoding,
            [&](IStream& firstStream, const MessageAttributes::ListWriter& firstSave, IStream& secondStream,
                const MessageAttributes::ListWriter& secondSave) {
                SplicedState state(clientOptions);
                state.addOutput(firstStream, firstSave, isJson(firstEncoding));
                state.addOutput(secondStream, secondSave, isJson(secondEncoding));
                return writeAll(state);
            });
    else
        written = message.writePacketWith(first, firstEncoding,
                                          [&](IStream& stream, const MessageAttributes::ListWriter& save) {
                                              SplicedState state(clientOptions);
                                              state.addOutput(stream, save, isJson(firstEncoding));
                                              return writeAll(state);
                                          });
    if (written || result != SplicedState::Result::tooDeep) return written;
    // A failed write leaves the packets' bodies alone: the whole state is written in their place.
    MessageAttributes whole("Synchronize");
    (void)ServerComponent::buildSyncState(nullptr, whole, root, clientOptions);
    return whole.writePacket(first, firstEncoding) && (!second || whole.writePacket(*second, secondEncoding));
}

} // namespace syncstate

// ---- a client's "Synchronize" -------------------------------------------------------------------------

void ServerComponent::applySyncState(ServerComponent& component, const Attributes& state) {
    syncstate::applyState(component, state, nullptr);
}

namespace {

/** A value of a client's state applied to parameter, as applyState describes: a published, enabled and
    writable parameter only. */
void applyValue(IParameter& parameter, const Variant& value) {
    if (!parameter.hasFlag(IParameter::kZadavu) || !parameter.isEnabled() ||
        parameter.hasFlag(IParameter::kReadOnly))
        return;
    if (value.isNumeric()) {
        if (parameter.getType() == IParameter::kColorType) {
            if (const auto face = adoptRef(tz::queryInterface<IColorParameter>(&parameter)))
                face->setColor(static_cast<std::uint32_t>(value.asInt64()), true);
        } else {
            applyLinearValue(parameter, value.asFloat(), true);
        }
    } else {
        // A text, or anything else a client sends (null, a list, an array): its text form, which for a list
        // is "[OBJECT]" however much it holds.
        String text;
        value.toString(text);
        parameter.fromString(text, true);
    }
}

/** What a list or an array under "values" stands for when its content is passed over: an object value,
    whose text form is that of any list. */
Variant listValue() {
    Variant value;
    value.setObject(nullptr);
    return value;
}

/** The child of component named name that the client may change, held; null when there is none. */
ObjectRef<ServerComponent> childToApply(ServerComponent& component, const char* name,
                                        const char* clientOptions) {
    ObjectRef<ServerComponent> child(ServerComponent::castFrom(component.findChildNode(String(name))));
    // A part the server does not publish to this client is not the client's to change.
    if (child && clientOptions && !ServerComponent::isVisibleForClient(*child, clientOptions, false))
        return {};
    return child;
}

} // namespace

void syncstate::applyState(ServerComponent& component, const Attributes& state, const char* clientOptions) {
    using Keys = ServerComponent;
    Variant valuesValue;
    if (state.getAttribute(valuesValue, Keys::kValuesKey))
        if (const Attributes* values = Attributes::cast(valuesValue.asUnknown()))
            for (std::int32_t i = 0, n = values->countAttributes(); i < n; i++) {
                // Held for its turn: a component told of the change may let go of the parameter.
                const ObjectRef<IParameter> parameter(component.findParameter(values->nameAt(i)));
                if (parameter) applyValue(*parameter, values->valueAt(i));
            }

    Variant childrenValue;
    if (!state.getAttribute(childrenValue, Keys::kChildrenKey)) return;
    const Attributes* children = Attributes::cast(childrenValue.asUnknown());
    if (!children) return;
    for (std::int32_t i = 0, n = children->countAttributes(); i < n; i++) {
        // Held for its turn, as the parameters are: what its changes set off may take it out of the tree.
        const ObjectRef<ServerComponent> child = childToApply(component, children->nameAt(i), clientOptions);
        const Attributes* childState = Attributes::cast(children->valueAt(i).asUnknown());
        if (!child || !childState) continue;
        applyState(*child, *childState, clientOptions);
    }
}

// ---- the same as the document's events come -----------------------------------------------------------

syncstate::StateEvents::StateEvents(ServerComponent& root, const char* clientOptions)
    : root(root), clientOptions(clientOptions) {}

syncstate::StateEvents::~StateEvents() = default;

bool syncstate::StateEvents::beginObject(const char* key) {
    if (levels.empty()) {
        levels.push_back({Part::component, ObjectRef<ServerComponent>(&root)});
        return true;
    }
    Level& level = levels.back();
    Level next{Part::skipped, {}};
    if (level.part == Part::component && key) {
        if (std::strcmp(key, ServerComponent::kValuesKey) == 0)
            next = {Part::values, level.component};
        else if (std::strcmp(key, ServerComponent::kChildrenKey) == 0)
            next = {Part::children, level.component};
    } else if (level.part == Part::children && key) {
        if (auto child = childToApply(*level.component, key, clientOptions))
            next = {Part::component, std::move(child)};
    } else if (level.part == Part::values && key) {
        keepListValue(key);
    }
    levels.push_back(std::move(next));
    return true;
}

bool syncstate::StateEvents::endObject() {
    if (!levels.empty()) levels.pop_back();
    return true;
}

bool syncstate::StateEvents::beginArray(const char* key) {
    if (!levels.empty() && levels.back().part == Part::values && key) keepListValue(key);
    levels.push_back({Part::skipped, {}});
    return true;
}

bool syncstate::StateEvents::endArray() {
    if (!levels.empty()) levels.pop_back();
    return true;
}

bool syncstate::StateEvents::setValue(const char* key, const VariantData& value) {
    if (levels.empty() || levels.back().part != Part::values || !key) return true;
    IParameter* parameter = levels.back().component->findParameter(key);
    if (!parameter) return true;
    Variant kept = Variant::borrowing(value);
    kept.share();
    keep(*parameter, std::move(kept));
    return true;
}

void syncstate::StateEvents::keepListValue(const char* key) {
    if (IParameter* parameter = levels.back().component->findParameter(key)) keep(*parameter, listValue());
}

void syncstate::StateEvents::keep(IParameter& parameter, Variant value) {
    const auto [at, added] = changeOf.try_emplace(&parameter, changes.size());
    if (added)
        changes.push_back({ObjectRef<IParameter>(&parameter), std::move(value)});
    else
        changes[at->second].value = std::move(value);
}

bool syncstate::StateEvents::wantsText(const char* key) {
    // No string object for a text that names nothing: a document may bring megabytes of it.
    return !levels.empty() && levels.back().part == Part::values && key &&
           levels.back().component->findParameter(key);
}

bool syncstate::StateEvents::apply(const std::function<bool()>& goOn) {
    if (applied == 0) changeOf.clear();
    while (applied < changes.size()) {
        // Taken out first: what a change sets off may let go of the parameter.
        const Change change = std::move(changes[applied++]);
        applyValue(*change.parameter, change.value);
        if (goOn && applied < changes.size() && !goOn()) return false;
    }
    changes.clear();
    applied = 0;
    return true;
}

// ---- a document kept for later -------------------------------------------------------------------------

namespace {

constexpr char kBeginEvent = 'O';
constexpr char kEndEvent = 'E';
constexpr char kValueEvent = 'V';
/** After the key of a value: how the value is kept. */
constexpr char kNullValue = 0;
constexpr char kByteValue = 1;    // an integer from -128 to 127, in one byte (most are small)
constexpr char kIntegerValue = 2; // eight bytes
constexpr char kFloatValue = 3;   // eight bytes
constexpr char kTextValue = 4;    // the next of the texts
/** Events are kept in blocks of this many bytes (one event larger has a block of its own): a tape of
    megabytes never grows by copying itself. */
constexpr std::size_t kBlockBytes = std::size_t{256} << 10;
constexpr std::size_t kTextPieceBytes = std::size_t{64} << 10; // short runs of a text gathered up to this
/** Events handed on between two questions whether to go on. */
constexpr std::uint32_t kEventsPerQuestion = 64;

template <class T>
T takeBytes(const char*& at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

} // namespace

bool syncstate::StateTape::kept(const char* key) const {
    // The top level's name and target are the message's.
    return levels.size() == 1 && key && (std::strcmp(key, "id") == 0 || std::strcmp(key, "url") == 0);
}

void syncstate::StateTape::putEvent(char kind, const char* key, const char* value, std::size_t valueSize) {
    // Keys hold no zero byte: kept with their terminator, they are handed on in place.
    const std::size_t keySize = kind == kEndEvent ? 0 : std::strlen(key ? key : "") + 1;
    const std::size_t size = 1 + keySize + valueSize;
    if (blocks.empty() || blocks.back().size() + size > blocks.back().capacity()) {
        blocks.emplace_back();
        blocks.back().reserve(std::max(kBlockBytes, size));
    }
    std::string& block = blocks.back();
    block.push_back(kind);
    block.append(key ? key : "", keySize);
    block.append(value, valueSize);
    byteCount += size;
}

bool syncstate::StateTape::beginObject(const char* key) {
    if (levels.empty()) {
        levels.push_back(Part::component);
        putEvent(kBeginEvent, key);
        return true;
    }
    Part next = Part::skipped;
    const Part part = levels.back();
    if (part == Part::component && key) {
        if (std::strcmp(key, ServerComponent::kValuesKey) == 0)
            next = Part::values;
        else if (std::strcmp(key, ServerComponent::kChildrenKey) == 0)
            next = Part::children;
    } else if (part == Part::children && key) {
        next = Part::component;
    } else if (part == Part::values && key) {
        next = Part::list;
    }
    levels.push_back(next);
    if (next != Part::skipped) putEvent(kBeginEvent, key);
    return true;
}

bool syncstate::StateTape::endObject() {
    if (levels.empty()) return true;
    if (levels.back() != Part::skipped) putEvent(kEndEvent, nullptr);
    levels.pop_back();
    return true;
}

bool syncstate::StateTape::beginArray(const char* key) {
    // An array under "values" is kept as an empty list, which stands for it as well.
    const bool value = !levels.empty() && levels.back() == Part::values && key;
    levels.push_back(value ? Part::list : Part::skipped);
    if (value) putEvent(kBeginEvent, key);
    return true;
}

bool syncstate::StateTape::endArray() {
    if (levels.empty()) return true;
    if (levels.back() == Part::list) putEvent(kEndEvent, nullptr);
    levels.pop_back();
    return true;
}

bool syncstate::StateTape::setValue(const char* key, const VariantData& value) {
    if (levels.empty() || !(levels.back() == Part::values || kept(key))) return true;
    char form[1 + sizeof(std::int64_t)] = {kNullValue};
    std::size_t size = 1;
    if (value.kind() == VariantData::kInt && value.intValue >= -128 && value.intValue <= 127) {
        form[0] = kByteValue;
        form[1] = static_cast<char>(static_cast<std::int8_t>(value.intValue));
        size = 2;
    } else if (value.kind() == VariantData::kInt || value.kind() == VariantData::kFloat) {
        form[0] = value.kind() == VariantData::kInt ? kIntegerValue : kFloatValue;
        std::memcpy(form + 1, &value.intValue, sizeof value.intValue); // the payload's bits either way
        size = 1 + sizeof value.intValue;
    } else if (value.kind() == VariantData::kString) {
        form[0] = kTextValue;
        texts.emplace_back();
        texts.back().object = Variant::borrowing(value);
        texts.back().object.share(); // the parser only lends it
    }
    putEvent(kValueEvent, key, form, size);
    return true;
}

bool syncstate::StateTape::wantsText(const char* key) {
    return !levels.empty() && (levels.back() == Part::values || kept(key));
}

bool syncstate::StateTape::beginText(const char* key) {
    const char form[] = {kTextValue};
    putEvent(kValueEvent, key, form, 1);
    texts.emplace_back();
    return true;
}

bool syncstate::StateTape::addText(const char* bytes, std::size_t size) {
    // Short runs join the last piece; long ones (as inflated) keep their own, made to size.
    std::vector<std::string>& pieces = texts.back().pieces;
    if (!pieces.empty() && pieces.back().size() + size <= kTextPieceBytes)
        pieces.back().append(bytes, size);
    else
        pieces.emplace_back(bytes, size);
    return true;
}

bool syncstate::StateTape::endText() { return true; }

namespace {

/** A text taken in pieces as a string object; null when it holds no valid UTF-8 (it was checked). */
Variant textObject(std::vector<std::string>& pieces) {
    std::string whole;
    if (pieces.size() == 1) {
        whole.swap(pieces[0]);
    } else {
        std::size_t size = 0;
        for (const std::string& piece : pieces)
            size += piece.size();
        whole.reserve(size);
        for (std::string& piece : pieces) {
            whole += piece;
            std::string().swap(piece);
        }
    }
    pieces.clear();
    if (whole.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return {};
    IString* object =
        ZorvCreateStringFromCString(kEncodingUTF8, whole.data(), static_cast<std::int32_t>(whole.size()));
    if (!object) return {};
    Variant value;
    value.adoptString(object);
    return value;
}

} // namespace

bool syncstate::StateTape::replay(IJsonHandler& handler, const std::function<bool()>& goOn) {
    for (std::uint32_t count = 1; block < blocks.size(); ++count) {
        const std::string& bytes = blocks[block];
        if (at >= bytes.size()) {
            // Let go of as handed on.
            std::string().swap(blocks[block]);
            ++block;
            at = 0;
            continue;
        }
        if (count % kEventsPerQuestion == 0 && !goOn()) return false;
        const char* from = bytes.data() + at;
        const char kind = *from++;
        if (kind == kEndEvent) {
            at = static_cast<std::size_t>(from - bytes.data());
            handler.endObject();
            continue;
        }
        const char* key = from;
        from += std::strlen(key) + 1;
        if (kind == kBeginEvent) {
            at = static_cast<std::size_t>(from - bytes.data());
            handler.beginObject(key);
            continue;
        }
        VariantData data;
        Variant text;
        switch (*from++) {
        case kByteValue:
            data.type = VariantData::kInt;
            data.intValue = static_cast<std::int8_t>(*from++);
            break;
        case kIntegerValue:
            data.type = VariantData::kInt;
            data.intValue = takeBytes<std::int64_t>(from);
            break;
        case kFloatValue:
            data.type = VariantData::kFloat;
            data.floatValue = takeBytes<double>(from);
            break;
        case kTextValue: {
            // Let go of as it is handed on: a handler that keeps it holds it.
            Text taken = std::move(texts[nextText++]);
            text = std::move(taken.object);
            if (!text.isString() && handler.wantsText(key)) {
                text = textObject(taken.pieces);
                if (!text.isString()) { // a text that cannot be made is no value, not an empty one
                    at = static_cast<std::size_t>(from - bytes.data());
                    continue;
                }
            }
            break;
        }
        default:
            break;
        }
        at = static_cast<std::size_t>(from - bytes.data());
        if (text.isString() && handler.wantsText(key))
            handler.setValue(key, text);
        else
            handler.setValue(key, data);
    }
    return true;
}

} // namespace tz
