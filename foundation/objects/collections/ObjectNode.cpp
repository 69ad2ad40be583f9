#include "foundation/objects/collections/ObjectNode.h"

#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/AddressTable.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/system/core/Identifiers.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>
#include <unordered_map>

namespace tz {

namespace {

/** The child list's growth step. */
constexpr std::int32_t kChildGrowDelta = 2;

const MethodDefinition nodeMethods[] = {
    {"find", "childName: string", "ObjectNode"},
    {nullptr, nullptr, nullptr},
};

thread_local std::int32_t peerCallDepth = 0;

/** Whether two names are the same text. Texts end in a 0 unit, so the units are compared here up to the
    first difference or the end, without the text object's comparison (a call through its interface):
    siblings mostly differ early, often only after a shared start ("ch1", "ch2"). Two texts that reach a
    0 unit together are the same when that is the end of both; one holding a 0 unit of its own is left to
    the text object. */
[[gnu::always_inline]] inline bool sameName(const String& a, const String& b) {
    const char16_t* const start = a.getCharacters();
    const char16_t* x = start;
    const char16_t* y = b.getCharacters();
    for (; *x == *y; ++x, ++y)
        if (*x == 0) {
            const auto at = static_cast<std::int32_t>(x - start);
            return (a.length() == at && b.length() == at) || a.equals(b);
        }
    return false;
}

/** The UIDs of the nodes that were asked for one, until they go. A node's entry stays where it is while
    others come and go, so the reference getUID answers holds as long as the node. */
class NodeUIDs {
public:
    const UID& of(const ObjectNode* node) {
        MutexLock lock(mutex);
        auto [found, added] = uids.try_emplace(node);
        if (added) {
            found->second = ZorvCreateUID();
            used.store(true, std::memory_order_relaxed);
        }
        return found->second;
    }
    void forget(const ObjectNode* node) {
        if (!used.load(std::memory_order_relaxed)) return; // no node was ever asked: nothing to look up
        MutexLock lock(mutex);
        uids.erase(node);
    }
    /** Made once and never destroyed: nodes may go during static destruction. */
    static NodeUIDs& instance() {
        static auto* table = new NodeUIDs;
        return *table;
    }

private:
    Mutex mutex;
    std::atomic<bool> used{false};
    std::unordered_map<const ObjectNode*, UID> uids TZ_GUARDED_BY(mutex);
};

bool isDescendingSegment(const String& path, std::int32_t start, std::int32_t end) {
    const std::int32_t length = end - start;
    if (length == 0) return false;
    if (path.at(start) != u'.') return true;
    return !(length == 1 || (length == 2 && path.at(start + 1) == u'.'));
}

/** The view of a name's code units, for the child index. */
std::u16string_view unitsOf(const String& text) {
    return {text.getCharacters(), static_cast<std::size_t>(text.length())};
}

/** Lists this long and longer are looked up through the child index; a shorter one is walked. */
constexpr std::int32_t kIndexedChildCount = 16;

} // namespace

/** The first child of each name in a node's list. Its keys view the children's own names, so an entry goes
    before its child does or its name changes. */
class ObjectNode::ChildIndex {
public:
    explicit ChildIndex(std::span<Object* const> items) {
        first.reserve(items.size());
        for (Object* item : items)
            add(*static_cast<ObjectNode*>(item));
    }

