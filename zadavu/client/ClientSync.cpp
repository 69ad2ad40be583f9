/*
 * Applies state messages to a client's component tree and writes the tree's own state into a
 * message to send. A state is a nested attribute list: "values" holds parameter values, side lists
 * keyed by the same names hold their ranges, items and disabled marks, and "children" holds
 * further states, so the apply walk recurses along the tree. When a mutable component's state
 * names another class, a new component is swapped in first and then receives that state. One
 * per-thread pass spans the nested calls of a message. Palette and menu messages each address a
 * single parameter by path. Applying states or palettes asserts the main thread.
 */
#include "zadavu/client/ClientSync.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/core/WeakRef.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ParamValues.h"
#include "framework/controls/itemviews/ColorPalette.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/commands/Menu.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"
#include "platform/text/Dictionaries.h"
#include "zadavu/builder/UniversalComponentBuilder.h"
#include "zadavu/builder/ZadavuClassRegistry.h"
#include "zadavu/client/ClientRootComponent.h"
#include "zadavu/core/ParameterPacketIO.h"
#include "zadavu/model/ComponentModel.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/views/ZadavuRootComponent.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace tz {

// ---- readers of component states -----------------------------------------------------------------------

namespace {

/** The list a value holds, or null. */
const AttributeQueue* asQueue(const Variant& value) {
    return unknown_cast<AttributeQueue>(value.asUnknown());
}

/** The attribute list a value holds, or null. */
const Attributes* asAttributes(const Variant& value) { return Attributes::cast(value.asUnknown()); }

/** The value of one list item: an entry's value, or the item itself when the list was filled with plain
    objects. */
Variant itemValue(Object* item) {
    if (!item) return Variant();
    // The canCast test is what makes the static_cast valid; an item of another class is wrapped as
    // an object value below.
    if (item->canCast(Attribute::typeInfo)) return static_cast<const Attribute*>(item)->getValue();
    Variant value;
    value.setObjectShared(item);
    return value;
}

/** Calls visit (name, value) for each entry of a list, in order, without copying values of an Attributes. */
template <class Visit>
void forEachEntry(const IAttributes& list, Visit&& visit) {
    // The name and value given to visit here belong to the list itself, and the count is read
    // once, so visit must not add or remove entries.
    if (const Attributes* fast = Attributes::cast(const_cast<IAttributes*>(&list))) {
        const std::int32_t count = fast->countAttributes();
        for (std::int32_t i = 0; i < count; ++i)
            visit(fast->nameAt(i), fast->valueAt(i));
        return;
    }
    // Both buffers are refilled for each entry, so a visitor that kept the name pointer or a
    // reference to the value would later read another entry. Entries whose name or value cannot be
    // fetched are passed over.
    MutableCString name;
    Variant value;
    const std::int32_t count = list.countAttributes();
    for (std::int32_t i = 0; i < count; ++i)
        if (list.getAttributeName(name, i) && list.getAttributeValue(value, i)) visit(name.str(), value);
}

/** The value of name in a list that may be missing (the empty value then). */
Variant entryOf(const IAttributes* list, const char* name) {
    Variant value;
    if (list) list->getAttribute(value, name);
    return value;
}

/** The nested list under name, or null when it is missing or of another kind. */
const IAttributes* sectionOf(const IAttributes& state, const char* name) {
    Variant value;
    if (!state.getAttribute(value, name)) return nullptr;
    // The state holds the nested list, so the pointer outlives value.
    return asAttributes(value);
}

// Walks one level and calls itself for each nested list, with the names so far as prefix: text "x"
// under "b" inside "a" becomes the key "a.b". The budget is passed by reference, so all levels
// draw on one count, while depth belongs to each call.
bool flattenInto(const IAttributes& list, const std::string& prefix, ICStringDictionary& out,
                 std::int32_t depth, std::int32_t& budget) {
    bool complete = true;
    forEachEntry(list, [&](const char* name, const Variant& value) {
        // The walk cannot be stopped from inside a visitor, so after a failure the remaining
        // visits return at once.
        if (!complete) return;
        // Left out at the top level only; a nested entry named "id" is written like others. These
        // keys return before the budget is charged.
        if (depth == 0 && (std::string_view(name) == "id" || std::string_view(name) == "url" ||
                           std::string_view(name) == "paramName"))
            return;
        // A nested list is charged for itself as well as for its entries. With a budget of 20000
        // the 20000th entry brings it to 0 and passes; the next brings it to -1 and fails.
        if (--budget < 0) {
            complete = false;
            return;
        }
        const std::string key = prefix + name;
        // A value that is neither text, number nor attribute list is dropped without failing the
        // menu, though it has used up budget.
        if (value.isString() || value.isNumeric()) {
            String text;
            value.toString(text);
            out.setEntry(key.c_str(), text.toUTF8().c_str());
        } else if (const Attributes* nested = asAttributes(value)) {
            // The top level is depth 0, so with a limit of 12 the depths 0 to 11 are read; a list
            // found inside depth 11 gives 11 + 1 >= 12 and fails the whole walk.
            if (depth + 1 >= ClientSyncLimits::kMaxMenuDepth)
                complete = false;
            else
                complete = flattenInto(*nested, key + ".", out, depth + 1, budget);
        }
    });
    return complete;
}

} // namespace

