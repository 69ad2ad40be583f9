/*
 * Builds counting, positional access and searching on the one iterator a subclass supplies through
 * newIterator; each walk adopts a fresh one, so it is released on return. Range-for loops skip
 * slots without an object, while count, at and the index searches number them, which keeps their
 * positions interchangeable. Scripts reach the same methods through getProperty and invokeMethod.
 * Saving and loading go to hooks that setStorage must install first.
 */
#include "foundation/objects/collections/Container.h"

#include "foundation/objects/core/Storage.h"

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace tz {

namespace {

const MethodDefinition containerMethods[] = {
    {"at", "index", "Object"},
    {"findEqual", "object_or_string", "Object"},
    {"newIterator", nullptr, "Iterator"},
    {nullptr, nullptr, nullptr},
};

const PropertyDefinition containerProperties[] = {
    {"count", kTypeInt | kTypeReadOnly, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

IScriptable* scriptable(Object* item) { return item ? static_cast<IScriptable*>(item) : nullptr; }

/** The index argument of "at": integers as they are, doubles truncated toward zero, anything else 0.
    Values outside the 32-bit range become -1, which no item has. */
std::int32_t indexArgument(const Variant& value) {
    constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t highest = std::numeric_limits<std::int32_t>::max();
    if (value.isInt()) {
        const std::int64_t n = value.asInt64();
        // Without the range check 4294967296 would narrow to 0 and fetch the first item.
        return n < lowest || n > highest ? -1 : static_cast<std::int32_t>(n);
    }
    if (value.isFloat()) {
        // Truncating first lets 2147483647.9 pass as 2147483647 and turns -0.5 into index 0. NaN,
        // infinities and doubles beyond the range must be caught before the cast, whose result
        // would be undefined for them.
        const double d = std::trunc(value.asDouble());
        if (!std::isfinite(d) || d < static_cast<double>(lowest) || d > static_cast<double>(highest))
            return -1;
        return static_cast<std::int32_t>(d);
    }
    return 0;
}

} // namespace

DEFINE_CLASS_ABSTRACT(Container, Object, "Container");
CLASS_INITIALIZER(Container) = ClassDescription::Initializer(Container::typeInfo)
                                   .methods(containerMethods)
                                   .properties(containerProperties)
                                   .done();

// ---- IteratorPosition --------------------------------------------------------------------------------

IteratorPosition::IteratorPosition(Iterator* adopted) {
    iterator.adopt(adopted);
    // Stepping at once loads the first item, so a new position is usable before any increment.
    step();
}

IteratorPosition& IteratorPosition::operator++() {
    step();
    return *this;
}

// Calls next before asking done, so an iterator with nothing left has to answer null. With the
// slots null, A, null, the first step reads two slots and stops at A; the second reads the last
// null, finds the iterator done and leaves current null.
void IteratorPosition::step() {
    current = nullptr;
    if (!iterator) return;
    // An iterator may answer null for a slot that holds no object while it still has items behind it.
    do {
        current = iterator->next();
    } while (!current && !iterator->done());
}

// ---- Container ---------------------------------------------------------------------------------------

bool Container::isEmpty() const { return count() == 0; }

// Counts slots, including those where next answers null.
std::int32_t Container::count() const {
    ObjectRef<Iterator> iterator;
    iterator.adopt(newIterator());
    std::int32_t n = 0;
    if (iterator)
        while (!iterator->done()) {
            iterator->next();
            n++;
        }
    return n;
}

// Walks from the start, so reaching index 5 takes six calls to next. Null can mean an index past
// the end or a slot without an object.
Object* Container::at(std::int32_t index) const {
    if (index < 0) return nullptr;
    ObjectRef<Iterator> iterator;
    iterator.adopt(newIterator());
    if (!iterator) return nullptr;
    for (std::int32_t i = 0; !iterator->done(); i++) {
        Object* item = iterator->next();
        if (i == index) return item;
    }
    return nullptr;
}

std::int32_t Container::index(const Object* object) const {
    ObjectRef<Iterator> iterator;
    iterator.adopt(newIterator());
    // A null object is refused because it would compare equal to a slot that answers null.
    if (!iterator || !object) return -1;
    for (std::int32_t i = 0; !iterator->done(); i++)
        if (iterator->next() == object) return i;
    return -1;
}

std::int32_t Container::indexOfEqual(const Object& object) const {
    ObjectRef<Iterator> iterator;
    iterator.adopt(newIterator());
    if (!iterator) return -1;
    // The counter advances on null slots too: with null, A the answer for A is 1, and at(1)
    // returns it.
    for (std::int32_t i = 0; !iterator->done(); i++) {
        const Object* item = iterator->next();
        if (item && item->equals(object)) return i;
    }
    return -1;
}

// Needs no null check on item, since the range-for loop skips slots without an object.
Object* Container::findEqual(const Object& object) const {
    for (Object* item : *this)
        if (item->equals(object)) return item;
    return nullptr;
}

// Adds clones to whatever this container already holds; nothing is removed first, and items that
// cannot be cloned are left out.
void Container::copyFrom(const Container& source) {
    bool madeAny = false;
    for (Object* item : source) {
        Object* copy = item->clone();
        if (!copy) continue;
        if (add(copy))
            madeAny = true;
        else
            copy->release(); // the container refused the copy
    }
    // One accepted clone is enough to turn ownership on, even if the source does not own its
    // items, because the reference made by clone was not released here. If none was accepted, the
    // source's setting is taken over.
    setOwnsItems(source.ownsItems() || madeAny);
}

IIterator* Container::createIterator() {
    Iterator* iterator = newIterator();
    return iterator ? static_cast<IIterator*>(iterator) : nullptr;
}

bool Container::getProperty(Variant& value, const char* name) const {
    if (name && std::strcmp(name, "count") == 0) {
        value.setInt(count());
        return true;
    }
    return Object::getProperty(value, name);
}

// Returning true means the method name was handled, not that something was found.
bool Container::invokeMethod(Variant& returnValue, IMessage& message) {
    const char* name = message.getID().str();
    if (std::strcmp(name, "at") == 0) {
        returnValue.setObject(scriptable(at(indexArgument(message.getArg(0)))));
        return true;
    }
    if (std::strcmp(name, "findEqual") == 0) {
        const Variant& argument = message.getArg(0);
        // An object argument is first compared with equals; if that finds nothing, the search goes
        // on by text.
        if (const Object* object = Object::castFrom(argument.asUnknown())) {
            if (Object* found = findEqual(*object)) {
                returnValue.setObject(scriptable(found));
                return true;
            }
        }
        const String text = argument.asString();
        // Here, and after a text search without a match, returnValue stays as the caller passed
        // it.
        if (text.isEmpty()) return true;
        for (Object* item : *this) {
            String itemText;
            if (item->toString(itemText) && itemText.equals(text)) {
                returnValue.setObject(scriptable(item));
                return true;
            }
        }
        return true;
    }
    if (std::strcmp(name, "newIterator") == 0) {
        Iterator* inner = newIterator();
        if (!inner) {
            returnValue.setObject(nullptr);
            return true;
        }
        auto* iterator = new RetainingIterator(inner, this);
        // The value has to take its reference before the release below, or the iterator would be
        // destroyed while being handed over.
        returnValue.setObjectShared(static_cast<IScriptable*>(iterator));
        iterator->release(); // the value holds the only reference
        return true;
    }
    return Object::invokeMethod(returnValue, message);
}

// ---- persistence -------------------------------------------------------------------------------------

namespace {
// Filled by the attribute list (Container::setStorage): it sits above the collections.
constinit ContainerStorage storageHooks{};
} // namespace

// The hooks are shared by all containers, and a later call replaces both. The table is
// constant-initialized, so a call made during another file's static initialization is not
// overwritten.
void Container::setStorage(const ContainerStorage& hooks) { storageHooks = hooks; }

// False means either that no hook is installed or that the hook itself reported failure.
bool Container::save(const Storage& storage) const {
    return storageHooks.save && storageHooks.save(*this, storage);
}

bool Container::load(const Storage& storage) {
    return storageHooks.load && storageHooks.load(*this, storage);
}

} // namespace tz