    ObjectNode* find(const String& name) const {
        const auto found = first.find(unitsOf(name));
        return found == first.end() ? nullptr : found->second;
    }
    /** child, now last in the list: first of its name only when no other has it. */
    void add(ObjectNode& child) { first.try_emplace(unitsOf(child.name), &child); }
    /** Takes the first item of items named name, or drops the name when none is. */
    void refind(std::u16string_view name, std::span<Object* const> items) {
        first.erase(name);
        for (Object* item : items) {
            auto* node = static_cast<ObjectNode*>(item);
            if (unitsOf(node->name) == name) {
                first.emplace(unitsOf(node->name), node);
                return;
            }
        }
    }

private:
    std::unordered_map<std::u16string_view, ObjectNode*> first;
};

namespace {} // namespace

DEFINE_CLASS(ObjectNode, Object, "ObjectNode");
CLASS_INITIALIZER(ObjectNode) = ClassDescription::Initializer(ObjectNode::typeInfo)
                                    .classNamespace("Zorv")
                                    .methods(nodeMethods)
                                    .registerClass();

void ObjectNode::linkParent(ObjectNode& child, ObjectNode* parent) {
    child.parent = parent;
    countShapeChange();
}

void ObjectNode::setName(const String& newName) {
    // The parent's index views the old name: it goes first and is made again over the new one.
    ObjectNode* indexed = parent && parent->childIndex() ? parent : nullptr;
    if (indexed) indexed->setChildIndex(nullptr);
    name = newName;
    if (indexed) indexed->setChildIndex(std::make_unique<ChildIndex>(indexed->childItems()));
    countShapeChange();
}

AddressTable<std::unique_ptr<ObjectNode::ChildIndex>>& ObjectNode::childIndexes() {
    return AddressTable<std::unique_ptr<ChildIndex>>::instance<ObjectNode>();
}

ObjectNode::ChildIndex* ObjectNode::childIndex() const {
    if (!(getSubclassBits() & kIndexedMark)) return nullptr;
    std::unique_ptr<ChildIndex>* found = childIndexes().find(this);
    return found ? found->get() : nullptr;
}

void ObjectNode::setChildIndex(std::unique_ptr<ChildIndex> index) {
    if (!index && !(getSubclassBits() & kIndexedMark)) return;
    if (index)
        setSubclassBits(kIndexedMark);
    else
        clearSubclassBits(kIndexedMark);
    const std::unique_ptr<ChildIndex> old = childIndexes().take(this); // goes outside the lock
    if (index) childIndexes().make(this) = std::move(index);
}

ObjectNode::ObjectNode(const String& name) : name(name) {}

ObjectNode::ObjectNode(const ObjectNode& other) : Implements(other), name(other.name) {
    // The walk reads the other's list as it stands after each clone (a clone might change it).
    for (std::int32_t i = 0; i < other.countChildren(); i++) {
        Object* item = other.childItems()[static_cast<std::size_t>(i)];
        Object* made = item->clone();
        if (!made) continue;
        auto* copy = made->canCast(ObjectNode::typeInfo) ? static_cast<ObjectNode*>(made) : nullptr;
        if (!copy || !addChild(copy)) made->release(); // the clone nobody took
    }
}

ObjectNode::~ObjectNode() {
    // A node made later at this address must not pass for this one.
    countShapeChange();
    ObjectNode::removeAll();
    if (ObjectArray* array = childArray())
        array->release(); // the node owns its child list
    else
        std::free(childSlots());
    NodeUIDs::instance().forget(this);
}

Object* ObjectNode::clone() const { return new ObjectNode(*this); }

// ---- children ----------------------------------------------------------------------------------------

/** A node's children while the list is plain: the counts, then room slots of which used are taken. */
struct ObjectNode::ChildSlots {
    std::int32_t used;
    std::int32_t room;

