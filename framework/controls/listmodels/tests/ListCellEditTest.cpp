// Presses in a list's cells by column kind: check boxes (alone, all, exclusive, swiped), edit marks (by key
// and swiped), and the "editItemCell" signal of every other column, through a recording item view.
#include "framework/controls/listmodels/ListViewModel.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/controls/core/BoxedGeometry.h"
#include "framework/controls/itemviews/ItemViewFaces.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/views/ColumnList.h"
#include "platform/gui/views/ViewController.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tz {
namespace {

// Shared by the view's row lookup and by the fixture's press(), so that a point computed for a row
// is found in that same row.
constexpr std::int32_t kCellRowHeight = 20;

/** An item view of rows kCellRowHeight high that records what the model asks of it. */
class RecordingItemView : public Implements<Object, IItemView, IListViewOptions> {
public:
    // The number of rows is fixed here and is not read from a model, so it has to match the items
    // the fixture adds, six of them.
    explicit RecordingItemView(std::int32_t rows) : rows(rows) {}

    void setModel(IItemModel*) override {}
    IItemModel* getModel() const override { return nullptr; }
    std::int32_t countRows() const override { return rows; }
    IItemSelection* getSelection() override { return nullptr; }
    bool selectRow(const ItemIndex&, bool) override { return false; }
    void selectAll(bool) override {}
    bool isSelected(const ItemIndex&) const override { return false; }
    // Starts at the row that contains the top of rect, or at row 0 if that lies above, and
    // includes a row that merely touches the bottom: from 25 to 40 it visits rows 1 and 2. A
    // visitor that answers false ends the walk, and the answer is false as well.
    bool visitRows(const Rect& rect, IRowVisitor& visitor) override {
        for (std::int32_t row = std::max(0, rect.top / kCellRowHeight);
             row < rows && row * kCellRowHeight <= rect.bottom; ++row)
            if (!visitor.visitRow(ItemIndex::row(row),
                                  Rect(0, row * kCellRowHeight, 100, (row + 1) * kCellRowHeight)))
                return false;
        return true;
    }
    bool getRowAt(ItemIndex& item, const Point& where) const override {
        // Negative positions need their own check, because integer division rounds towards zero:
        // -5 / 20 is 0 and would pass for row 0. Below the last row there is no hit: 1000 / 20 is
        // 50, far beyond 6. The horizontal position plays no part.
        if (where.y < 0 || where.y / kCellRowHeight >= rows) return false;
        item = ItemIndex::row(where.y / kCellRowHeight);
        return true;
    }
    bool getRowRect(Rect&, const ItemIndex&) const override { return false; }
    IDropIndicator* createDropIndicator(std::int32_t, IDropTargetLocator*) override { return nullptr; }
    bool getFocusItem(ItemIndex&) const override { return false; }
    bool selectItem(const ItemIndex& item, bool) override {
        selected.push_back(item.getRow());
        return true;
    }
    void invalidateItem(const ItemIndex& item) override { redrawn.push_back(item.getRow()); }
    bool makeItemVisible(const ItemIndex&) override { return false; }
    bool openEditor(IView*, bool) override { return false; }
    void setCompanion(IUnknown* object) override { companions.push_back(object); }
    // Stands in for the mouse loop of a real view. The gesture begins at once and is then kept, so
    // that the test can lead it step by step with moveTo and releaseAt.
    bool runMouseHandler(IMouseHandler* newHandler, const MouseEvent& event) override {
        handler = ObjectRef<IMouseHandler>(newHandler);
        handler->begin(event);
        return true;
    }
    void closeEditor() override {}
    IView* getEditor() const override { return nullptr; }
    void setZoomFactor(float) override {}
    float getZoomFactor() const override { return 1; }
    IColumnList* getColumns() const override { return nullptr; }
    void setRowHeight(std::int32_t) override {}
    std::int32_t getRowHeight() const override { return kCellRowHeight; }
    std::int32_t getScrollOffset() const override { return 0; }
    void setScrollOffset(std::int32_t) override {}
    void reload() override {}
    bool acceptsEditorEvent(const GUIEvent&) const override { return false; }

