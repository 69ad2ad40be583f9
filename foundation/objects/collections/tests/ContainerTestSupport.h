// Helpers for the collection tests: a message with arguments for script calls, and a countable item
// with a value for equality, order and text.
#pragma once

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/SimpleInterfaceObject.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace tz::test {

/** A script call: an identifier and its arguments. */
class ScriptCall : public SimpleInterfaceObject<IMessage> {
public:
    ScriptCall(const char* id, std::initializer_list<Variant> arguments = {})
        : id(id), arguments(arguments) {}
    const MutableCString& getID() const override { return id; }
    std::int32_t getArgCount() const override { return static_cast<std::int32_t>(arguments.size()); }
    const Variant& getArg(std::int32_t index) const override {
        return index >= 0 && index < getArgCount() ? arguments[static_cast<std::size_t>(index)]
                                                   : Variant::empty();
    }

private:
    MutableCString id;
    std::vector<Variant> arguments;
};

/** Equal and ordered by value; its text is the one given (none without). Counts the live items. */
class Item : public Object {
public:
    static inline std::int32_t live = 0;

    explicit Item(std::int32_t value = 0, const char* text = nullptr) : value(value), text(text) { live++; }
    Item(const Item& other)
        : Object(other), value(other.value), text(other.text), cloneable(other.cloneable) {
        live++;
    }
    ~Item() override { live--; }

    Object* clone() const override { return cloneable ? new Item(*this) : nullptr; }
    bool equals(const Object& other) const override {
        const auto* item = dynamic_cast<const Item*>(&other);
        return item && item->value == value;
    }
    std::int32_t compare(const Object& other) const override {
        const auto* item = dynamic_cast<const Item*>(&other);
        if (!item) return Object::compare(other);
        return value < item->value ? -1 : value > item->value ? 1 : 0;
    }
    bool toString(String& out) const override {
        if (!text) return false;
        out = String(text);
        return true;
    }

    std::int32_t value;
    const char* text;
    bool cloneable = true;
};

/** A class without a clone of its own whose record has no factory: its clones are plain Objects. */
class Handler : public Object {
    DECLARE_CLASS(Handler, Object)
};
inline constinit ClassDescription Handler::typeInfo(&Object::typeInfo, nullptr, "Test::Handler");

/** The reference count of an object, read without changing it. */
template <class T>
std::int32_t referencesOf(T* object) {
    object->retain();
    return object->release();
}
template <class T>
std::int32_t referencesOf(const ObjectRef<T>& holder) {
    return referencesOf(holder.get());
}

/** The values of Items in the order given. */
template <class Range>
std::vector<std::int32_t> valuesOf(const Range& range) {
    std::vector<std::int32_t> values;
    for (Object* object : range)
        values.push_back(static_cast<Item*>(object)->value);
    return values;
}

} // namespace tz::test
