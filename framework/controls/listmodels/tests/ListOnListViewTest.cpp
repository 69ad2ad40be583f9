// A "Host" list shown on the framework's list view: the view connects, reports its attachment and its
// selection, the Delete command removes what the view has selected, and a view that goes leaves no trace.
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/itemviews/ItemView.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "framework/controls/listmodels/ListViewModel.h"
#include "framework/controls/stock/StockControl.h"
#include "framework/controls/stock/StockControls.h"

#include "foundation/objects/async/AsyncOperation.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/messages/Message.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/views/ColumnList.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/ViewController.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

// Puts a ListViewModel on a real ItemView and checks both sides of the link: the views, selection
// and marks the model reports, and the editors and selection the view shows. A test usually starts
// with show(), which makes the view, gives its controller the model, adds it to the window and
// runs a GUI pass. It then selects rows, opens an editor or injects pointer input, and reads the
// outcome from the model, the view or the returned operation. Attaching, detaching and closing an
// editor are followed by gui.runPass() before their effects are checked. Rows 0 to 4 hold the
// items "a" to "e".
class ListOnListViewTest : public test::GUITest {
protected:
    // The item views and stock controls are registered before a test can make a view. The model
    // already exists, as a member initializer creates it, so it can be filled here.
    void SetUp() override {
        GUITest::SetUp();
        ZorvSetMessageFactory([](const char* id) -> IMessage* { return new Message(MutableCString(id)); });
        registerItemViews();
        registerStockControls();
        window = makeWindow(Rect(0, 0, 300, 300));
        for (const char* title : {"a", "b", "c", "d", "e"})
            model->addItem(makeRef<ListViewItem>(String::fromUTF8(title)).get());
    }
    // Undoes SetUp in reverse: the view and window are released while their classes are still
    // registered. The model is a member and outlives this call, going only with the fixture.
    void TearDown() override {
        view = nullptr;
        window = nullptr;
        unregisterStockControls();
        unregisterItemViews();
        GUITest::TearDown();
    }
    // Returns the view's controller without a reference of its own, so the pointer is good only
    // while something such as the member `view` holds the view. It is null when the view has no
    // controller or the controller is no ItemView, which is why callers assert on it first.
    ItemView* show() {
        view = makeView(ListView::kClassID, Rect(0, 0, 200, 180));
        auto host = adoptRef(tz::queryInterface<IViewControllerHost>(view.get()));
        auto* list = host ? unknown_cast<ItemView>(host->getController()) : nullptr;
        if (!list) return nullptr;
        // The model is set before the view joins the window, so the view is attached with its
        // model already in place.
        list->setModel(model.get());
        window->addChild(view.get());
        gui.runPass();
        return list;
    }
    // Titles in row order with single spaces between them and none in front, "a b c d e" after
    // SetUp.
    std::string titles() const {
        std::string text;
        for (std::int32_t row = 0; row < model->countItems(); ++row)
            text += (row ? " " : "") + model->itemAt(row)->getTitle().toUTF8();
        return text;
    }

    ObjectRef<IView> window;
    ObjectRef<IView> view;
    ObjectRef<ListViewModel> model = makeRef<ListViewModel>();
};

TEST_F(ListOnListViewTest, DeleteRemovesTheViewsScatteredSelection) {
    ItemView* list = show();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->countRows(), 5);
    EXPECT_TRUE(isSameObject(model->firstView(), list->asViewUnknown()));
    Variant shown;
    ASSERT_TRUE(model->getProperty(shown, "itemView"));

    // The selected rows are deliberately not adjacent. Removing "b" first moves "d" from row 3 to
    // row 2, so deleting by the old row numbers would take "e" and leave "a c d" instead of "a c
    // e".
    list->selectRow(ItemIndex::row(1), true);
    list->selectRow(ItemIndex::row(3), true);
    model->setItemsRemovable(true);
    auto selection = adoptRef(list->getSelection());
    // The command names only row 1, yet "d" has to go too, so the passed selection decides what is
    // deleted and not the index alone.
    EXPECT_TRUE(
        model->interpretCommand({"Edit", "Delete", false, nullptr}, ItemIndex::row(1), selection.get()));
    EXPECT_EQ(titles(), "a c e");
}