namespace ClientSync {

bool readColorList(const Variant& value, std::vector<std::uint32_t>& colors) {
    // Cleared before the kind is checked, so a false result leaves an empty vector and not the
    // caller's earlier colours.
    colors.clear();
    const AttributeQueue* list = asQueue(value);
    if (!list) return false;
    const std::int32_t count = list->count();
    for (std::int32_t i = 0; i < count; ++i) {
        // The limit counts colours taken, not items looked at, so skipped items do not use it up.
        if (colors.size() >= static_cast<std::size_t>(ClientSyncLimits::kMaxPaletteColors)) break;
        const Variant item = itemValue(list->at(i));
        if (!item.isNumeric()) continue;
        // Going through 64 bits keeps the low 32: the integers -1 and 4294967295 both give
        // 0xFFFFFFFF.
        colors.push_back(static_cast<std::uint32_t>(item.asInt64()));
    }
    return true;
}

bool readTextList(const Variant& value, std::vector<String>& texts) {
    texts.clear();
    const AttributeQueue* list = asQueue(value);
    if (!list) return false;
    const std::int32_t count = list->count();
    for (std::int32_t i = 0; i < count; ++i) {
        if (texts.size() >= static_cast<std::size_t>(ClientSyncLimits::kMaxListTexts)) break;
        const Variant item = itemValue(list->at(i));
        if (item.isString()) texts.push_back(item.asString());
    }
    // An empty list also gives true, which callers must tell from false: applyComponentState then
    // empties the parameter's items, while false leaves them as they are.
    return true;
}

// The result is borrowed. It stays good only while the message that holds the entry and the shared
// lists is alive.
IUnknown* resolveStringList(const Variant& entry, IUnknown* sharedStrings) {
    if (const AttributeQueue* list = asQueue(entry)) return const_cast<AttributeQueue*>(list)->asUnknown();
    if (!entry.isInt()) return nullptr;
    const AttributeQueue* shared = unknown_cast<AttributeQueue>(sharedStrings);
    if (!shared) return nullptr;
    const std::int64_t index = entry.asInt64();
    // Compared in 64 bits before the narrowing below, so 4294967296 is refused instead of being
    // cut to 0. With three shared lists the indexes 0 to 2 pass.
    if (index < 0 || index >= shared->count()) return nullptr;
    Object* item = shared->at(static_cast<std::int32_t>(index));
    // Stricter than itemValue: a list placed in the shared queue without an Attribute around it is
    // not found.
    if (!item || !item->canCast(Attribute::typeInfo)) return nullptr;
    // The shared list holds the item, which holds the list: the pointer outlives this call.
    const AttributeQueue* list = asQueue(static_cast<const Attribute*>(item)->getValue());
    return list ? const_cast<AttributeQueue*>(list)->asUnknown() : nullptr;
}

// The message handlers look this up once on the whole message and pass it down, since the states
// nested under "children" refer to the same shared lists by index.
IUnknown* findSharedStrings(const IAttributes& message) {
    const IAttributes* shared = sectionOf(message, "shared");
    if (!shared) return nullptr;
    Variant strings;
    if (!shared->getAttribute(strings, "strings")) return nullptr;
    const AttributeQueue* list = asQueue(strings);
    return list ? const_cast<AttributeQueue*>(list)->asUnknown() : nullptr;
}

// The colours come by value because they are converted in place before the palette takes them.
bool applyPaletteColors(IParameter& parameter, std::vector<std::uint32_t> colors) {
    TZ_ASSERT_MAIN_THREAD();
    const auto holder = adoptRef(tz::queryInterface<IPaletteHolder>(&parameter));
    if (!holder) return false;
    if (colors.size() > static_cast<std::size_t>(ClientSyncLimits::kMaxPaletteColors))
        colors.resize(static_cast<std::size_t>(ClientSyncLimits::kMaxPaletteColors));
    // The host's colours are ARGB, as its colour values; a palette holds colour words.
    for (std::uint32_t& color : colors)
        color = Color::fromArgb(color).toWord();
    const auto count = static_cast<std::int32_t>(colors.size());
    // The palettes made here, so that only these are changed in place; they go with their parameters.
    static std::vector<WeakRef<IColorPalette>> made;
    // Dropping the dead references on each call keeps the list from growing with palettes that no
    // longer exist. The list is static and has no lock, which is one reason for the main-thread
    // rule.
    std::erase_if(made, [](const WeakRef<IColorPalette>& palette) { return !palette; });
    const auto held =
        adoptRef(holder->getPalette() ? tz::queryInterface<IColorPalette>(holder->getPalette()) : nullptr);
    // Ownership is decided by object identity: the held palette must be the very object recorded
    // in made, so one of the same class from elsewhere does not count.
    const bool own =
        held && std::any_of(made.begin(), made.end(), [&](const WeakRef<IColorPalette>& palette) {
            return palette.get() == held.get();
        });
    // The parameter keeps the same palette object here and setPalette is not called, so whoever
    // else holds that object sees the new colours too.
    if (own) {
        held->removeColors(0, -1);
        if (count > 0) held->insertColors(colors.data(), count, 0);
        return true;
    }
    ObjectRef<IColorPalette> palette = adoptRef(createColorPalette());
    // Without the item views' start-up registration the same class is made directly.
    if (!palette) palette = makeRef<ColorPalette>();
    if (count > 0) palette->insertColors(colors.data(), count, 0);
    // Recorded so that the next call for this parameter finds its palette and takes the in-place
    // branch above. The reference is weak, so this list does not keep the palette alive.
    made.emplace_back(palette.get());
    // The references held in this function end with it, so the palette lives on only through the
    // holder.
    holder->setPalette(adoptRef(tz::queryInterface<IPalette>(palette.get())).get());
    return true;
}

bool flattenMenuEntries(const IAttributes& message, ICStringDictionary& out) {
    // Each message starts with a full budget of its own. The empty prefix keeps top-level names
    // free of a leading dot.
    std::int32_t budget = ClientSyncLimits::kMaxMenuEntries;
    return flattenInto(message, std::string(), out, 0, budget);
}

UID readClassId(const IAttributes& state) {
    Variant value;
    UID classId;
    // Reset after a failed parse, so that whatever fromString left behind cannot pass for a class;
    // rebuildForClass reads the null UID as "no change".
    if (state.getAttribute(value, "classId") && value.isString() && !classId.fromString(value.asString()))
        classId = UID();
    return classId;
}

} // namespace ClientSync

