/*
 * Drives SelectFunctions by sending it named messages, then checks both the selection and the undo
 * journal that result. Calls travel from a test through a message to the functions object, which
 * works on the edit model of an EditorComponent and records steps with the action handler it was
 * given. The fixture holds one editor, three items and that handler. Selections are compared as
 * short strings of letters, so "ba" means the second item followed by the first. The editor must
 * be destroyed before the window that hosts its view.
 */
#include "library/editing/tasks/SelectFunctions.h"

#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/actions/ActionJournal.h"
#include "library/editing/model/EditModel.h"
#include "library/editing/model/Selection.h"
#include "library/editing/model/testing/EditTesting.h"
#include "library/editing/view/EditView.h"
#include "library/editing/view/EditorComponent.h"
#include "platform/gui/views/testing/GUITestFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::ItemA;

/** Every item can be selected; the focus item is written down. */
class Items : public EditModelExtension {
public:
    bool canSelect(Object*) override { return true; }
    bool setFocusItem(Object* item, EditModelView*) override {
        focused = item;
        return true;
    }
    // Borrowed pointer to the latest focus item; an earlier one is overwritten.
    Object* focused = nullptr;
};

/** An editor with one edit view in a window, its model answered by Items. */
struct Editor {
    // The extension is added before the view is built, so Items is in the model from the start.
    // The window is kept by address and must outlive this object.
    Editor(IView& window, Rect place) {
        component = makeRef<EditorComponent>(String("Editor"));
        items = makeRef<Items>();
        component->getEditModel().addExtension(items);
        view = new EditView(component.get(), place);
        native = adoptRef(view->getView());
        window.addChild(native.get());
        this->window = &window;
    }
    // Detaches the native view while the window still exists; the references are released
    // afterwards, when the members are destroyed.
    ~Editor() { window->removeChild(native.get()); }
    Selection& selection() { return component->getEditModel().getSelection(); }

    ObjectRef<EditorComponent> component;
    ObjectRef<Items> items;
    EditView* view = nullptr; // its native view's
    ObjectRef<IView> native;
    IView* window = nullptr;
};

class SelectFunctionsTest : public test::GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        changed = std::make_unique<test::ChangedMessageScope>();
        registerSelectFunctions();
        window = makeWindow(Rect(0, 0, 400, 300));
        editor = std::make_unique<Editor>(*window, Rect(0, 0, 200, 100));
        for (auto& item : items)
            item = makeRef<ItemA>();
    }
    // Undoes SetUp in reverse. The editor goes first because its destructor calls into the window.
    // A test may already have reset the editor, and a second reset does nothing.
    void TearDown() override {
        editor.reset();
        window = nullptr;
        changed.reset();
        GUITest::TearDown();
    }
    // Reads provider at the time of the call, so a test that wants a fresh journal must replace
    // provider first.
    ObjectRef<SelectFunctions> makeFunctions() {
        return makeRef<SelectFunctions>(*editor->component, provider.get());
    }
    static Variant object(Object* item) {
        Variant value;
        value.setObject(item);
        return value;
    }
    // Separates two results: invokeMethod must return true, meaning the method name was handled,
    // while the returned bool is the method's own answer. An empty argument sends a message with
    // no arguments at all.
    static bool call(SelectFunctions& functions, const char* method, const Variant& argument = Variant()) {
        Variant result;
        auto message = argument.isEmpty() ? makeRef<Message>(MutableCString(method))
                                          : makeRef<Message>(MutableCString(method), argument);
        EXPECT_TRUE(functions.invokeMethod(result, *message)) << method;
        return result.asBool();
    }
    // Letters follow the order in which collectItemsAt delivers the items, not the order of the
    // array. Selecting items[1] and then items[0] and items[2] reads "bac". Objects outside the
    // array add nothing. Needs a live editor.
    std::string selected() {
        std::string text;
        std::vector<Object*> now;
        editor->selection().collectItemsAt(0, now);
        for (Object* item : now)
            for (std::size_t i = 0; i < 3; ++i)
                if (item == items[i].get()) text += static_cast<char>('a' + i);
        return text;
    }
    ActionJournal& journal() { return *provider->getActionJournal(); }

    std::unique_ptr<test::ChangedMessageScope> changed;
    ObjectRef<IView> window;
    std::unique_ptr<Editor> editor;
    ObjectRef<ItemA> items[3];
    ObjectRef<OpenEndActionHandler> provider = makeRef<OpenEndActionHandler>();
};

