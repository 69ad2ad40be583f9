// Editing a cell's text in place on the framework's list view: a press on a cell opens the text editor over
// its row, the press goes on inside the editor, and the user's Return, Enter, Escape or a press elsewhere
// ends the edit, closes the editor and settles the operation.
#include "framework/controls/itemviews/ItemView.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "framework/controls/listmodels/ItemModel.h"
#include "framework/controls/stock/StockControl.h"
#include "framework/controls/stock/StockControls.h"
#include "framework/controls/stock/TextControls.h"

#include "foundation/objects/async/AsyncOperation.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/views/ColumnList.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/ViewController.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

/** Five rows "Row 0" … "Row 4" in two columns; a press in column 1 edits the row's title in place, and
    every slot the view reaches is written down. */
class EditingSource : public ItemModel {
public:
    std::int32_t getItemCount() override { return 5; }
    // The row indexes titles directly. A row outside 0 to 4, a negative one included, makes at()
    // throw instead of reading outside the vector.
    bool getItemTitle(String& title, const ItemIndex& item) override {
        title = String::fromUTF8(titles.at(static_cast<std::size_t>(item.getRow())));
        return true;
    }
    // The call is logged before the column is checked, so a refused press leaves an entry too.
    // Returning false lets the view treat the press as an ordinary one, while true claims it for
    // the edit.
    bool editCell(const ItemIndex& item, std::int32_t column, const CellEditInfo& info) override {
        log.push_back("edit " + std::to_string(item.getRow()) + " " + std::to_string(column));
        if (column != 1) return false;
        String title;
        getItemTitle(title, item);
        // Kept so that a test can still ask for state and result once the editor has closed. The
        // result is not written back to titles.
        operation = editTextInPopup(title, nullptr, &info);
        return true;
    }
    bool itemFocused(const ItemIndex& item) override {
        log.push_back("focus " + std::to_string(item.getRow()));
        return true;
    }

    std::vector<std::string> titles{"Row 0", "Row 1", "Row 2", "Row 3", "Row 4"};
    std::vector<std::string> log;
    ObjectRef<IAsyncOperation> operation;
};

/** The view's control behind a native view, or null. */
template <class T>
T* controlOf(IView* view) {
    // The query hands over a reference, which adoptRef releases on return. The control itself
    // comes back as a plain pointer, so the caller must not use it longer than the view.
    auto host = adoptRef(tz::queryInterface<IViewControllerHost>(view));
    return host ? unknown_cast<T>(host->getController()) : nullptr;
}

// Folds state and result into one string, so that a single comparison checks both: an edit
// completed with the text "Row 2!" gives "completed Row 2!".
std::string stateOf(IAsyncOperation* operation) {
    if (!operation) return "none";
    Variant result;
    operation->getResult(result);
    switch (operation->getState()) {
    case IAsyncOperation::kStarted:
        return "started";
    case IAsyncOperation::kCompleted:
        // A completed operation whose result is not a string shows as "completed ?", which matches
        // no expected value.
        return "completed " + (result.isString() ? result.asString().toUTF8() : std::string("?"));
    case IAsyncOperation::kCancelled:
        return "canceled";
    default:
        return "state " + std::to_string(operation->getState());
    }
}

/** A list view of 200 x 180 points (rows of 18) at the window's corner; columns split at x = 100. */
class InlineEditTest : public test::GUITest {
protected:
    // The message factory and both registrations come before makeView, which asks for the list by
    // its class id.
    void SetUp() override {
        GUITest::SetUp();
        ZorvSetMessageFactory([](const char* id) -> IMessage* { return new Message(MutableCString(id)); });
        registerItemViews();
        registerStockControls();
        window = makeWindow(Rect(0, 0, 300, 300));
        windowId = idOf(window.get());
        columns = adoptRef(ZorvCreateColumnList());
        columns->addColumn("title", "Title", 100, 20);
        columns->addColumn("name", "Name", 100, 20);
        view = makeView(ListView::kClassID, Rect(0, 0, 200, 180));
        list = controlOf<ItemView>(view.get());
        // A fatal failure here makes gtest skip the test body, so the tests can use list without a
        // check. TearDown still runs and copes with a null list.
        ASSERT_NE(list, nullptr);
        list->setModel(source.get());
        list->setColumns(columns.get());
        window->addChild(view.get());
        gui.runPass();
    }
    // Takes things down in reverse: the operation and the plain list pointer go first, then the
    // view and window, and the classes are unregistered only when the fixture holds no view any
    // more.
    void TearDown() override {
        source->operation = nullptr;
        list = nullptr;
        view = nullptr;
        window = nullptr;
        unregisterStockControls();
        unregisterItemViews();
        GUITest::TearDown();
    }
    // Runs a pass after each event, so its effects can be checked as soon as this returns.
    void send(BackendEvent event) {
        backend->inject(std::move(event));
        gui.runPass();
    }
    // Press and release are separate events with a pass between them, so the release already meets
    // whatever the press opened.
    void click(Point at) {
        send(test::pressAt(windowId, at));
        send(test::releaseAt(windowId, at));
    }
    // Null stands both for no open editor and for an editor whose control is not a TextEditor.
    TextEditor* editorControl() {
        return list->getEditor() ? controlOf<TextEditor>(list->getEditor()) : nullptr;
    }