TEST_F(ListOnListViewTest, ScriptReadsFocusAndSelectionOfTheView) {
    ItemView* list = show();
    ASSERT_NE(list, nullptr);
    Variant result;
    Message focus{MutableCString("getFocusItem")};
    ASSERT_TRUE(model->invokeMethod(result, focus));
    EXPECT_TRUE(result.isEmpty()) << "no focus yet";

    // selectItem moves the focus to row 3, while selectRow adds row 1 to the selection and leaves
    // the focus where it is. The two script calls can therefore give different answers: "d" for
    // the focus, both items for the selection.
    list->selectItem(ItemIndex::row(3), true);
    list->selectRow(ItemIndex::row(1), true);
    ASSERT_TRUE(model->invokeMethod(result, focus));
    auto* focused = unknown_cast<ListViewItem>(result.asUnknown());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->getTitle().toUTF8(), "d");

    Message selected{MutableCString("getSelectedItems")};
    ASSERT_TRUE(model->invokeMethod(result, selected));
    auto* array = unknown_cast<ObjectArray>(result.asUnknown());
    ASSERT_NE(array, nullptr);
    std::string titles;
    for (std::int32_t i = 0; i < array->count(); ++i)
        titles += static_cast<ListViewItem*>(array->at(i))->getTitle().toUTF8();
    // The items come in row order, not in the order of selection: row 3 was selected first, but
    // "b" precedes "d".
    EXPECT_EQ(titles, "bd");
}

TEST_F(ListOnListViewTest, AViewThatGoesLeavesTheModel) {
    ASSERT_NE(show(), nullptr);
    ASSERT_EQ(model->getViews().size(), 1u);
    // The window's reference and the fixture's are both dropped, and after the pass the model must
    // list no view.
    window->removeChild(view.get());
    view = nullptr;
    gui.runPass();
    EXPECT_TRUE(model->getViews().empty());
    EXPECT_EQ(model->firstView(), nullptr);
}

TEST_F(ListOnListViewTest, KeptSelectionFollowsItsItemWhenRowsAreInsertedAbove) {
    model->setKeepSelection(true);
    ItemView* list = show();
    ASSERT_NE(list, nullptr);
    list->selectRow(ItemIndex::row(2), true);
    // Only the window lets go of the view here. The member `view` still holds it, so `list` stays
    // usable and the same view can be added again below.
    window->removeChild(view.get());
    gui.runPass();
    ASSERT_NE(model->getKeptItem(), nullptr);
    EXPECT_EQ(model->getKeptItem()->getTitle().toUTF8(), "c");

    // The new item at row 0 pushes "c" from row 2 to row 3. Reloading and clearing the list's own
    // selection then ensures that a selection found after reattaching comes from the item the
    // model kept, not from a leftover row number.
    model->insertItem(0, makeRef<ListViewItem>(String::fromUTF8("new")).get());
    list->reload();
    list->selectAll(false);
    window->addChild(view.get());
    gui.runPass();
    EXPECT_TRUE(list->isSelected(ItemIndex::row(3))) << "the same item, one row lower";
    EXPECT_FALSE(list->isSelected(ItemIndex::row(2)));
    EXPECT_EQ(model->getKeptItem(), nullptr) << "used once";
}

// The counterpart of the test above: setKeepSelection is not called, so the same selecting and
// detaching must leave no kept item.
TEST_F(ListOnListViewTest, WithoutKeepSelectionNothingIsRemembered) {
    ItemView* list = show();
    ASSERT_NE(list, nullptr);
    list->selectRow(ItemIndex::row(2), true);
    window->removeChild(view.get());
    gui.runPass();
    EXPECT_EQ(model->getKeptItem(), nullptr);
}

/** Records an operation's state at each change it announces. */
class StateRecorder : public Object {
public:
    // Reads the state during the notification, so a state that lasts only until the next change is
    // caught as well. Subjects that are not asynchronous operations are ignored.
    void notify(ISubject* subject, IMessage&) override {
        if (auto operation = adoptRef(tz::queryInterface<IAsyncOperation>(subject)))
            states.push_back(operation->getState());
    }
    std::vector<std::int32_t> states;
};

/** The parameter the open editor of the list edits, or null. */
IParameter* editedParameter(ItemView& list) {
    // There may be no open editor, or one that has no parameter control; both give null.
    IParameterControl* control = list.getEditor() ? getParameterControl(list.getEditor()) : nullptr;
    return control ? control->getParameter() : nullptr;
}

// "(none)" stands for a result that is not a string, which keeps a canceled edit apart from one
// that committed an empty text.
std::string resultText(IAsyncOperation& operation) {
    Variant result;
    operation.getResult(result);
    return result.isString() ? result.asString().toUTF8() : "(none)";
}

