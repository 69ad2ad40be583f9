// UnknownList: a reference-counted list of interface pointers (listeners, providers, collected items) that
// other objects fill, empty and walk through its list face.
#pragma once

#include "foundation/objects/collections/Container.h"
#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/SimpleInterfaceObject.h"

#include <cstdint>
#include <list>
#include <vector>

namespace tz {

/** The list face; it begins with the container face's createIterator, so it also answers IContainer.
    Items handed out carry no new reference. */
class IUnknownList : public IContainer {
public:
    static constexpr UID iid{0x462F2BF1, 0x256F, 0x402F, 0xA5, 0x75, 0xF6, 0x2C, 0x55, 0x61, 0x5F, 0x71};

    virtual bool isEmpty() const = 0;
    virtual IUnknown* getFirst() const = 0;
    virtual IUnknown* getLast() const = 0;
    /** Whether an item is the same object as item, through whichever face. */
    virtual bool contains(IUnknown* item) const = 0;
    /** Appends item. With retain the list takes a reference of its own, otherwise it takes over the
        caller's. False (nothing stored, nothing taken) for null. */
    virtual bool add(IUnknown* item, bool retain) = 0;
    /** Unlinks the first entry that is this very pointer; its reference goes back to the caller. */
    virtual bool remove(IUnknown* item) = 0;
    /** Releases every item. */
    virtual void removeAll() = 0;

protected:
    ~IUnknownList() = default;
};

/** Walks a list as it was when the walk began: the iterator holds a reference to each item, so items may
    be removed from the list (and released there) while a walk goes on. */
class UnknownListIterator : public SimpleInterfaceObject<IIterator> {
public:
    /** Retains the items. */
    explicit UnknownListIterator(const std::list<IUnknown*>& items);
    ~UnknownListIterator() override;
    UnknownListIterator(const UnknownListIterator&) = delete;
    UnknownListIterator& operator=(const UnknownListIterator&) = delete;

    bool done() const override { return position >= items.size(); }
    /** The next item's scripting face (no new reference), or null when it has none; moves on either
        way. */
    IUnknown* nextObject() override;
    /** The next item (no new reference), or null at the end. */
    IUnknown* nextUnknown();

private:
    std::vector<IUnknown*> items;
    std::size_t position = 0;
};

class UnknownList : public Implements<RefCounted, IUnknownList, IContainer> {
public:
    UnknownList() = default;
    ~UnknownList() override { removeAll(); }
    UnknownList(const UnknownList&) = delete;
    UnknownList& operator=(const UnknownList&) = delete;

    /** A new UnknownListIterator; the caller owns it. */
    IIterator* createIterator() override;
    bool isEmpty() const override { return items.empty(); }
    IUnknown* getFirst() const override { return items.empty() ? nullptr : items.front(); }
    IUnknown* getLast() const override { return items.empty() ? nullptr : items.back(); }
    bool contains(IUnknown* item) const override;
    bool add(IUnknown* item, bool retain) override;
    bool remove(IUnknown* item) override;
    void removeAll() override;

    std::int32_t count() const { return static_cast<std::int32_t>(items.size()); }
    /** A new iterator of the concrete kind; the caller owns it. */
    UnknownListIterator* newIterator() const { return new UnknownListIterator(items); }

    IUnknown* asUnknown() { return static_cast<RefCounted*>(this); }
    IUnknownList* asList() { return this; }

private:
    std::list<IUnknown*> items;
};

/** The name under which listener lists are known elsewhere. */
using ListenerList = UnknownList;

} // namespace tz
