// TreeViewNode: a list item that can stand in a tree (folder test, expansion tests, sub-items by kind),
// and TreeViewFolderNode, the plain in-memory folder of the family that owns its child items.
#pragma once

#include "foundation/objects/collections/ObjectArray.h"
#include "framework/controls/listmodels/ListViewItem.h"

#include <cstdint>

namespace tz {

class Container;

/** Which sub-nodes getSubNodes hands out: a bit set. */
enum SubNodeFlags : std::int32_t { kSubFolders = 1, kSubOthers = 2, kSubAll = 3 };

class TreeViewNode : public ListViewItem {
    DECLARE_CLASS(TreeViewNode, ListViewItem)
public:
    TreeViewNode() = default;
    explicit TreeViewNode(const String& title) : ListViewItem(title) {}
    TreeViewNode(const TreeViewNode& other) = default;

    Object* clone() const override { return new TreeViewNode(*this); }

    virtual bool isFolder() const { return false; }
    virtual bool hasSubNodes() const { return isFolder(); }
    virtual bool canAutoExpand() const { return true; }
    /** Adds the sub-nodes that flags ask for to list, each retained for it; false when there are none. */
    virtual bool getSubNodes(Container& list, std::int32_t flags) const;
};

/** The sub-items of children that flags ask for, appended to list in stored order, each retained for it
    (the list is made to own its items).
    Flags kSubAll take every child; otherwise folders with bit 1, the rest with bit 2. */
void collectSubNodes(const ObjectArray& children, Container& list, std::int32_t flags);

class TreeViewFolderNode : public TreeViewNode {
    DECLARE_CLASS(TreeViewFolderNode, TreeViewNode)
public:
    TreeViewFolderNode() { children.setOwnsItems(true); }
    explicit TreeViewFolderNode(const String& title) : TreeViewNode(title) { children.setOwnsItems(true); }
    /** Clones of other's children. */
    TreeViewFolderNode(const TreeViewFolderNode& other) = default;

    Object* clone() const override { return new TreeViewFolderNode(*this); }

    bool isFolder() const override { return true; }
    bool hasSubNodes() const override { return !children.isEmpty(); }
    bool getSubNodes(Container& list, std::int32_t flags) const override;

    /** The child items; add hands the caller's reference to the folder. */
    ObjectArray& getChildren() { return children; }
    const ObjectArray& getChildren() const { return children; }

private:
    ObjectArray children{4};
};

} // namespace tz
