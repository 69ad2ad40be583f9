/*
 * Registers the two tree item classes and hands out sub-items: a folder's getSubNodes passes its
 * children through collectSubNodes, while a plain item's adds nothing and returns false.
 */
#include "library/browser/nodes/TreeViewNode.h"

#include "foundation/objects/collections/Container.h"

namespace tz {

DEFINE_CLASS(TreeViewNode, ListViewItem, "TreeViewNode");
DEFINE_CLASS(TreeViewFolderNode, TreeViewNode, "TreeViewFolderNode");

CLASS_INITIALIZER(TreeViewNode) = ClassDescription::Initializer(TreeViewNode::typeInfo).done();
CLASS_INITIALIZER(TreeViewFolderNode) = ClassDescription::Initializer(TreeViewFolderNode::typeInfo).done();

bool TreeViewNode::getSubNodes(Container&, std::int32_t) const { return false; }

void collectSubNodes(const ObjectArray& children, Container& list, std::int32_t flags) {
    list.setOwnsItems(true); // each child is retained for the list
    for (std::int32_t i = 0; i < children.count(); i++) {
        Object* child = children.at(i);
        if (!child) continue;
        if (flags != kSubAll) {
            // A child that is no TreeViewNode falls on the non-folder side, so kSubOthers picks it
            // up and kSubFolders skips it.
            auto* node = child->canCast(TreeViewNode::typeInfo) ? static_cast<TreeViewNode*>(child) : nullptr;
            const bool folder = node && node->isFolder();
            if (!(folder ? (flags & kSubFolders) : (flags & kSubOthers))) continue;
        }
        child->retain();
        // When the list refuses the child, the reference taken just above has no owner and would
        // leak.
        if (!list.add(child)) child->release();
    }
}

bool TreeViewFolderNode::getSubNodes(Container& list, std::int32_t flags) const {
    collectSubNodes(children, list, flags);
    return true;
}

} // namespace tz
