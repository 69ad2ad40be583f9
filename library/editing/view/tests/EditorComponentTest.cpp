/*
 * Drives an EditorComponent through edit, navigation, menu, clipboard and tool requests and
 * compares what it does with expected call lists. A fake model extension, DocumentExtension,
 * writes its calls into a CallLog owned by the fixture, so one log shows in order which requests
 * the editor handled itself and which it passed on to the model's extensions. Commands go in
 * through the fixture's run helper, either as a check that just asks whether the command is
 * enabled or as a real run. Tests clear the log right before the step they measure, since setting
 * up can also leave traces. Views are attached to a real window on demand, because the editor's
 * own edit and navigation commands need one.
 */
#include "library/editing/view/EditorComponent.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "library/editing/model/testing/EditTesting.h"
#include "library/editing/view/EditView.h"
#include "platform/base/Counted.h"
#include "platform/gui/services/Clipboard.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/uibase/Menus.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::ItemA;
using test::ItemC;
using CallLog = std::vector<std::string>;

/** A model extension of a document of items of class ItemA: it selects, deletes, copies and pastes them,
    and takes commands of the category "Edit" that the editor's own table does not know. */
class DocumentExtension : public Implements<EditModelExtension, ICommandHandler> {
public:
    // Keeps a reference to the caller's log, so the log must outlive the extension. Two extensions
    // may share one log, as the Delete test does.
    explicit DocumentExtension(CallLog& log) : log(log) {}

    // Stores the selection without owning it. selectAll uses the pointer unchecked, so the
    // selection must have been attached first, which SetUp forces by asking the edit model for it.
    void attachSelection(Selection& s) override { selection = &s; }
    bool canSelectAll() override { return selectable; }
    bool selectAll() override {
        log.push_back("selectAll");
        for (auto& item : items)
            selection->select(item.get());
        return true;
    }
    ObjectRef<Object> getFocusItem() override { return focus; }
    // Ignores the item and records just whether a view came along, which lets a test tell a
    // request made for a view from one made without.
    bool setFocusItem(Object*, EditModelView* view) override {
        log.push_back(view ? "setFocusItem view" : "setFocusItem");
        return true;
    }
    bool deleteSelected() override {
        log.push_back("deleteSelected");
        return true;
    }
    // Answers a fresh ItemA whatever is selected. Since canPaste takes an ItemA, data copied here
    // can be pasted back.
    ObjectRef<Object> copySelection(std::int32_t mode) override {
        log.push_back("copySelection " + std::to_string(mode));
        return makeRef<ItemA>();
    }
    // Refuses null, accepts an ItemA at any time, and accepts a Boxed::String while pastesText is
    // set.
    bool canPaste(Object* data) override {
        return data && (data->canCast<ItemA>() || (pastesText && data->canCast<Boxed::String>()));
    }
    bool paste(Object* data) override {
        // The raw pointer does not keep the object alive, so it serves for comparing identity. The
        // text is copied out below for tests that need the content later.
        pasted = data;
        if (data && data->canCast<Boxed::String>())
            pastedText = static_cast<Boxed::String*>(data)->getText().toUTF8();
        log.push_back("paste");
        return true;
    }
    // Logs direction first, then mode: direction 1 with mode 3 becomes "navigate 1 3".
    bool navigate(std::int32_t direction, std::int32_t mode) override {
        log.push_back("navigate " + std::to_string(direction) + " " + std::to_string(mode));
        return true;
    }
    bool checkCommandCategory(const CommandRequest& c) override {
        return std::string(c.getCategory()) == "Edit";
    }
    /** Takes "Undo" only. */
    bool interpretCommand(const CommandRequest& c) override {
        // Logged before the answer is known, so a refused command leaves an entry too. Tests rely
        // on this to see that the editor passed a command on.
        log.push_back(std::string("command ") + c.getName());
        return std::string(c.getName()) == "Undo";
    }

    CallLog& log;
    Selection* selection = nullptr;
    bool selectable = true;
    std::vector<ObjectRef<ItemA>> items{makeRef<ItemA>(), makeRef<ItemA>()};
    ObjectRef<Object> focus;
    Object* pasted = nullptr;
    bool pastesText = false;
    std::string pastedText;
};