    Object** items() { return reinterpret_cast<Object**>(this + 1); }
};

namespace {

constexpr std::uintptr_t kSlotsTag = 1;
constexpr std::uintptr_t kArrayTag = 2;

std::uintptr_t wordOf(const Object* store) { return reinterpret_cast<std::uintptr_t>(store); }

/** A store word of a tagged block. */
Object* tagged(const void* block, std::uintptr_t tag) {
    return reinterpret_cast<Object*>(reinterpret_cast<std::uintptr_t>(block) | tag);
}

} // namespace

ObjectArray* ObjectNode::childArray() const {
    const std::uintptr_t word = wordOf(childStore);
    return (word & kArrayTag) ? reinterpret_cast<ObjectArray*>(word & ~kArrayTag) : nullptr;
}

ObjectNode::ChildSlots* ObjectNode::childSlots() const {
    const std::uintptr_t word = wordOf(childStore);
    return (word & kSlotsTag) ? reinterpret_cast<ChildSlots*>(word & ~kSlotsTag) : nullptr;
}

bool ObjectNode::hasOnlyChild() const {
    return childStore && !(wordOf(childStore) & (kSlotsTag | kArrayTag));
}

ObjectNode::ChildSlots* ObjectNode::emptiedSlots() {
    auto* slots = static_cast<ChildSlots*>(std::malloc(sizeof(ChildSlots)));
    if (slots) *slots = ChildSlots{0, 0};
    return slots;
}

std::span<Object* const> ObjectNode::childItems() const {
    if (hasOnlyChild()) return {&childStore, 1};
    if (ChildSlots* slots = childSlots()) return {slots->items(), static_cast<std::size_t>(slots->used)};
    if (const ObjectArray* array = childArray()) {
        const Vector<Object*>& items = array->getItems();
        return {items.begin(), static_cast<std::size_t>(items.count())};
    }
    return {};
}

bool ObjectNode::appendChild(ObjectNode* child) {
    if (ObjectArray* array = childArray()) return array->add(child);
    if (!childStore) {
        childStore = child;
        return true;
    }
    ChildSlots* slots = childSlots();
    if (!slots) {
        // A second child: the two move into a block.
        slots = static_cast<ChildSlots*>(std::malloc(sizeof(ChildSlots) + kChildGrowDelta * sizeof(Object*)));
        if (!slots) return false;
        *slots = ChildSlots{1, kChildGrowDelta};
        slots->items()[0] = childStore;
        childStore = tagged(slots, kSlotsTag);
    }
    if (slots->used == slots->room) {
        // Grown as an ObjectArray grows: most nodes have one or two children, so room for two at first.
        const std::int32_t used = slots ? slots->used : 0;
        const std::int32_t room = slots ? slots->room : 0;
        std::int32_t wanted = std::max(used + 1, room + room / 2);
        wanted = (wanted + kChildGrowDelta - 1) / kChildGrowDelta * kChildGrowDelta;
        auto* grown = static_cast<ChildSlots*>(
            std::realloc(slots, sizeof(ChildSlots) + static_cast<std::size_t>(wanted) * sizeof(Object*)));
        if (!grown) return false;
        grown->used = used;
        grown->room = wanted;
        slots = grown;
        childStore = tagged(slots, kSlotsTag);
    }
    slots->items()[slots->used++] = child;
    return true;
}

ObjectArray* ObjectNode::childList() const {
    if (ObjectArray* array = childArray()) return array;
    auto* array = new ObjectArray(kChildGrowDelta);
    for (Object* item : childItems())
        if (!array->add(item)) {
            array->release(); // owning nothing yet: the block keeps the children
            return nullptr;
        }
    array->setOwnsItems(true);
    std::free(childSlots());
    childStore = tagged(array, kArrayTag);
    return array;
}

bool ObjectNode::canAdopt(const ObjectNode* child) const {
    if (!child || child->parent) return false;
    // Adopting this node or an ancestor would close a cycle that neither getRoot nor release ends.
    for (const ObjectNode* node = this; node; node = node->parent)
        if (node == child) return false;
    return true;
}

Iterator* ObjectNode::newIterator() const {
    if (childStore)
        if (const ObjectArray* array = childList()) return array->newIterator();
    return new EmptyIterator;
}

bool ObjectNode::addChild(ObjectNode* child) {
    if (!canAdopt(child)) return false;
    linkParent(*child, this);
    if (appendChild(child)) {
        indexAdded(*child, true);
        return true;
    }
    linkParent(*child, nullptr);
    return false;
}

bool ObjectNode::insertChild(std::int32_t index, ObjectNode* child) {
    if (!canAdopt(child)) return false;
    linkParent(*child, this);
    ObjectArray* array = childList();
    if (array && array->insertAt(index, child)) {
        indexAdded(*child, false);
        return true;
    }
    linkParent(*child, nullptr);
    return false;
}

bool ObjectNode::addChildSorted(ObjectNode* child) {
    if (!canAdopt(child)) return false;
    linkParent(*child, this);
    ObjectArray* array = childList();
    if (array && array->addSorted(child)) {
        indexAdded(*child, false);
        return true;
    }
    linkParent(*child, nullptr);
    return false;
}

bool ObjectNode::removeChild(ObjectNode* child) {
    if (!child) return false;
    if (hasOnlyChild()) {
        if (childStore != child) return false;
        childStore = tagged(emptiedSlots(), kSlotsTag); // an emptied list stays the node's
        if (!childSlots()) childStore = nullptr;
    } else if (ChildSlots* slots = childSlots()) {
        Object** items = slots->items();
        std::int32_t at = 0;
        while (at < slots->used && items[at] != child)
            at++;
        if (at == slots->used) return false;
        std::memmove(items + at, items + at + 1,
                     static_cast<std::size_t>(slots->used - at - 1) * sizeof(Object*));
        slots->used--;
    } else {
        ObjectArray* array = childArray();
        if (!array || !array->remove(child)) return false;
    }
    indexRemoved(*child);
    linkParent(*child, nullptr);
    return true;
}

void ObjectNode::removeAll() {
    if (!childStore) return;
    setChildIndex(nullptr);
    for (Object* item : childItems())
        linkParent(*static_cast<ObjectNode*>(item), nullptr);
    if (ObjectArray* array = childArray()) {
        array->removeAll();
        return;
    }
    if (hasOnlyChild()) {
        // The child leaves the node before it is released, as the block's children do below.
        Object* only = childStore;
        childStore = nullptr;
        only->release();
        if (!childStore)
            if (ChildSlots* slots = emptiedSlots()) childStore = tagged(slots, kSlotsTag);
        return;
    }
    // The block leaves the node before any child is released, so a child that reaches this node as it goes
    // finds the list empty; it stays the node's afterwards (empty) unless a new list was made meanwhile.
    ChildSlots* slots = childSlots();
    childStore = nullptr;
    for (std::int32_t i = 0; i < slots->used; i++)
        slots->items()[i]->release();
    slots->used = 0;
    if (childStore)
        std::free(slots);
    else
        childStore = tagged(slots, kSlotsTag);
}

void ObjectNode::indexAdded(ObjectNode& child, bool appended) {
    const std::span<Object* const> items = childItems();
    ChildIndex* index = childIndex();
    if (!index) {
        if (items.size() >= static_cast<std::size_t>(kIndexedChildCount))
            setChildIndex(std::make_unique<ChildIndex>(items));
    } else if (appended) {
        index->add(child);
    } else {
        // Put anywhere, it may come before another of its name.
        index->refind(unitsOf(child.name), items);
    }
}

void ObjectNode::indexRemoved(const ObjectNode& child) {
    // Only the entry of child itself views its name; an earlier namesake's stays as it is.
    ChildIndex* index = childIndex();
    if (index && index->find(child.name) == &child) index->refind(unitsOf(child.name), childItems());
}

ObjectNode* ObjectNode::findChildOfClass(const ClassDescription& description) const {
    for (Object* item : childItems())
        if (item->canCast(description)) return static_cast<ObjectNode*>(item);
    return nullptr;
}

ObjectNode* ObjectNode::findChild(const String& childName) const {
    if (!childStore) return nullptr;
    if (ChildIndex* index = childIndex()) return index->find(childName);
    for (Object* item : childItems()) {
        auto* child = static_cast<ObjectNode*>(item);
        if (sameName(child->name, childName)) return child;
    }
    return nullptr;
}

const String& ObjectNode::nameOf(const ObjectNode* node) const {
    static const String empty;
    return node ? node->name : empty;
}

void ObjectNode::notifyChildren(ISubject* subject, IMessage& message, bool recursive) {
    // A child may change the list while it is told, so the index is checked against the current count
    // and the child kept alive for its turn. It may also let go of the last reference to this node, which
    // therefore lives until the walk is over.
    ObjectRef<ObjectNode> keep(this);
    for (std::int32_t i = 0; i < countChildren(); i++) {
        ObjectRef<ObjectNode> child(static_cast<ObjectNode*>(childItems()[static_cast<std::size_t>(i)]));
        child->notify(subject, message);
        if (recursive) child->notifyChildren(subject, message, true);
    }
}

// ---- node face ---------------------------------------------------------------------------------------

const UID& ObjectNode::getUID() const { return NodeUIDs::instance().of(this); }

const UID& ObjectNode::getClassID() const { return getTypeInfo().getClassID(); }

IObjectNode* ObjectNode::getParent() const { return parent; }

IObjectNode* ObjectNode::getRoot() const {
    const IObjectNode* node = this;
    while (IObjectNode* up = node->getParent())
        node = up;
    return const_cast<IObjectNode*>(node);
}

std::int32_t ObjectNode::countChildren() const { return static_cast<std::int32_t>(childItems().size()); }

IObjectNode* ObjectNode::getChild(std::int32_t index) const {
    const std::span<Object* const> items = childItems();
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return nullptr;
    return static_cast<ObjectNode*>(items[static_cast<std::size_t>(index)]);
}

const ObjectArray* ObjectNode::getChildren() const { return childStore ? childList() : nullptr; }

IObjectNode* ObjectNode::findChildNode(const String& childName) const { return findChild(childName); }

bool ObjectNode::getPath(String& path) const {
    path.clear();
    for (const IObjectNode* node = this; node; node = node->getParent()) {
        if (!path.isEmpty()) path.insert(0, String("/"));
        const String& nodeName = node->getName();
        if (nodeName.isEmpty()) return false;
        path.insert(0, nodeName);
    }
    return true;
}

IObjectNode* ObjectNode::lookupChild(const String& path) const {
    if (path.isEmpty()) return nullptr;
    static const String up("..");
    const std::int32_t length = path.length();
    const IObjectNode* node = this;
    // Pieces run between "/" separators; an empty piece names a child with an empty name.
    for (std::int32_t start = 0; node && start <= length;) {
        std::int32_t end = start;
        while (end < length && path.at(end) != u'/')
            end++;
        const String piece = path.subString(start, end - start);
        node = piece.equals(up) ? node->getParent() : node->findChildNode(piece);
        start = end + 1;
    }
    return const_cast<IObjectNode*>(node);
}

bool ObjectNode::isDescendingPath(const String& path) {
    const std::int32_t length = path.length();
    if (length == 0) return false;
    std::int32_t start = 0;
    for (std::int32_t i = 0; i <= length; i++) {
        if (i < length && path.at(i) != u'/') continue;
        if (!isDescendingSegment(path, start, i)) return false;
        start = i + 1;
    }
    return true;
}

IObjectNode* ObjectNode::lookupDescendant(const String& path) const {
    return isDescendingPath(path) ? lookupChild(path) : nullptr;
}

ObjectNode* ObjectNode::getParentNode() const {
    if (parent) return parent;
    return unknown_cast<ObjectNode>(getParent());
}

// ---- scripting ---------------------------------------------------------------------------------------

bool ObjectNode::invokeMethod(Variant& returnValue, IMessage& message) {
    if (std::strcmp(message.getID().str(), "find") == 0) {
        const String path = message.getArg(0).asString();
        // A peer's path must not climb out of the part of the tree it was given.
        Object* found =
            Object::castFrom(PeerCallScope::isActive() ? lookupDescendant(path) : lookupChild(path));
        returnValue.setObject(found ? static_cast<IScriptable*>(found) : nullptr);
        return true;
    }
    return Object::invokeMethod(returnValue, message);
}

// ---- peer calls --------------------------------------------------------------------------------------

PeerCallScope::PeerCallScope() { peerCallDepth++; }

PeerCallScope::~PeerCallScope() { peerCallDepth--; }

bool PeerCallScope::isActive() { return peerCallDepth > 0; }

} // namespace tz
