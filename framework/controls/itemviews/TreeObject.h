// The tree object behind a tree view: tree items for the nodes of a model (found, resolved by a path of
// names, expanded, saved and restored, navigated, inserted and removed), and the item source that shows
// them in a tree view.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/kernel/ComponentSupport.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tz {

class IItemReceiver;

/** What a tree object asks about its nodes: their names (for paths), titles and sub-nodes. */
class ITreeNodeSource : public IUnknown {
public:
    static constexpr UID iid{0x0B4F7E31, 0x2C58, 0x4A96, 0x8D, 0x17, 0x6E, 0xA2, 0x90, 0x3C, 0x51, 0xD4};

    /** The node's name in paths (UTF-8, no "/"). */
    virtual std::string getNodeName(IUnknown* node) = 0;
    virtual bool getNodeTitle(String& title, IUnknown* node) = 0;
    /** Hands each sub-node to receiver (as ItemIndex::object); false for a node without sub-nodes. */
    virtual bool getSubNodes(IUnknown* node, IItemReceiver& receiver) = 0;

protected:
    ~ITreeNodeSource() = default;
};

/** A tree item: one node's place in the tree. Items hand out carry no reference for the caller: the tree
    keeps them until they are removed. */
class ITreeItem : public IUnknown {
public:
    static constexpr UID iid{0x18B2842E, 0x11DE, 0x4E3B, 0xB9, 0x59, 0x8E, 0xEF, 0xD5, 0x48, 0x54, 0x80};

    enum State : std::uint32_t { kExpanded = 1u << 4 };
    enum FindFlags : std::int32_t { kDeep = 1 };

    /** 1. The node behind the item (no new reference). */
    virtual IUnknown* getNode() const = 0;
    virtual ITreeItem* getParentItem() const = 0;
    virtual std::int32_t countSubItems() const = 0;
    virtual ITreeItem* getSubItem(std::int32_t index) const = 0;
    /** 5. The item of node among the sub-items, or (kDeep) anywhere below; null when there is none. */
    virtual ITreeItem* findItem(IUnknown* node, std::int32_t flags) = 0;
    /** 6. The item a path of names ("a/b/c", "/" separated) leads to from this item's sub-items, expanding
        on the way when expand is set (an item not expanded has no sub-items yet otherwise); null when a
        name is not found. Names are compared exactly. */
    virtual ITreeItem* findByPath(const char* path, bool expand) = 0;
    /** 7., 8. The expansion of this item and below as an object (a new reference), and given back. */
    virtual IUnknown* saveExpansion() = 0;
    virtual bool restoreExpansion(IUnknown* state) = 0;
    /** 9. The item direction steps away in the order of the shown rows (mode 5: only expanded items'
        sub-items count); this item at either end. */
    virtual ITreeItem* navigate(std::int32_t direction, std::int32_t mode) = 0;
    /** 10. A new sub-item for node at index (negative or past the end: appended); the new item. */
    virtual ITreeItem* insertSubItem(IUnknown* node, std::int32_t index) = 0;
    /** 11. Takes the item (and its sub-items) out of its parent; false for the root. */
    virtual bool remove() = 0;
    /** 12. State bits (kExpanded). */
    virtual std::uint32_t getState() const = 0;
    /** 13. Expands (making the sub-items from the node source) or collapses. */
    virtual bool setExpanded(bool expanded) = 0;
    /** 14. Makes the sub-items again from the node source. */
    virtual void rebuildSubItems() = 0;

protected:
    ~ITreeItem() = default;
};

/** The tree object's face. */
class ITreeObject : public IUnknown {
public:
    static constexpr UID iid{0xE966B291, 0xE37C, 0x424F, 0xAD, 0x56, 0xB2, 0x81, 0x3B, 0x0B, 0xB9, 0x45};

    /** The nodes' source (retained; null: nodes have no sub-nodes or names). */
    virtual void setNodeSource(ITreeNodeSource* source) = 0;
    /** Makes node the root (a new root item; null: none); the root item. */
    virtual ITreeItem* setRootNode(IUnknown* node) = 0;
    virtual ITreeItem* getRootItem() const = 0;

protected:
    ~ITreeObject() = default;
};

inline constexpr UID kTreeObjectClass{0xFF1CCF29, 0x0AD3, 0x4D48, 0xA9, 0x67, 0x72,
                                      0x71,       0x8B,   0xAD,   0x31, 0xB0};

class TreeItem;

/** The tree object {FF1CCF29-…}; as an item source it shows its items (kind 1, the ITreeItem) in a tree
    view: expanding a row there expands the item. Main thread only. */
class TreeObject : public Implements<Object, ITreeObject, IItemModel> {
    DECLARE_CLASS(TreeObject, Object)
public:
    /** The most items a tree holds; insertions and expansions stop there. */
    static constexpr std::int32_t kMaxItems = 1'000'000;

    TreeObject();
    ~TreeObject() override;

    ITreeNodeSource* getNodeSource() const TZ_REQUIRES(theMainThread) { return source.get(); }
    std::int32_t countItems() const TZ_REQUIRES(theMainThread) { return itemCount; }

    // ITreeObject
    void setNodeSource(ITreeNodeSource* nodeSource) override {
        TZ_ASSERT_MAIN_THREAD();
        source.assign(nodeSource);
    }
    ITreeItem* setRootNode(IUnknown* node) override;
    ITreeItem* getRootItem() const override;

    // IItemModel
    void connectView(IUnknown*) override {}
    void disconnectView(IUnknown*) override {}
    bool getRootItem(ItemIndex& root) override;
    bool hasSubItems(const ItemIndex& item) override;
    bool canExpandItem(const ItemIndex& item) override;
    bool getSubItems(IUnknown* receiver, const ItemIndex& item) override;
    IUnknown* getItemNode(const ItemIndex& item) override;
    bool getItemTitle(String& title, const ItemIndex& item) override;

private:
    friend class TreeItem;
    TreeItem* itemOf(const ItemIndex& item) const TZ_REQUIRES(theMainThread);

    ObjectRef<ITreeNodeSource> source TZ_GUARDED_BY(theMainThread);
    ObjectRef<TreeItem> root TZ_GUARDED_BY(theMainThread);
    std::int32_t itemCount TZ_GUARDED_BY(theMainThread) = 0;
    // every item of the tree, by the word views name it with
    std::map<const IUnknown*, TreeItem*> items TZ_GUARDED_BY(theMainThread);
};

} // namespace tz