    // gtest builds a new fixture for each test, so the log starts empty and can be compared as a
    // whole.
    ObjectRef<EditingSource> source = makeRef<EditingSource>();
    ObjectRef<IView> window;
    WindowId windowId = 0;
    ObjectRef<IColumnList> columns;
    ObjectRef<IView> view;
    // Not a reference: it points at the control behind view and is cleared before view is
    // released.
    ItemView* list = nullptr;
};

TEST_F(InlineEditTest, APressOnACellOpensTheEditorOverItsRowAndGoesOnInsideIt) {
    click(Point(150, 40)); // row 2, column 1
    ASSERT_NE(list->getEditor(), nullptr);
    EXPECT_EQ(list->getEditor()->getParent(), view.get()) << "inline, not a popup";
    // Row 2 spans 2 * 18 = 36 to 54. The editor takes the full width of 200, although the pressed
    // cell starts at x = 100.
    EXPECT_EQ(list->getEditor()->getSize(), Rect(0, 36, 200, 54)) << "over the pressed row";
    EXPECT_EQ(ZorvGetFocusView(), list->getEditor()) << "typing goes to the editor";
    TextEditor* editor = editorControl();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isEditing()) << "the press went on inside the editor";
    EXPECT_EQ(editor->getText(), "Row 2");
    EXPECT_EQ(stateOf(source->operation.get()), "started");
    // There is no "focus 2" entry: a press that editCell accepts does not move the list's focus
    // row.
    EXPECT_EQ(source->log, (std::vector<std::string>{"edit 2 1"}));
}

// x = 50 lies in column 0, where editCell returns false. The log shows the order: the edit is
// offered first, then the row takes the focus.
TEST_F(InlineEditTest, APressOnAnotherColumnSelectsTheRowWithoutAnEditor) {
    click(Point(50, 40));
    EXPECT_EQ(list->getEditor(), nullptr);
    EXPECT_TRUE(list->isSelected(ItemIndex::row(2)));
    EXPECT_EQ(source->log, (std::vector<std::string>{"edit 2 0", "focus 2"}));
}

/** How the user ends an inline edit, and what the operation and the list hold afterwards. */
struct EndCase {
    const char* what;
    // Text sent after the End key; when empty, no text event is sent at all.
    const char* typed;
    enum How { kKey, kPressElsewhere } how;
    // Read only for kKey; the press case leaves it 0.
    std::int32_t key;
    const char* state;
};

class InlineEditEnd : public InlineEditTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(InlineEditEnd, ClosesTheEditorAndSettlesTheOperation) {
    const EndCase& c = GetParam();
    click(Point(150, 40));
    ASSERT_NE(list->getEditor(), nullptr);
    // Puts the caret behind the last character, so the typed text is appended: "Row 2" and "!"
    // become "Row 2!". The expected states rely on this.
    send(test::keyInput(windowId, KeyEvent::kDown, kKeyEnd));
    if (*c.typed) send(test::textInput(windowId, c.typed));
    if (c.how == EndCase::kKey)
        send(test::keyInput(windowId, KeyEvent::kDown, c.key));
    else
        click(Point(50, 80)); // row 4 of the list
    EXPECT_EQ(list->getEditor(), nullptr) << "closed";
    EXPECT_EQ(stateOf(source->operation.get()), c.state);
    EXPECT_EQ(ZorvGetFocusView(), view.get()) << "keys reach the list again";
    if (c.how == EndCase::kPressElsewhere) {
        EXPECT_TRUE(list->isSelected(ItemIndex::row(4)));
    }
}