TEST_F(ListOnListViewTest, TextEditorCommittedTwiceCompletesTwiceWithTheLastText) {
    ItemView* list = show();
    ASSERT_NE(list, nullptr);
    ObjectRef<IAsyncOperation> operation = model->editTextInPopup(String::fromUTF8("old"), nullptr, nullptr);
    ASSERT_TRUE(operation);
    EXPECT_EQ(operation->getState(), IAsyncOperation::kStarted);
    IParameter* param = editedParameter(*list);
    ASSERT_NE(param, nullptr) << "shown in the most important view";
    EXPECT_EQ(list->getEditor()->getParent(), view.get()) << "inline, without an edit record";
    EXPECT_EQ(param->getValue().asString().toUTF8(), "old");

    auto recorder = makeRef<StateRecorder>();
    // The observer is added after the operation has started, so the first kStarted is not
    // recorded. The first commit adds kCompleted; the second restarts the operation and completes
    // it again, adding kStarted and kCompleted.
    tz::addObserver(operation.get(), recorder.get());
    param->setValue(Variant(String::fromUTF8("first")), true);
    EXPECT_EQ(resultText(*operation), "first");
    param->setValue(Variant(String::fromUTF8("second")), true);
    EXPECT_EQ(resultText(*operation), "second");
    EXPECT_EQ(recorder->states,
              (std::vector<std::int32_t>{IAsyncOperation::kCompleted, IAsyncOperation::kStarted,
                                         IAsyncOperation::kCompleted}));
    list->closeEditor();
    gui.runPass();
    EXPECT_EQ(operation->getState(), IAsyncOperation::kCompleted) << "a closed editor keeps its commit";
    // The recorder is declared after the operation and so is destroyed before it; it is taken off
    // while both are alive.
    tz::removeObserver(operation.get(), recorder.get());
}

TEST_F(ListOnListViewTest, TextEditorClosedWithoutCommitIsCanceled) {
    ItemView* list = show();
    ASSERT_NE(list, nullptr);
    ObjectRef<IAsyncOperation> operation = model->editTextInPopup(String::fromUTF8("old"), nullptr, nullptr);
    ASSERT_NE(list->getEditor(), nullptr);
    // No setValue comes before the close, so the operation has no text to complete with and ends
    // as canceled.
    list->closeEditor();
    gui.runPass();
    EXPECT_EQ(operation->getState(), IAsyncOperation::kCancelled);
    EXPECT_EQ(resultText(*operation), "(none)");
}

TEST_F(ListOnListViewTest, TextEditorOperationLivesWhileItsEditorIsOpen) {
    ItemView* list = show();
    ASSERT_NE(list, nullptr);
    // The returned reference is dropped at the end of this statement, so from here on only the
    // open editor's side can keep the operation alive. The test asserts nothing about it
    // afterwards: it passes if the commit and the close run through.
    model->editTextInPopup(String::fromUTF8("old"), nullptr, nullptr); // nobody keeps the operation
    IParameter* param = editedParameter(*list);
    ASSERT_NE(param, nullptr);
    param->setValue(Variant(String::fromUTF8("new")), true); // reaches the operation, still alive
    list->closeEditor();
    gui.runPass(); // and it goes with the editor
}

TEST_F(ListOnListViewTest, TextEditorTakesTheViewsTextStyle) {
    ItemView* list = show();
    ASSERT_NE(list, nullptr);
    auto style = adoptRef(ZorvCreateVisualStyle("list"));
    style->setColor("textcolor", Color(200, 0, 0));
    // The property takes a raw variant whose object slot is typed IScriptable*, hence the cast.
    // The local `style` keeps its own reference throughout.
    VariantData value;
    value.type = VariantData::kObject;
    value.object = reinterpret_cast<IScriptable*>(style.get());
    view->setProperty(kViewVisualStyle, value);
    ObjectRef<IAsyncOperation> operation = model->editTextInPopup(String::fromUTF8("old"), nullptr, nullptr);
    ASSERT_NE(list->getEditor(), nullptr);
    Variant held;
    ASSERT_TRUE(list->getEditor()->getProperty(held, kViewVisualStyle));
    auto editorStyle = adoptRef(tz::queryInterface<IVisualStyle>(held.asUnknown()));
    ASSERT_TRUE(editorStyle);
    EXPECT_EQ(editorStyle->getColor("textcolor", Color()), Color(200, 0, 0));
    // The view's style sets only "textcolor", so "titlecolor" must be derived from it. The
    // fallbacks passed for the metrics, 0 and -1, differ from the expected 0.35 and 0, so an entry
    // missing from the editor's style would fail the test.
    EXPECT_EQ(editorStyle->getColor("titlecolor", Color()), Color(200, 0, 0)) << "follows textcolor";
    EXPECT_EQ(editorStyle->getColor("backcolor", Color()), Color(255, 255, 255));
    EXPECT_EQ(editorStyle->getColor("titlecolor.bright", Color()), Color(255, 255, 255));
    EXPECT_FLOAT_EQ(editorStyle->getMetric("titlecolor.threshold", 0), 0.35f);
    EXPECT_FLOAT_EQ(editorStyle->getMetric("textalign", -1), 0);
    list->closeEditor();
    gui.runPass();
}