    void setViewType(std::int64_t type) override { viewType = type; }
    void setSecondSetting(std::int32_t) override {}
    std::int64_t getViewType() const override { return viewType; }
    std::int32_t getSecondSetting() const override { return 0; }

    // Keeps just the ids of messages that reach the view, which is how a finished edit swipe is
    // noticed.
    void notify(ISubject*, IMessage& message) override { heard.push_back(message.getID().str()); }

    /** The running gesture moves to row (its middle), or ends there. */
    void moveTo(std::int32_t y) {
        // The position is given in pixels: a test reaches row 3 with 3 * 20 + 5 = 65. The
        // assertion leaves just this method when no gesture is running; the test itself goes on.
        ASSERT_TRUE(handler);
        handler->track(MouseEvent::make(MouseEvent::kMove, Point(10, y), kLeftButton), 0);
    }
    void releaseAt(std::int32_t y) {
        ASSERT_TRUE(handler);
        // The handler is moved out before it is ended, so the view has no running gesture from
        // then on, while the local reference keeps the handler alive until end has returned.
        ObjectRef<IMouseHandler> ending = std::move(handler);
        ending->end(MouseEvent::make(MouseEvent::kUp, Point(10, y), 0), false);
    }

    const std::int32_t rows;
    // Set from the press that starts a gesture until releaseAt, or until a test takes it away.
    ObjectRef<IMouseHandler> handler;
    std::vector<std::int64_t> selected;
    std::vector<std::int64_t> redrawn;
    std::vector<std::string> heard;
    // Plain pointers that are compared by identity and own nothing, so the companion must be kept
    // alive by the test.
    std::vector<IUnknown*> companions;
    std::int64_t viewType = 0;
};

/** Records the model's signals: "itemChecked(title)", "itemModified(row)". */
class CellSignals : public Object {
public:
    // Writes a signal as its id with the first argument in brackets: the title for an item,
    // otherwise the argument's text form. A change of one row gives "itemChecked(r4)" and
    // "itemModified(4)", and a change of many rows gives "itemChecked()" with nothing inside.
    void notify(ISubject*, IMessage& message) override {
        std::string entry = message.getID().str();
        if (message.getArgCount() > 0) {
            const Variant& arg = message.getArg(0);
            String text;
            // The cast gives null for anything but a list item, including an argument that holds
            // no object, and the text form is used then.
            if (auto* item = unknown_cast<ListViewItem>(arg.asUnknown()))
                text = item->getTitle();
            else
                arg.toString(text);
            entry += "(" + text.toUTF8() + ")";
        }
        heard.push_back(entry);
        // This signal carries three arguments: the item, the column id and a record of the press.
        // The record is held beyond the message so that a test can read it after the press is
        // over.
        if (entry.starts_with("editItemCell")) {
            column = message.getArg(1).isString() ? message.getArg(1).asString().toUTF8() : "?";
            record = ObjectRef<ItemModel::BoxedEditInfo>(
                unknown_cast<ItemModel::BoxedEditInfo>(message.getArg(2).asUnknown()));
        }
    }
    std::vector<std::string> heard;
    std::string column;
    ObjectRef<ItemModel::BoxedEditInfo> record;
};

class ListCellEditTest : public ::testing::Test {
protected:
    // The recorder listens from the start, but filling the list must leave no entry behind, as the
    // tests compare everything it has heard.
    void SetUp() override {
        model->addObserver(recorder.get());
        // The order of these ids has to agree with kTitle, kCheck, kEdit and kSize below.
        IColumnList* columns = model->getColumns(true);
        for (const char* id : {"title", "check", "edit", "size"})
            columns->addColumn(id, nullptr, 50, 10);
        for (const char* title : {"r0", "r1", "r2", "r3", "r4", "r5"})
            model->addItem(makeRef<ListViewItem>(String::fromUTF8(title)).get());
        model->connectView(view->asUnknown());
    }
    // Undoes SetUp in reverse order while model, view and recorder all still exist.
    void TearDown() override {
        model->disconnectView(view->asUnknown());
        model->removeObserver(recorder.get());
    }

