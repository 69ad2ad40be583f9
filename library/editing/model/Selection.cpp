/*
 * Keeps sets of selected objects and tells viewers and observers when they change. A successful
 * change raises a counter and nothing more; the next hide or show compares that counter with the
 * last signalled one and sends a single signal if they differ. Callers therefore put changes
 * between hide and show, or inside a SuspendScope for a longer series. MixedSelection routes an
 * item by its class to a sub-selection and also counts the change itself, since its own hide and
 * show look at its own counter.
 */
#include "library/editing/model/Selection.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "library/editing/model/ScriptValues.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace tz {

namespace {

// The names have to match the strings compared in Selection::invokeMethod; a method listed here
// without a branch there falls through to the base class.
const MethodDefinition selectionMethods[] = {
    {"isSelected", "item: object", "bool"}, {"isEmpty", nullptr, "bool"},
    {"isMultiple", nullptr, "bool"},        {"newIterator", "className: string", "object"},
    {"unselectAll", nullptr, "bool"},       {"unselectType", "className: string", "bool"},
    {"ignoreChanges", nullptr, nullptr},    {nullptr, nullptr, nullptr},
};

const PropertyDefinition selectionProperties[] = {
    {"showHideSuspended", kTypeBool, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

/** The class registered under the argument's text, or null when the argument is no text or names none. */
const ClassDescription* classNamed(const Variant& name) {
    if (!name.isString()) return nullptr;
    MutableCString text;
    name.toCString(text);
    return ClassList::instance().findByName(text.str());
}

} // namespace

DEFINE_CLASS_ABSTRACT(SelectionContainer, Object, "SelectionContainer");
DEFINE_CLASS(SelectionList, SelectionContainer, "SelectionList");
DEFINE_CLASS_ABSTRACT(Selection, SelectionContainer, "Selection");
DEFINE_CLASS(SimpleSelection, Selection, "SimpleSelection");
DEFINE_CLASS(MixedSelection, Selection, "MixedSelection");

void registerSelectionClasses() {
    TZ_ASSERT_MAIN_THREAD();
    static std::once_flag once;
    // A second call finds the flag used and leaves the descriptions alone. The two classes with
    // open pure virtual methods end with done(), the three that can be created with
    // registerClass().
    std::call_once(once, [] {
        ClassDescription::Initializer(SelectionContainer::typeInfo).done();
        ClassDescription::Initializer(SelectionList::typeInfo).registerClass();
        ClassDescription::Initializer(Selection::typeInfo)
            .methods(selectionMethods)
            .properties(selectionProperties)
            .done();
        ClassDescription::Initializer(SimpleSelection::typeInfo).registerClass();
        ClassDescription::Initializer(MixedSelection::typeInfo).registerClass();
    });
}

// ---- SelectionContainer ---------------------------------------------------------------------------------

bool SelectionContainer::isSelectedItem(IUnknown* item) {
    const Object* object = Object::castFrom(item);
    return object ? isSelected(object) : false;
}

// ---- SelectionList --------------------------------------------------------------------------------------

namespace {

/** Walks a copy of a selection's items, so that selecting and unselecting while it walks neither moves it
    nor leaves it on a freed place. */
class SnapshotIterator : public Iterator {
public:
    // The copy holds plain pointers: it outlasts changes to the list, but an item still to be
    // walked must not be deleted meanwhile.
    explicit SnapshotIterator(const std::vector<Object*>& items) : items(items) {}

    void first() override { position = 0; }
    // For an empty list this gives -1, which done() reports at once.
    void last() override { position = static_cast<std::int32_t>(items.size()) - 1; }
    // Answers the current item, then moves. With three items, three calls leave position at 3,
    // where previous() answers null as well until first() or last() sets a new start.
    Object* next() override { return done() ? nullptr : items[static_cast<std::size_t>(position++)]; }
    Object* previous() override { return done() ? nullptr : items[static_cast<std::size_t>(position--)]; }
    bool done() const override { return position < 0 || position >= static_cast<std::int32_t>(items.size()); }

private:
    std::vector<Object*> items;
    std::int32_t position = 0;
};

} // namespace

bool SelectionList::isSelected(const Object* item) const {
    return item && std::find(items.begin(), items.end(), item) != items.end();
}

bool SelectionList::unselect(Object* item) {
    // A null item is treated as not found. One occurrence goes per call: after unselecting A from
    // {A, B, A}, {B, A} remains and A still counts as selected.
    auto found = item ? std::find(items.begin(), items.end(), item) : items.end();
    if (found == items.end()) return false;
    items.erase(found);
    return true;
}

bool SelectionList::unselectAll() {
    if (items.empty()) return false;
    items.clear();
    return true;
}

bool SelectionList::unselectType(const ClassDescription& itemClass) {
    // Compares the addresses of the descriptions, so a derived class does not match. With Object
    // as item class the list empties for Object::typeInfo and stays as it is for any other class.
    return &itemClass == &getItemClass() && unselectAll();
}

// The class is not a filter here: the walk covers the whole list, and an empty list gives an
// iterator that is done at once, not null.
ObjectRef<Iterator> SelectionList::newIterator(const ClassDescription&) const {
    return makeRef<SnapshotIterator>(items);
}

// ---- Selection ------------------------------------------------------------------------------------------

Selection::Selection(const Selection& other)
    : Implements(other), showHideSuspended(other.showHideSuspended), changeCount(other.changeCount),
      signalledCount(other.signalledCount) {}

// The derived parts, and with them the item lists, are already destroyed here, so an observer may
// compare the subject's identity but must not ask it for items.
Selection::~Selection() {
    if (hasSignalsKept()) {
        auto destroyed = makeRef<Message>(MessageID::kDestroyed);
        signal(*destroyed);
    }
}

void Selection::addViewer(SelectionViewer* viewer) {
    // Null is dropped here, so the loops over viewers need no check. A viewer added twice is
    // called twice and has to be removed twice.
    if (viewer) viewers.push_back(viewer);
}

void Selection::removeViewer(SelectionViewer* viewer) {
    auto found = std::find(viewers.begin(), viewers.end(), viewer);
    if (found != viewers.end()) viewers.erase(found);
}

void Selection::hide(bool redraw) {
    if (showHideSuspended) return;
    // A copy: a viewer may leave the list while it is told.
    for (SelectionViewer* viewer : std::vector<SelectionViewer*>(viewers))
        viewer->hideSelection(redraw);
    // Changes made outside a hide and show pair are still pending at this point and are signalled
    // before the next ones begin.
    checkChanges();
}

void Selection::show(bool redraw) {
    if (showHideSuspended) return;
    // Copied as in hide. A viewer removed by another one during the loop still gets its call, so
    // it has to stay alive until the loop ends.
    for (SelectionViewer* viewer : std::vector<SelectionViewer*>(viewers))
        viewer->showSelection(redraw);
    checkChanges();
}

// Does not look at the suspension flag or the counters, so it reaches the viewers inside a
// SuspendScope too.
void Selection::makeVisible(bool redraw) {
    for (SelectionViewer* viewer : std::vector<SelectionViewer*>(viewers))
        viewer->makeSelectionVisible(redraw);
}

void Selection::checkChanges() {
    if (changeCount == signalledCount) return;
    // Set before signalling: an observer that calls hide or show in response finds the counters
    // equal and starts no second round. Going from 2 to 5 changes gives one signal, not three.
    signalledCount = changeCount;
    signalChanged();
}

Selection::SuspendScope::SuspendScope(Selection& selection)
    : selection(selection), wasSuspended(selection.showHideSuspended) {
    // Has to run while the flag is still clear, as hide does nothing once it is set. A nested
    // scope finds the flag set and skips this.
    if (!wasSuspended) selection.hide(false);
    selection.showHideSuspended = true;
}

Selection::SuspendScope::~SuspendScope() {
    // An inner scope remembered true, writes it back and stops at the next line; the outer one
    // remembered false and goes on to show and signal. Restoring first means that hide and show
    // work again for viewers and observers called from here.
    selection.showHideSuspended = wasSuspended;
    if (wasSuspended) return;
    for (SelectionViewer* viewer : std::vector<SelectionViewer*>(selection.viewers))
        viewer->showSelection(false);
    selection.checkChanges();
}

IIterator* Selection::newIteratorForClass(const char* className) {
    const ClassDescription* itemClass = ClassList::instance().findByName(className);
    if (!itemClass) return nullptr;
    Iterator* iterator = newIterator(*itemClass).detach();
    return iterator; // the iterator face is the Iterator itself: its count passes to the caller
}

bool Selection::getProperty(Variant& value, const char* name) const {
    if (name && std::strcmp(name, "showHideSuspended") == 0) {
        value.setBool(showHideSuspended);
        return true;
    }
    return Implements::getProperty(value, name);
}

bool Selection::setProperty(const char* name, const Variant& value) {
    if (name && std::strcmp(name, "showHideSuspended") == 0) {
        // Sets the flag and nothing else: no viewer is called, and changes counted meanwhile wait
        // until a later hide or show finds the flag clear. A text value, even "true", counts as
        // false.
        showHideSuspended = scriptFlag(value);
        return true;
    }
    return Implements::setProperty(name, value);
}

// The result true means that the name was recognised, not that the arguments were usable. Bad
// arguments show in returnValue, which is false for isSelected and left untouched for newIterator
// and unselectType.
bool Selection::invokeMethod(Variant& returnValue, IMessage& message) {
    const char* name = message.getID().str();
    const bool hasArgument = message.getArgCount() > 0;
    if (std::strcmp(name, "isSelected") == 0) {
        const Object* item = hasArgument ? Object::castFrom(message.getArg(0).asUnknown()) : nullptr;
        returnValue.setBool(item && isSelected(item));
        return true;
    }
    if (std::strcmp(name, "isEmpty") == 0) {
        returnValue.setBool(isEmpty());
        return true;
    }
    if (std::strcmp(name, "isMultiple") == 0) {
        returnValue.setBool(isMultiple());
        return true;
    }
    if (std::strcmp(name, "newIterator") == 0) {
        // The selection's own item class stands in for a missing argument, but not for an argument
        // that names no known class.
        const ClassDescription* itemClass = hasArgument ? classNamed(message.getArg(0)) : &getItemClass();
        if (itemClass)
            if (ObjectRef<Iterator> iterator = newIterator(*itemClass))
                returnValue.adoptObject(static_cast<IScriptable*>(iterator.detach()));
        return true;
    }
    if (std::strcmp(name, "unselectAll") == 0) {
        // Viewers hide while the items are still selected and show once they are gone; show then
        // also signals the change. When suspended, both calls do nothing and the change stays
        // counted.
        hide(false);
        const bool result = unselectAll();
        show(true);
        returnValue.setBool(result);
        return true;
    }
    if (std::strcmp(name, "unselectType") == 0) {
        // The class is looked up before hiding, so an unknown name disturbs no viewer.
        if (const ClassDescription* itemClass = hasArgument ? classNamed(message.getArg(0)) : nullptr) {
            hide(false);
            const bool result = unselectType(*itemClass);
            show(true);
            returnValue.setBool(result);
        }
        return true;
    }
    if (std::strcmp(name, "ignoreChanges") == 0) {
        ignoreChanges();
        return true;
    }
    return Implements::invokeMethod(returnValue, message);
}

void Selection::collectItemsAt(std::int32_t index, std::vector<Object*>& out) const {
    out.clear();
    if (ObjectRef<Iterator> items = newIteratorAt(index))
        while (Object* item = items->next())
            out.push_back(item);
}

// ---- SimpleSelection ------------------------------------------------------------------------------------

Object* SimpleSelection::getFirstItem() const {
    // Goes through the virtual newIterator and not straight to the list, so a subclass that
    // overrides it decides what comes first.
    ObjectRef<Iterator> iterator = newIterator(getItemClass());
    return iterator ? iterator->next() : nullptr;
}

// ---- MixedSelection -------------------------------------------------------------------------------------

MixedSelection::MixedSelection() { subSelections.setOwnsItems(true); }

MixedSelection::MixedSelection(const MixedSelection& other) : Selection(other) {
    // This constructor does not run the default one, so ownership has to be set again before
    // addSubSelection hands its references to the array.
    subSelections.setOwnsItems(true);
    // A sub-selection whose class has no copy of its own clones into a plain object, which is no selection:
    // it is left out rather than asked as one.
    for (std::int32_t index = 0; index < other.subSelections.count(); ++index) {
        Selection* sub = other.subSelectionAt(index);
        // copy holds the reference that clone gave; the ObjectRef built below takes one more for
        // the array, and copy drops its own at the end of the pass.
        ObjectRef<Object> copy = adoptRef(sub ? sub->clone() : nullptr);
        if (copy && copy->canCast<Selection>())
            addSubSelection(ObjectRef<Selection>(static_cast<Selection*>(copy.get())));
    }
}

void MixedSelection::addSubSelection(ObjectRef<Selection> subSelection) {
    if (subSelection) subSelections.add(subSelection.detach());
}

Selection* MixedSelection::subSelectionAt(std::int32_t index) const {
    return static_cast<Selection*>(subSelections.at(index));
}

// The first match wins, so the order of adding matters: if a sub-selection for a base class was
// added before one for a derived class, it also receives the derived items.
Selection* MixedSelection::findSubSelection(const ClassDescription& itemClass) const {
    for (std::int32_t index = 0; index < subSelections.count(); ++index) {
        Selection* sub = subSelectionAt(index);
        if (itemClass.derivesFrom(sub->getItemClass())) return sub;
    }
    return nullptr;
}

Selection* MixedSelection::getSubSelection(const Object* item) const {
    return item ? findSubSelection(item->getTypeInfo()) : nullptr;
}

bool MixedSelection::isEmpty() const {
    for (std::int32_t index = 0; index < subSelections.count(); ++index)
        if (!subSelectionAt(index)->isEmpty()) return false;
    return true;
}

// Two sub-selections with one item each make the second one return true through oneFilled; a
// single sub-selection with two items answers at once.
bool MixedSelection::isMultiple() const {
    bool oneFilled = false;
    for (std::int32_t index = 0; index < subSelections.count(); ++index) {
        const Selection* sub = subSelectionAt(index);
        if (sub->isMultiple()) return true;
        if (!sub->isEmpty()) {
            if (oneFilled) return true;
            oneFilled = true;
        }
    }
    return false;
}

bool MixedSelection::isSelected(const Object* item) const {
    const Selection* sub = getSubSelection(item);
    return sub && sub->isSelected(item);
}

bool MixedSelection::select(Object* item) {
    Selection* sub = getSubSelection(item);
    // An item whose class no sub-selection covers gives false and leaves the counter alone.
    return counted(sub && sub->select(item));
}

bool MixedSelection::unselect(Object* item) {
    Selection* sub = getSubSelection(item);
    return counted(sub && sub->unselect(item));
}

bool MixedSelection::unselectAll() {
    bool any = false;
    // The call stands left of ||, so a success does not keep later sub-selections from being
    // emptied. However many were emptied, this selection counts one change.
    for (std::int32_t index = 0; index < subSelections.count(); ++index)
        any = subSelectionAt(index)->unselectAll() || any;
    return counted(any);
}

bool MixedSelection::unselectType(const ClassDescription& itemClass) {
    bool any = false;
    for (std::int32_t index = 0; index < subSelections.count(); ++index)
        any = subSelectionAt(index)->unselectType(itemClass) || any;
    return counted(any);
}

const ClassDescription& MixedSelection::getItemClass() const {
    // The first sub-selection speaks for the whole, so the script call newIterator without an
    // argument walks that one alone.
    return subSelections.isEmpty() ? Object::typeInfo : subSelectionAt(0)->getItemClass();
}

ObjectRef<Iterator> MixedSelection::newIterator(const ClassDescription& itemClass) const {
    const Selection* sub = findSubSelection(itemClass);
    return sub ? sub->newIterator(itemClass) : nullptr;
}

Object* MixedSelection::getFirstItem() const {
    for (std::int32_t index = 0; index < subSelections.count(); ++index)
        if (Object* item = subSelectionAt(index)->getFirstItem()) return item;
    return nullptr;
}

ObjectRef<Iterator> MixedSelection::newIteratorAt(std::int32_t index) const {
    // An index out of range gives null, which collectItemsAt turns into an empty result.
    if (index < 0 || index >= subSelections.count()) return nullptr;
    const Selection* sub = subSelectionAt(index);
    return sub->newIterator(sub->getItemClass());
}

} // namespace tz