TEST_F(ListOnListViewTest, TextEditorForACellEditedByKeyOpensBelowTheRow) {
    ItemView* list = show();
    ASSERT_NE(list, nullptr);
    list->selectItem(ItemIndex::row(1), true);
    // The rectangle is row 1 at 18 units a row: top 18, bottom 36. The edit record stores the
    // addresses of `cell` and `key`, so both must outlive the call.
    const Rect cell(0, 18, 100, 36);
    KeyEvent key;
    key.keyCode = kKeyReturn;
    CellEditInfo edit;
    edit.view = list->asViewUnknown();
    edit.rect = &cell;
    edit.event = &key;
    // No press to continue: the editor opens as the row's popup.
    ObjectRef<IAsyncOperation> operation = model->editTextInPopup(String::fromUTF8("b"), nullptr, &edit);
    ASSERT_NE(list->getEditor(), nullptr);
    EXPECT_NE(list->getEditor()->getParent(), view.get()) << "not inside the list: a popup";
    EXPECT_EQ(operation->getState(), IAsyncOperation::kStarted);
    list->closeEditor();
    gui.runPass();
    EXPECT_EQ(operation->getState(), IAsyncOperation::kCancelled);
}

TEST_F(ListOnListViewTest, PopupScriptCallWithoutItsArgumentsDoesNothing) {
    ASSERT_NE(show(), nullptr);
    auto record = makeRef<ItemModel::BoxedEditInfo>();
    Variant boxed;
    boxed.setObject(record.get());
    Variant content;
    content.setObject(model.get());
    // Three incomplete calls: no arguments, a content object with a number in place of the edit
    // record, and a proper record with a string in place of the content. Each is still accepted as
    // a known method and answers true.
    for (const auto& [first, second] :
         {std::pair{Variant(), Variant()}, std::pair{content, Variant(3)}, std::pair{Variant("x"), boxed}}) {
        Variant result;
        Message message{MutableCString("doPopup"), first, second};
        EXPECT_TRUE(model->invokeMethod(result, message));
        EXPECT_TRUE(result.asBool());
    }
    CellEditInfo edit;
    EXPECT_FALSE(model->showContentPopup(nullptr, edit));
}

TEST_F(ListOnListViewTest, TextEditorWithoutViewsFails) {
    // show() is not called, so the model has no view. The caller still gets an operation rather
    // than null, and learns of the failure from its state.
    ObjectRef<IAsyncOperation> operation = model->editTextInPopup(String::fromUTF8("old"), nullptr, nullptr);
    ASSERT_TRUE(operation);
    gui.runPass();
    EXPECT_EQ(operation->getState(), IAsyncOperation::kCancelled) << "no view shows the editor";
}

/** A list whose edit marks follow the rows the pointer passes over. */
class RowSwipeList : public ListViewModel {
protected:
    // The rectangle cases use a plain ListViewModel and so rely on its default mode; only the row
    // cases need this override.
    std::int32_t getSwipeMarkMode() const override { return kSwipeRows; }
};

enum class Pointer { kMouse, kTouch };

// One swipe: a press on `pressRow`, a move to each of `moveRows` in turn, then a release. `marks`
// has one character for each of the five rows.
struct SwipeMarkCase {
    const char* what;
    std::int32_t mode;
    Pointer pointer;
    std::int32_t pressRow;
    std::vector<std::int32_t> moveRows; // -1: below the rows
    const char* marks;                  // x marked, o not, per row
};

class SwipeMarkOnListViewTest : public ListOnListViewTest,
                                public ::testing::WithParamInterface<SwipeMarkCase> {};

