/*
 * Turns selection requests into actions that run through an action journal provider.
 * SelectFunctions gathers items in one pending SelectAction, and flush passes that action, then a
 * waiting focus item, to execute. Outside a group a call that adds items flushes at once.
 * beginMultipleGroup makes the pending action up front, so later calls just add to it until
 * endMultipleGroup flushes. The actions look up their target through EditorRegistry when they run
 * and then keep a weak link to the selection or model they found.
 */
#include "library/editing/tasks/SelectFunctions.h"

#include "foundation/objects/collections/ArrayBox.h"
#include "foundation/objects/collections/Container.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "library/editing/model/EditModel.h"
#include "library/editing/model/ScriptValues.h"
#include "library/editing/model/Selection.h"
#include "library/editing/view/EditView.h"
#include "library/editing/view/EditorComponent.h"
#include "platform/system/threads/MainThread.h"

#include <cstring>
#include <vector>

namespace tz {

DEFINE_CLASS_ABSTRACT(SelectAction, Action, "SelectAction");
DEFINE_CLASS_ABSTRACT(UnselectAction, SelectAction, "UnselectAction");
DEFINE_CLASS_ABSTRACT(SetFocusAction, Action, "SetFocusAction");
DEFINE_CLASS_ABSTRACT(SelectFunctions, ActionExecuter, "SelectFunctions");

// ---- SelectAction ---------------------------------------------------------------------------------------

SelectAction::SelectAction(const ClassDescription& editorClass) : editorClass(editorClass) {
    items.setOwnsItems(true);
}

// The weak link to the selection is copied along, so a clone made after a run goes to the same
// selection without a new lookup while that selection lives.
SelectAction::SelectAction(const SelectAction& other)
    : Action(other), editorClass(other.editorClass), selection(other.selection),
      selectFlags(other.selectFlags) {
    items.setOwnsItems(true);
    // addItem takes a reference of its own for each item, which the copy's owning list then holds.
    for (Object* item : other.items)
        addItem(item);
}

Object* SelectAction::clone() const { return new SelectAction(*this); }

void SelectAction::addItem(Object* item) {
    if (!item) return;
    item->retain();
    items.add(item);
}

// A live link wins over a new lookup. Without one, the editor found by class must have a model
// that can select the first item; the other items are not asked about, and an empty list skips the
// test. The link is set only on success, so a later run can try again.
Selection* SelectAction::findSelection() {
    if (Selection* linked = selection.get()) return linked;
    EditorComponent* editor = EditorRegistry::instance().findEditor(editorClass);
    if (!editor) return nullptr;
    EditModel& model = editor->getEditModel();
    if (!items.isEmpty() && !model.canSelect(items.at(0))) return nullptr;
    selection = &model.getSelection();
    return selection.get();
}

bool SelectAction::selectItems() {
    Selection* found = findSelection();
    // An empty list leaves here, before unselectAll, so an action without items changes nothing
    // even with kExclusive set.
    if (!found || items.isEmpty()) return false;
    // The member is only a weak link, so this reference keeps the selection alive until the last
    // viewer has been called.
    ObjectRef<Selection> keep(found);
    found->hide(false);
    if (selectFlags & kExclusive) found->unselectAll();
    for (std::int32_t index = 0; index < items.count(); ++index)
        found->select(items.at(index));
    found->show(true);
    if (selectFlags & kMakeVisible) {
        const std::vector<SelectionViewer*> viewers = found->getViewers(); // a viewer may leave meanwhile
        for (SelectionViewer* viewer : viewers)
            viewer->makeSelectionVisible(true);
    }
    return true;
}

// Takes out just the listed items and looks at no flags, so kExclusive and kMakeVisible have no
// effect in this direction.
bool SelectAction::unselectItems() {
    Selection* found = findSelection();
    if (!found || items.isEmpty()) return false;
    ObjectRef<Selection> keep(found);
    found->hide(false);
    for (std::int32_t index = 0; index < items.count(); ++index)
        found->unselect(items.at(index));
    found->show(true);
    return true;
}

// Reports success even when no selection was found, unlike executeSelf, which passes on the result
// of selectItems.
bool SelectAction::undoSelf() {
    unselectItems();
    return true;
}

bool SelectAction::redoSelf() {
    selectItems();
    return true;
}

Object* UnselectAction::clone() const { return new UnselectAction(*this); }

// Runs selectItems with this action's flags: with kExclusive, as recordSelection sets it, the undo
// drops what was selected since and leaves the recorded items.
bool UnselectAction::undoSelf() {
    selectItems();
    return true;
}

bool UnselectAction::redoSelf() {
    unselectItems();
    return true;
}

// ---- SetFocusAction -------------------------------------------------------------------------------------

SetFocusAction::SetFocusAction(Object* item, const ClassDescription& editorClass)
    : item(item), editorClass(editorClass) {}

Object* SetFocusAction::clone() const { return new SetFocusAction(*this); }

// Only a missing item makes this fail. The model is linked once it says it can select the item, so
// a run that finds none leaves the link empty and a redo searches again.
bool SetFocusAction::executeSelf() {
    if (!item) return false;
    if (!model.get())
        if (EditorComponent* editor = EditorRegistry::instance().findEditor(editorClass))
            if (editor->getEditModel().canSelect(item.get())) model = &editor->getEditModel();
    if (EditModel* linked = model.get()) linked->setFocusItem(item.get(), nullptr);
    return true;
}

// ---- SelectFunctions ------------------------------------------------------------------------------------

SelectFunctions::SelectFunctions(EditorComponent& editor, IActionJournalProvider* provider)
    : ActionExecuter(provider), editor(&editor) {}

// The flush has to come before the members are destroyed, as the focus action still needs editor
// for its class.
SelectFunctions::~SelectFunctions() { flush(); }

// A list takes precedence over the single item. Three select calls inside a group give one action
// with three items; outside a group they give three actions with one item each.
bool SelectFunctions::addItems(const Container* list, Object* item) {
    // Read before pending is filled below, since an action that was there already is the sign of
    // an open group.
    const bool wasPending = pending != nullptr;
    if (!pending) pending = makeRef<SelectAction>(editor->getTypeInfo());
    if (list) {
        for (Object* each : *list)
            pending->addItem(each);
    } else {
        pending->addItem(item);
    }
    if (!wasPending) flush();
    return true;
}

bool SelectFunctions::select(Object* item) { return item && addItems(nullptr, item); }

bool SelectFunctions::selectMultiple(const Container& items) { return addItems(&items, nullptr); }

// The selection runs before the focus. pending is emptied before its action runs, so a select call
// made meanwhile starts a new action.
void SelectFunctions::flush() {
    if (ObjectRef<SelectAction> action = std::move(pending)) {
        // Both Flags enums use 1 for exclusive and 2 for visible, so the bits carry over
        // unchanged. They are read here, so a property set late in a group still counts for the
        // items gathered earlier.
        action->setSelectFlags(selectFlags & (SelectAction::kExclusive | SelectAction::kMakeVisible));
        execute(std::move(action));
    }
    // Cleared as it is taken, so setting focusItem once gives one focus action.
    if (Object* item = std::exchange(focusItem, nullptr))
        execute(makeRef<SetFocusAction>(item, editor->getTypeInfo()));
}

// As an unselect, undoing the step selects the recorded items again; as a select, undoing takes
// them out and redoing brings them back.
bool SelectFunctions::recordSelection(bool asUnselect) {
    ObjectRef<SelectAction> action =
        asUnselect ? ObjectRef<SelectAction>(makeRef<UnselectAction>(editor->getTypeInfo()))
                   : makeRef<SelectAction>(editor->getTypeInfo());
    Selection& selection = editor->getEditModel().getSelection();
    std::vector<Object*> items;
    for (std::int32_t index = 0; index < selection.countTypes(); ++index) {
        selection.collectItemsAt(index, items);
        for (Object* item : items)
            action->addItem(item);
    }
    // Exclusive whatever the property says, so that replaying the step leaves the recorded items
    // alone selected.
    action->setSelectFlags(SelectAction::kExclusive | (selectFlags & SelectAction::kMakeVisible));
    // The items are selected already, so the action enters the executer marked as done.
    action->setFlag(Action::kExecuted);
    return execute(std::move(action));
}

MultiAction* SelectFunctions::beginMultipleGroup(const String& title, const String& description) {
    // An action without items is enough to tell addItems that a group is open.
    if (!pending) pending = makeRef<SelectAction>(editor->getTypeInfo());
    return ActionExecuter::beginMultipleGroup(title, description);
}

bool SelectFunctions::endMultipleGroup(bool cancel) {
    // Comes before the base class ends the group, so the gathered selection still belongs to it,
    // also when the group is cancelled.
    flush();
    return ActionExecuter::endMultipleGroup(cancel);
}

bool SelectFunctions::getProperty(Variant& value, const char* name) const {
    if (std::strcmp(name, "selectExclusive") == 0) {
        value = Variant(std::int32_t((selectFlags & kSelectExclusive) ? 1 : 0));
        return true;
    }
    if (std::strcmp(name, "makeItemsVisible") == 0) {
        value = Variant(std::int32_t((selectFlags & kMakeItemsVisible) ? 1 : 0));
        return true;
    }
    if (std::strcmp(name, "executeImmediately") == 0) return ActionExecuter::getProperty(value, name);
    return false;
}

bool SelectFunctions::setProperty(const char* name, const Variant& value) {
    const auto setBit = [&](std::uint32_t bit) {
        // A number (cut toward zero) that is not 0 sets it; anything else clears it.
        selectFlags = scriptInt(value) != 0 ? (selectFlags | bit) : (selectFlags & ~bit);
        return true;
    };
    if (std::strcmp(name, "selectExclusive") == 0) return setBit(kSelectExclusive);
    if (std::strcmp(name, "makeItemsVisible") == 0) return setBit(kMakeItemsVisible);
    if (std::strcmp(name, "executeImmediately") == 0) {
        setExecuteImmediately(scriptInt(value) != 0);
        return true;
    }
    // Stored without running anything: the focus moves at the next flush, and a value that is not
    // an object withdraws it.
    if (std::strcmp(name, "focusItem") == 0) {
        focusItem = value.isObject() ? Object::castFrom(value.asObject()) : nullptr;
        return true;
    }
    return false;
}

bool SelectFunctions::invokeMethod(Variant& returnValue, IMessage& message) {
    const char* id = message.getID().str();
    if (std::strcmp(id, "select") == 0) {
        // Without an object argument the item is null, for which select adds nothing and the
        // script gets 0.
        Object* item = message.getArgCount() > 0 && message.getArg(0).isObject()
                           ? Object::castFrom(message.getArg(0).asObject())
                           : nullptr;
        returnValue = Variant(std::int32_t(select(item) ? 1 : 0));
        return true;
    }
    if (std::strcmp(id, "selectMultiple") == 0) {
        // A Container is passed on directly, while another script array is reached through
        // IArrayObject and wrapped to look like one. The answer is 1 either way.
        IScriptable* argument = message.getArgCount() > 0 ? message.getArg(0).asObject() : nullptr;
        if (Container* list = argument ? unknown_cast<Container>(argument) : nullptr) {
            ObjectRef<Container> keep(list);
            selectMultiple(*list);
        } else {
            ObjectRef<IArrayObject> array =
                argument ? adoptRef(tz::queryInterface<IArrayObject>(argument)) : nullptr;
            auto adapter = makeRef<ArrayBox>(array.get());
            selectMultiple(*adapter);
        }
        returnValue = Variant(std::int32_t(1));
        return true;
    }
    if (std::strcmp(id, "saveSelection") == 0 || std::strcmp(id, "takeSnapshot") == 0) {
        returnValue = Variant(std::int32_t(recordSelection(std::strcmp(id, "saveSelection") == 0) ? 1 : 0));
        return true;
    }
    return ActionExecuter::invokeMethod(returnValue, message);
}

bool registerSelectFunctions() {
    TZ_ASSERT_MAIN_THREAD();
    EditView::setSelectFunctionsFactory([](EditorComponent& editor, IUnknown* executer) -> ObjectRef<Object> {
        ObjectRef<IActionJournalProvider> provider =
            executer ? adoptRef(tz::queryInterface<IActionJournalProvider>(executer)) : nullptr;
        // An executer that does not offer the provider interface itself may still be an
        // ActionExecuter, whose own provider is then shared.
        if (!provider)
            if (auto* other = executer ? unknown_cast<ActionExecuter>(executer) : nullptr)
                provider = ObjectRef<IActionJournalProvider>(other->getProvider());
        return makeRef<SelectFunctions>(editor, provider.get());
    });
    return true;
}

KERNEL_INIT_HOOK(registerSelectFunctions, "SelectFunctions", 100);

} // namespace tz