/** Writes each entry as "Cut Edit/Cut handler", "-" for a separator. */
class RecordingMenu : public Counted<IContextMenu> {
public:
    tresult addCommandItem(const char* title, const char* category, const char* name,
                           ICommandHandler* handler) override {
        // Records whether a handler was given, not which one. An item without a handler ends after
        // the name, as in "Undo Edit/Undo".
        entries.push_back(std::string(title) + " " + category + "/" + name + (handler ? " handler" : ""));
        return kResultOk;
    }
    tresult addSeparator() override {
        entries.push_back("-");
        return kResultOk;
    }
    bool hasCommandItem(const char*, const char*) const override { return false; }
    void setContextName(const char*) override {}
    const char* getContextName() const override { return ""; }
    CallLog entries;
};

/** A tool chooser standing in for a tool bar. */
class Chooser final : public IToolChooser {
public:
    const char* getCurrentToolName() const override { return current; }
    void detachCollection(ToolCollection& collection) override {
        ++detached;
        // Clears the collection's pointer back to this chooser, which lives on a test's stack and
        // would otherwise be left dangling.
        collection.setToolBar(nullptr);
    }
    // Borrowed text, null until a test picks a tool. Changing it tells nobody, so the test must
    // call signalChanged on the collection afterwards.
    const char* current = nullptr;
    std::int32_t detached = 0;
};

// Holds one editor whose model has one DocumentExtension, plus the window and views a test asks
// for. Tests that never call addView run without any window.
class EditorComponentTest : public test::GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        // Made before the editor and released after it in TearDown, so it spans the editor's whole
        // life.
        changed = std::make_unique<test::ChangedMessageScope>();
        editor = makeRef<EditorComponent>(String("Editor"));
        document = makeRef<DocumentExtension>(log);
        editor->getEditModel().addExtension(document);
        editor->getEditModel().getSelection(); // attaches the document
        // The clipboard is reached through a global function and outlasts a single test, so it is
        // emptied both here and in TearDown to keep one test's data out of the next.
        ZorvGetClipboard().empty();
    }
    void TearDown() override {
        ZorvGetClipboard().empty();
        // Views leave the window while window and editor still exist. A test may have removed them
        // already; the list is then empty and this does nothing.
        if (window) removeViews();
        window = nullptr;
        document = nullptr;
        editor = nullptr;
        changed.reset();
        GUITest::TearDown();
    }

    /** A new edit view of the editor; the test holds it. */
    /** A new edit view of the editor, placed in the window (which attaches it); the test holds it. */
    EditView* addView(bool activates = true) {
        // The window is created by the first call and shared by later ones, so a test without
        // views pays nothing for it.
        if (!window) window = makeWindow(Rect(0, 0, 400, 300));
        auto* control = new EditView(editor.get(), Rect(0, 0, 100, 50));
        // Set before addChild, because attaching a view that activates makes its editor the active
        // one.
        control->setActivatesEditor(activates);
        IView* native = control->getView();
        EXPECT_NE(native, nullptr);
        // Takes over the reference the new control starts with. The pointer returned below is
        // borrowed from this list and must not be used after removeViews.
        views.push_back(adoptRef(static_cast<IUnknown*>(native)));
        window->addChild(native);
        return control;
    }
    void removeViews() {
        for (auto& view : views)
            window->removeChild(static_cast<IView*>(view.get()));
        // Clearing the list drops the held references and makes a second call harmless.
        views.clear();
    }
    bool run(const char* category, const char* name, bool checkOnly) {
        return run(*editor, category, name, checkOnly);
    }
    // Takes the target explicitly so that a test can run a command on an editor other than the
    // fixture's. It calls interpretCommand directly, without asking checkCommandCategory first.
    static bool run(EditorComponent& target, const char* category, const char* name, bool checkOnly) {
        CommandRequest command;
        command.category = category;
        command.name = name;
        command.checkOnly = checkOnly;
        return target.interpretCommand(command);
    }
    Selection& selection() { return editor->getEditModel().getSelection(); }

    std::unique_ptr<test::ChangedMessageScope> changed;
    // Declared ahead of document, which refers to it, so that it is destroyed later.
    CallLog log;
    ObjectRef<EditorComponent> editor;
    ObjectRef<DocumentExtension> document;
    std::vector<ObjectRef<IUnknown>> views;
    ObjectRef<IView> window;
};

