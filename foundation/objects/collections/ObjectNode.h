// ObjectNode: the named tree node (parent link, owned children, lazily made UID, slash paths), its face
// IObjectNode, and the iterator over nothing that childless nodes hand out.
#pragma once

#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/core/ChangeCounts.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

namespace tz {

template <class Value>
class AddressTable;
class IAttributeQueue;
class ObjectArray;

/** The tree face. Node results carry no new reference. */
class IObjectNode : public IUnknown {
public:
    static constexpr UID iid{0xDD45C0C2, 0x0903, 0x4648, 0x9A, 0xA0, 0xCB, 0x89, 0xE5, 0xA6, 0xCD, 0x02};

    virtual const String& getName() const = 0;
    /** Made on first request, then kept. */
    virtual const UID& getUID() const = 0;
    virtual const UID& getClassID() const = 0;
    virtual IObjectNode* getParent() const = 0;
    virtual IObjectNode* getRoot() const = 0;
    virtual std::int32_t countChildren() const = 0;
    virtual IObjectNode* getChild(std::int32_t index) const = 0;
    virtual IObjectNode* findChildNode(const String& name) const = 0;
    /** Hands the names of the children that findChildNode answers beyond the child list to the collector
        (addValue of each name); true when there were any. */
    virtual bool collectVirtualChildNames(IAttributeQueue& collector) const = 0;
    /** The names from the root down to this node, joined by "/"; false at the first unnamed node. */
    virtual bool getPath(String& path) const = 0;
    /** The node that a path relative to this node names ("a/b", ".." for the parent), or null. */
    virtual IObjectNode* lookupChild(const String& path) const = 0;

protected:
    ~IObjectNode() = default;
};

/** A node owns one reference to each child. A child's parent link is set exactly while it stands in its
    parent's child list: removing all children or destroying the parent clears the links of the children,
    so a child that something else keeps alive never points at a freed parent. */
class ObjectNode : public Implements<Object, IObjectNode> {
    DECLARE_CLASS(ObjectNode, Object)
public:
    explicit ObjectNode(const String& name = String());
    /** The same name, a new UID, no parent, and clones of the children (the whole subtree). */
    ObjectNode(const ObjectNode& other);
    ObjectNode& operator=(const ObjectNode&) = delete;
    ~ObjectNode() override;
    Object* clone() const override;

    // The child operations, in this order. Adding refuses null, a child that already has a parent, and
    // this node or one of its ancestors; the node takes over the caller's reference only on success.
    /** A new iterator over the children; the caller owns it. */
    virtual Iterator* newIterator() const;
    virtual bool addChild(ObjectNode* child);
    virtual bool insertChild(std::int32_t index, ObjectNode* child);
    virtual bool addChildSorted(ObjectNode* child);
    /** The reference goes back to the caller. */
    virtual bool removeChild(ObjectNode* child);
    /** Releases every child after clearing its parent link. */
    virtual void removeAll();
    virtual ObjectNode* findChildOfClass(const ClassDescription& description) const;
    virtual ObjectNode* findChild(const String& name) const;
    /** node's name, or an empty text for null. */
    virtual const String& nameOf(const ObjectNode* node) const;
    /** Notifies each child, and with recursive its children after it, depth first. */
    virtual void notifyChildren(ISubject* subject, IMessage& message, bool recursive);

    const String& getName() const override { return name; }
    const UID& getUID() const override;
    const UID& getClassID() const override;
    IObjectNode* getParent() const override;
    IObjectNode* getRoot() const override;
    std::int32_t countChildren() const override;
    IObjectNode* getChild(std::int32_t index) const override;
    IObjectNode* findChildNode(const String& name) const override;
    /** A plain node has no children beyond its list: false. */
    bool collectVirtualChildNames(IAttributeQueue&) const override { return false; }
    bool getPath(String& path) const override;
    IObjectNode* lookupChild(const String& path) const override;