    /** Rows given as a pattern: 'x' checked, 'o' unchecked, '-' disabled and unchecked, '+' disabled and
        checked. */
    void set(const char* pattern) {
        // Goes on to the end of the pattern and uses each item unchecked, so a pattern must not be
        // longer than the list; a shorter one leaves the remaining rows as they are.
        for (std::int32_t row = 0; pattern[row]; ++row) {
            ListViewItem* item = model->itemAt(row);
            // The items are changed directly and not through the model's editCell, so that the
            // recorder hears just what the press itself causes.
            item->setChecked(pattern[row] == 'x' || pattern[row] == '+');
            item->setEnabled(pattern[row] == 'x' || pattern[row] == 'o');
        }
    }
    // The reverse of set(): the same four signs, so the state before and after a press can be
    // compared as text.
    std::string pattern() const {
        std::string text;
        for (std::int32_t row = 0; row < model->countItems(); ++row) {
            const ListViewItem* item = model->itemAt(row);
            text += item->isEnabled() ? (item->isChecked() ? 'x' : 'o') : (item->isChecked() ? '+' : '-');
        }
        return text;
    }
    /** A press in the cell of row and column, by mouse with keys, or by key. */
    bool press(std::int32_t row, std::int32_t column, std::uint32_t keys, bool byMouse = true,
               IUnknown* target = nullptr) {
        // Columns are 50 wide: row 2 in column 3 gives the cell 150 40 200 60, and the press lands
        // 5 pixels inside its top left corner.
        const Rect cell(column * 50, row * kCellRowHeight, column * 50 + 50, (row + 1) * kCellRowHeight);
        const MouseEvent mouse =
            MouseEvent::make(MouseEvent::kDown, Point(cell.left + 5, cell.top + 5), kLeftButton | keys);
        const KeyEvent key;
        CellEditInfo info;
        // Without a target the press comes from the recording view. Another object can take its
        // place to show what happens when the view has no item view interface.
        info.view = target ? target : view->asUnknown();
        // Points to a local variable, so the rectangle is valid just during editCell; whatever is
        // to last longer has to copy it.
        info.rect = &cell;
        // Both events exist, but one is handed over. The keys are part of the mouse event, so they
        // have no effect on a press by key. The cast gives the two branches a common type.
        info.event = byMouse ? static_cast<const GUIEvent*>(&mouse) : &key;
        return model->editCell(ItemIndex::row(row), column, info);
    }