TEST_F(EditorComponentTest, WithoutAViewEveryTableCommandAnswersFalse) {
    auto bare = makeRef<EditorComponent>();
    // An item is selected so that a false answer cannot come from an empty selection; what is
    // lacking is a view. This editor's model also has no extension that could take the command
    // instead.
    bare->getEditModel().select(document->items[0].get());
    for (const char* name :
         {"Cut", "Copy", "Paste", "Delete", "Select All", "Deselect All", "Invert Selection"})
        for (bool checkOnly : {true, false}) {
            SCOPED_TRACE(std::string(name) + (checkOnly ? " check" : ""));
            EXPECT_FALSE(run(*bare, "Edit", name, checkOnly));
        }
    EXPECT_FALSE(run(*bare, "Navigation", "Left", true));
    EXPECT_FALSE(run(*bare, "Navigation", "Left", false));
}

// A check answers whether the command is enabled and changes nothing. A real run answers true even
// with nothing to do: Copy on an empty selection answers false to the check, but true to the run,
// and no copySelection is logged.
TEST_F(EditorComponentTest, EditCommandsCheckOnlyAnswerEnabledOtherwiseActAndAnswerTrue) {
    addView();
    struct Case {
        const char* what;
        const char* name;
        bool checkOnly;
        std::function<void()> before;
        bool answer;
        // Lists the calls without the "command ..." entry, which the loop adds for rows whose
        // answer is false.
        CallLog calls;
        bool emptyAfter;
    };
    auto selectOne = [&] { editor->getEditModel().select(document->items[0].get()); };
    auto none = [] {};
    Case cases[] = {
        {"copy, empty, check", "Copy", true, none, false, {}, true},
        {"copy, empty", "Copy", false, none, true, {}, true},
        {"copy, selected, check", "Copy", true, selectOne, true, {}, false},
        {"copy, selected", "Copy", false, selectOne, true, {"copySelection 0"}, false},
        {"cut, empty, check", "Cut", true, none, false, {}, true},
        {"cut, selected", "Cut", false, selectOne, true, {"copySelection 0", "deleteSelected"}, true},
        {"delete, selected", "Delete", false, selectOne, true, {"deleteSelected"}, true},
        {"select all, check", "Select All", true, none, true, {}, true},
        {"select all", "Select All", false, none, true, {"selectAll"}, false},
        {"deselect all, empty, check", "Deselect All", true, none, false, {}, true},
        {"deselect all, selected", "Deselect All", false, selectOne, true, {}, true},
        {"invert selection, check", "Invert Selection", true, none, true, {}, true},
    };
    for (Case& row : cases) {
        SCOPED_TRACE(row.what);
        // Starts each row from an empty selection, since earlier rows may leave items selected;
        // the log is cleared last so that it covers just the command under test.
        selection().unselectAll();
        row.before();
        log.clear();
        EXPECT_EQ(run("Edit", row.name, row.checkOnly), row.answer);
        // DocumentExtension logs each command it is offered and refuses all but Undo. For the row
        // "copy, empty, check" the expected log {} therefore becomes {"command Copy"}.
        if (!row.answer) row.calls.insert(row.calls.begin(), std::string("command ") + row.name);
        EXPECT_EQ(log, row.calls) << "a table handler answering false passes on to the extensions";
        // After Cut and Delete the selection is empty although the fake deleteSelected merely
        // logs, so the clearing happens outside the extension. No focus item is set here, so
        // nothing is selected in its place.
        EXPECT_EQ(selection().isEmpty(), row.emptyAfter);
    }
    document->selectable = false;
    log.clear();
    EXPECT_FALSE(run("Edit", "Select All", true));
    EXPECT_TRUE(run("Edit", "Select All", false)) << "disabled, yet handled";
    // The log covers both runs above. The check fell through to the extension and left one entry;
    // the real run added none, neither "selectAll" nor a second "command Select All".
    EXPECT_EQ(log, (CallLog{"command Select All"}));
}

TEST_F(EditorComponentTest, CopiedDataGoesToTheClipboardAndPasteTakesAClone) {
    addView();
    EXPECT_FALSE(run("Edit", "Paste", true)) << "an empty clipboard";
    editor->getEditModel().select(document->items[0].get());
    ASSERT_TRUE(run("Edit", "Copy", false));
    Object* onClipboard = Object::castFrom(ZorvGetClipboard().getContent());
    ASSERT_NE(onClipboard, nullptr);
    EXPECT_TRUE(run("Edit", "Paste", true));
    ASSERT_TRUE(run("Edit", "Paste", false));
    ASSERT_NE(document->pasted, nullptr);
    // Compares addresses, not contents: both are ItemA objects, and what counts is that the model
    // never receives the instance the clipboard holds.
    EXPECT_NE(document->pasted, onClipboard) << "a clone of the clipboard's object";

    // An ItemC is neither an ItemA nor a string, so canPaste turns it down even though the
    // clipboard is not empty.
    auto other = makeRef<ItemC>();
    ZorvGetClipboard().setContent(other->asUnknown());
    EXPECT_FALSE(run("Edit", "Paste", true)) << "the model refuses the data";
}