// ---- ClientRootComponent: synchronisation --------------------------------------------------------------

namespace {

/** The components one message rebuilt, so that none is rebuilt twice however the message names it. Shared
    by the nested calls of one message through a per-thread pointer (the tree belongs to one thread). */
struct SyncPass {
    std::vector<ObjectRef<ZadavuComponent>> rebuilt; // held, so that no new object takes an address here

    // Answers for the components made in this pass, not for those they replaced. After a swap the
    // tree yields the new component, so that is the one a second mention in the message finds.
    bool wasRebuilt(const ZadavuComponent& component) const {
        for (const auto& made : rebuilt)
            if (made.get() == &component) return true;
        return false;
    }
};

// Null while no pass is open; otherwise it points into the outermost PassScope on this thread's
// stack.
thread_local SyncPass* currentPass = nullptr;

/** Opens a pass unless one is open already. */
class PassScope {
public:
    // Only the scope that finds no open pass installs its own; a nested one leaves its own unused
    // and works on the outer pass.
    PassScope() : outer(currentPass) {
        if (!outer) currentPass = &own;
    }
    // Only the scope that opened the pass closes it. Its member is destroyed after this body, so
    // the components it held are let go once the pointer is already null.
    ~PassScope() {
        if (!outer) currentPass = nullptr;
    }
    PassScope(const PassScope&) = delete;
    PassScope& operator=(const PassScope&) = delete;