    static constexpr std::int32_t kTitle = 0, kCheck = 1, kEdit = 2, kSize = 3;
    ObjectRef<ListViewModel> model = makeRef<ListViewModel>();
    ObjectRef<RecordingItemView> view = makeRef<RecordingItemView>(6);
    ObjectRef<CellSignals> recorder = makeRef<CellSignals>();
};

// A press in the check column with the state of all rows before and after it. answer is the result
// of editCell, and signals and selected must match exactly, in their order.
struct CheckCase {
    const char* what;
    const char* before;
    std::int32_t row;
    std::uint32_t keys;
    bool byMouse;
    // Passed to setPlainCheckToggle: when it is true, a press inverts the one row whatever the
    // keys are.
    bool plain;
    bool answer;
    const char* after;
    std::vector<std::string> signals;
    std::vector<std::int64_t> selected;
};

std::ostream& operator<<(std::ostream& out, const CheckCase& c) { return out << c.what; }

class ListCheckPressTest : public ListCellEditTest, public ::testing::WithParamInterface<CheckCase> {};

// The toggle is set before the press, since the press reads it. Selection is compared in all
// cases, so one that selects a row by mistake fails too.
TEST_P(ListCheckPressTest, Press) {
    const auto& c = GetParam();
    set(c.before);
    model->setPlainCheckToggle(c.plain);
    EXPECT_EQ(press(c.row, kCheck, c.keys, c.byMouse), c.answer);
    view->handler = nullptr; // a swipe that began is not followed here
    EXPECT_EQ(pattern(), c.after);
    EXPECT_EQ(recorder->heard, c.signals);
    EXPECT_EQ(view->selected, c.selected);
}

// With 0x20 the inverse of the pressed row's state goes to all enabled rows. With 0x10 the row is
// inverted, the other enabled rows are cleared and the row is selected; a checked row pressed this
// way leaves none checked, as in "xoxooo". Both send one signal for the whole change. Disabled
// rows keep their state throughout, and pressing one is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListCheckPressTest,
    ::testing::Values(
        CheckCase{"check all skips disabled rows",
                  "o-oooo",
                  0,
                  0x20,
                  true,
                  false,
                  true,
                  "x-xxxx",
                  {"itemChecked()"},
                  {}},
        CheckCase{"check all from a checked row clears",
                  "x+xoxo",
                  2,
                  0x20,
                  true,
                  false,
                  true,
                  "o+oooo",
                  {"itemChecked()"},
                  {}},
        CheckCase{"check all from a checked row clears every row",
                  "xxxxxx",
                  1,
                  0x20,
                  true,
                  false,
                  true,
                  "oooooo",
                  {"itemChecked()"},
                  {}},
        CheckCase{"exclusive inverts the clicked row and clears the others",
                  "xoxooo",
                  2,
                  0x10,
                  true,
                  false,
                  true,
                  "oooooo",
                  {"itemChecked()"},
                  {2}},
        CheckCase{
            "exclusive checks one", "xoxoo+", 3, 0x10, true, false, true, "oooxo+", {"itemChecked()"}, {3}},
        CheckCase{"exclusive on unchecked rows checks the row",
                  "oooooo",
                  0,
                  0x10,
                  true,
                  false,
                  true,
                  "xooooo",
                  {"itemChecked()"},
                  {0}},
        CheckCase{"a key press inverts the row alone",
                  "oooooo",
                  4,
                  0,
                  false,
                  false,
                  true,
                  "ooooxo",
                  {"itemChecked(r4)", "itemModified(4)"},
                  {}},
        CheckCase{"plain toggle ignores the keys",
                  "oooooo",
                  1,
                  0x20,
                  true,
                  true,
                  true,
                  "oxoooo",
                  {"itemChecked(r1)", "itemModified(1)"},
                  {}},
        CheckCase{"a disabled row never changes", "o-oooo", 1, 0, false, false, false, "o-oooo", {}, {}},
        CheckCase{
            "a disabled row ignores check all", "o-oooo", 1, 0x20, true, false, false, "o-oooo", {}, {}},
        CheckCase{"a plain press starts a swipe on its row",
                  "oooooo",
                  3,
                  0,
                  true,
                  false,
                  true,
                  "oooxoo",
                  {"itemChecked(r3)", "itemModified(3)"},
                  {}}),
    test::CaseName());

// The recorder serves as a view that is no item view. Even a press by key, which starts no swipe,
// is refused then, and no row changes.
TEST_F(ListCellEditTest, CheckPressOnAViewWithoutItemViewFaceChangesNothing) {
    auto other = makeRef<CellSignals>();
    EXPECT_FALSE(press(0, kCheck, 0, false, other->asUnknown()));
    EXPECT_EQ(pattern(), "oooooo");
}

// A swipe as the row where it begins and the rows the pointer visits in turn.
struct SwipeCase {
    const char* what;
    const char* before;
    std::int32_t startRow;
    std::vector<std::int32_t> moves; // rows moved to; -1: below the last row
    const char* after;
};

std::ostream& operator<<(std::ostream& out, const SwipeCase& c) { return out << c.what; }

class ListCheckSwipeTest : public ListCellEditTest, public ::testing::WithParamInterface<SwipeCase> {};

TEST_P(ListCheckSwipeTest, Swipe) {
    const auto& c = GetParam();
    set(c.before);
    ASSERT_TRUE(press(c.startRow, kCheck, 0));
    // A press by mouse has to start a gesture, not just invert its row; without one the moves
    // below would have nothing to lead.
    ASSERT_TRUE(view->handler);
    for (const std::int32_t row : c.moves)
        view->moveTo(row < 0 ? 1000 : row * kCellRowHeight + 5);
    // Position 0 lies in row 0, yet the release changes nothing there: the case "upwards" ends
    // with row 0 still unchecked. Rows are set by moves alone.
    view->releaseAt(0);
    EXPECT_EQ(pattern(), c.after);
}