// Text on the clipboard reaches a model that pastes text as a Boxed::String, whoever put it there.
TEST_F(EditorComponentTest, ClipboardTextPastesAsABoxedString) {
    addView();
    struct Case {
        const char* what;
        std::function<void()> put;
        bool pastesText;
        bool enabled;
        const char* pasted;
    };
    const Case cases[] = {
        {"text put there by this program", [] { ZorvGetClipboard().setText(String("Verse 2").getText()); },
         true, true, "Verse 2"},
        {"text put there by another program", [this] { backend->setClipboardText("Chorus"); }, true, true,
         "Chorus"},
        {"empty text", [] { ZorvGetClipboard().setText(String("").getText()); }, true, false, ""},
        {"a model that pastes no text", [] { ZorvGetClipboard().setText(String("Verse 2").getText()); },
         false, false, ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // Each row starts from an empty clipboard and empty pastedText, so a result from the row
        // before cannot make this one pass.
        ZorvGetClipboard().empty();
        row.put();
        document->pastesText = row.pastesText;
        document->pastedText.clear();
        EXPECT_EQ(run("Edit", "Paste", true), row.enabled);
        // The real run answers true in the disabled rows as well. For the model that pastes no
        // text, canPaste refuses the string and pastedText stays empty.
        ASSERT_TRUE(run("Edit", "Paste", false));
        EXPECT_EQ(document->pastedText, row.pasted);
    }
}

TEST_F(EditorComponentTest, DeleteSelectsAndFocusesTheFocusItemInOneBracket) {
    auto focusing = makeRef<DocumentExtension>(log); // the view's list answers setFocusItem for a view
    EditView* view = addView();
    view->addExtension(focusing.get());
    test::RecordingViewer watcher;
    selection().addViewer(&watcher);
    auto counter = makeRef<test::SignalCounter>();
    selection().addObserver(counter.get());
    // The item expected to be selected once items[0] has been deleted.
    document->focus = document->items[1];
    editor->getEditModel().select(document->items[0].get());
    // Selecting items[0] already reached the viewer and the observer, so the baselines are taken
    // after it.
    watcher.log.clear();
    const std::int32_t changesBefore = counter->changes;
    log.clear();
    ASSERT_TRUE(run("Edit", "Delete", false));
    // Both extensions write to this log, so the single setFocusItem entry shows that just one of
    // them was asked, and that it was given the view.
    EXPECT_EQ(log, (CallLog{"deleteSelected", "setFocusItem view"}));
    EXPECT_TRUE(selection().isSelected(document->items[1].get()));
    EXPECT_FALSE(selection().isSelected(document->items[0].get()));
    // Dropping items[0] and selecting items[1] are two changes, yet the viewer sees one hide and
    // show pair and the observer one more change signal.
    EXPECT_EQ(watcher.log, (std::vector<std::string>{"hide 0", "show 0"}));
    EXPECT_EQ(counter->changes, changesBefore + 1);
    // The watcher is a local object while the selection lives on until TearDown, so both must be
    // unregistered before the test returns.
    selection().removeObserver(counter.get());
    selection().removeViewer(&watcher);
}

TEST_F(EditorComponentTest, NavigationNamesInTableOrderThenEntries) {
    addView();
    struct Case {
        const char* name;
        bool checkOnly;
        bool answer;
        CallLog calls;
    };
    // A name is a direction with an optional suffix that sets the mode: none gives 0, Extend 1,
    // Extend Add 2 and Skip 3. "Page Down Skip" thus arrives as direction 6, mode 3. Case matters,
    // and a suffix combination outside the table, such as Extend Add Skip, is passed on to the
    // extensions like any unknown name.
    const Case cases[] = {
        {"Left Skip", true, true, {}},
        {"Left Skip", false, true, {"navigate 1 3"}},
        {"Right", false, true, {"navigate 2 0"}},
        {"Down Extend Add", false, true, {"navigate 4 2"}},
        {"Start Extend", false, true, {"navigate 7 1"}},
        {"End", false, true, {"navigate 8 0"}},
        {"Page Up", false, true, {"navigate 5 0"}},
        {"Page Down Skip", false, true, {"navigate 6 3"}},
        {"Diagonal", false, false, {"command Diagonal"}},
        {"left", false, false, {"command left"}},
        {"Left Extend Add Skip", false, false, {"command Left Extend Add Skip"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        log.clear();
        EXPECT_EQ(run("Navigation", row.name, row.checkOnly), row.answer);
        EXPECT_EQ(log, row.calls);
    }
    // The same name fell through to the extension in the loop above. With an entry added, the
    // editor handles it and passes on the entry's own two numbers, and no "command Diagonal" is
    // logged.
    editor->addNavigationEntry(makeRef<NavigationEntry>("Diagonal", 3, 1));
    log.clear();
    EXPECT_TRUE(run("Navigation", "Diagonal", false));
    EXPECT_EQ(log, (CallLog{"navigate 3 1"}));
}

TEST_F(EditorComponentTest, CommandsOutsideTheTableGoToCommandHandlingExtensions) {
    // The category decides, not the name: "x" is no navigation command but is accepted.
    // DocumentExtension knows just "Edit", so the yes for "Navigation" does not come from it.
    EXPECT_TRUE(editor->checkCommandCategory({"Edit", "Undo", false, nullptr}));
    EXPECT_TRUE(editor->checkCommandCategory({"Navigation", "x", false, nullptr}));
    EXPECT_FALSE(editor->checkCommandCategory({"Transport", "Play", false, nullptr}));
    // No view has been added here, so passing a command on to the extensions does not depend on
    // one, unlike the commands in the editor's table.
    EXPECT_TRUE(run("Edit", "Undo", false));
    EXPECT_EQ(log, (CallLog{"command Undo"}));
}

TEST_F(EditorComponentTest, ContextMenuWithAndWithoutATarget) {
    auto menu = makeRef<RecordingMenu>();
    // Without a target the full menu appears, although nothing is selected and there is no view.
    // Undo and Redo carry no handler, while the other items do.
    editor->appendContextMenu(*menu, nullptr);
    EXPECT_EQ(menu->entries,
              (CallLog{"Cut Edit/Cut handler", "Copy Edit/Copy handler", "Paste Edit/Paste handler",
                       "Delete Edit/Delete handler", "-", "Select All Edit/Select All handler",
                       "Deselect All Edit/Deselect All handler", "-", "Undo Edit/Undo", "Redo Edit/Redo"}));

    // This selection can hold ItemA objects and no others, because that is the class of its one
    // sub-selection.
    auto mixed = makeRef<MixedSelection>();
    mixed->addSubSelection(makeRef<test::TypedSelection<ItemA>>());
    // The two local classes carry the prepared selection inward: createEditModel hands it to the
    // model, whose createSelection returns it in place of a default one.
    class MixedModel : public EditModel {
    public:
        explicit MixedModel(ObjectRef<Selection> s) : made(std::move(s)) {}
        ObjectRef<Selection> createSelection() override { return made; }
        ObjectRef<Selection> made;
    };
    class MixedEditor : public EditorComponent {
    public:
        explicit MixedEditor(ObjectRef<Selection> s) : made(std::move(s)) {}
        ObjectRef<EditModel> createEditModel() override { return makeRef<MixedModel>(made); }
        ObjectRef<Selection> made;
    };
    auto typed = makeRef<MixedEditor>(mixed);
    auto item = makeRef<ItemA>();
    auto stranger = makeRef<ItemC>();
    // Cleared once for both calls below. The refused target adds nothing, so the final list comes
    // from the accepted item alone and has no Paste, no selection commands and no separators.
    menu->entries.clear();
    typed->appendContextMenu(*menu, stranger.get());
    EXPECT_TRUE(menu->entries.empty()) << "the selection cannot hold the target's class";
    typed->appendContextMenu(*menu, item.get());
    EXPECT_EQ(menu->entries,
              (CallLog{"Cut Edit/Cut handler", "Copy Edit/Copy handler", "Delete Edit/Delete handler"}));
}

TEST_F(EditorComponentTest, RegistryAnnouncesTheActiveEditor) {
    class Listener : public Object {
    public:
        void notify(ISubject*, IMessage& message) override {
            // Notes the object sent with the message, or null when the message does not have
            // exactly one argument or the argument is not an Object. Null thus stands for "no
            // active editor".
            heard.push_back(message.getArgCount() == 1 ? Object::castFrom(message.getArg(0).asUnknown())
                                                       : nullptr);
        }
        std::vector<Object*> heard;
    };
    auto listener = makeRef<Listener>();
    // Registered before the view is added, since attaching the view already triggers the first
    // announcement. It is removed at the end because the listener dies with the test.
    addNamedObserver("Zorv.EditorRegistry", listener.get());
    EditorRegistry& registry = EditorRegistry::instance();
    EditView* view = addView();
    editor->setActiveView(view);
    registry.setActiveEditor(editor.get());
    registry.setActiveEditor(editor.get());
    Variant active;
    ASSERT_TRUE(editor->getProperty(active, "isActiveEditor"));
    EXPECT_EQ(active.asInt(), 1);
    EXPECT_EQ(registry.findEditor(EditorComponent::typeInfo), editor.get());
    EXPECT_EQ(registry.findEditor(Component::typeInfo), nullptr) << "the exact class only";

    // The fixture still holds the editor, so it is the loss of its last view, not its destruction,
    // that clears the active editor and hides it from findEditor.
    removeViews(); // the only view goes
    EXPECT_EQ(registry.getActiveEditor(), nullptr);
    ASSERT_FALSE(listener->heard.empty());
    EXPECT_EQ(listener->heard.front(), editor.get()) << "the attached view made its editor active";
    EXPECT_EQ(listener->heard.back(), nullptr);
    EXPECT_EQ(registry.findEditor(EditorComponent::typeInfo), nullptr) << "an editor without views";
    removeNamedObserver("Zorv.EditorRegistry", listener.get());
}

TEST_F(EditorComponentTest, ActiveViewIsTheFocusedOneElseTheFirstThatActivates) {
    EditView* first = addView(false);
    EditView* second = addView(false);
    Variant value;
    ASSERT_TRUE(editor->getProperty(value, "activeEditView"));
    EXPECT_TRUE(value.isEmpty()) << "neither active nor flagged";
    // The second view is chosen although the first was added earlier, because the first does not
    // activate the editor.
    second->setActivatesEditor(true);
    EXPECT_EQ(editor->getActiveEditView(), second);
    // A view set active explicitly wins over a flagged one, even though its own flag is off.
    editor->setActiveView(first);
    EXPECT_EQ(editor->getActiveEditView(), first);
}

TEST_F(EditorComponentTest, ToolChangesReachTheViewsThatActivateTheEditor) {
    EditView* following = addView(true);
    EditView* apart = addView(false);
    Chooser chooser;
    ToolCollection& tools = editor->getToolCollection();
    tools.addTool(makeRef<EditTool>("arrow", String("Arrow")));
    tools.addTool(makeRef<EditTool>("eraser", String("Eraser")));
    tools.setToolBar(&chooser);
    chooser.current = "eraser";
    // Makes the collection read the chooser's current name and hand the matching tool to the
    // views. The view that does not activate the editor keeps no tool.
    tools.signalChanged();
    ASSERT_NE(following->getTool(), nullptr);
    EXPECT_STREQ(following->getTool()->getName(), "eraser");
    EXPECT_EQ(apart->getTool(), nullptr);

    removeViews();
    // Releases the editor while the chooser still exists, because the editor calls
    // detachCollection on it as it goes. TearDown later finds the reference already null.
    editor = nullptr;
    EXPECT_EQ(chooser.detached, 1) << "the editor takes its collection off the tool bar as it goes";
}

TEST_F(EditorComponentTest, CopyHasItsOwnToolsAndNoModelOrViews) {
    addView();
    // Added before cloning, so that finding "arrow" in the copy proves the tools were carried over
    // into its separate collection.
    editor->getToolCollection().addTool(makeRef<EditTool>("arrow", String("Arrow")));
    Chooser chooser;
    editor->getToolCollection().setToolBar(&chooser);
    // clone hands over a reference of its own, which adoptRef takes without adding another.
    auto copy = adoptRef(static_cast<EditorComponent*>(editor->clone()));
    EXPECT_NE(&copy->getToolCollection(), &editor->getToolCollection());
    EXPECT_EQ(copy->getToolCollection().getToolBar(), nullptr);
    EXPECT_NE(copy->getToolCollection().findTool("arrow"), nullptr);
    // peekEditModel can answer null, whereas getEditModel returns a reference and so could not
    // show that the copy has no model.
    EXPECT_EQ(copy->peekEditModel(), nullptr);
    EXPECT_TRUE(copy->getEditViews().isEmpty());
    EXPECT_EQ(copy->getActiveEditView(), nullptr);
    // The chooser ends with this test, before TearDown releases the editor, so the editor's
    // collection must let go of it here.
    editor->getToolCollection().setToolBar(nullptr);
}

} // namespace
} // namespace tz