// The last row differs from the first only in typing nothing: Return on an unchanged text ends as
// "canceled", not as "completed Row 2".
const EndCase kEndCases[] = {
    {"Return commits", "!", EndCase::kKey, kKeyReturn, "completed Row 2!"},
    {"Enter commits", "?", EndCase::kKey, kKeyEnter, "completed Row 2?"},
    {"Escape cancels", "!", EndCase::kKey, kKeyEscape, "canceled"},
    {"a press elsewhere commits", "x", EndCase::kPressElsewhere, 0, "completed Row 2x"},
    {"an unchanged text is no commit", "", EndCase::kKey, kKeyReturn, "canceled"},
};

INSTANTIATE_TEST_SUITE_P(Lists, InlineEditEnd, ::testing::ValuesIn(kEndCases), test::CaseName());

// The press on row 2 went to the edit and set no focus row, so Down selects row 0 and not row 3.
TEST_F(InlineEditTest, KeysAfterTheEditReachTheListAgain) {
    click(Point(150, 40));
    send(test::keyInput(windowId, KeyEvent::kDown, kKeyEscape));
    ASSERT_EQ(list->getEditor(), nullptr);
    send(test::keyInput(windowId, KeyEvent::kDown, kKeyDown));
    EXPECT_TRUE(list->isSelected(ItemIndex::row(0)))
        << "the list had no focus row yet: Down goes to the first";
}

TEST_F(InlineEditTest, TheListGoingWhileEditingCancelsTheEdit) {
    click(Point(150, 40));
    ASSERT_NE(list->getEditor(), nullptr);
    send(test::textInput(windowId, "!"));
    // The fixture still holds view, so list stays valid and can be asked after the removal. The
    // typed "!" is dropped, not committed.
    window->removeChild(view.get());
    gui.runPass();
    EXPECT_EQ(list->getEditor(), nullptr);
    EXPECT_EQ(stateOf(source->operation.get()), "canceled");
}

// Whoever asks a view inside the list (its inline editor) for the focus state finds the list's answer.
TEST_F(InlineEditTest, TheListAnswersWhetherTheFocusLiesInIt) {
    auto face = adoptRef(tz::queryInterface<IFocusState>(list->asViewUnknown()));
    ASSERT_TRUE(face);
    EXPECT_FALSE(face->isFocused());
    // Row 1 in column 0: an ordinary press, which gives the list itself the focus without an
    // editor.
    click(Point(50, 20));
    EXPECT_TRUE(face->isFocused()) << "pressed";
    click(Point(150, 40));
    ASSERT_NE(list->getEditor(), nullptr);
    auto* found = static_cast<IFocusState*>(findInterfaceInChain(IFocusState::iid, list->getEditor()));
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->isFocused()) << "its editor has the focus";
    ZorvSetFocusView(nullptr);
    EXPECT_FALSE(found->isFocused());
}

TEST_F(InlineEditTest, ATouchOpensTheEditorInlineAndTypingCommitsAsWithTheMouse) {
    send(test::touchInput(windowId, TouchEvent::kBegin, 1, Point(150, 40)));
    // The finger drifts by 10 and 2 points but stays in row 2 (36 to 54) and column 1, and the
    // touch still has to open the editor.
    send(test::touchInput(windowId, TouchEvent::kMove, 1, Point(160, 42)));
    send(test::touchInput(windowId, TouchEvent::kEnd, 1, Point(160, 42)));
    ASSERT_NE(list->getEditor(), nullptr);
    EXPECT_EQ(list->getEditor()->getParent(), view.get());
    EXPECT_EQ(ZorvGetFocusView(), list->getEditor());
    send(test::keyInput(windowId, KeyEvent::kDown, kKeyEnd));
    send(test::textInput(windowId, "!"));
    send(test::keyInput(windowId, KeyEvent::kDown, kKeyReturn));
    EXPECT_EQ(list->getEditor(), nullptr);
    EXPECT_EQ(stateOf(source->operation.get()), "completed Row 2!");
    // A mouse press afterwards is an ordinary press on the list.
    click(Point(50, 80));
    EXPECT_TRUE(list->isSelected(ItemIndex::row(4)));
}

} // namespace
} // namespace tz