// The flag for immediate execution must make no difference in either mode; only the bracket
// decides how many steps are recorded.
TEST_F(SelectFunctionsTest, EachSelectIsAStepOfItsOwnOutsideABracketAndOneStepInside) {
    struct Case {
        const char* what;
        bool bracket;
        bool executeImmediately;
        std::string before; // selected before endMultiple (or after the calls)
        std::string after;
        std::int32_t steps;
        std::string undone; // after one undo
    };
    const Case cases[] = {
        {"outside a bracket", false, false, "ab", "ab", 2, "a"},
        {"outside, executed at once", false, true, "ab", "ab", 2, "a"},
        {"inside a bracket", true, false, "", "ab", 1, ""},
        {"inside, executed at once said", true, true, "", "ab", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new handler brings an empty journal, so countUndo sees this case's steps alone.
        provider = makeRef<OpenEndActionHandler>();
        // The previous case ends with "ab" selected by its redo, which would spoil the expected ""
        // inside a bracket.
        editor->selection().unselectAll();
        auto functions = makeFunctions();
        functions->setExecuteImmediately(c.executeImmediately);
        if (c.bracket) call(*functions, "beginMultiple", Variant(String("Pick")));
        // Returns true inside a bracket too, although the item is not selected until endMultiple.
        EXPECT_TRUE(call(*functions, "select", object(items[0].get())));
        EXPECT_TRUE(call(*functions, "select", object(items[1].get())));
        EXPECT_EQ(selected(), c.before);
        if (c.bracket) call(*functions, "endMultiple");
        EXPECT_EQ(selected(), c.after);
        EXPECT_EQ(journal().countUndo(), c.steps);
        // Outside a bracket one undo takes back only the second select, leaving "a"; inside, both
        // selects form one group and go together.
        EXPECT_TRUE(journal().undo());
        EXPECT_EQ(selected(), c.undone);
        EXPECT_TRUE(journal().redo());
        EXPECT_EQ(selected(), "ab");
    }
}

TEST_F(SelectFunctionsTest, SnapshotsMakeExclusiveChangesUndoable) {
    auto functions = makeFunctions();
    call(*functions, "select", object(items[0].get()));
    const std::int32_t before = journal().countUndo();
    EXPECT_TRUE(call(*functions, "saveSelection"));
    EXPECT_EQ(selected(), "a") << "recorded, not run";
    // A fractional number also turns the flag on: the next select gives "c" instead of "ac".
    functions->setProperty("selectExclusive", Variant(1.5));
    call(*functions, "select", object(items[2].get()));
    EXPECT_EQ(selected(), "c");
    // One step for the snapshot and one for the exclusive select, so the count goes from 1 to 3.
    EXPECT_EQ(journal().countUndo(), before + 2);
    journal().undo();
    EXPECT_EQ(selected(), "") << "undoing an exclusive select unselects only its items";
    journal().undo();
    EXPECT_EQ(selected(), "a") << "the saved selection comes back";
    // Redo runs the snapshot step, which until now was only recorded, and running it leaves
    // nothing selected.
    journal().redo();
    EXPECT_EQ(selected(), "");
}

TEST_F(SelectFunctionsTest, ActionsFindTheLiveEditorOfTheirClassOrDoNothing) {
    auto functions = makeFunctions();
    call(*functions, "select", object(items[0].get()));
    // From here the recorded action has to work without the functions object that made it.
    functions = nullptr;
    ASSERT_EQ(journal().countUndo(), 1);

    // The editor is replaced by another of its class: undo and redo reach the new one.
    editor.reset();
    editor = std::make_unique<Editor>(*window, Rect(0, 0, 200, 100));
    // Gives the undo something to take away in the new editor; otherwise "" would prove nothing.
    editor->selection().select(items[0].get());
    EXPECT_TRUE(journal().undo());
    EXPECT_EQ(selected(), "");
    EXPECT_TRUE(journal().redo());
    EXPECT_EQ(selected(), "a");

    // It goes: nothing to reach, nothing breaks.
    editor.reset();
    // With no editor both calls still report success. The selection cannot be read here, since
    // selected() would use the null editor.
    EXPECT_TRUE(journal().undo());
    EXPECT_TRUE(journal().redo());
}

TEST_F(SelectFunctionsTest, AGroupsCopyHoldsCopiesOfItsSelectAndFocusSteps) {
    // A copy casts its members to actions: each step must copy itself, not fall back to a plain object.
    const ClassDescription& editorClass = editor->component->getTypeInfo();
    // Actions name their target by class description, not by editor instance.
    auto select = makeRef<SelectAction>(editorClass);
    select->addItem(items[0].get());
    select->addItem(items[1].get());
    select->setSelectFlags(SelectAction::kExclusive);
    auto unselect = makeRef<UnselectAction>(editorClass);
    unselect->addItem(items[1].get());
    auto group = makeRef<MultiAction>(String("Pick"));
    group->addSubAction(select);
    group->addSubAction(unselect);
    group->addSubAction(makeRef<SetFocusAction>(items[2].get(), editorClass));

    // The clone arrives with a reference the caller owns, so it is adopted rather than counted
    // again.
    ObjectRef<Object> made = adoptRef(group->clone());
    auto* copy = static_cast<MultiAction*>(made.get());
    const ClassDescription* classes[] = {&SelectAction::typeInfo, &UnselectAction::typeInfo,
                                         &SetFocusAction::typeInfo};
    ASSERT_EQ(copy->getSubActions().count(), 3);
    for (std::int32_t i = 0; i < 3; ++i) {
        // Different addresses show that the steps were duplicated, not shared; the class check
        // that follows shows they kept their type, which the static_cast below relies on.
        EXPECT_NE(copy->subActionAt(i), group->subActionAt(i));
        EXPECT_TRUE(copy->getSubActions().at(i)->isClass(*classes[i])) << i;
    }
    const auto* selectCopy = static_cast<SelectAction*>(copy->subActionAt(0));
    ASSERT_EQ(selectCopy->getItems().count(), 2);
    EXPECT_EQ(selectCopy->getItems().at(1), items[1].get()) << "the model's items, not clones";
    EXPECT_EQ(selectCopy->getSelectFlags(), std::uint32_t(SelectAction::kExclusive));

    // Starts from "c" so that the exclusive flag is put to work: the select gives "ab", the
    // unselect removes b, and "a" remains. The focus step then reports items[2].
    editor->selection().select(items[2].get());
    ActionProgress progress;
    EXPECT_TRUE(copy->execute(progress));
    EXPECT_EQ(selected(), "a");
    EXPECT_EQ(editor->items->focused, items[2].get());
}

TEST_F(SelectFunctionsTest, PropertiesPendingItemsAndFocus) {
    auto functions = makeFunctions();
    Variant value;
    EXPECT_TRUE(functions->getProperty(value, "makeItemsVisible"));
    EXPECT_EQ(value.asInt(), 1);
    functions->setProperty("makeItemsVisible", Variant(String("yes")));
    EXPECT_TRUE(functions->getProperty(value, "makeItemsVisible"));
    EXPECT_EQ(value.asInt(), 0) << "a text clears it";
    EXPECT_FALSE(functions->getProperty(value, "unknown"));
    // The message is handled, but the answer is false and no step is recorded.
    EXPECT_FALSE(call(*functions, "select", Variant(3))) << "not an object";
    EXPECT_EQ(journal().countUndo(), 0);

    // Items pending in a bracket and a focus item are executed when the functions go (here without a
    // journal, which would hold them in its open group).
    functions = makeRef<SelectFunctions>(*editor->component, nullptr);
    call(*functions, "beginMultiple", Variant(String("Pick")));
    call(*functions, "select", object(items[1].get()));
    functions->setProperty("focusItem", object(items[1].get()));
    // Dropping the last reference runs the pending select and focus without any endMultiple.
    functions = nullptr;
    EXPECT_EQ(selected(), "b");
    EXPECT_EQ(editor->items->focused, items[1].get());

    // A list goes in as one step.
    auto list = makeRef<ObjectList>();
    list->add(items[0].get());
    list->add(items[2].get());
    functions = makeFunctions();
    // The functions object is new, so the select is not exclusive: a and c are appended to the "b"
    // left from above, in list order.
    EXPECT_TRUE(call(*functions, "selectMultiple", object(list.get())));
    EXPECT_EQ(selected(), "bac");
}

TEST_F(SelectFunctionsTest, EditViewsHandThemOut) {
    EditView* view = editor->view;
    auto executer = makeRef<ActionExecuter>(provider.get());
    Variant made;
    EXPECT_TRUE(view->invokeMethod(
        made, *makeRef<Message>(MutableCString("createSelectFunctions"), object(executer.get()))));
    // A plain pointer that takes no reference of its own, so made stays in scope while it is used.
    auto* functions = unknown_cast<SelectFunctions>(made.asObject());
    ASSERT_NE(functions, nullptr);
    call(*functions, "select", object(items[2].get()));
    EXPECT_EQ(selected(), "c");
    EXPECT_EQ(journal().countUndo(), 1) << "through the executer's journal";
    // An argument that is no executer is still handled, but the result stays empty.
    Variant none;
    EXPECT_TRUE(
        view->invokeMethod(none, *makeRef<Message>(MutableCString("createSelectFunctions"), Variant(1))));
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(SelectFunctionsTest, StartUpRegistersTheFactory) {
    // The factory is static and SetUp has already registered one. Clearing it means that the
    // object made at the end can only come from running the hook.
    EditView::setSelectFunctionsFactory(nullptr);
    const Kernel::InitHook* hook = nullptr;
    for (const Kernel::InitHook& each : Kernel::instance().getInitHooks())
        if (std::strcmp(each.name, "SelectFunctions") == 0) hook = &each;
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(hook->priority, 100);
    // Runs the start-up hook by hand; it has to report success before the view is asked for
    // functions.
    ASSERT_TRUE(hook->function());
    Variant made;
    auto executer = makeRef<ActionExecuter>(provider.get());
    EXPECT_TRUE(editor->view->invokeMethod(
        made, *makeRef<Message>(MutableCString("createSelectFunctions"), object(executer.get()))));
    EXPECT_NE(unknown_cast<SelectFunctions>(made.asObject()), nullptr);
}

} // namespace
} // namespace tz