    // Valid for the scope's whole life, since either this scope or an outer one keeps the pointer
    // set.
    SyncPass& pass() const { return *currentPass; }

private:
    SyncPass own;
    SyncPass* outer;
};

/** Finds a component's parameters by name during one walk over a state's values: first at the position
    after the one found last (states list values in container order, so that is mostly one comparison),
    else through an index made at the first miss, so that many unknown names cost no scan each. */
class ParamFinder {
public:
    explicit ParamFinder(const Component& component) : component(component) {}

    IParameter* find(const char* name) {
        if (cursor < component.parameterCount()) {
            IParameter* next = component.parameterAt(cursor);
            if (next && next->getName() == name) {
                ++cursor;
                return next;
            }
        }
        if (!indexed) {
            for (std::int32_t i = 0; i < component.parameterCount(); ++i)
                if (IParameter* parameter = component.parameterAt(i))
                    index.try_emplace(std::string_view(parameter->getName().str()), i); // the first of a name
            indexed = true;
        }
        // With parameters a, b, c and a state listing b then c: b misses at position 0, is found
        // here at 1 and sets the cursor to 2, so c is again found by one comparison. An unknown
        // name leaves the cursor where it was.
        const auto found = index.find(std::string_view(name));
        if (found == index.end()) return nullptr;
        cursor = found->second + 1;
        return component.parameterAt(found->second);
    }

private:
    const Component& component;
    std::int32_t cursor = 0;
    bool indexed = false;
    std::unordered_map<std::string_view, std::int32_t> index; // names held by the parameters
};

/** Whether a node's name is the UTF-8 text name, without making a text of it when both are ASCII. */
bool sameName(const String& nodeName, const char* name) {
    const std::int32_t length = nodeName.length();
    const char16_t* chars = nodeName.getCharacters();
    // Without direct access to the characters the names are compared as whole texts.
    if (length > 0 && !chars) return nodeName == String::fromUTF8(name);
    for (std::int32_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // The given name ended before the node's did. Leaving here also keeps the next reads from
        // going past its terminating zero.
        if (c == 0) return false;
        // Beyond ASCII a character takes several bytes in UTF-8, so bytes and UTF-16 units no
        // longer line up one to one and the whole texts are compared instead.
        if (c >= 0x80 || chars[i] >= 0x80) return nodeName == String::fromUTF8(name);
        if (chars[i] != c) return false;
    }
    // The node's name is used up, so the other must end here too: node "gain" against "gain2"
    // fails at this point. An empty node name matches only an empty text.
    return name[length] == 0;
}

/** Finds a component's direct children by name during one walk over a state's children, as ParamFinder
    does; a rebuild moves a child, so the caller forgets the index then. */
class ChildFinder {
public:
    explicit ChildFinder(const Component& component) : component(component) {}

