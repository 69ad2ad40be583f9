/*
 * Builds a tree of Attributes lists and AttributeQueues from begin, end and value events, keeping
 * a stack of the open containers; each new container is stored in its parent first and filled
 * afterwards. Once the events are through, a second pass, resolveTypes, walks the tree and
 * replaces nested lists that name a class with objects made by the archive. The two passes share
 * mayHoldTypes: while building, it notes whether anything was stored that the walk could act on,
 * so that a plain document can skip the walk.
 */
#include "foundation/storage/archive/JsonAttributeBuilder.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/Archive.h"
#include "foundation/storage/archive/JsonArchive.h"

#include <cstring>

namespace tz {

namespace {

// The test of the first character spares most keys the string comparison. A null key answers
// false.
bool isTypeIDKey(const char* key) {
    return key && key[0] == '_' && std::strcmp(key, JsonAttributeBuilder::kTypeIDKey) == 0;
}

} // namespace

JsonAttributeBuilder::JsonAttributeBuilder(Attributes& target, bool pushRoot) : target(target) {
    if (pushRoot) push(kObjectFrame, &target);
}

// Watching starts, with mayHoldTypes false, only for an empty target and an archive that makes
// typed objects; entries already in target were never seen by the events, so they force the walk.
// No frame is pushed here, so the first begin-object event opens target itself.
JsonAttributeBuilder::JsonAttributeBuilder(Attributes& target, Archive& archive)
    : target(target), archive(&archive), appendDuplicates(archive.hasOption(JsonArchive::kKeepRepeatedKeys)),
      mayHoldTypes(!archive.hasOption(JsonArchive::kTypedObjects) || !target.isEmpty()) {}

JsonAttributeBuilder::~JsonAttributeBuilder() = default;

bool JsonAttributeBuilder::push(std::uint8_t kind, Object* container) {
    // The count is taken before the push. Under a top-level object it equals the depth the walk
    // gives the new container: target is pushed at 0, a list inside it at 1.
    if (!mayHoldTypes && frames.count() >= JsonArchive::kMaxDepth)
        mayHoldTypes = true; // the walk warns about such depths
    return frames.add(Frame{kind, container});
}

bool JsonAttributeBuilder::pop() {
    // An end event with nothing open is ignored. Only the frame goes; the container lives on in
    // its parent.
    if (!frames.isEmpty()) frames.removeAt(frames.count() - 1);
    return true;
}

// Needs an open frame; the callers handle the empty stack first. Items of a queue drop their key.
// In a list, "a":1 followed by "a":2 leaves one entry with 2, or two entries when duplicates are
// appended.
void JsonAttributeBuilder::store(const char* key, const Variant& value, std::int32_t flags) {
    const Frame& current = frames[frames.count() - 1];
    if (current.kind == kArrayFrame) {
        static_cast<AttributeQueue*>(current.container)->addValue(value, flags);
        return;
    }
    auto* list = static_cast<Attributes*>(current.container);
    if (appendDuplicates)
        list->appendAttribute(key, value, flags);
    else
        list->setAttribute(key, value, flags);
}

bool JsonAttributeBuilder::beginObjectByName(const char* key) {
    if (frames.isEmpty()) return push(kObjectFrame, &target); // the top level fills target itself
    if (!mayHoldTypes && isTypeIDKey(key)) mayHoldTypes = true;
    auto* list = new Attributes;
    Variant holder;
    holder.setObject(list);
    // Storing before filling works because the frame points to the very list the parent holds. A
    // repeated key cannot destroy a list that is still open: the parent receives entries again
    // only after that list's frame is popped.
    store(key, holder, IAttributes::kAdopt); // the parent holds the only reference
    return push(kObjectFrame, list);
}

bool JsonAttributeBuilder::beginArrayByName(const char* key) {
    if (!mayHoldTypes && isTypeIDKey(key)) mayHoldTypes = true;
    auto* queue = new AttributeQueue;
    Variant holder;
    holder.setObject(queue);
    // For the document [1,2] target ends up with one entry, a queue of two items, and target
    // itself never gets a frame.
    if (frames.isEmpty())
        target.setAttribute("", holder, IAttributes::kAdopt); // a top-level array: under the empty name
    else
        store(key, holder, IAttributes::kAdopt);
    return push(kArrayFrame, queue);
}

bool JsonAttributeBuilder::beginObject(const String& key) {
    // The temporary UTF-8 string lives until the end of the full expression, so the pointer stays
    // valid for the whole call.
    return beginObjectByName(MutableCString(key, kEncodingUTF8).str());
}

bool JsonAttributeBuilder::beginArray(const String& key) {
    return beginArrayByName(MutableCString(key, kEncodingUTF8).str());
}

bool JsonAttributeBuilder::endObject() { return pop(); }

bool JsonAttributeBuilder::endArray() { return pop(); }

bool JsonAttributeBuilder::setValueByName(const char* key, const Variant& value) {
    // A document that is a single bare value therefore leaves target unchanged.
    if (frames.isEmpty()) return true;
    // An object value arrives complete, so its contents raised no events here and may include
    // lists with a type id; it has to force the walk.
    if (!mayHoldTypes && (value.isObject() || isTypeIDKey(key))) mayHoldTypes = true;
    store(key, value, 0);
    return true;
}

bool JsonAttributeBuilder::setValue(const String& key, const Variant& value) {
    return setValueByName(MutableCString(key, kEncodingUTF8).str(), value);
}

// ---- type resolution -----------------------------------------------------------------------------------

void JsonAttributeBuilder::resolveTypes(Attributes& list) {
    // The shortcut holds for target alone, since the flag says nothing about other lists.
    if (!archive || (&list == &target && !mayHoldTypes)) return;
    resolveList(list, 0);
}

void JsonAttributeBuilder::resolveList(Attributes& list, std::int32_t depth) {
    if (depth >= JsonArchive::kMaxDepth) { // depth 0 is the top level: as deep as a document can be read
        archive->warn("Typed objects nested too deeply; the deeper ones stay lists\n");
        return;
    }
    // Reading the count once is enough: entries are replaced at their index, never added or
    // removed. Going by index rather than by name also reaches each of several entries with the
    // same key.
    for (std::int32_t i = 0, n = list.countAttributes(); i < n; ++i) {
        Variant made;
        if (resolveValue(list.valueAt(i), depth, false, made))
            list.setValueAt(i, made,
                            IAttributes::kAdopt); // replaces the list in place, also among duplicates
    }
}

// Answers true only when the value itself must be replaced by made. For a queue the replacing
// happens inside its entries, so the queue stays and the answer is false.
bool JsonAttributeBuilder::resolveValue(const Variant& value, std::int32_t depth, bool inQueue,
                                        Variant& made) {
    Object* object = Object::castFrom(value.asUnknown());
    if (!object) return false;
    if (object->canCast(Attributes::typeInfo))
        return makeTyped(*static_cast<Attributes*>(object), depth + 1, made);
    // A queue counts as a level of its own: a list inside a queue of the top-level list is
    // resolved at depth 2. In {"a":[[{}]]} the inner queue arrives with inQueue set and is passed
    // over, along with its contents.
    if (!inQueue && object->canCast(AttributeQueue::typeInfo)) {
        auto* queue = static_cast<AttributeQueue*>(object);
        for (std::int32_t i = 0, n = queue->count(); i < n; ++i) {
            Object* item = queue->at(i);
            if (item && item->canCast(Attribute::typeInfo))
                resolveEntry(*static_cast<Attribute*>(item), depth + 1, true);
        }
    }
    return false;
}

void JsonAttributeBuilder::resolveEntry(Attribute& entry, std::int32_t depth, bool inQueue) {
    Variant made;
    if (resolveValue(entry.getValue(), depth, inQueue, made))
        entry.setValue(made, IAttributes::kAdopt); // replaces the list in place
}

bool JsonAttributeBuilder::makeTyped(Attributes& nested, std::int32_t depth, Variant& made) {
    // Children come first, so that an object loading from this list finds its nested objects
    // already made. This also resolves the contents of a list that has no type id and itself stays
    // a list.
    resolveList(nested, depth);
    MutableCString className;
    if (!Attributes::getCString(nested, className, kTypeIDKey, kEncodingUTF8) || className.isEmpty())
        return false;
    Object* object = archive->createObject(className.str()); // applies the class filter; warns
    if (object && !object->load(Storage(nested, archive))) {
        archive->warn("An object of class \"%s\" refused its stored state\n", className.str());
        object->release(); // the object that refused its state
        // Without this reset made would be given the pointer whose reference was just released.
        object = nullptr;
    }
    made.setObject(object); // with kAdopt the entry takes this reference; null: an empty object reference
    // True even when no object was made, so that the list is still replaced, by an empty
    // reference.
    return true;
}

} // namespace tz
