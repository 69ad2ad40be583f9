// Container: the abstract base of every collection of Object references, its face IContainer, and the
// positions that let range loops walk any container.
#pragma once

#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/core/Object.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

/** The collection face: hands out a new iterator's face, which the caller owns (null when none). */
class IContainer : public IUnknown {
public:
    static constexpr UID iid{0x703469C0, 0x5C71, 0x4488, 0x9C, 0x9F, 0x93, 0xDB, 0x43, 0x5E, 0x72, 0xE8};
    virtual IIterator* createIterator() = 0;

protected:
    ~IContainer() = default;
};

/** A position of a range loop: an iterator and the item it answered last. The end position holds
    nothing; items that an iterator answers as null are stepped over. */
class IteratorPosition {
public:
    IteratorPosition() = default;
    /** Takes over the reference to iterator and steps to the first item. */
    explicit IteratorPosition(Iterator* iterator);

    Object* operator*() const { return current; }
    IteratorPosition& operator++();
    /** Two positions differ while exactly one of them holds an item. */
    bool operator!=(const IteratorPosition& other) const {
        return (current != nullptr) != (other.current != nullptr);
    }
    bool operator==(const IteratorPosition& other) const { return !(*this != other); }

private:
    ObjectRef<Iterator> iterator;
    Object* current = nullptr;

    void step();
};

class Container;

/** What containers save and load with. The attribute list sits above the collections, so it
    installs these (Container::setStorage) when the first list is made. */
struct ContainerStorage {
    bool (*save)(const Container& container, const Storage& storage) = nullptr;
    bool (*load)(Container& container, const Storage& storage) = nullptr;
};

/** Results are not retained unless said; -1 stands for no index. With ownsItems set the container holds
    one reference to each item and gives it up in removeAll and on destruction; remove hands the
    reference back to the caller. */
class Container : public Implements<Object, IContainer> {
    DECLARE_CLASS(Container, Object)
public:
    enum Flags : std::uint32_t { kOwnsItems = 1 };

    Container() = default;
    /** Copies nothing: the items come with copyFrom. */
    Container(const Container& other) : Implements(other) {}
    Container& operator=(const Container&) = delete;

    // The eleven collection operations, in this order.
    /** A new iterator over the items; the caller owns it. */
    virtual Iterator* newIterator() const = 0;
    virtual bool isEmpty() const;
    virtual std::int32_t count() const;
    /** The item at index, or null when out of range. */
    virtual Object* at(std::int32_t index) const;
    /** Position of the first item that is this very object. */
    virtual std::int32_t index(const Object* object) const;
    /** Position of the first item whose equals accepts object. */
    virtual std::int32_t indexOfEqual(const Object& object) const;
    virtual bool add(Object* object) = 0;
    /** Takes the first item that is this very object out; the reference goes back to the caller. */
    virtual bool remove(Object* object) = 0;
    virtual void removeAll() = 0;
    virtual Object* findEqual(const Object& object) const;
    /** Inserts before the first item whose compare with object answers more than 0, else appends. */
    virtual bool addSorted(Object* object) = 0;

    bool ownsItems() const { return (flags & kOwnsItems) != 0; }
    void setOwnsItems(bool state) { flags = state ? (flags | kOwnsItems) : (flags & ~kOwnsItems); }
    std::uint32_t getFlags() const { return flags; }

    /** Adds a clone of each of source's items and takes over source's ownsItems. The clones have no other
        owner, so a container that made any owns its items whatever source's flag. */
    void copyFrom(const Container& source);

    IteratorPosition begin() const { return IteratorPosition(newIterator()); }
    IteratorPosition end() const { return IteratorPosition(); }

    IIterator* createIterator() override;

    /** "count". */
    bool getProperty(Variant& value, const char* name) const override;
    /** "at", "findEqual" and "newIterator". */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

    /** "count", then every item queued under "items" (no ownership flags). */
    bool save(const Storage& storage) const override;
    /** Owns what it loads: takes the objects queued under "items" until a value is no object. */
    bool load(const Storage& storage) override;
    /** Installs what save and load do; until then both answer false. */
    static void setStorage(const ContainerStorage& hooks);

protected:
    std::uint32_t flags = 0;
};

} // namespace tz