// The new state is fixed at the press as the inverse of the first row's and is given to the rows
// between that row and the pointer, including those jumped over: from 4 to 1 it sets 4, 3, 2 and
// 1. Coming back to 3 does not restore 1 and 2. A pointer below the rows finds none and is
// ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListCheckSwipeTest,
    ::testing::Values(SwipeCase{"upwards", "oooooo", 4, {1}, "oxxxxo"},
                      SwipeCase{"moving back keeps what was set", "oooooo", 4, {1, 3}, "oxxxxo"},
                      SwipeCase{"downwards clears from a checked row", "xxxxxx", 1, {2, 5}, "xooooo"},
                      SwipeCase{"a pointer off the rows sets nothing more", "oooooo", 2, {3, -1}, "ooxxoo"},
                      SwipeCase{"disabled rows are skipped", "o-o+oo", 0, {4}, "x-x+xo"}),
    test::CaseName());

TEST_F(ListCellEditTest, SwipeSignalsEachRowItChanges) {
    set("oxoooo");
    ASSERT_TRUE(press(0, kCheck, 0));
    // The pointer jumps from row 0 straight to row 2. Row 1 lies between them but is checked
    // already, so it sends no signal; rows 0 and 2 send two each.
    view->moveTo(2 * kCellRowHeight + 5);
    view->releaseAt(0);
    EXPECT_EQ(recorder->heard, (std::vector<std::string>{"itemChecked(r0)", "itemModified(0)",
                                                         "itemChecked(r2)", "itemModified(2)"}));
}

// Row 1 is disabled, which would stop a press in the check column. The edit mark inverts it all
// the same, turning '-' into '+', and asks the view to redraw that row.
TEST_F(ListCellEditTest, EditMarkByKeyInvertsAndRedrawsRegardlessOfEnabled) {
    set("o-oooo");
    EXPECT_TRUE(press(1, kEdit, 0, false));
    EXPECT_EQ(pattern(), "o+oooo");
    EXPECT_EQ(view->redrawn, std::vector<std::int64_t>{1});
    EXPECT_TRUE(recorder->heard.empty()) << "edit marks signal nothing";
}

// A swipe cannot run without an item view, so the press is refused before anything changes. The
// missing item is looked at earlier: row 9 is answered with true even for such a view, while the
// title column answers false.
TEST_F(ListCellEditTest, EditMarkByMouseWithoutItemViewIsRefused) {
    auto other = makeRef<CellSignals>();
    EXPECT_FALSE(press(1, kEdit, 0, true, other->asUnknown()));
    EXPECT_EQ(pattern(), "oooooo");
    EXPECT_TRUE(press(9, kEdit, 0, true, other->asUnknown())) << "no item: taken, nothing to do";
}

TEST_F(ListCellEditTest, EditMarkSwipeMarksTheCoveredRowsAndTellsTheView) {
    set("oxoooo");
    ASSERT_TRUE(press(1, kEdit, 0)); // the new state is the inverse of row 1's: unmarked
    // Covers rows 1 to 3. Row 1 was the only marked one and the gesture clears, so no mark
    // remains.
    view->moveTo(3 * kCellRowHeight + 5);
    EXPECT_EQ(pattern(), "oooooo");
    view->releaseAt(0);
    // The message goes to the view once the swipe is over, and it carries the news that the
    // signals of check boxes would give row by row.
    EXPECT_EQ(view->heard, std::vector<std::string>{"swipeEditDone"});

    view->heard.clear();
    ASSERT_TRUE(press(4, kEdit, 0)); // marking, across a disabled row
    // Disabled after the press and before the move, so the gesture meets the row in this state on
    // its way from 4 to 2.
    model->itemAt(3)->setEnabled(false);
    view->moveTo(2 * kCellRowHeight + 5);
    EXPECT_TRUE(model->itemAt(2)->isChecked());
    EXPECT_TRUE(model->itemAt(3)->isChecked()) << "the edit mark changes a disabled row";
    EXPECT_TRUE(model->itemAt(4)->isChecked());
    // Row 1 lies just outside the range from 2 to 4 and must stay unmarked.
    EXPECT_FALSE(model->itemAt(1)->isChecked());
    // releaseAt would end the gesture as completed, so it is taken out of the view and ended here
    // with the canceled flag set.
    ObjectRef<IMouseHandler> canceled = std::move(view->handler);
    canceled->end(MouseEvent::make(MouseEvent::kUp, Point(), 0), true);
    EXPECT_TRUE(view->heard.empty()) << "a canceled swipe says nothing";
}