    IObjectNode* find(const char* name) {
        if (cursor < component.countChildren()) {
            IObjectNode* next = component.getChild(cursor);
            if (next && sameName(next->getName(), name)) {
                ++cursor;
                return next;
            }
        }
        if (!indexed) {
            // forget drops only the flag. Without this clear, try_emplace would keep the old
            // positions of names already in the index.
            index.clear();
            for (std::int32_t i = 0; i < component.countChildren(); ++i)
                if (IObjectNode* child = component.getChild(i))
                    index.try_emplace(child->getName().toUTF8(), i);
            indexed = true;
        }
        const auto found = index.find(name);
        if (found == index.end()) return nullptr;
        cursor = found->second + 1;
        return component.getChild(found->second);
    }
    // The cursor may stay as it is: find checks the name at that position before using it, so a
    // child that has moved costs a miss and not a wrong result.
    void forget() { indexed = false; }

private:
    const Component& component;
    std::int32_t cursor = 0;
    bool indexed = false;
    // Holds copies of the names, unlike ParamFinder's index, because toUTF8 makes a new text for
    // each child.
    std::unordered_map<std::string, std::int32_t> index;
};

/** Replaces the items of a list parameter by texts. */
void replaceListItems(IParameter& parameter, const std::vector<String>& texts) {
    // A parameter without the list interface is left untouched. For one that has it, an empty set
    // of texts leaves no items.
    const auto list = adoptRef(tz::queryInterface<IListParameter>(&parameter));
    if (!list) return;
    list->removeAll();
    for (const String& text : texts)
        list->addString(text, -1);
}

/** Applies a range object as a "PR" would (minimum, maximum, default, formatter, curve, "rangeChanged"),
    with linearValue as the value that follows. */
void applyRangeObject(IParameter& parameter, const IAttributes& range, float linearValue) {
    // A bound that is missing or no number goes into the view as 0, not as the parameter's present
    // bound.
    const auto number = [&](const char* key) {
        const Variant value = entryOf(&range, key);
        return value.isNumeric() ? value.asFloat() : 0.f;
    };
    const auto name = [&](const char* key) {
        const Variant value = entryOf(&range, key);
        return value.isString()
                   ? std::string(cutUtf8(value.asString().toUTF8(), ClientSyncLimits::kMaxRangeName))
                   : std::string();
    };
    const std::string curve = name("curve");
    const std::string units = name("units");
    ParamPacketView view;
    view.header.code = PacketCode::kParamRange;
    // NaN or an infinite value is replaced by the parameter's present linear value, so a bad
    // number in a state does not travel on with the range.
    view.value = std::isfinite(linearValue) ? linearValue : linearValueOf(parameter);
    view.min = number("min");
    view.max = number("max");
    view.def = number("def");
    view.mid = number("mid");
    view.curve = curve;
    view.units = units;
    applyParamPacket(parameter, view, false);
}

} // namespace

// The message is itself the root's state, so its "values" and "children" stand at the top level.
// The root's own class is not looked at here; only components below it can be swapped.
void ClientRootComponent::onSynchronize(MessageAttributes& message) {
    applyComponentState(*this, message, ClientSync::findSharedStrings(message));
}

// Does nothing here. rebuildForClass calls it at the end of a successful swap, with the path the
// component had before and its new class.
void ClientRootComponent::onPartSynchronized(const String&, const UID&) {}

void ClientRootComponent::onSynchronizePart(MessageAttributes& message) {
    Variant partPath;
    if (!message.getAttribute(partPath, "part") || !partPath.isString()) return;
    ZadavuComponent* part = ZadavuComponent::castFrom(lookupPeerPath(partPath.asString()));
    // The root is refused as a part; its state is applied through onSynchronize.
    if (!part || part == this) return;
    // Opened before the rebuild so that the rebuild and the state applied after it share one pass;
    // otherwise the record of the new component would end with rebuildForClass.
    PassScope scope;
    if (part->isMutable()) part = rebuildForClass(*part, message);
    // After a swap this is the new component, and null when the swap failed; the state is then
    // dropped.
    if (part) applyComponentState(*part, message, ClientSync::findSharedStrings(message));
}