// A press on an edit mark of the real list view swipes for the rest of that press, by mouse or touch.
TEST_P(SwipeMarkOnListViewTest, MarksTheRowsTheSwipeReaches) {
    const SwipeMarkCase& c = GetParam();
    // The replacement model must be in place before the columns are added and show() passes it to
    // the view. SetUp filled the old model, so this one needs its own items.
    if (c.mode == ListViewModelBase::kSwipeRows) {
        model = makeRef<RowSwipeList>();
        for (const char* title : {"a", "b", "c", "d", "e"})
            model->addItem(makeRef<ListViewItem>(String::fromUTF8(title)).get());
    }
    IColumnList* columns = model->getColumns(true);
    // The title column covers x 0 to 100 and the edit column x 100 to 140, so the pointer's fixed
    // x of 120 falls in the middle of the edit marks.
    columns->addColumn("title", "Title", 100, 20);
    columns->addColumn("edit", "", 40, 20);
    ItemView* list = show();
    ASSERT_NE(list, nullptr);
    const WindowId id = idOf(window.get());
    // Moves land lower in a row than the press, so a move within the pressed row is a move.
    const auto at = [](std::int32_t row, std::int32_t y = 5) {
        // Five rows of 18 end at y 90 and the view ends at 180, so 170 is inside the view but
        // below the rows. In row 3 a press lands at y 59 and a move at y 66. The view sits at the
        // window's origin, so its coordinates are also the window's.
        return Point(120, row < 0 ? 170 : row * 18 + y);
    };
    // Phase 0 presses, 1 moves and 2 releases. A pass after each event lets the list handle it
    // before the next arrives, and the constant touch id 1 makes the three phases one contact.
    const auto input = [&](std::int32_t phase, Point where) {
        BackendEvent event;
        if (c.pointer == Pointer::kMouse)
            event = phase == 0   ? test::pressAt(id, where)
                    : phase == 1 ? test::moveTo(id, where)
                                 : test::releaseAt(id, where);
        else
            event = test::touchInput(id,
                                     phase == 0   ? TouchEvent::kBegin
                                     : phase == 1 ? TouchEvent::kMove
                                                  : TouchEvent::kEnd,
                                     1, where);
        backend->inject(std::move(event));
        gui.runPass();
    };
    input(0, at(c.pressRow));
    for (std::int32_t row : c.moveRows)
        input(1, at(row, 12));
    // The release repeats the last point, or the press point when there were no moves, so it adds
    // no movement of its own.
    input(2, at(c.moveRows.empty() ? c.pressRow : c.moveRows.back(), c.moveRows.empty() ? 5 : 12));
    std::string marks;
    for (std::int32_t row = 0; row < model->countItems(); ++row)
        marks += model->itemAt(row)->isChecked() ? 'x' : 'o';
    EXPECT_EQ(marks, c.marks);
}

// A rectangle marks everything between the pressed row and the current one: from 1 to 3 gives
// "oxxxo", and from 2 to below the rows runs to the end, "ooxxx". Row mode marks only rows a move
// lands on: moves to 0, 3 and 1 skip row 2, giving "xxoxo", and a press without a move gives
// "ooooo".
INSTANTIATE_TEST_SUITE_P(
    Lists, SwipeMarkOnListViewTest,
    ::testing::Values(
        SwipeMarkCase{
            "rectangle by mouse", ListViewModelBase::kSwipeRectangle, Pointer::kMouse, 1, {3}, "oxxxo"},
        SwipeMarkCase{
            "rectangle by touch", ListViewModelBase::kSwipeRectangle, Pointer::kTouch, 3, {1}, "oxxxo"},
        SwipeMarkCase{
            "rectangle off the rows", ListViewModelBase::kSwipeRectangle, Pointer::kMouse, 2, {-1}, "ooxxx"},
        SwipeMarkCase{"rows by mouse skip what the pointer jumps over",
                      ListViewModelBase::kSwipeRows,
                      Pointer::kMouse,
                      0,
                      {0, 3, 1},
                      "xxoxo"},
        SwipeMarkCase{"rows by touch", ListViewModelBase::kSwipeRows, Pointer::kTouch, 4, {4, 2}, "ooxox"},
        SwipeMarkCase{"rows mark nothing until the pointer moves",
                      ListViewModelBase::kSwipeRows,
                      Pointer::kMouse,
                      2,
                      {},
                      "ooooo"},
        SwipeMarkCase{"rows off the rows mark nothing more",
                      ListViewModelBase::kSwipeRows,
                      Pointer::kTouch,
                      1,
                      {1, -1},
                      "oxooo"}),
    test::CaseName());

} // namespace
} // namespace tz
