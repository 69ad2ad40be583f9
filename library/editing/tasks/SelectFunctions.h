// Select functions: the object through which scripts change an editor's selection as undoable steps, and
// the select, unselect and focus actions it records. Actions keep only the class of their editor and
// find the live editor of that class whenever they run, so an action left in the journal after its
// editor went does nothing.
#pragma once

#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/WeakRef.h"
#include "framework/application/actions/Action.h"
#include "framework/application/actions/ActionExecuter.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

class ClassDescription;
class EditModel;
class EditorComponent;
class Selection;

class SelectAction : public Action {
    DECLARE_CLASS(SelectAction, Action)
public:
    enum Flags : std::uint32_t { kExclusive = 1, kMakeVisible = 2 };

    explicit SelectAction(const ClassDescription& editorClass);
    /** The same items (retained, not cloned: they name the model's objects), flags and editor class. */
    SelectAction(const SelectAction& other);
    SelectAction& operator=(const SelectAction&) = delete;

    Object* clone() const override;

    /** Appends the item (retained). */
    void addItem(Object* item);
    const ObjectList& getItems() const { return items; }
    std::uint32_t getSelectFlags() const { return selectFlags; }
    void setSelectFlags(std::uint32_t value) { selectFlags = value; }

    bool executeSelf() override { return selectItems(); }
    bool undoSelf() override;
    bool redoSelf() override;

protected:
    /** Fails without a live editor of the class with views, an empty list, or a first item its model
        cannot select. */
    bool selectItems();
    bool unselectItems();

private:
    const ClassDescription& editorClass;
    WeakRef<Selection> selection;
    ObjectList items;
    std::uint32_t selectFlags = kMakeVisible;

    Selection* findSelection();
};

/** A SelectAction the other way round: executing unselects, undoing selects again. */
class UnselectAction : public SelectAction {
    DECLARE_CLASS(UnselectAction, SelectAction)
public:
    using SelectAction::SelectAction;

    Object* clone() const override;

    bool executeSelf() override { return unselectItems(); }
    bool undoSelf() override;
    bool redoSelf() override;
};

class SetFocusAction : public Action {
    DECLARE_CLASS(SetFocusAction, Action)
public:
    SetFocusAction(Object* item, const ClassDescription& editorClass);
    /** The same item (retained) and editor class. */
    SetFocusAction(const SetFocusAction& other) = default;
    SetFocusAction& operator=(const SetFocusAction&) = delete;

    Object* clone() const override;

    /** Succeeds also when no model is found. */
    bool executeSelf() override;
    bool undoSelf() override { return true; }
    bool redoSelf() override { return executeSelf(); }

private:
    ObjectRef<Object> item;
    WeakRef<EditModel> model;
    const ClassDescription& editorClass;
};

class SelectFunctions : public ActionExecuter {
    DECLARE_CLASS(SelectFunctions, ActionExecuter)
public:
    enum Flags : std::uint32_t { kSelectExclusive = 1, kMakeItemsVisible = 2 };

    SelectFunctions(EditorComponent& editor, IActionJournalProvider* provider);
    SelectFunctions(const SelectFunctions&) = delete;
    SelectFunctions& operator=(const SelectFunctions&) = delete;
    /** Flushes what is pending. */
    ~SelectFunctions() override;

    /** Adds the item to the pending action; outside a bracket that action runs at once. */
    bool select(Object* item);
    bool selectMultiple(const Container& items);
    /** Records the current selection as an executed unselect (saveSelection) or select (takeSnapshot). */
    bool recordSelection(bool asUnselect);
    void flush();

    MultiAction* beginMultipleGroup(const String& title, const String& description) override;
    bool endMultipleGroup(bool cancel) override;

    /** "selectExclusive", "makeItemsVisible", "executeImmediately". */
    bool getProperty(Variant& value, const char* name) const override;
    /** The same, and "focusItem" (write only). */
    bool setProperty(const char* name, const Variant& value) override;
    /** "select", "selectMultiple", "saveSelection", "takeSnapshot"; the executer's methods. */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

    std::uint32_t getSelectFlags() const { return selectFlags; }

private:
    ObjectRef<EditorComponent> editor;
    ObjectRef<SelectAction> pending;
    Object* focusItem = nullptr; // not retained: the focus action retains it
    std::uint32_t selectFlags = kMakeItemsVisible;

    bool addItems(const Container* items, Object* item);
};

/** Lets edit views hand out select functions ("createSelectFunctions"); main thread. The start-up hook
    "SelectFunctions" calls it. */
bool registerSelectFunctions();

} // namespace tz