// Applies a component's own values first and then goes down into its children. The lists "states",
// "strings" and "ranges" are consulted only for names that occur in "values", so an entry in them
// alone has no effect.
void ClientRootComponent::applyComponentState(ZadavuComponent& component, const IAttributes& state,
                                              IUnknown* sharedStrings) {
    TZ_ASSERT_MAIN_THREAD();
    PassScope scope;
    // Held: a child's rebuild must not free anything this walk still reads.
    const ObjectRef<IUnknown> keep(component.asUnknown());

    if (const IAttributes* values = sectionOf(state, "values")) {
        const IAttributes* states = sectionOf(state, "states");
        const IAttributes* strings = sectionOf(state, "strings");
        const IAttributes* ranges = sectionOf(state, "ranges");
        ParamFinder parameters(component);
        forEachEntry(*values, [&](const char* name, const Variant& value) {
            TZ_ASSERT_MAIN_THREAD();
            // Held for its turn: a component told of the change may let go of the parameter.
            const ObjectRef<IParameter> parameter(parameters.find(name));
            // An unknown name, or a parameter without this flag, is passed over entirely, its
            // enabled state included.
            if (!parameter || !parameter->hasFlag(IParameter::kZadavu)) return;
            const std::int32_t type = parameter->getType();
            bool applied = false;
            if (value.isNumeric() && type != IParameter::kStringType) {
                // Only parameters with this flag take items, palettes and ranges from the state;
                // the others keep their own and take just the value.
                const bool serverRange = parameter->hasFlag(IParameter::kRangeSignal);
                if (serverRange && type == IParameter::kListType && strings) {
                    Variant listValue;
                    if (IUnknown* list = ClientSync::resolveStringList(entryOf(strings, name), sharedStrings))
                        listValue = objectValue(list);
                    // If the entry did not resolve, listValue is still empty, readTextList gives
                    // false and the old items stay.
                    std::vector<String> texts;
                    if (ClientSync::readTextList(listValue, texts)) replaceListItems(*parameter, texts);
                }
                const Variant range = entryOf(ranges, name);
                // For a colour parameter the same range entry is tried in two forms: as a list of
                // colours here, and as a range object below.
                if (serverRange && type == IParameter::kColorType && !range.isEmpty()) {
                    std::vector<std::uint32_t> colors;
                    if (ClientSync::readColorList(range, colors))
                        ClientSync::applyPaletteColors(*parameter, std::move(colors));
                }
                // A colour's value is a colour word and no position in a range, so the range
                // object is applied with the parameter's present linear value.
                if (type == IParameter::kColorType) {
                    if (serverRange)
                        if (const Attributes* rangeObject = asAttributes(range))
                            applyRangeObject(*parameter, *rangeObject, linearValueOf(*parameter));
                    if (const auto color = adoptRef(tz::queryInterface<IColorParameter>(parameter.get()))) {
                        color->setColor(static_cast<std::uint32_t>(value.asInt64()), false);
                        applied = true;
                    }
                } else {
                    // The range goes in before the value, and list items before both, so the value
                    // is set against the limits and items that came with it and not against the
                    // old ones.
                    const float linear = value.asFloat();
                    if (serverRange)
                        if (const Attributes* rangeObject = asAttributes(range))
                            applyRangeObject(*parameter, *rangeObject, linear);
                    applied = applyLinearValue(*parameter, linear, false);
                }
            } else if (value.isString() && type == IParameter::kStringType) {
                parameter->fromString(value.asString(), false);
                applied = true;
            }
            // The server's state is newer than anything dropped before it.
            if (applied) forgetDeferredValue(parameter.get());
            // Reached even when the value's kind did not fit the parameter. Bit 0 disables: 1 and
            // 3 disable, 2 enables, and a missing or non-numeric entry enables as well.
            const Variant disabled = entryOf(states, name);
            parameter->setEnabled(!(disabled.isNumeric() && (disabled.asInt64() & 1) != 0));
        });
    }

    if (const IAttributes* children = sectionOf(state, "children")) {
        ChildFinder finder(component);
        forEachEntry(*children, [&](const char* name, const Variant& value) {
            const Attributes* childState = asAttributes(value);
            if (!childState) return;
            // A name that matches no child, or a child of another kind, drops that whole branch of
            // the state.
            ZadavuComponent* child = ZadavuComponent::castFrom(finder.find(name));
            if (!child) return;
            if (child->isMutable()) {
                ZadavuComponent* kept = child;
                // The swap must come before the child's values are applied: they are meant for the
                // new component's parameters, and the old one leaves the tree. From here on only
                // the returned pointer may be used.
                child = rebuildForClass(*child, *childState);
                if (child != kept) finder.forget();
            }
            if (child) applyComponentState(*child, *childState, sharedStrings);
        });
    }
}

