// JsonAttributeBuilder: grows an attribute list from attribute events — a parsed JSON or UBJSON document
// or an object's saveOutput — and makes typed objects again from the "__typeid" of nested lists.
#pragma once

#include "foundation/objects/attributes/AttributeHandler.h"
#include "foundation/objects/collections/Vector.h"
#include "foundation/objects/core/Object.h"

#include <cstdint>

namespace tz {

class Archive;
class Attribute;
class Attributes;

/** Objects become nested Attributes lists and arrays become AttributeQueues. Made on the stack; has no
    class record of its own. */
class JsonAttributeBuilder : public Implements<Object, IAttributeHandler> {
public:
    /** The key under which a typed object records its class. */
    static constexpr const char* kTypeIDKey = "__typeid";

    /** A builder without archive. With pushRoot, target is open at once, so that the first begin-object
        event opens a nested list inside it rather than target itself (as Object::saveOutput needs). */
    explicit JsonAttributeBuilder(Attributes& target, bool pushRoot = false);
    /** The archive's builder: the archive's kKeepRepeatedKeys keeps repeated keys, and resolveTypes makes
       objects through the archive (its class filter applies). */
    JsonAttributeBuilder(Attributes& target, Archive& archive);
    ~JsonAttributeBuilder() override;
    JsonAttributeBuilder(const JsonAttributeBuilder&) = delete;
    JsonAttributeBuilder& operator=(const JsonAttributeBuilder&) = delete;

    // IAttributeHandler: every event answers true (false only when memory runs out).
    bool beginObject(const String& key) override;
    bool endObject() override;
    bool beginArray(const String& key) override;
    bool endArray() override;
    /** Without an open container the value is dropped. */
    bool setValueByName(const char* key, const Variant& value) override;
    bool setValue(const String& key, const Variant& value) override;

    /** The begin events with UTF-8 C-string keys, as the parsers deliver them. */
    bool beginObjectByName(const char* key);
    bool beginArrayByName(const char* key);

    /** A key that is already present in the current list is appended as a further entry instead of
        replacing the first. */
    bool getAppendDuplicates() const { return appendDuplicates; }
    void setAppendDuplicates(bool state) { appendDuplicates = state; }
    /** The number of open containers. */
    std::int32_t getDepth() const { return frames.count(); }

    /** Depth first through list, its nested lists and the lists held by its queues: every nested list
        with a non-empty "__typeid" is replaced by a new object of that class, loaded from the list (which
        keeps its "__typeid"), or by an empty object reference when the class is unknown, not allowed or
        refuses the list. Queues inside queues are left alone. Needs the archive; does nothing without.
        With an archive that makes typed objects the walk is left out when list is the target, empty when
        the builder was made and changed only by it since, and no "__typeid" key, object value from
        elsewhere or container deeper than a document reads was stored: it would find nothing and warn
        about nothing. */
    void resolveTypes(Attributes& list);

private:
    struct Frame {
        std::uint8_t kind; // kObjectFrame or kArrayFrame
        Object* container; // the Attributes or AttributeQueue being filled; owned by its parent or the caller
    };
    static constexpr std::uint8_t kArrayFrame = 0;
    static constexpr std::uint8_t kObjectFrame = 1;

    Vector<Frame> frames{5};
    Attributes& target;
    Archive* archive = nullptr;
    bool appendDuplicates = false;
    /** Whether resolveTypes(target) walks the target (see there); watched only while false. */
    bool mayHoldTypes = true;

    /** Stores a value in the innermost container (kAdopt passes the caller's reference on). */
    void store(const char* key, const Variant& value, std::int32_t flags);
    bool push(std::uint8_t kind, Object* container);
    bool pop();

    void resolveList(Attributes& list, std::int32_t depth);
    /** For a list with a type id: fills made (an object, or an empty object reference) and answers true. */
    bool makeTyped(Attributes& nested, std::int32_t depth, Variant& made);
    void resolveEntry(Attribute& entry, std::int32_t depth, bool inQueue);
    /** Resolves the lists inside value; true and made filled when value itself becomes an object. */
    bool resolveValue(const Variant& value, std::int32_t depth, bool inQueue, Variant& made);
};

} // namespace tz
