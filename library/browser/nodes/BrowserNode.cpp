/*
 * Implements the tree of nodes behind a browser: plain nodes, folders that hold other nodes, and
 * the root. A folder owns its children, while a child points back to its folder without owning it,
 * so adding, removing, copying and destroying have to keep both sides in step. Questions about the
 * browser, its host or the search provider climb these parent pointers until a node answers them
 * or there is no parent left. The tree carries no lock: the methods that walk or change it assert
 * that they run on the main thread. Scripts reach a node through its properties and the one method
 * in the table.
 */
#include "library/browser/nodes/BrowserNode.h"

#include "foundation/objects/collections/Container.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "platform/base/Subject.h"
#include "platform/system/threads/MainThread.h"
#include "platform/text/TextEncoding.h"
#include "platform/text/TextString.h"
#include "platform/uibase/Menus.h"

#include <cstring>

namespace tz {

namespace {
// The row of nulls marks the end of the table. A name added here also needs a branch in
// invokeMethod().
const MethodDefinition kNodeMethods[] = {{"isNodeType", nullptr, nullptr}, {nullptr, nullptr, nullptr}};
} // namespace

DEFINE_CLASS(BrowserNode, TreeViewNode, "BrowserNode");
DEFINE_CLASS(FolderNode, BrowserNode, "FolderNode");
DEFINE_CLASS(RootNode, FolderNode, "RootNode");
DEFINE_CLASS_ABSTRACT(FlatFolderNode, FolderNode, "FlatFolderNode");
DEFINE_CLASS_ABSTRACT(SeparatorNode, BrowserNode, "SeparatorNode");

CLASS_INITIALIZER(BrowserNode) =
    ClassDescription::Initializer(BrowserNode::typeInfo).methods(kNodeMethods).registerClass();
CLASS_INITIALIZER(FolderNode) = ClassDescription::Initializer(FolderNode::typeInfo).registerClass();
CLASS_INITIALIZER(RootNode) = ClassDescription::Initializer(RootNode::typeInfo).registerClass();
CLASS_INITIALIZER(FlatFolderNode) = ClassDescription::Initializer(FlatFolderNode::typeInfo).done();
CLASS_INITIALIZER(SeparatorNode) = ClassDescription::Initializer(SeparatorNode::typeInfo).done();

// ---- BrowserNode -----------------------------------------------------------------------------------------

BrowserNode::BrowserNode(const String& title, BrowserNode* parent) : parent(parent) {
    TZ_ASSERT_MAIN_THREAD();
    setTitle(title);
}

// The parent is not taken from the original, because the clone is not among that folder's
// children. The copy constructor of FolderNode sets it for cloned children.
BrowserNode::BrowserNode(const BrowserNode& other) : Implements(other) {}

// Sorts plain folders before everything else and then by title, so a FolderNode "Z" comes before
// an ordinary node "A".
std::int32_t BrowserNode::compare(const Object& other) const {
    if (!other.canCast(BrowserNode::typeInfo)) {
        // Objects that are not browser nodes have no title to compare. Their addresses give an
        // order that is stable within one run but means nothing beyond it.
        if (&other == this) return 0;
        return static_cast<const void*>(this) > static_cast<const void*>(&other) ? 1 : -1;
    }
    // Exact class tests: derived folders (RootNode, file folders) do not count.
    const bool thisFolder = isClass(FolderNode::typeInfo);
    const bool otherFolder = other.isClass(FolderNode::typeInfo) ||
                             std::strcmp(other.getTypeInfo().getName(), "SortFolderNode") == 0;
    if (thisFolder != otherFolder) return thisFolder ? -1 : 1;
    // The qualified calls read the title stored in the list item, even if a derived class has its
    // own getTitle().
    return ListViewItem::getTitle().compare(static_cast<const BrowserNode&>(other).ListViewItem::getTitle(),
                                            IString::kSortingOrder);
}

// "nodeType" comes from the class and the three display properties from the list item. For any
// other name the answer is false and the value stays as it was.
bool BrowserNode::getProperty(Variant& value, const char* name) const {
    if (!name) return false;
    if (std::strcmp(name, "nodeType") == 0) {
        value.setCString(getClassName());
        return true;
    }
    if (std::strcmp(name, "title") == 0 || std::strcmp(name, "icon") == 0 ||
        std::strcmp(name, "details") == 0)
        return ListViewItem::getProperty(value, name);
    return false;
}

// Just the title and the icon can be written; "details" can be read but not set.
bool BrowserNode::setProperty(const char* name, const Variant& value) {
    if (!name || (std::strcmp(name, "title") != 0 && std::strcmp(name, "icon") != 0)) return false;
    if (!ListViewItem::setProperty(name, value)) return false;
    // The host hears of the change after it has been stored, so it redraws the new value. A node
    // outside a hosted tree changes without notice.
    if (IBrowserNodeHost* host = getNodeHost()) host->updateNodeItems(this);
    return true;
}

// Returns true if the message was handled, which is separate from the answer: that is 1 or 0 in
// returnValue.
bool BrowserNode::invokeMethod(Variant& returnValue, IMessage& message) {
    if (std::strcmp(message.getID().str(), "isNodeType") != 0) return false;
    MutableCString className;
    if (message.getArgCount() > 0) message.getArg(0).toCString(className);
    returnValue.setInt(isKindOf(className.str()) ? 1 : 0);
    return true;
}

// Each node asks its parent, so the answer comes from the nearest ancestor that overrides this, or
// is null for a node outside such a tree.
Browser* BrowserNode::getBrowser() const {
    TZ_ASSERT_MAIN_THREAD();
    return parent ? parent->getBrowser() : nullptr;
}

// An empty title gives no usable path part, so the result is false although name has been
// assigned.
bool BrowserNode::getPathName(MutableCString& name) const {
    name.assign(ListViewItem::getTitle(), kEncodingUTF8);
    return !name.isEmpty();
}

bool BrowserNode::interpretCommand(const CommandRequest&, Container*) { return false; }

tresult BrowserNode::appendContextMenu(IContextMenu*, Container*) { return kNotImplemented; }

ISearchProvider* BrowserNode::getSearchProvider() const {
    TZ_ASSERT_MAIN_THREAD();
    return parent ? parent->getSearchProvider() : nullptr;
}

const char* BrowserNode::getClassName() const { return getTypeInfo().getClassName(); }

// Base classes count as well: a RootNode answers true to "FolderNode" and "BrowserNode".
// "IBrowserNode" is tested by its text, ahead of the class list, and holds for every node. Null
// and unknown names answer false.
bool BrowserNode::isKindOf(const char* className) const {
    if (!className) return false;
    if (std::strcmp(className, "IBrowserNode") == 0) return true;
    const ClassDescription* record = ClassList::instance().findByName(className);
    return record && canCast(*record);
}

IBrowserNodeHost* BrowserNode::getNodeHost() const {
    TZ_ASSERT_MAIN_THREAD();
    return parent ? parent->getNodeHost() : nullptr;
}

// Adds three dots to the title, as menus do for commands that open a dialog: "Rename" becomes
// "Rename...".
tresult BrowserNode::appendDialogCommand(IContextMenu* menu, const char* category, const char* name,
                                         const String& title) {
    if (!menu) return kResultFailed;
    MutableCString text(title, kEncodingUTF8);
    text.append("...");
    return menu->addCommandItem(text.str(), category, name, nullptr);
}

// ---- FolderNode ------------------------------------------------------------------------------------------

FolderNode::FolderNode(const String& title, BrowserNode* parent) : BrowserNode(title, parent) {
    // The array holds the folder's reference to each child, so a child is released along with the
    // folder.
    children.setOwnsItems(true);
}

FolderNode::FolderNode(const FolderNode& other) : BrowserNode(other), children(other.children) {
    // The clones stand in this folder; a pointer back to the original could outlive it.
    for (std::int32_t i = 0; i < children.count(); i++)
        if (Object* child = children.at(i); child && child->canCast(BrowserNode::typeInfo))
            static_cast<BrowserNode*>(child)->setParent(this);
}

FolderNode::~FolderNode() {
    // A child may live on if someone else holds a reference, and its parent pointer would then
    // dangle. The array is still intact here, as members are destroyed after this body. A child
    // that already points to another folder is left alone.
    for (std::int32_t i = 0; i < children.count(); i++)
        if (Object* child = children.at(i); child && child->canCast(BrowserNode::typeInfo)) {
            auto* node = static_cast<BrowserNode*>(child);
            if (node->getParent() == this) node->setParent(nullptr);
        }
}

// The result is true even for an empty folder; callers tell that from the list.
bool FolderNode::getSubNodes(Container& list, std::int32_t flags) const {
    TZ_ASSERT_MAIN_THREAD();
    collectSubNodes(children, list, flags);
    return true;
}

void FolderNode::removeNode(BrowserNode* child) {
    TZ_ASSERT_MAIN_THREAD();
    // A node that is not directly in this folder is ignored, so its parent and references stay
    // untouched.
    if (!child || !children.remove(child)) return;
    // The parent is cleared before the release, since that may destroy the child. A caller who
    // wants to go on using the node must hold a reference of its own.
    if (child->getParent() == this) child->setParent(nullptr);
    child->release();
}

// On success the folder takes over the caller's reference, which removeNode() or the array later
// gives back. On false the node still belongs to the caller. A node constructed with a parent
// already counts as being in a folder and is refused.
bool FolderNode::addNode(BrowserNode* node) {
    TZ_ASSERT_MAIN_THREAD();
    // A node in a folder has its parent set: no walk over the children is needed to refuse it again.
    if (!node || node == this || node->getParent()) {
        debugWarning(
            "FolderNode: a node that is null, the folder itself or in a folder already is not added\n");
        return false;
    }
    // If folder A holds B, then adding A to B climbs from B to A and stops there. Such a loop
    // would let each walk up the parents run forever and keep both folders alive.
    for (const BrowserNode* up = this; up; up = up->getParent())
        if (up == node) {
            debugWarning("FolderNode: a folder is not added below itself\n");
            return false;
        }
    // The parent is set after the array has accepted the node, so a failed add leaves the node
    // free to go elsewhere.
    if (!children.add(node)) return false;
    node->setParent(this);
    return true;
}

// Goes depth first: each child is tested before its own children, and those before the next
// sibling. The folder the search starts from is not tested. The predicate must not add or remove
// nodes, as the loop runs by index over the live array. The result is borrowed, or null if nothing
// matches.
BrowserNode* FolderNode::findNode(const std::function<bool(BrowserNode&)>& predicate) const {
    TZ_ASSERT_MAIN_THREAD();
    for (std::int32_t i = 0; i < children.count(); i++) {
        Object* child = children.at(i);
        if (!child || !child->canCast(BrowserNode::typeInfo)) continue;
        auto* node = static_cast<BrowserNode*>(child);
        if (predicate(*node)) return node;
        if (FolderNode* folder = cast(node))
            if (BrowserNode* found = folder->findNode(predicate)) return found;
    }
    return nullptr;
}

// Accepts null and derived folders such as RootNode, unlike the exact class tests in compare().
FolderNode* FolderNode::cast(Object* object) {
    return object && object->canCast(FolderNode::typeInfo) ? static_cast<FolderNode*>(object) : nullptr;
}

// ---- RootNode --------------------------------------------------------------------------------------------

bool RootNode::getPathName(MutableCString& name) const {
    // A fixed name, so paths stay the same whatever title the root displays.
    name.assign("root");
    return true;
}

} // namespace tz