// Returns the component to go on with: the same one when no change is due, the new one after a
// swap, or null when no swap was possible. After a swap the argument may already be destroyed, so
// callers must use the result alone.
ZadavuComponent* ClientRootComponent::rebuildForClass(ZadavuComponent& component, const IAttributes& state) {
    PassScope scope;
    const UID classId = ClientSync::readClassId(state);
    // A missing or unreadable id names no class: the component stays rather than lose its parameters.
    if (classId.isNull() || classId == component.getClassUID()) return &component;
    // One rebuild per component per message, however often the message names it.
    if (scope.pass().wasRebuilt(component)) return &component;
    // A swap needs a parent to take the component out of, and the root cannot replace itself.
    Component* parent = Component::cast(component.getParent());
    if (!parent || &component == this) return nullptr;

    MutableCString idText;
    classId.toCString(idText);
    ObjectRef<ZadavuComponent> made;
    ComponentModelRegistry& models = ComponentModelRegistry::instance();
    for (std::int32_t i = 0; i < models.countModels() && !made; ++i) {
        ComponentModel* model = models.getModel(i);
        const ModelElement* element = model ? model->getDocument().findTemplate(idText.str()) : nullptr;
        const TemplateElement* found = element ? element->as<TemplateElement>() : nullptr;
        if (!found) continue;
        // Tries the template's class, then its fallback, then settles for a plain component, so an
        // unregistered class still gets the template built into it. A template that names no class
        // gets a ZadavuRootComponent instead.
        if (!found->className.empty()) {
            made = ZadavuClassRegistry::createZadavuComponent(found->className.c_str());
            if (!made && !found->classFallback.empty())
                made = ZadavuClassRegistry::createZadavuComponent(found->classFallback.c_str());
            if (!made) made = makeRef<ZadavuComponent>();
        } else {
            made = makeRef<ZadavuRootComponent>(component.getName(), model);
        }
        const auto builder = makeRef<UniversalComponentBuilder>(model);
        if (builder->buildFromTemplate(*made, idText.str(), &ZadavuComponent::typeInfo)) {
            const auto data = makeRef<Attributes>();
            // Data is set only on a component whose template was built, since the build is what
            // fills it.
            if (builder->loadData(*data, *found)) made->setData(*data);
        } else {
            made.reset(); // a plain component below takes its place
        }
        // The first model that has the template decides, even when its build failed; later models
        // are not asked.
        break;
    }
    if (!made) made = makeRef<ZadavuComponent>();
    made->setInstanceClassUid(classId);
    // The name is carried over so that later states and paths still find the component, and the
    // mutable mark so that a later message may swap it again.
    made->setName(component.getName());
    made->setMutable(true);

    // Taken while the component is still in the tree, since the path depends on its parents; it is
    // needed only at the very end.
    const String oldPath = makePath(&component);
    // Remembered to put the old component back if the new one is refused. A child taken from
    // position 2 goes back in at 2, because the removal leaves those before it in place.
    std::int32_t oldIndex = -1;
    for (std::int32_t i = 0; i < parent->countChildren(); ++i)
        if (parent->getChild(i) == static_cast<IObjectNode*>(&component)) oldIndex = i;
    if (!parent->removeChild(&component)) return nullptr;
    ObjectRef<ZadavuComponent> old = adoptRef(&component); // the reference the parent handed back
    if (!parent->addChild(made.get())) {
        // The reference is given up only when the parent took the old component back; otherwise it
        // is released on return.
        if (parent->insertChild(oldIndex < 0 ? 0 : oldIndex, old.get())) old.detach();
        return nullptr;
    }
    ZadavuComponent* result = made.detach(); // the parent's now
    // If the same message names this component again, even with another class, it is kept as it is
    // and only receives the state.
    scope.pass().rebuilt.emplace_back(result);
    // The context is read from the old component, so this has to come before the old one is
    // terminated and released.
    result->initialize(old->getContext());
    parent->signalHasChildChanged(*result);
    old->terminate();
    old.reset();
    // Called when the new component stands in the tree but before its state is applied; the
    // callers do that after the return.
    onPartSynchronized(oldPath, classId);
    return result;
}