    /** The parent as ObjectNode, or null. */
    ObjectNode* getParentNode() const;
    /** A count that grows whenever any node's parent link or name changes, or a node goes, in any tree
        and on any thread: an answer worked out from the links and names of nodes (a tree's root, a path)
        stays right while the count has not grown. */
    static std::uint64_t getShapeCount() { return changeCounts.shape.load(std::memory_order_acquire); }
    void setName(const String& newName);
    /** The child list, or null before the first child. A list only ever appended to and taken from is kept
        in a plain block until this (or newIterator, insertChild or addChildSorted) makes it an ObjectArray,
        as the tree's other changes on the thread that owns the tree. */
    const ObjectArray* getChildren() const;

    /** lookupChild for a path that only descends: null for an empty path and for one with an empty, "."
        or ".." segment, so nothing above this node is reached. */
    IObjectNode* lookupDescendant(const String& path) const;
    /** Whether path is not empty and none of its "/"-separated segments is empty, "." or "..". */
    static bool isDescendingPath(const String& path);

    /** "find"(childName): the node that lookupChild finds, holding no reference; during a PeerCallScope
        the node that lookupDescendant finds. */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

private:
    /** Sets child's parent link (null clears it) and counts the change. */
    static void linkParent(ObjectNode& child, ObjectNode* parent);
    static void countShapeChange() { changeCounts.shape.fetch_add(1, std::memory_order_acq_rel); }

    class ChildIndex;
    /** The child indexes of the nodes that have one, by node. */
    static AddressTable<std::unique_ptr<ChildIndex>>& childIndexes();
    // A mark among the object's subclass bits: this node's child index stands in the table of indexes.
    static constexpr std::uint32_t kIndexedMark = 1u << 28;

    // The UID, made when first asked (few nodes ever are), lives in a table beside the nodes; so does the
    // child index of the few nodes with a long list.
    String name;
    ObjectNode* parent = nullptr;
    // The children, each with one reference of the node's: none (null), the only child itself (most nodes
    // with children have one), a plain block of slots (the low bit set), or an ObjectArray (the next bit).
    mutable Object* childStore = nullptr;
    struct ChildSlots;

    // The first child of each name, once the list is long: a peer path names one of a mixer's hundreds of
    // channels after another. Kept by the operations that change the list or a child's name.
    /** The index, or null; no lock is taken without one. */
    ChildIndex* childIndex() const;
    /** Replaces the index (null: drops it). */
    void setChildIndex(std::unique_ptr<ChildIndex> index);

    bool canAdopt(const ObjectNode* child) const;
    ObjectArray* childArray() const;
    ChildSlots* childSlots() const;
    bool hasOnlyChild() const;
    /** A block without children or room, that an emptied list leaves (null without memory). */
    static ChildSlots* emptiedSlots();
    /** The children in order, in either form. */
    std::span<Object* const> childItems() const;
    /** Appends child to the list in either form; false without memory. */
    bool appendChild(ObjectNode* child);
    /** The list as an ObjectArray, made from the block (or empty) when needed; null without memory. */
    ObjectArray* childList() const;
    /** Brings the index up to date after child came into the list (appended: at its end). */
    void indexAdded(ObjectNode& child, bool appended);
    /** Brings the index up to date after child left the list. */
    void indexRemoved(const ObjectNode& child);
};

/** Marks the script calls made on this thread while it lives as made for a peer (a client on the network):
    they reach only what a peer may reach ("find" only descends; components answer as if their private
    parameters did not exist). Scopes nest; local callers open none. */
class PeerCallScope {
public:
    PeerCallScope();
    ~PeerCallScope();
    PeerCallScope(const PeerCallScope&) = delete;
    PeerCallScope& operator=(const PeerCallScope&) = delete;

    /** Whether a scope is open on the calling thread. */
    static bool isActive();
};

/** The iterator of a node without children: done at once. */
class EmptyIterator : public Iterator {
public:
    void first() override {}
    void last() override {}
    Object* next() override { return nullptr; }
    Object* previous() override { return nullptr; }
    bool done() const override { return true; }
};

} // namespace tz