// A press in a title or detail column changes nothing in the model. It is announced with the item,
// the column and the record, and the answer false leaves the press to the view, for instance to
// select the row.
TEST_F(ListCellEditTest, OtherColumnsSignalEditItemCellAndLeaveThePressToTheView) {
    struct Case {
        std::int32_t column;
        const char* id;
    };
    for (const Case& c : {Case{kTitle, "title"}, Case{kSize, "size"}}) {
        SCOPED_TRACE(c.id);
        recorder->heard.clear();
        // Dropped before each press, so that a record left from the column before cannot pass for
        // a new one.
        recorder->record = nullptr;
        EXPECT_FALSE(press(2, c.column, 0));
        ASSERT_EQ(recorder->heard, std::vector<std::string>{"editItemCell(r2)"});
        EXPECT_EQ(recorder->column, c.id);
        ASSERT_TRUE(recorder->record);
        // The record outlives the press that made it and reads its own copy of the cell.
        Variant rect;
        ASSERT_TRUE(recorder->record->getProperty(rect, "rect"));
        // The property comes as a boxed object; the cast gives null if it is of another type,
        // which is checked before it is used.
        auto* boxed = unknown_cast<Boxed::Rect>(rect.asUnknown());
        ASSERT_NE(boxed, nullptr);
        // Row 2 reaches from 2 * 20 = 40 to 60. The rectangle that press() filled in is gone by
        // now, so these numbers must come from a copy.
        EXPECT_EQ(boxed->getValue(), Rect(c.column * 50, 40, c.column * 50 + 50, 60));
    }
    recorder->heard.clear();
    EXPECT_FALSE(press(9, kTitle, 0)) << "no item";
    EXPECT_TRUE(recorder->heard.empty());
}

TEST_F(ListCellEditTest, ViewOptionsReachEveryConnectedView) {
    auto second = makeRef<RecordingItemView>(1);
    model->connectView(second->asUnknown());
    // The value needs more than 32 bits: cut to 32 it would be 2, so the comparisons also show
    // that the upper part gets through to the views and the clone.
    model->setViewOptions(0x300000002);
    EXPECT_EQ(view->viewType, 0x300000002);
    EXPECT_EQ(second->viewType, 0x300000002);
    EXPECT_EQ(model->getViewOptions(), 0x300000002);
    // clone hands out a reference that the caller owns, so it is adopted and not counted again.
    auto copy = adoptRef(static_cast<ListViewModel*>(model->clone()));
    EXPECT_EQ(copy->getViewOptions(), 0x300000002);
    // TearDown disconnects the fixture's view alone, so the second one has to be taken off here,
    // before it goes out of scope.
    model->disconnectView(second->asUnknown());
}

TEST_F(ListCellEditTest, TheCompanionReachesViewsThatAttachOrLeave) {
    // Sends a message from the view to those that observe it; the model hears it because
    // connectView has joined the two.
    auto say = [&](const char* id) {
        Message message{MutableCString(id)};
        view->signal(message);
    };
    say("viewAttached");
    EXPECT_TRUE(view->companions.empty()) << "no companion set";
    auto companion = makeRef<CellSignals>();
    model->setViewCompanion(companion->asUnknown());
    say("viewAttached");
    say("viewFocused");
    say("viewRemoved");
    // Three messages but two entries: attaching and removing both hand the companion to the view,
    // being focused does not. The first "viewAttached" came before a companion was set and left no
    // entry.
    EXPECT_EQ(view->companions, (std::vector<IUnknown*>{companion->asUnknown(), companion->asUnknown()}));
    auto copy = adoptRef(static_cast<ListViewModel*>(model->clone()));
    EXPECT_EQ(copy->getViewCompanion(), companion->asUnknown()) << "shared by clones";
}

} // namespace
} // namespace tz