// Writes the counterpart of what applyComponentState reads, but only "values" and "children": no
// class, ranges, items or disabled marks.
void ClientRootComponent::writeComponentState(const ZadavuComponent& component, IAttributes& state) const {
    const auto values = makeRef<Attributes>();
    for (std::int32_t i = 0; i < component.parameterCount(); ++i) {
        IParameter* parameter = component.parameterAt(i);
        if (!parameter || !parameter->hasFlag(IParameter::kZadavu)) continue;
        const char* name = parameter->getName().str();
        switch (parameter->getType()) {
        case IParameter::kColorType:
            // Stored as a 64-bit integer, of which applyComponentState takes the low 32 bits back
            // as the colour.
            values->setAttribute(name, Variant(static_cast<std::int64_t>(packetColorOf(*parameter))));
            break;
        case IParameter::kStringType: {
            String text;
            parameter->getString(text);
            values->setAttribute(name, Variant(text));
            break;
        }
        default:
            // Lists and numbers alike go out as linear values, the scale in which
            // applyComponentState hands them to applyLinearValue.
            values->setAttribute(name, Variant(static_cast<double>(linearValueOf(*parameter))));
            break;
        }
    }
    // An empty section is left out, so a component with nothing to say yields an empty state,
    // which its parent then skips.
    if (!values->isEmpty())
        Attributes::setObjectValue(state, "values", values->asUnknown(), IAttributes::kShare);

    const auto children = makeRef<Attributes>();
    for (std::int32_t i = 0; i < component.countChildren(); ++i) {
        const ZadavuComponent* child = ZadavuComponent::castFrom(component.getChild(i));
        if (!child) continue;
        const auto childState = makeRef<Attributes>();
        writeComponentState(*child, *childState);
        // Prunes whole branches: a child without flagged parameters appears only when something
        // below it has some.
        if (childState->isEmpty()) continue;
        const std::string name = child->getName().toUTF8();
        Attributes::setObjectValue(*children, name.c_str(), childState->asUnknown(), IAttributes::kShare);
    }
    if (!children->isEmpty())
        Attributes::setObjectValue(state, "children", children->asUnknown(), IAttributes::kShare);
}

bool ClientRootComponent::sendSynchronize() {
    MessageAttributes message("Synchronize");
    // The message serves as the root's state, so "values" and "children" land at the top level,
    // just where onSynchronize looks for them.
    writeComponentState(*this, message);
    return sendMessage(message, getEncoding());
}

void ClientRootComponent::onUpdatePalette(MessageAttributes& message) {
    Variant path;
    if (!message.getAttribute(path, "param") || !path.isString()) return;
    IParameter* parameter = findParameterByPeerPath(path.asString());
    if (!parameter || !parameter->hasFlag(IParameter::kZadavu) ||
        parameter->getType() != IParameter::kColorType)
        return;
    std::vector<std::uint32_t> colors;
    // A "colors" entry that is missing or no list leaves the palette alone, while an empty list
    // goes on and leaves the parameter with an empty palette.
    if (!ClientSync::readColorList(entryOf(&message, "colors"), colors)) return;
    ClientSync::applyPaletteColors(*parameter, std::move(colors));
}

// Builds the menu completely before anything is signalled, so a failure on the way leaves the
// parameter and its listeners untouched.
void ClientRootComponent::onUpdateMenu(MessageAttributes& message) {
    Variant path;
    if (!message.getAttribute(path, "paramName") || !path.isString()) return;
    const String paramPath = path.asString();
    IParameter* parameter = findParameterByPeerPath(paramPath);
    if (!parameter || !parameter->hasFlag(IParameter::kZadavu)) return;

    ObjectRef<IMenu> menu;
    void* made = nullptr;
    if (ZorvGetPlugInManager().createInstance(kMenuClass, IMenu::iid, &made) == kResultOk && made)
        menu = adoptRef(static_cast<IMenu*>(made));
    else
        menu = adoptRef(ZorvCreateMenu()); // the class is registered as the program starts
    if (!menu) return;

    const auto entries = adoptRef(ZorvCreateCStringDictionary());
    // A menu that does not read is not shown: the control asked for a menu, not for an empty one.
    if (!entries || !ClientSync::flattenMenuEntries(message, *entries) || !menu->readFrom(*entries)) return;
    const auto handler = makeRef<ParamMenuHandler>(*this, paramPath);
    // Set before the signal, so that whoever receives the menu gets it with its handler in place.
    menu->setHandler(handler.get());

    // The menu is handed on through the parameter's signal and the parameter's value is not
    // changed. The references held here end with the function, so a receiver that wants to keep
    // the menu must hold it itself.
    if (const auto subject = adoptRef(tz::queryInterface<ISubject>(parameter))) {
        Message update(MutableCString("updateMenu"), objectValue(menu.get()));
        subject->signal(update);
    }
}

} // namespace tz
