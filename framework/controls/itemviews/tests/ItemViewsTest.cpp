/*
 * Exercises the list, tree and column header views, the colour palette with its list model, and
 * the tree object, by driving the controllers through a test backend. A typical view test places a
 * view in a window, lets a recording model answer it, injects mouse or key events, runs a GUI
 * pass, and compares what the model was asked, told or given to draw. The shared fixture registers
 * the view classes before views are made and releases its views before unregistering them. Lists
 * without a visual style have rows 18 points high, which is where the coordinates in their tests
 * come from.
 */
#include "framework/controls/itemviews/ItemViews.h"
#include "framework/controls/itemviews/ColorPalette.h"
#include "framework/controls/itemviews/ItemView.h"
#include "framework/controls/itemviews/LayoutViews.h"
#include "framework/controls/itemviews/TreeObject.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/testing/StorageTesting.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/views/ColumnList.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/gui/views/testing/NamedImageTheme.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tz {
namespace {

/** An item source that records what its views ask and hear. Rows are kind 0; tree items are the nodes
    below (kind 1). */
class RecordingSource : public Implements<Object, IItemModel> {
public:
    struct Drawn {
        std::int64_t row;
        std::int32_t column;
        Rect rect;
        std::uint32_t state;
    };

    // The source adds itself as an observer of the view that connects to it, and that is how
    // `messages` fills. A view without an ISubject face is still logged, but nothing is heard from
    // it.
    void connectView(IUnknown* view) override {
        log.push_back("connect");
        if (auto subject = adoptRef(tz::queryInterface<ISubject>(view))) subject->addObserver(this);
    }
    // Mirrors connectView: the observer added there is taken off here, so the view has to make
    // both calls with the same object. Tests read the pair from `log`.
    void disconnectView(IUnknown* view) override {
        log.push_back("disconnect");
        if (auto subject = adoptRef(tz::queryInterface<ISubject>(view))) subject->removeObserver(this);
    }
    // Flattens a message to its ID followed by its arguments, each after one space, so that tests
    // can compare plain strings. "sortColumnChanged" with the arguments "title" and 1 becomes
    // "sortColumnChanged title 1". Arguments that are not strings are read as integers.
    void notify(ISubject*, IMessage& message) override {
        std::string text = message.getID().str();
        for (std::int32_t i = 0; i < message.getArgCount(); ++i) {
            const Variant& arg = message.getArg(i);
            text += " " + (arg.isString() ? arg.asString().toUTF8() : std::to_string(arg.asInt64()));
        }
        messages.push_back(text);
    }
    std::int32_t getItemCount() override { return count; }
    // Title and icon requests both note the row in `asked`, while drawCell does not. An empty
    // `asked` after a render therefore means that the view needed neither, because the model drew
    // the cells.
    bool getItemTitle(String& title, const ItemIndex& item) override {
        asked.insert(item.getRow());
        title = String::fromUTF8(("Row " + std::to_string(item.getRow())).c_str());
        return true;
    }
    IImage* getItemIcon(const ItemIndex& item) override {
        asked.insert(item.getRow());
        return nullptr;
    }
    // Records the cell before answering, so `drawn` also holds cells the model declines and leaves
    // to the view. The answer decides who draws: true means the model did, and the view then has
    // no need of the title.
    bool drawCell(const ItemIndex& item, std::int32_t column, const CellDrawInfo& info) override {
        drawn.push_back({item.getRow(), column, info.rect, info.state});
        drawnText = info.style.textColor;
        return drawsCells;
    }
    // The rectangle and the event come as pointers that may be null; a missing one leaves an empty
    // Rect or the class 0. Answering true takes the press away from the view, which then leaves
    // its selection alone, while false lets the normal click handling go on.
    bool editCell(const ItemIndex& item, std::int32_t column, const CellEditInfo& info) override {
        log.push_back("edit " + std::to_string(item.getRow()) + " " + std::to_string(column));
        editRect = info.rect ? *info.rect : Rect();
        editClass = info.event ? info.event->eventClass : 0;
        return takesEdits;
    }
    bool itemFocused(const ItemIndex& item) override {
        log.push_back("focus " + std::to_string(item.getRow()));
        return true;
    }
    bool openItem(const ItemIndex& item, std::int32_t) override {
        log.push_back("open " + std::to_string(item.getRow()));
        return true;
    }
    bool canRemoveItem(const ItemIndex&) override { return removable; }
    // Lowers `count` before returning, so the next getItemCount already reports one row fewer.
    // Rows are nothing but numbers here: with four rows, removing row 3 makes 3 an invalid row.
    bool removeItem(const ItemIndex& item) override {
        log.push_back("remove " + std::to_string(item.getRow()));
        --count;
        return true;
    }
    // Answers false and hands over nothing while `columns` is empty, which gives the view one cell
    // across its full width as column 0. Tests that want columns fill `columns` before they set
    // the model.
    bool provideColumns(IUnknown* receiver) override {
        auto columnReceiver = adoptRef(tz::queryInterface<IColumnReceiver>(receiver));
        if (!columns || !columnReceiver) return false;
        columnReceiver->setColumns(columns.get());
        return true;
    }

    std::int32_t count = 0;
    bool drawsCells = false;
    bool takesEdits = false;
    bool removable = false;
    ObjectRef<IColumnList> columns;
    std::vector<std::string> log;
    std::vector<std::string> messages;
    // Being a set, it counts repeated questions for a row once and yields the rows in ascending
    // order, so its contents can be compared directly with an expected run of rows.
    std::set<std::int64_t> asked;
    std::vector<Drawn> drawn;
    Rect editRect;
    std::int32_t editClass = 0;
    // Each offered cell overwrites this, so it holds the text colour of the last one.
    Color drawnText;
};

// The widths 30, 100 and 70 add up to 200, the width of the test views. The column borders
// therefore lie at 30, 130 and 200, and tests rely on these numbers for cell rectangles and header
// clicks.
ObjectRef<IColumnList> makeColumns() {
    ObjectRef<IColumnList> list = adoptRef(ZorvCreateColumnList());
    list->addColumn("icon", "", 30, 10);
    list->addColumn("title", "Title", 100, 20);
    list->addColumn("size", "Size", 70, 20);
    return list;
}

template <class T>
T* controlOf(IView* view) {
    // The host reference ends with this function, so the result is a plain pointer the caller does
    // not own: it is good only as long as the view keeps its controller. Null comes back if the
    // view has no controller host or its controller is not a T.
    auto host = adoptRef(tz::queryInterface<IViewControllerHost>(view));
    return host ? unknown_cast<T>(host->getController()) : nullptr;
}

// Only neighbouring cells of the same row are merged. Three rows of three cells give 0, 1, 2, but
// a row that is drawn, left and drawn again appears twice, so a test comparing the result also
// notices rows drawn out of order.
std::vector<std::int64_t> rowsOf(const std::vector<RecordingSource::Drawn>& drawn) {
    std::vector<std::int64_t> rows;
    for (const auto& d : drawn)
        if (rows.empty() || rows.back() != d.row) rows.push_back(d.row);
    return rows;
}

// Both ends are included, so range(0, 9) has ten rows; a last row below the first gives an empty
// vector.
std::vector<std::int64_t> range(std::int64_t first, std::int64_t last) {
    std::vector<std::int64_t> rows;
    for (std::int64_t r = first; r <= last; ++r)
        rows.push_back(r);
    return rows;
}

/** A list view of 200 x 180 points (ten rows of 18) at the window's corner. */
class ItemViewTest : public test::GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        // The column list's messages reach the views, which read them.
        ZorvSetMessageFactory([](const char* id) -> IMessage* { return new Message(MutableCString(id)); });
        // The classes have to be registered before a view is made from a class ID, as placeList
        // and the tree tests do.
        registerItemViews();
        window = makeWindow(Rect(0, 0, 300, 300));
        // Injected events and renderWindow address the window by this ID rather than by its
        // pointer.
        windowId = idOf(window.get());
        source = makeRef<RecordingSource>();
    }
    // The order matters: the child view and then the window give up their references while the
    // view classes are still registered and the base fixture is still up. The model in `source` is
    // not released here and lasts until the fixture itself is destroyed.
    void TearDown() override {
        view = nullptr;
        window = nullptr;
        unregisterItemViews();
        GUITest::TearDown();
    }
    // The count is set first, so the view meets its final size when it gets the model. The model
    // in turn is set before the view joins the window, which is why it hears "viewAttached".
    // Returns null if the class does not produce an ItemView, so callers assert the result before
    // using it.
    ItemView* placeList(std::int32_t count, const UID& classID = ListView::kClassID) {
        source->count = count;
        view = makeView(classID, Rect(0, 0, 200, 180));
        auto* list = controlOf<ItemView>(view.get());
        if (!list) return nullptr;
        list->setModel(source.get());
        window->addChild(view.get());
        gui.runPass();
        return list;
    }
    /** Draws the whole window again. */
    void render() {
        // Invalidating the full 300 x 300 window makes the pass draw rows that have not changed as
        // well. Without it, a test that cleared its records would find only what happened to be
        // stale.
        window->invalidate(Rect(0, 0, 300, 300));
        gui.runPass();
        ObjectRef<IBitmap> shown = adoptRef(backend->renderWindow(windowId));
        EXPECT_TRUE(shown);
    }
    // Runs a pass after the event, so whatever it caused has been handled before the next
    // statement checks it.
    void send(BackendEvent event) {
        backend->inject(std::move(event));
        gui.runPass();
    }
    // The release carries the modifier keys but no longer the left button, as the button is up by
    // then. A double click is one press with a click count of 2, not two presses in a row, so a
    // test passing 2 sends no single click before it.
    void click(Point at, std::uint32_t keys = 0, std::int32_t clicks = 1) {
        BackendEvent down = test::pressAt(windowId, at, keys | kLeftButton);
        down.mouse.clickCount = clicks;
        send(down);
        send(test::releaseAt(windowId, at, keys));
    }
    // Asks for items by index until the selection refuses one, so the rows come in the order the
    // selection holds them, not sorted.
    std::vector<std::int64_t> selectedRows(ItemView& list) {
        ObjectRef<IItemSelection> selection = adoptRef(list.getSelection());
        std::vector<std::int64_t> rows;
        ItemIndex item;
        for (std::int32_t i = 0; selection->getItem(item, i); ++i)
            rows.push_back(item.getRow());
        return rows;
    }

    ObjectRef<IView> window;
    WindowId windowId = 0;
    ObjectRef<RecordingSource> source;
    ObjectRef<IView> view;
};

// ---- visible rows -----------------------------------------------------------------------------------------

struct VisibleCase {
    const char* what;
    std::int32_t count;
    std::int32_t scroll;
    std::int64_t first;
    std::int64_t last; // below first: nothing drawn
};

// Combines the list fixture with the case table, so each case gets a fresh window, model and view.
class VisibleRows : public ItemViewTest, public ::testing::WithParamInterface<VisibleCase> {};

// Only the rows inside the drawn area are asked for, whatever the size of the list; counts a model gets
// wrong are clamped rather than trusted.
TEST_P(VisibleRows, OnlyRowsInsideTheViewAreAskedForAndDrawn) {
    const VisibleCase& c = GetParam();
    ItemView* list = placeList(c.count);
    ASSERT_TRUE(list);
    list->setScrollOffset(c.scroll);
    // placeList has already run a pass in which rows at the top were asked for and drawn. Clearing
    // only after the scroll leaves just the requests of the render below.
    source->asked.clear();
    source->drawn.clear();
    render();
    const std::vector<std::int64_t> expected =
        c.last >= c.first ? range(c.first, c.last) : std::vector<std::int64_t>{};
    EXPECT_EQ(rowsOf(source->drawn), expected);
    EXPECT_EQ(std::vector<std::int64_t>(source->asked.begin(), source->asked.end()), expected);
}

// With 18-point rows in 180 points, a scroll of 9 shows the content from 9 to 189, touching rows 0
// to 10. 100000 rows are 1800000 high, so the offset 1 << 30 is cut to 1799820, which is row
// 99990. The last case ends at row 9999999: the view takes ten million rows at most, and their
// 180000000 points still lie below 1 << 30.
INSTANTIATE_TEST_SUITE_P(
    ItemViews, VisibleRows,
    ::testing::Values(VisibleCase{"a thousand rows at the top", 1000, 0, 0, 9},
                      VisibleCase{"a thousand rows a page down", 1000, 180, 10, 19},
                      VisibleCase{"half rows at both edges", 1000, 9, 0, 10},
                      VisibleCase{"a hundred thousand rows past the end", 100000, 1 << 30, 99990, 99999},
                      VisibleCase{"three rows", 3, 0, 0, 2},
                      VisibleCase{"scrolling a short list stays put", 3, 500, 0, 2},
                      VisibleCase{"a negative count", -7, 0, 0, -1},
                      VisibleCase{"the largest count is cut", 0x7FFFFFFF, 1 << 30, 9999990, 9999999}),
    test::CaseName());

TEST_F(ItemViewTest, DrawCellReplacesTheIconAndTitleAndCellsFollowTheColumns) {
    source->columns = makeColumns();
    source->drawsCells = true;
    ItemView* list = placeList(3);
    ASSERT_TRUE(list);
    // The view uses the very list the model handed over, not a copy, so a width or sort change
    // made through one holder shows in the others.
    ASSERT_EQ(list->getColumns(), source->columns.get());
    source->drawn.clear();
    render();
    // Three rows of three columns are drawn row by row. Index 1 is thus the title cell of row 0,
    // and index 5 is row 1, column 2: from x 130 to 200 and from y 18 to 36.
    ASSERT_EQ(source->drawn.size(), 9u);
    EXPECT_EQ(source->drawn[0].rect, Rect(0, 0, 30, 18));
    EXPECT_EQ(source->drawn[1].rect, Rect(30, 0, 130, 18));
    EXPECT_EQ(source->drawn[5].rect, Rect(130, 18, 200, 36));
    EXPECT_TRUE(source->asked.empty()); // the model drew every cell itself
}

// The cells are drawn in the view's visual style: its back colour fills the view and its text colour
// reaches the model's cell drawing.
TEST_F(ItemViewTest, CellsTakeTheViewsVisualStyle) {
    // `drawsCells` stays false here. The model is still offered each cell first, and that offer is
    // what carries the style's text colour into `drawnText`.
    ItemView* list = placeList(2);
    ASSERT_TRUE(list);
    ObjectRef<IVisualStyle> style = adoptRef(ZorvCreateVisualStyle("cells"));
    ASSERT_TRUE(style);
    style->setColor("backcolor", Color(10, 200, 30));
    style->setColor("textcolor", Color(200, 10, 30));
    VariantData value;
    value.type = VariantData::kObject;
    value.object = reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(style.get()));
    ASSERT_TRUE(view->setProperty(kViewVisualStyle, value));
    render();
    EXPECT_EQ(source->drawnText, Color(200, 10, 30));
    ObjectRef<IBitmap> shown = adoptRef(backend->renderWindow(windowId));
    ASSERT_TRUE(shown);
    // Two rows end at y 36 and the view reaches down to 180, so this pixel belongs to the view but
    // to no row and shows the bare back colour.
    const Color below = shown->getPixel(100, 150); // under the two rows
    EXPECT_EQ(below.green, 200);
    EXPECT_EQ(below.red, 10);
}

// ---- tiles ------------------------------------------------------------------------------------------------

/** Ten items as tiles of 60 x 60 in the 200 x 180 list: three to a line (20 points left over), three lines
    and a third of one shown; laid out so by the view's visual style, as a skin does it. */
class TileTest : public ItemViewTest {
protected:
    /** With a tile of 0, rows of the height run across the view. */
    ListView* placeTiles(std::int32_t count = 10, Rect size = Rect(0, 0, 200, 180), std::int32_t tile = 60,
                         std::int32_t height = 60) {
        // Follows the same order as placeList, with the visual style set before the model and
        // before the view joins the window, so the first layout already uses the tile and line
        // sizes. The defaults give 200 / 60 = 3 tiles to a line and, for ten items, four lines.
        source->count = count;
        view = makeView(ListView::kClassID, size);
        auto* list = controlOf<ListView>(view.get());
        ObjectRef<IVisualStyle> style = adoptRef(ZorvCreateVisualStyle("tiles"));
        if (!list || !style) return nullptr;
        style->setMetric("viewtype", tile > 0 ? IListViewOptions::kTileView : IListViewOptions::kRowView);
        if (tile > 0) style->setMetric("tilewidth", static_cast<float>(tile));
        style->setMetric("rowheight", static_cast<float>(height));
        VariantData value;
        value.type = VariantData::kObject;
        value.object = reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(style.get()));
        view->setProperty(kViewVisualStyle, value);
        list->setModel(source.get());
        window->addChild(view.get());
        gui.runPass();
        return list;
    }
    // The point is in view coordinates, so the row found depends on the scroll offset. The -1
    // stands for a point where no item lies, which keeps the case tables to a single number.
    static std::int64_t rowAt(const ItemView& list, Point at) {
        ItemIndex item;
        return list.getRowAt(item, at) ? item.getRow() : -1;
    }
};

TEST_F(TileTest, TilesLieLineByLineAndAPointFindsItsTile) {
    ListView* list = placeTiles();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->tilesPerLine(), 3);
    struct Case {
        const char* what;
        std::int32_t scroll;
        Point at;
        std::int64_t row; // -1: none
    };
    const Case cases[] = {
        {"first tile", 0, Point(5, 5), 0},
        {"second tile of the first line", 0, Point(65, 5), 1},
        {"last tile of the second line", 0, Point(125, 65), 5},
        {"right of the last tile of a line", 0, Point(185, 5), -1},
        {"third line", 0, Point(65, 179), 7},
        {"scrolled by a line", 60, Point(5, 5), 3},
        {"past the last item of the last line", 60, Point(65, 125), -1},
        {"the last item", 60, Point(5, 125), 9},
    };
    for (const Case& c : cases) {
        list->setScrollOffset(c.scroll);
        // The case name is added to the failure text because the cases share one loop and one
        // assertion.
        EXPECT_EQ(rowAt(*list, c.at), c.row) << c.what;
    }
    list->setScrollOffset(1000); // four lines of 60 in 180: a line's scroll at most
    EXPECT_EQ(list->getScrollOffset(), 60);
    list->setScrollOffset(0);
    Rect rect;
    ASSERT_TRUE(list->getRowRect(rect, ItemIndex::row(4)));
    EXPECT_EQ(rect, Rect(60, 60, 120, 120));
    // Item 9 lies in the fourth line, from 180 to 240 in the content. The view shows only 180
    // points, so a scroll of 60 is needed to bring that line in whole.
    ASSERT_TRUE(list->makeItemVisible(ItemIndex::row(9)));
    EXPECT_EQ(list->getScrollOffset(), 60);
}

// A tile shows the model's first column as its picture and the second as the label below; the other
// columns are left out, and only the tiles of the lines shown are drawn.
TEST_F(TileTest, ATileDrawsThePictureAboveTheLabelForTheLinesShown) {
    source->columns = makeColumns();
    source->drawsCells = true;
    ListView* list = placeTiles();
    ASSERT_TRUE(list);
    source->drawn.clear();
    render();
    EXPECT_EQ(rowsOf(source->drawn), range(0, 8));
    std::vector<std::pair<std::int32_t, Rect>> ofFour;
    for (const auto& d : source->drawn)
        if (d.row == 4) ofFour.emplace_back(d.column, d.rect);
    // Tile 4 covers 60 to 120 both ways, and a margin of 2 leaves 62 to 118. The label takes the
    // bottom 16 points, from 102 to 118, and the picture gets the 40 above it. Column 2 has no
    // entry since a tile leaves it out.
    EXPECT_EQ(ofFour, (std::vector<std::pair<std::int32_t, Rect>>{{0, Rect(62, 62, 118, 102)},
                                                                  {1, Rect(62, 102, 118, 118)}}));
    // Back to rows: the full width again, ten rows of 60.
    list->setViewType(IListViewOptions::kRowView);
    // Zero means that the view is not in tiles; code dividing by the tiles per line has to allow
    // for it.
    EXPECT_EQ(list->tilesPerLine(), 0);
    Rect rect;
    ASSERT_TRUE(list->getRowRect(rect, ItemIndex::row(1)));
    EXPECT_EQ(rect, Rect(0, 60, 200, 120));
}

TEST_F(TileTest, ArrowKeysMoveByTileAndByLine) {
    ListView* list = placeTiles();
    ASSERT_TRUE(list);
    // Key events go to the focused view, so without this the arrows would not reach the list.
    ZorvSetFocusView(view.get());
    struct Step {
        std::int32_t key;
        std::int64_t focus;
    };
    // The steps build on each other. The first Down finds no focus and lands on item 0. Down adds
    // three, so 1 goes to 4 and 4 to 7; item 10 does not exist, and the focus stays on 7 rather
    // than jumping to the last item. Right and Left go on across line ends, as from 8 to 9 and
    // from 6 to 5.
    const Step steps[] = {
        {kKeyDown, 0},  {kKeyRight, 1}, {kKeyDown, 4},
        {kKeyDown, 7},  {kKeyDown, 7}, // the last line has no tile below
        {kKeyRight, 8}, {kKeyRight, 9}, {kKeyRight, 9},
        {kKeyUp, 6},    {kKeyLeft, 5},
    };
    for (const Step& step : steps) {
        send(test::keyInput(windowId, KeyEvent::kDown, step.key));
        ItemIndex focus;
        ASSERT_TRUE(list->getFocusItem(focus));
        EXPECT_EQ(focus.getRow(), step.focus) << "after key " << step.key;
    }
}

// Describes one view whose height is not a multiple of its line height, in tiles or in plain rows.
struct WholeLineCase {
    const char* what;
    std::int32_t count;
    Rect size;
    std::int32_t tile; // 0: rows across the view
    std::int32_t height;
};

class WholeLines : public TileTest, public ::testing::WithParamInterface<WholeLineCase> {};

// A view that is not a whole number of lines high: the wheel and the keys leave a whole line at the top,
// the last line whole below, with room under it at the end (the channel icon popup's grid cut its top
// line once scrolled to the end).
TEST_P(WholeLines, ScrollingShowsAWholeLineAtTheTop) {
    const WholeLineCase& c = GetParam();
    ListView* list = placeTiles(c.count, c.size, c.tile, c.height);
    ASSERT_TRUE(list);
    // tilesPerLine is 0 for plain rows, where a line holds one item, so it is raised to 1 before
    // it is used as a divisor.
    const std::int32_t perLine = std::max(1, list->tilesPerLine());
    // Rounds up, so a part-filled last line counts as a line: 19 items at three per line give (19
    // + 2) / 3 = 7.
    const std::int32_t lines = (c.count + perLine - 1) / perLine;
    const Point inside(c.size.width() / 2, c.size.height() / 2);
    // An offset that is a multiple of the line height puts the top edge of some line exactly at
    // the top of the view.
    const auto expectWholeTop = [&](const char* after) {
        EXPECT_EQ(list->getScrollOffset() % c.height, 0) << after;
    };
    for (std::int32_t turn = 0; turn < lines; ++turn) { // more turns than it takes to the end
        send(test::wheelAt(windowId, inside, WheelEvent::kDown));
        expectWholeTop("a wheel down");
    }
    // The wheel has stopped by now, so this is the largest offset it can reach, and the checks
    // below measure the other ways of scrolling against it.
    const std::int32_t end = list->getScrollOffset();
    EXPECT_LE(lines * c.height - end, c.size.height()) << "the last line shows whole at the end";
    send(test::wheelAt(windowId, inside, WheelEvent::kUp));
    expectWholeTop("a wheel up from the end");
    EXPECT_LT(list->getScrollOffset(), end);

    // Far past the content: setScrollOffset must cut it to the same whole-line end the wheel
    // reached, not to content height minus view height.
    list->setScrollOffset(1 << 30);
    EXPECT_EQ(list->getScrollOffset(), end) << "the end is where the wheel stops";
    list->setScrollOffset(0);
    ZorvSetFocusView(view.get());
    // Mixes jumps to both ends with page and single steps, since each may work out its offset
    // differently, and the top line has to be whole after each of them.
    for (std::int32_t key : {kKeyEnd, kKeyHome, kKeyPageDown, kKeyPageDown, kKeyUp}) {
        send(test::keyInput(windowId, KeyEvent::kDown, key));
        expectWholeTop("a key");
    }
    // One Down per line is enough to reach the last line from wherever the keys above left the
    // focus; presses beyond that keep it there.
    for (std::int32_t line = 0; line < lines; ++line) {
        send(test::keyInput(windowId, KeyEvent::kDown, kKeyDown));
        expectWholeTop("a line down");
        ItemIndex focus;
        Rect shown;
        ASSERT_TRUE(list->getFocusItem(focus));
        // The rectangle is relative to the view, with the scroll already taken off, so comparing
        // it with 0 and the view height tells whether the focused line is fully visible.
        ASSERT_TRUE(list->getRowRect(shown, focus));
        EXPECT_GE(shown.top, 0) << "the focus shows";
        EXPECT_LE(shown.bottom, c.size.height()) << "the focus shows";
    }
}

// In the first case 256 / 80 gives three tiles to a line and 19 items make 7 lines, 560 high. 560
// - 272 = 288 is no multiple of 80, so the end lies at 320 or beyond. In the second, 30 rows are
// 540 high, and 540 - 100 = 440 rounds up to 450, which is 25 rows.
INSTANTIATE_TEST_SUITE_P(
    ItemViews, WholeLines,
    ::testing::Values(WholeLineCase{"icon tiles of 80 in 272", 19, Rect(0, 0, 256, 272), 80, 80},
                      WholeLineCase{"rows of 18 in 100", 30, Rect(0, 0, 200, 100), 0, 18}),
    test::CaseName());

// ---- messages and selection -------------------------------------------------------------------------------

TEST_F(ItemViewTest, TheViewTellsItsModelWhatHappensToIt) {
    ItemView* list = placeList(5);
    ASSERT_TRUE(list);
    EXPECT_EQ(source->log, (std::vector<std::string>{"connect"}));
    ZorvSetFocusView(view.get());
    // y 20 is in row 1, which covers 18 to 36, hence the 1 in the log entries below.
    click(Point(10, 20));
    window->removeChild(view.get());
    gui.runPass();
    // Checked while the model is still connected. The messages come in the order of events:
    // joining the window, getting the focus, the click, and leaving the window.
    EXPECT_EQ(source->messages,
              (std::vector<std::string>{"viewAttached", "viewFocused", "selectionChanged", "viewRemoved"}));
    list->setModel(nullptr);
    // The model is offered the press first (editCell) and declines it here.
    EXPECT_EQ(source->log, (std::vector<std::string>{"connect", "edit 1 0", "focus 1", "disconnect"}));
}

// Clicks are played in order on a list of eight rows, and the table then gives the selection and
// the focus that remain.
struct SelectCase {
    const char* what;
    std::vector<std::pair<Point, std::uint32_t>> clicks; // where and the modifier keys
    std::vector<std::int64_t> selected;
    std::int64_t focus; // -1: none
};

class Selection : public ItemViewTest, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(Selection, ClicksWithModifiersSelect) {
    const SelectCase& c = GetParam();
    ItemView* list = placeList(8);
    ASSERT_TRUE(list);
    // The view keeps its selection and focus between clicks, so each click works on what the
    // previous one left.
    for (const auto& [at, keys] : c.clicks)
        click(at, keys);
    EXPECT_EQ(selectedRows(*list), c.selected);
    ItemIndex focus;
    EXPECT_EQ(list->getFocusItem(focus) ? focus.getRow() : -1, c.focus);
}

// Rows are 18 high, so y 20, 40 and 80 hit rows 1, 2 and 4, while y 170 is below the eight rows,
// which end at 144. The focus follows the last row clicked even when that click deselects it: in
// the command case row 2 leaves the selection and keeps the focus. A click below the rows clears
// the selection but not the focus.
INSTANTIATE_TEST_SUITE_P(
    ItemViews, Selection,
    ::testing::Values(SelectCase{"one click", {{{10, 40}, 0}}, {2}, 2},
                      SelectCase{"a second click moves", {{{10, 40}, 0}, {{10, 80}, 0}}, {4}, 4},
                      SelectCase{"command adds and removes",
                                 {{{10, 40}, 0}, {{10, 80}, kCommandKey}, {{10, 40}, kCommandKey}},
                                 {4},
                                 2},
                      SelectCase{
                          "shift selects a range", {{{10, 20}, 0}, {{10, 80}, kShiftKey}}, {1, 2, 3, 4}, 4},
                      SelectCase{"below the rows clears", {{{10, 40}, 0}, {{10, 170}, 0}}, {}, 2}),
    test::CaseName());

TEST_F(ItemViewTest, KeysMoveTheFocusOpenAndRemove) {
    ItemView* list = placeList(4);
    ASSERT_TRUE(list);
    // Delete acts only on what the model allows to go; with canRemoveItem answering false no
    // "remove" entry could be expected.
    source->removable = true;
    ZorvSetFocusView(view.get());
    send(test::keyInput(windowId, KeyEvent::kDown, kKeyDown));
    send(test::keyInput(windowId, KeyEvent::kDown, kKeyDown));
    send(test::keyInput(windowId, KeyEvent::kDown, kKeyEnd));
    send(test::keyInput(windowId, KeyEvent::kDown, kKeyDown)); // stays on the last row
    send(test::keyInput(windowId, KeyEvent::kDown, kKeyReturn));
    send(test::keyInput(windowId, KeyEvent::kDown, kKeyDelete));
    // The Down on the last row adds no second "focus 3", since the focus did not move. Keyboard
    // moves also leave no "edit" entries, unlike mouse presses.
    EXPECT_EQ(source->log,
              (std::vector<std::string>{"connect", "focus 0", "focus 1", "focus 3", "open 3", "remove 3"}));
    // The removed row no longer holds the focus or the selection.
    ItemIndex focus;
    // The model had four rows and now has three, so a focus or selection left on row 3 would name
    // a row that no longer exists.
    EXPECT_FALSE(list->getFocusItem(focus));
    EXPECT_TRUE(selectedRows(*list).empty());
}

TEST_F(ItemViewTest, ADoubleClickOpensAndAModelThatTakesTheEditKeepsTheSelection) {
    ItemView* list = placeList(4);
    ASSERT_TRUE(list);
    // y 30 is in row 1. The press counts as a double click, which opens the row and leaves it
    // selected; the last check in this test depends on that.
    click(Point(10, 30), 0, 2);
    EXPECT_EQ(source->log.back(), "open 1");
    source->takesEdits = true;
    click(Point(10, 60));
    // y 60 is in row 3, which covers 54 to 72. Without columns the cell is column 0 and as wide as
    // the view, hence the rectangle below.
    EXPECT_EQ(source->log.back(), "edit 3 0");
    EXPECT_EQ(source->editRect, Rect(0, 54, 200, 72));
    EXPECT_EQ(source->editClass, kMouseEvent);
    // The model took the press, so row 3 was not selected and row 1 from the double click remains.
    EXPECT_EQ(selectedRows(*list), (std::vector<std::int64_t>{1}));
}

TEST_F(ItemViewTest, RowsOutOfRangeAndOtherKindsAreRefused) {
    ItemView* list = placeList(3);
    ASSERT_TRUE(list);
    Rect rect;
    // With three rows the valid numbers are 0 to 2, so 3 tests the first one past the end and -1
    // the first one before the start. The null object after them is of a kind a list does not
    // select.
    EXPECT_FALSE(list->selectRow(ItemIndex::row(3), true));
    EXPECT_FALSE(list->selectRow(ItemIndex::row(-1), true));
    EXPECT_FALSE(list->selectItem(ItemIndex::object(nullptr), true));
    EXPECT_FALSE(list->getRowRect(rect, ItemIndex::row(100)));
    EXPECT_TRUE(list->selectRow(ItemIndex::row(2), true));
    // The model shrinks under the selection: the rows that went leave it.
    source->count = 1;
    Message update{MutableCString("updateColumns")};
    // Lowering `count` alone tells the view nothing. This message makes it compare its selection
    // with the model's new count, and row 2 is dropped because only row 0 is left.
    list->notify(nullptr, update);
    EXPECT_TRUE(selectedRows(*list).empty());
    // Draws once more so that the view also goes through a render with the shrunken model.
    render();
}

// Selecting everything of a huge list stops at the selection's limit instead of growing without bound.
TEST_F(ItemViewTest, SelectAllStopsAtTheSelectionLimit) {
    ItemView* list = placeList(0x7FFFFFFF);
    ASSERT_TRUE(list);
    list->selectAll(true);
    ObjectRef<IItemSelection> selection = adoptRef(list->getSelection());
    // The selection is filled up to its limit and no further, though the list has more rows than
    // that.
    EXPECT_EQ(static_cast<std::size_t>(selection->countItems()), ItemView::kMaxSelection);
    // Row 5000000 exists, as the later success shows; it is refused because the selection is full.
    // Dropping row 5 frees one place, and the same call then succeeds.
    EXPECT_FALSE(list->selectRow(ItemIndex::row(5'000'000), true));
    EXPECT_TRUE(list->selectRow(ItemIndex::row(5), false));
    EXPECT_TRUE(list->selectRow(ItemIndex::row(5'000'000), true));
    list->selectAll(false);
    EXPECT_TRUE(selectedRows(*list).empty());
}

// ---- columns ----------------------------------------------------------------------------------------------

TEST_F(ItemViewTest, HeaderClicksSortAndDragsResizeThroughTheColumnList) {
    source->columns = makeColumns();
    ItemView* list = placeList(3);
    ASSERT_TRUE(list);
    ObjectRef<IView> headerView = makeView(ColumnHeader::kClassID, Rect(0, 200, 200, 220));
    auto* header = controlOf<ColumnHeader>(headerView.get());
    ASSERT_TRUE(header);
    // The header and the list share one column list and otherwise know nothing of each other.
    // Clicks change that list, and the source, which observes only views connected to it, hears of
    // the change through the list view.
    header->setColumns(source->columns.get());
    window->addChild(headerView.get());
    gui.runPass();
    // Drops "viewAttached" and whatever else was heard while the views were set up, so the
    // comparison below starts with the first click.
    source->messages.clear();

    click(Point(60, 210));  // "title": ascending
    click(Point(60, 210));  // again: descending
    click(Point(160, 210)); // "size": ascending
    // x 60 lies in "title", from 30 to 130, and x 160 in "size", from 130 to 200. The number after
    // the column name is 0 for ascending and 1 for descending. A second click on the sorted column
    // turns it round, and a new column starts ascending again.
    EXPECT_EQ(source->messages,
              (std::vector<std::string>{"sortColumnChanged title 0", "sortColumnChanged title 1",
                                        "sortColumnChanged size 0"}));
    source->messages.clear();
    // x 129 is one point left of the border between "title" and "size" at 130, close enough to
    // take hold of the border. Moving 20 points to the right widens "title" from 100 to 120.
    send(test::pressAt(windowId, Point(129, 210)));
    send(test::moveTo(windowId, Point(149, 210)));
    send(test::releaseAt(windowId, Point(149, 210)));
    EXPECT_EQ(source->columns->getWidth(1), 120);
    EXPECT_EQ(source->columns->getSortColumn(), 2); // a drag does not sort
    EXPECT_EQ(source->messages, (std::vector<std::string>{"columnRectsChanged"}));
}

// ---- inline editing ---------------------------------------------------------------------------------------

TEST_F(ItemViewTest, AnInlineEditorLiesOverTheFocusRowUntilClosed) {
    ItemView* list = placeList(5);
    ASSERT_TRUE(list);
    // y 40 is in row 2. This click gives it the focus, and the editor is later placed over the
    // focused row.
    click(Point(10, 40));
    MouseEvent press = MouseEvent::make(MouseEvent::kDown, Point(10, 40), kLeftButton);
    KeyEvent key;
    // An event can start editing only if it is a press on a row. The key event fails by its kind,
    // and the press at y 170 by its place, as five rows end at 90.
    EXPECT_TRUE(list->acceptsEditorEvent(press));
    EXPECT_FALSE(list->acceptsEditorEvent(key));
    press.position = Point(10, 170); // below the rows
    EXPECT_FALSE(list->acceptsEditorEvent(press));

    ObjectRef<IView> editor = makeView(Rect(0, 0, 10, 10));
    ASSERT_TRUE(list->openEditor(editor.get(), true));
    EXPECT_EQ(editor->getParent(), view.get());
    // The editor's own 10 x 10 size is replaced by the rectangle of row 2, from 36 to 54 across
    // the whole view.
    EXPECT_EQ(editor->getSize(), Rect(0, 36, 200, 54));
    EXPECT_EQ(list->getEditor(), editor.get());
    list->closeEditor();
    // Closing only takes the editor out of the view; the test's own reference keeps it alive, so
    // its parent can still be checked.
    EXPECT_EQ(editor->getParent(), nullptr);
    EXPECT_EQ(list->getEditor(), nullptr);
}

// ---- tree view --------------------------------------------------------------------------------------------

/** A tree of plain objects: the root with two children, the first with one child. */
class TreeSource : public RecordingSource {
public:
    // Plain objects are enough, as the tree tells its items apart by their addresses alone.
    TreeSource() {
        for (auto& node : nodes)
            node = makeRef<Object>();
    }
    // The index names the node by its IUnknown pointer, so the node must live as long as the index
    // is used. `nodes` keeps them alive.
    static ItemIndex of(const ObjectRef<Object>& node) { return ItemIndex::object(node->asUnknown()); }
    bool getRootItem(ItemIndex& root) override {
        root = of(nodes[0]);
        return true;
    }
    bool hasSubItems(const ItemIndex& item) override { return !children(item).empty(); }
    bool getSubItems(IUnknown* receiver, const ItemIndex& item) override {
        auto items = adoptRef(tz::queryInterface<IItemReceiver>(receiver));
        if (!items) return false;
        for (const ItemIndex& child : children(item))
            items->addItem(child);
        return true;
    }
    // Holds the whole shape of the tree, and both hasSubItems and getSubItems use it, so the two
    // cannot disagree. Setting `grown` or `loops` changes the answers from the next question on;
    // the view is not told by that alone.
    std::vector<ItemIndex> children(const ItemIndex& item) const {
        if (item.getObject() == nodes[0]->asUnknown()) {
            if (grown) return {of(nodes[1]), of(nodes[2]), of(nodes[3])};
            return {of(nodes[1]), of(nodes[2])};
        }
        if (item.getObject() == nodes[1]->asUnknown()) return {of(nodes[3])};
        if (item.getObject() == nodes[3]->asUnknown() && loops) return {of(nodes[0])}; // back to the root
        return {};
    }
    ObjectRef<Object> nodes[4];
    bool loops = false;
    bool grown = false; // the root has nodes[3] as well
};

TEST_F(ItemViewTest, TreeRowsFollowExpansion) {
    auto tree = makeRef<TreeSource>();
    view = makeView(TreeView::kClassID, Rect(0, 0, 200, 180));
    auto* treeView = controlOf<TreeView>(view.get());
    ASSERT_TRUE(treeView);
    treeView->setModel(tree.get());
    window->addChild(view.get());
    gui.runPass();
    EXPECT_EQ(treeView->countRows(), 1);
    ItemIndex root;
    ASSERT_TRUE(treeView->getRootItem(root));
    // The middle of the first 18-point row, near its left edge. The root was collapsed, so this
    // click adds its two children to the one row.
    click(Point(10, 9)); // the expander left of the root's title
    EXPECT_EQ(treeView->countRows(), 3);
    EXPECT_TRUE(treeView->expandItem(root, true, 6)); // everything below as well
    // The rows are now the root, its first child, that child's own child and the second child.
    EXPECT_EQ(treeView->countRows(), 4);
    // Depth counts from the root at 0, so the grandchild is at 2.
    EXPECT_EQ(treeView->getItemDepth(TreeSource::of(tree->nodes[3])), 2);
    EXPECT_FALSE(treeView->expandItem(TreeSource::of(tree->nodes[2]), true, 0)); // a leaf
    // A model whose items lead back to the root shows each item once.
    tree->loops = true;
    // Expands again now that the deepest item names the root as its child. A view that followed
    // this would never finish; the row count stays at 4 because the root is already shown.
    EXPECT_TRUE(treeView->expandItem(root, true, 6));
    EXPECT_EQ(treeView->countRows(), 4);
    EXPECT_TRUE(treeView->expandItem(root, false, 0));
    EXPECT_EQ(treeView->countRows(), 1);
    render();
    // The view belongs to the fixture and outlives the local `tree`, so the model is taken off
    // while both still exist.
    treeView->setModel(nullptr);
}

TEST_F(ItemViewTest, ATreeWithoutARootRowStartsAtTheRootsItems) {
    auto tree = makeRef<TreeSource>();
    view = makeView(TreeView::kClassID, Rect(0, 0, 200, 180));
    auto* treeView = controlOf<TreeView>(view.get());
    ASSERT_TRUE(treeView);
    treeView->setModel(tree.get());
    treeView->setRootShown(false);
    window->addChild(view.get());
    gui.runPass();
    // With its own row hidden the root offers no expander to click, so it has to be expanded
    // without one for anything to show.
    EXPECT_EQ(treeView->countRows(), 2) << "the root's two items, the root expanded";
    EXPECT_EQ(treeView->getItemDepth(TreeSource::of(tree->nodes[1])), 0);
    ItemIndex root;
    ASSERT_TRUE(treeView->getRootItem(root));
    EXPECT_TRUE(treeView->expandItem(root, true, 6));
    EXPECT_EQ(treeView->countRows(), 3);
    // Depths count from the first level shown, so the same grandchild that is at 2 under a visible
    // root is at 1 here.
    EXPECT_EQ(treeView->getItemDepth(TreeSource::of(tree->nodes[3])), 1);
    treeView->setRootShown(true);
    // Showing the root adds just its own row; what was expanded before stays expanded.
    EXPECT_EQ(treeView->countRows(), 4);
    treeView->setModel(nullptr);
}

// ---- row icons --------------------------------------------------------------------------------------------

ObjectRef<IBitmap> solidImage(Color color) {
    // With one colour over the whole picture, a pixel read from the middle of a drawn icon
    // identifies the image whatever size the row scales it to.
    ObjectRef<IBitmap> bitmap = adoptRef(ZorvGetGraphicsHelper().createBitmap(16, 16, kBitmapARGB32, 1.0f));
    for (std::int32_t y = 0; y < 16; ++y)
        for (std::int32_t x = 0; x < 16; ++x)
            bitmap->setPixel(x, y, color);
    return bitmap;
}

/** Folders and files with or without an icon of their own: the rows of a list, or the items below a tree's
    root, a folder without icon. */
class IconSource : public RecordingSource {
public:
    struct Entry {
        bool folder;
        // Not owned: whoever builds the entries keeps the image alive for as long as the model may
        // be asked for it.
        IImage* icon;
    };
    // Makes one node per entry at the same index; entryOf relies on `nodes` and `entries` staying
    // parallel.
    explicit IconSource(std::vector<Entry> list) : entries(std::move(list)) {
        count = static_cast<std::int32_t>(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i)
            nodes.push_back(makeRef<Object>());
    }
    // Null means that the item has no entry. That covers a row out of range, an unknown object,
    // and the tree's root, which therefore has no icon of its own and counts as a folder only
    // through isRoot.
    const Entry* entryOf(const ItemIndex& item) const {
        if (item.kind == ItemIndex::kRow)
            return item.getRow() >= 0 && item.getRow() < count
                       ? &entries[static_cast<std::size_t>(item.getRow())]
                       : nullptr;
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (item.getObject() == nodes[i]->asUnknown()) return &entries[i];
        return nullptr;
    }
    bool isRoot(const ItemIndex& item) const {
        return item.kind == ItemIndex::kObject && item.getObject() == root->asUnknown();
    }
    bool getRootItem(ItemIndex& item) override {
        item = ItemIndex::object(root->asUnknown());
        return true;
    }
    // Folders claim to have sub-items although getSubItems gives them none. The claim is enough
    // for the tree to show an expander and to treat them as folders.
    bool hasSubItems(const ItemIndex& item) override {
        const Entry* entry = entryOf(item);
        return isRoot(item) || (entry && entry->folder);
    }
    bool getSubItems(IUnknown* receiver, const ItemIndex& item) override {
        auto items = adoptRef(tz::queryInterface<IItemReceiver>(receiver));
        if (!items || !isRoot(item)) return false;
        for (auto& node : nodes)
            items->addItem(ItemIndex::object(node->asUnknown()));
        return true;
    }
    IImage* getItemIcon(const ItemIndex& item) override {
        const Entry* entry = entryOf(item);
        return entry ? entry->icon : nullptr;
    }

    std::vector<Entry> entries;
    ObjectRef<Object> root = makeRef<Object>();
    std::vector<ObjectRef<Object>> nodes;
};

// A row shows the item's icon in a square at the start of its first cell; a folder without an icon of
// its own shows the theme's folder image (open while a tree shows it expanded), a file without one
// nothing. A tree draws the icons and its folders' expanders also when its model draws the cells, as a
// browser's does.
TEST_F(ItemViewTest, RowsShowTheirIconsAndFoldersWithoutOneTheThemesFolderImage) {
    const Color closed(220, 0, 0), open(0, 200, 0), own(0, 0, 230);
    // Declared outside the loop, because the entries hold only a plain pointer to it and each case
    // uses it again.
    const auto ownIcon = solidImage(own);
    struct Case {
        const char* name;
        UID view;
        bool modelDrawsCells;
        enum { kFolders, kNoFolders, kNone } theme; // kNone: the view has no theme of its own
        bool iconColumn; // the model's first column is "icon", which a tree indents whole
        // The colour at the centre of each row's icon square; none when it is none of the three.
        std::vector<std::optional<Color>> rows;
    };
    // The entries are, in order, a folder without an icon, a file without one, a folder with one
    // and a file with one. The tree's list puts the root in front, with the open image because the
    // root is expanded.
    const std::vector<std::optional<Color>> items{closed, std::nullopt, own, own};
    const std::vector<std::optional<Color>> tree{open, closed, std::nullopt, own, own};
    const Case cases[] = {
        {"list", ListView::kClassID, false, Case::kFolders, false, items},
        {"list of a theme without folder images",
         ListView::kClassID,
         false,
         Case::kNoFolders,
         false,
         {std::nullopt, std::nullopt, own, own}},
        // The built-in theme's closed folder is yellow in its middle.
        {"list of a view without a theme",
         ListView::kClassID,
         false,
         Case::kNone,
         false,
         {Color(232, 188, 80), std::nullopt, own, own}},
        {"tree", TreeView::kClassID, false, Case::kFolders, false, tree},
        {"tree whose model draws the cells", TreeView::kClassID, true, Case::kFolders, false, tree},
        {"tree with an icon column", TreeView::kClassID, false, Case::kFolders, true, tree},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = makeRef<IconSource>(std::vector<IconSource::Entry>{
            {true, nullptr}, {false, nullptr}, {true, ownIcon.get()}, {false, ownIcon.get()}});
        model->drawsCells = c.modelDrawsCells;
        if (c.iconColumn) {
            model->columns = adoptRef(ZorvCreateColumnList());
            model->columns->addColumn("icon", "", 24, 10);
            model->columns->addColumn("title", "Title", 150, 20);
        }
        view = makeView(c.view, Rect(0, 0, 200, 180));
        auto* itemView = controlOf<ItemView>(view.get());
        ASSERT_TRUE(itemView);
        auto theme = makeRef<test::NamedImageTheme>();
        if (c.theme == Case::kFolders) {
            // The theme finds its images under these names; in the case without folder images the
            // map stays empty, and the folder row must then show none of the three colours.
            theme->images["FolderIcon:normal"] = ObjectRef<IImage>(solidImage(closed).get());
            theme->images["FolderIcon:open"] = ObjectRef<IImage>(solidImage(open).get());
        }
        VariantData value;
        value.type = VariantData::kObject;
        value.object = reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(theme.get()));
        if (c.theme != Case::kNone) {
            ASSERT_TRUE(view->setProperty(kViewTheme, value));
        }
        itemView->setModel(model.get());
        window->addChild(view.get());
        gui.runPass();
        // From here to the end of the loop body this flag hides the vector of the same name
        // declared above.
        const bool tree = c.view == TreeView::kClassID;
        if (tree) {
            auto* treeView = controlOf<TreeView>(view.get());
            ItemIndex root;
            ASSERT_TRUE(treeView->getRootItem(root));
            // Expands the root alone, which gives its four entries as rows besides its own.
            ASSERT_TRUE(treeView->expandItem(root, true, 0));
        }
        // Stops the case on a wrong count, since the rows below are read by the index of the
        // expected colours.
        ASSERT_EQ(itemView->countRows(), static_cast<std::int32_t>(c.rows.size()));
        model->drawn.clear();
        render();
        ObjectRef<IBitmap> shown = adoptRef(backend->renderWindow(windowId));
        ASSERT_TRUE(shown);
        for (std::size_t row = 0; row < c.rows.size(); ++row) {
            SCOPED_TRACE("row " + std::to_string(row));
            const Rect cell = itemView->getCellRect(static_cast<std::int32_t>(row), 0);
            // Rows are 18 high and the icon square is as wide as the row is high, so its centre is
            // 9 points in from the cell's left and top.
            const Color centre = shown->getPixel(cell.left + 9, cell.top + 9);
            if (c.rows[row]) {
                EXPECT_EQ(centre, *c.rows[row]);
            } else {
                EXPECT_NE(centre, closed);
                EXPECT_NE(centre, open);
                EXPECT_NE(centre, own);
            }
            // A tree's folder rows show the expander left of the first cell, whoever draws the cell.
            if (tree) {
                // Row 0 is the root, so the entry for a tree row is one index lower. The root
                // itself always counts as a folder.
                const bool folder = row == 0 || model->entries[row - 1].folder;
                // The expander sits in the indent step just left of the first cell, so the sample
                // is taken relative to that cell and moves with the depth of the row.
                const Color mark =
                    shown->getPixel(cell.left - TreeView::kIndent + 8, cell.top + cell.height() / 2);
                EXPECT_EQ(mark == Color(90, 90, 96), folder);
            }
            // A model drawing the first cell gets it after the icon.
            if (c.modelDrawsCells)
                for (const auto& drawn : model->drawn)
                    if (drawn.column == 0 && drawn.rect.top == cell.top) {
                        // Cells are matched by their top edge because a tree's items are objects
                        // without a row number to compare. With an icon the model's cell starts at
                        // the row height plus a gap of 2, so 20 points further right; without one
                        // it starts at the cell's own edge.
                        EXPECT_EQ(drawn.rect.left, c.rows[row] ? cell.left + cell.height() + 2 : cell.left);
                    }
        }
        // Clears away this case's view before the next is made, so that two views never lie on top
        // of each other in the window and the local model is disconnected before it goes.
        window->removeChild(view.get());
        itemView->setModel(nullptr);
        view = nullptr;
    }
}

TEST_F(ItemViewTest, AnItemTheModelAnnouncesAfterTheViewIsShownAppears) {
    for (const char* notice : {"itemAdded", "changed"}) {
        SCOPED_TRACE(notice);
        auto tree = makeRef<TreeSource>();
        view = makeView(TreeView::kClassID, Rect(0, 0, 200, 180));
        auto* treeView = controlOf<TreeView>(view.get());
        ASSERT_TRUE(treeView);
        treeView->setModel(tree.get());
        window->addChild(view.get());
        gui.runPass();
        ItemIndex root;
        ASSERT_TRUE(treeView->getRootItem(root));
        ASSERT_TRUE(treeView->expandItem(root, true, 0));
        ASSERT_EQ(treeView->countRows(), 3);
        // The model has to give the new item before it announces it, as the view asks for the
        // sub-items again instead of trusting the message alone.
        tree->grown = true;
        Message message{MutableCString(notice), Variant(tree->nodes[3]->asUnknown())};
        tree->signal(message);
        // No pass runs in between, so the row count has to be right as soon as signal returns. The
        // first child is collapsed, so the new item shows only once, directly below the root.
        EXPECT_EQ(treeView->countRows(), 4);
        window->removeChild(view.get());
        treeView->setModel(nullptr);
    }
}

// ---- identifiers ------------------------------------------------------------------------------------------

// {2A2FBC77-…} is named both an item-view filter and the tree view's face: it is one face, the tree view's;
// the list view answers its options face {15929FBB-…} instead.
TEST_F(ItemViewTest, TheTreeViewFaceIsOneFaceOfTheTreeViewOnly) {
    EXPECT_EQ(ITreeView::iid,
              (UID{0x2A2FBC77, 0xCC72, 0x4DD8, 0xBE, 0x8A, 0x27, 0x6C, 0x1F, 0x54, 0x86, 0x35}));
    ObjectRef<IView> tree = makeView(TreeView::kClassID);
    ObjectRef<IView> list = makeView(ListView::kClassID);
    auto* treeControl = controlOf<TreeView>(tree.get());
    auto* listControl = controlOf<ListView>(list.get());
    ASSERT_TRUE(treeControl && listControl);
    EXPECT_TRUE(adoptRef(tz::queryInterface<ITreeView>(treeControl->asUnknown())));
    EXPECT_TRUE(adoptRef(tz::queryInterface<IItemView>(treeControl->asUnknown())));
    // A list must refuse the tree's face, since callers use the answer to tell the two kinds of
    // view apart.
    EXPECT_FALSE(adoptRef(tz::queryInterface<ITreeView>(listControl->asUnknown())));
    EXPECT_TRUE(adoptRef(tz::queryInterface<IListViewOptions>(listControl->asUnknown())));
}

// ---- palette and palette list model -----------------------------------------------------------------------

std::vector<std::uint32_t> colorsOf(const IColorPalette& palette) {
    std::vector<std::uint32_t> colors;
    std::uint32_t color = 0;
    for (std::int32_t i = 0; palette.getColorAt(color, i); ++i)
        colors.push_back(color);
    return colors;
}

TEST_F(ItemViewTest, APaletteHoldsAtMost4096ColoursAndRefusesBadRanges) {
    ObjectRef<IColorPalette> palette = adoptRef(createColorPalette());
    ASSERT_TRUE(palette);
    std::vector<std::uint32_t> many(5000, 0xFF102030u);
    // An insert that does not fit whole is cut and still succeeds: 4096 of the 5000 colours go in.
    // Only an insert into a full palette, as two lines below, reports failure.
    EXPECT_TRUE(palette->insertColors(many.data(), 5000, -1));
    EXPECT_EQ(palette->countColors(), IColorPalette::kMaxColors);
    EXPECT_FALSE(palette->insertColors(many.data(), 1, -1)); // full
    // A count of -1 means up to the end, so this keeps the first three colours.
    EXPECT_TRUE(palette->removeColors(3, -1));
    // Colours are packed with red in the lowest byte and alpha in the highest, so this value is
    // opaque red and 0xFFFF0000 is blue.
    const std::uint32_t red = 0xFF0000FFu;
    const std::uint32_t blue = 0xFFFF0000u;
    EXPECT_TRUE(palette->insertColors(&red, 1, 1));
    EXPECT_TRUE(palette->insertColors(&blue, 1, 99)); // past the end appends
    EXPECT_EQ(colorsOf(*palette),
              (std::vector<std::uint32_t>{0xFF102030u, red, 0xFF102030u, 0xFF102030u, blue}));
    EXPECT_FALSE(palette->insertColors(nullptr, 1, -1));
    EXPECT_FALSE(palette->insertColors(&red, -1, -1));
    EXPECT_FALSE(palette->removeColors(-1, 1));
    // Five colours are left, so index 5 is the first invalid start. A start out of range is
    // refused, whereas a count that reaches too far is cut, as the removal of 100 below shows.
    EXPECT_FALSE(palette->removeColors(5, 1));
    EXPECT_EQ(palette->indexOf(blue), 4);
    EXPECT_EQ(palette->getColor(1), red);
    // An index out of range reads as 0, which cannot be told from a stored 0; getColorAt reports
    // the difference through its result.
    EXPECT_EQ(palette->getColor(77), 0u);
    std::uint32_t next = 0;
    EXPECT_TRUE(palette->getNextColor(next, red));
    EXPECT_EQ(next, 0xFF102030u);
    EXPECT_TRUE(palette->removeColors(1, 100)); // to the end
    EXPECT_EQ(palette->countColors(), 1);
}

// A palette style takes its colours from the image "colors", a pixel a colour line by line, before its
// colour list; without the image (or with one of no pixels) the list gives them.
TEST_F(ItemViewTest, APaletteStyleReadsItsColoursFromItsImageElseFromItsList) {
    // Builds a style with two list colours and, unless the width is negative, an image in which
    // red grows with x and green with y. Each pixel is thus different, and the order in which they
    // are read shows in the result.
    const auto styleWith = [](std::int32_t width, std::int32_t height) {
        ObjectRef<IVisualStyle> style = adoptRef(ZorvCreateVisualStyle("palette"));
        style->setMetric("maxcount", 4);
        style->setColor("color0", Color(1, 2, 3));
        style->setColor("color1", Color(4, 5, 6));
        if (width >= 0) {
            auto image = adoptRef(ZorvGetGraphicsHelper().createBitmap(width, height, kBitmapARGB32, 1.0f));
            for (std::int32_t y = 0; y < height; ++y)
                for (std::int32_t x = 0; x < width; ++x)
                    image->setPixel(
                        x, y, Color(static_cast<std::uint8_t>(10 * x), static_cast<std::uint8_t>(10 * y), 0));
            style->setObject("colors", image.get());
        }
        return style;
    };
    // Packs a pixel as the palette does, with blue at 0 and full alpha: word(10, 0) is 0xFF00000A.
    const auto word = [](std::uint8_t r, std::uint8_t g) { return 0xFF000000u | std::uint32_t{g} << 8 | r; };
    struct Case {
        const char* what;
        std::int32_t width, height; // -1: no image
        std::vector<std::uint32_t> colors;
    };
    // The 2 x 3 image has six pixels, but the style's maximum is 4, so the third line is never
    // reached. In the last case only two list colours exist and the palette holds just these two,
    // not four.
    const Case cases[] = {
        {"a 3 x 1 image", 3, 1, {word(0, 0), word(10, 0), word(20, 0)}},
        {"line by line, cut at the most the style allows",
         2,
         3,
         {word(0, 0), word(10, 0), word(0, 10), word(10, 10)}},
        {"no image: the colour list", -1, 0, {0xFF030201u, 0xFF060504u}},
    };
    for (const Case& c : cases) {
        ObjectRef<IColorPalette> palette = adoptRef(createColorPalette());
        ASSERT_TRUE(palette);
        EXPECT_TRUE(palette->initFromStyle(styleWith(c.width, c.height).get()));
        EXPECT_EQ(colorsOf(*palette), c.colors) << c.what;
    }
}

/** Records the messages of a subject. */
class Listener : public Object {
public:
    void notify(ISubject*, IMessage& message) override { heard.push_back(message.getID().str()); }
    std::vector<std::string> heard;
};

TEST_F(ItemViewTest, ThePaletteListModelFollowsTheListViewsFocusAndThePalette) {
    ObjectRef<IColorPalette> palette = adoptRef(createColorPalette());
    const std::uint32_t colors[] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
    palette->insertColors(colors, 3, -1);
    void* out = nullptr;
    ASSERT_EQ(ZorvGetPlugInManager().createInstance(kPaletteListModelClass, IPaletteListModel::iid, &out),
              kResultOk);
    // The pointer was asked for by this interface's identifier, which is what makes the cast from
    // void* right. The new reference it brings is taken over, not added to.
    ObjectRef<IPaletteListModel> model = adoptRef(static_cast<IPaletteListModel*>(out));
    model->attach(palette.get(), nullptr, nullptr);
    auto listener = makeRef<Listener>();
    auto subject = adoptRef(tz::queryInterface<ISubject>(model.get()));
    subject->addObserver(listener.get());

    view = makeView(ListView::kClassID, Rect(0, 0, 200, 180));
    auto* list = controlOf<ItemView>(view.get());
    // The queried reference lasts only for this statement; `model` keeps the object alive for the
    // rest of the test.
    list->setModel(adoptRef(tz::queryInterface<IItemModel>(model.get())).get());
    window->addChild(view.get());
    gui.runPass();
    EXPECT_EQ(list->countRows(), 3);
    // y 27 is the middle of row 1, the second colour.
    click(Point(10, 27));
    EXPECT_EQ(model->getFocusIndex(), 1);
    std::uint32_t focused = 0;
    EXPECT_TRUE(model->getFocusedColor(focused));
    EXPECT_EQ(focused, 0xFF00FF00u);

    EXPECT_TRUE(model->appendColor(0xFF123456u));
    // The appended colour takes the focus at index 3. Removing it leaves three colours, and the
    // focus falls back to the new last one, 2.
    EXPECT_EQ(model->getFocusIndex(), 3);
    EXPECT_EQ(list->countRows(), 4);
    EXPECT_TRUE(model->removeFocusedColor());
    EXPECT_EQ(model->getFocusIndex(), 2);
    palette->removeColors(0, -1); // emptied from outside
    // The palette is changed directly, not through the model, so the model has to hear of it and
    // give up a focus that no longer names a colour.
    EXPECT_EQ(model->getFocusIndex(), -1);
    EXPECT_EQ(list->countRows(), 0);
    EXPECT_FALSE(model->setFocusedColor(0));
    // One message each for the click, the append, the removal and the emptying. The
    // setFocusedColor call that failed for want of a focus adds none.
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"focusColorChanged", "focusColorChanged",
                                                         "focusColorChanged", "focusColorChanged"}));
    subject->removeObserver(listener.get());
    list->setModel(nullptr);
}

// The empty entry ("no colour") is a row after the colours, never a colour of the palette.
TEST_F(ItemViewTest, ThePaletteListModelsEmptyEntryIsARowOfItsOwn) {
    ObjectRef<IColorPalette> palette = adoptRef(createColorPalette());
    const std::uint32_t colors[] = {0xFF0000FFu, 0xFF00FF00u};
    palette->insertColors(colors, 2, -1);
    void* out = nullptr;
    ASSERT_EQ(ZorvGetPlugInManager().createInstance(kPaletteListModelClass, IPaletteListModel::iid, &out),
              kResultOk);
    ObjectRef<IPaletteListModel> model = adoptRef(static_cast<IPaletteListModel*>(out));
    auto rows = adoptRef(tz::queryInterface<IItemModel>(model.get()));
    model->attach(palette.get(), nullptr, nullptr);
    model->showEmptyEntry(true);
    // Two colours and the empty entry, which takes the index after the last colour, here 2.
    EXPECT_EQ(rows->getItemCount(), 3);
    model->setFocusIndex(2);
    // Starts from a value other than 0, so the 0 read below must have been written by the call.
    std::uint32_t focused = 0xFFFFFFFFu;
    EXPECT_TRUE(model->getFocusedColor(focused));
    EXPECT_EQ(focused, 0u);
    // The empty entry can have the focus, but there is no palette colour behind it to remove or to
    // change.
    EXPECT_FALSE(model->removeFocusedColor());
    EXPECT_FALSE(model->setFocusedColor(0xFF123456u));
    EXPECT_TRUE(model->appendColor(0xFF123456u)); // after the colours, before the empty entry
    // Index 2 was the empty entry before; now it is the new colour, and the empty entry has moved
    // on to 3.
    EXPECT_EQ(model->getFocusIndex(), 2);
    EXPECT_EQ(rows->getItemCount(), 4);
    model->setFocusIndex(3);
    model->showEmptyEntry(false);
    EXPECT_EQ(rows->getItemCount(), 3);
    // Hiding the entry takes away the row that had the focus, so the focus is lost instead of
    // moving to a colour.
    EXPECT_EQ(model->getFocusIndex(), -1);
    EXPECT_EQ(palette->countColors(), 3);
}

// ---- tree object ------------------------------------------------------------------------------------------

/** Nodes "root" > "a" > ("c", "d"), "root" > "b", as plain objects with names; "a" may be named otherwise. */
class Nodes : public Implements<Object, ITreeNodeSource> {
public:
    // The folder name must differ from the other four, since both nodes and their children are
    // looked up by name and the first match wins.
    explicit Nodes(const char* folder = "a") {
        for (const char* name : {"root", folder, "b", "c", "d"}) {
            nodes.push_back(makeRef<Object>());
            names.push_back(name);
        }
    }
    // Null for an unknown name. The pointer is borrowed from `nodes`, so it is good while this
    // object lives.
    IUnknown* node(const char* name) const {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return nodes[i]->asUnknown();
        return nullptr;
    }
    std::string getNodeName(IUnknown* n) override {
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i]->asUnknown() == n) return names[i];
        return {};
    }
    bool getNodeTitle(String& title, IUnknown* n) override {
        title = String::fromUTF8(getNodeName(n).c_str());
        return true;
    }
    // Stops as soon as the receiver refuses an item and passes the refusal on. Nodes without
    // children also answer false. Index 1 is used instead of "a" because that folder may have
    // another name.
    bool getSubNodes(IUnknown* n, IItemReceiver& receiver) override {
        asked++;
        const std::string name = getNodeName(n);
        if (name == "root")
            return receiver.addItem(ItemIndex::object(node(names[1].c_str()))) &&
                   receiver.addItem(ItemIndex::object(node("b")));
        if (name == names[1])
            return receiver.addItem(ItemIndex::object(node("c"))) &&
                   receiver.addItem(ItemIndex::object(node("d")));
        return false;
    }
    std::vector<ObjectRef<Object>> nodes;
    std::vector<std::string> names;
    int asked = 0;
};

// Turns a missing item into a text, so a failed search shows as "(none)" in a comparison instead
// of being dereferenced.
std::string nameOf(Nodes& nodes, ITreeItem* item) {
    return item ? nodes.getNodeName(item->getNode()) : "(none)";
}

TEST_F(ItemViewTest, TheTreeObjectIsMadeByItsClassForItsOwnFaceIdentifier) {
    // The face and the class are two identifiers; the face's does not end in the class's last bytes.
    EXPECT_EQ(ITreeObject::iid,
              UID(0xE966B291, 0xE37C, 0x424F, 0xAD, 0x56, 0xB2, 0x81, 0x3B, 0x0B, 0xB9, 0x45));
    EXPECT_EQ(kTreeObjectClass,
              UID(0xFF1CCF29, 0x0AD3, 0x4D48, 0xA9, 0x67, 0x72, 0x71, 0x8B, 0xAD, 0x31, 0xB0));
    void* out = nullptr;
    ASSERT_EQ(ZorvGetPlugInManager().createInstance(kTreeObjectClass, ITreeObject::iid, &out), kResultOk);
    EXPECT_TRUE(adoptRef(static_cast<ITreeObject*>(out)));
}

TEST_F(ItemViewTest, TreeItemsFindResolveSaveNavigateInsertAndRemove) {
    void* out = nullptr;
    ASSERT_EQ(ZorvGetPlugInManager().createInstance(kTreeObjectClass, ITreeObject::iid, &out), kResultOk);
    ObjectRef<ITreeObject> tree = adoptRef(static_cast<ITreeObject*>(out));
    auto nodes = makeRef<Nodes>();
    tree->setNodeSource(nodes.get());
    ITreeItem* root = tree->setRootNode(nodes->node("root"));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->countSubItems(), 0); // made on expansion
    // Without permission to expand, the search sees only items already made, and there are none
    // yet. With true it opens the folders on its way, which makes the items for "a", "b", "c" and
    // "d". The path starts below the root and does not name it.
    EXPECT_EQ(root->findByPath("a/c", false), nullptr);
    ITreeItem* c = root->findByPath("a/c", true);
    EXPECT_EQ(nameOf(*nodes, c), "c");
    EXPECT_EQ(root->findByPath("a/C", true), nullptr); // names compare exactly
    // Without kDeep only the direct sub-items are searched, and "d" is one level further down.
    EXPECT_EQ(root->findItem(nodes->node("d"), 0), nullptr);
    EXPECT_EQ(nameOf(*nodes, root->findItem(nodes->node("d"), ITreeItem::kDeep)), "d");
    ITreeItem* a = root->findItem(nodes->node("a"), 0);
    EXPECT_TRUE(a->getState() & ITreeItem::kExpanded);

    // Rows shown: root, a, c, d, b.
    EXPECT_EQ(nameOf(*nodes, root->navigate(1, 5)), "a");
    // Counts over the rows as shown: from "a" the third step passes "c" and "d" and lands on "b".
    // Steps beyond either end stop at the last or first row.
    EXPECT_EQ(nameOf(*nodes, a->navigate(3, 5)), "b");
    EXPECT_EQ(nameOf(*nodes, a->navigate(99, 5)), "b");
    EXPECT_EQ(nameOf(*nodes, root->navigate(-1, 5)), "root");

    ObjectRef<IUnknown> saved = adoptRef(root->saveExpansion());
    a->setExpanded(false);
    // With "a" collapsed its children are no longer rows, so the next one is "b". This proves the
    // collapse took effect before the saved state is put back.
    EXPECT_EQ(nameOf(*nodes, a->navigate(1, 5)), "b");
    EXPECT_TRUE(root->restoreExpansion(saved.get()));
    EXPECT_TRUE(a->getState() & ITreeItem::kExpanded);
    EXPECT_FALSE(root->restoreExpansion(nodes->asUnknown())); // not a saved expansion

    auto extra = makeRef<Object>();
    ITreeItem* inserted = root->insertSubItem(extra->asUnknown(), 0);
    ASSERT_TRUE(inserted);
    EXPECT_EQ(root->getSubItem(0), inserted);
    EXPECT_TRUE(inserted->remove());
    // The root has no parent to be taken out of, so it refuses.
    EXPECT_FALSE(root->remove());
    EXPECT_TRUE(a->remove());
    // The inserted item and "a" are gone, which leaves "b". "c" went with its parent, as the deep
    // search below shows.
    EXPECT_EQ(root->countSubItems(), 1);
    EXPECT_EQ(root->findItem(nodes->node("c"), ITreeItem::kDeep), nullptr);
    // `nodes` is declared after `tree` and so gives up its reference first; the tree is detached
    // from its source before that.
    tree->setNodeSource(nullptr);
}

// Views name tree items by their address: a word that is not one of the tree's items is never followed.
TEST_F(ItemViewTest, ATreeObjectShownInATreeViewIgnoresForeignItems) {
    auto object = makeRef<TreeObject>();
    auto nodes = makeRef<Nodes>();
    object->setNodeSource(nodes.get());
    object->setRootNode(nodes->node("root"));
    // Hides the fixture's `source` for this test, which uses the tree object itself as the model.
    IItemModel& source = *object;
    auto stranger = makeRef<Object>();
    String title;
    // The stranger is a valid object but not an item of this tree, so it must be turned down by
    // comparing addresses, without treating it as a tree item.
    EXPECT_FALSE(source.hasSubItems(ItemIndex::object(stranger->asUnknown())));
    EXPECT_FALSE(source.getItemTitle(title, ItemIndex::object(stranger->asUnknown())));
    EXPECT_EQ(source.getItemNode(ItemIndex::row(0)), nullptr);

    view = makeView(TreeView::kClassID, Rect(0, 0, 200, 180));
    auto* treeView = controlOf<TreeView>(view.get());
    treeView->setModel(&source);
    window->addChild(view.get());
    gui.runPass();
    ItemIndex root;
    ASSERT_TRUE(treeView->getRootItem(root));
    EXPECT_TRUE(treeView->expandItem(root, true, 6));
    EXPECT_EQ(treeView->countRows(), 5); // root, a, c, d, b
    render();
    treeView->setModel(nullptr);
    object->setNodeSource(nullptr);
}

/** The paths a tree keeps expanded, as its saved expansion gives them, joined by " ". */
std::string expandedPaths(ITreeItem& root) {
    auto saved = adoptRef(root.saveExpansion());
    Attributes list;
    Object* state = unknown_cast<Object>(saved.get());
    if (!state || !state->save(Storage(list))) return "(none)";
    std::string paths;
    for (std::int32_t i = 0; i < list.countAttributes(); ++i) {
        String path;
        if (!getStoredText(list.valueAt(i), path)) return "(not a text)";
        paths += (paths.empty() ? "" : " ") + path.toUTF8();
    }
    return paths;
}

TEST_F(ItemViewTest, ExpandedFoldersAreExpandedAfterAReloadThroughXml) {
    // The XML archive types a saved path of digits as a number (a folder may well be called "2024"), and an
    // element keeps one value per attribute name, so every path needs a name of its own.
    const struct {
        const char* folder; // the name of the folder with sub-folders
        // Must list the paths in the order in which the tree saves them, parents first, since the
        // joined texts are compared. A parent may not be left out, because searching for "a/c"
        // expands "a" as well.
        std::vector<const char*> expanded;
    } cases[] = {
        {"2024", {"2024"}},
        {"1.5", {"1.5"}},
        {"-12", {"-12"}},
        {"007", {"007"}},
        {"a", {"a", "a/c", "a/d", "b"}},
        {"007", {"007", "007/d", "b"}},
    };
    for (const auto& c : cases) {
        auto nodes = makeRef<Nodes>(c.folder);
        auto before = makeRef<TreeObject>();
        before->setNodeSource(nodes.get());
        ITreeItem* top = before->setRootNode(nodes->node("root"));
        std::string expected;
        for (const char* path : c.expanded) {
            // The search expands the folders above the item but not the item itself, hence the
            // separate setExpanded. This also works for "a/c" and the like, which have no
            // sub-items.
            ITreeItem* folder = top->findByPath(path, true);
            ASSERT_TRUE(folder) << path;
            folder->setExpanded(true);
            expected += (expected.empty() ? "" : " ") + std::string(path);
        }
        SCOPED_TRACE(expected);
        ASSERT_EQ(expandedPaths(*top), expected);
        ObjectRef<IUnknown> saved = adoptRef(top->saveExpansion());

        auto after = makeRef<TreeObject>();
        after->setNodeSource(nodes.get());
        ITreeItem* root = after->setRootNode(nodes->node("root"));
        // Serves as an empty object of the right kind for the XML to be read into. Its contents
        // can then only come from the reload.
        ObjectRef<IUnknown> reloaded = adoptRef(root->saveExpansion()); // nothing expanded yet
        Object* from = unknown_cast<Object>(saved.get());
        Object* into = unknown_cast<Object>(reloaded.get());
        ASSERT_TRUE(from && into);
        ASSERT_TRUE(test::reloadThroughXml(*from, *into));
        ASSERT_TRUE(root->restoreExpansion(reloaded.get()));
        // The second tree was built anew, so paths matching the first tree's can only have come
        // through the XML.
        EXPECT_EQ(expandedPaths(*root), expected);
        before->setNodeSource(nullptr);
        after->setNodeSource(nullptr);
    }
}

TEST_F(ItemViewTest, AStoredExpansionReadsEveryPathItsDocumentHolds) {
    const struct {
        const char* what;
        // A path is stored under "expanded", with a plain number added for the further ones. Names
        // such as "expandedAll" or "expanded1x" merely begin alike and must be skipped, even when
        // their value would be a valid path.
        const char* document;
        const char* expanded;
    } cases[] = {
        {"one path, as stores have always held it", R"(<Record expanded="a"/>)", "a"},
        {"several paths", R"(<Record expanded="a" expanded1="a/c" expanded2="b"/>)", "a a/c b"},
        {"other entries are no paths", R"(<Record expanded="a" expandedAll="b" expanded1x="a/c" level="3"/>)",
         "a"},
        {"no paths", R"(<Record/>)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto nodes = makeRef<Nodes>();
        auto tree = makeRef<TreeObject>();
        tree->setNodeSource(nodes.get());
        ITreeItem* root = tree->setRootNode(nodes->node("root"));
        ObjectRef<IUnknown> state = adoptRef(root->saveExpansion());
        Object* object = unknown_cast<Object>(state.get());
        ASSERT_TRUE(object);
        auto stream = test::streamOf(c.document);
        XmlArchive archive(*stream);
        ASSERT_TRUE(archive.loadInstance("Record", *object));
        // Restoring succeeds for a document without paths as well; the tree then simply has
        // nothing expanded.
        ASSERT_TRUE(root->restoreExpansion(state.get()));
        EXPECT_EQ(expandedPaths(*root), c.expanded);
        tree->setNodeSource(nullptr);
    }
}

// The tree view's rows and their expansion come from the tree object it is given, while its model (the
// owner's tree model) still answers titles; the tree items keep the expansion, so a restored one shows.
TEST_F(ItemViewTest, ATreeObjectGivesTheRowsAndKeepsTheirExpansion) {
    auto object = makeRef<TreeObject>();
    auto nodes = makeRef<Nodes>();
    object->setNodeSource(nodes.get());
    ITreeItem* rootItem = object->setRootNode(nodes->node("root"));
    auto model = makeRef<TreeSource>(); // a structure of its own, which the tree object replaces
    auto delegate = makeRef<Object>();

    view = makeView(TreeView::kClassID, Rect(0, 0, 200, 180));
    auto* treeView = controlOf<TreeView>(view.get());
    ASSERT_TRUE(treeView);
    treeView->setModel(model.get());
    window->addChild(view.get());
    gui.runPass();
    auto face = adoptRef(tz::queryInterface<ITreeView>(treeView->asUnknown()));
    ASSERT_TRUE(face);
    // From here on the rows come from the tree object. The model stays set and takes over again
    // once the tree object is withdrawn.
    face->setTreeObject(object->asUnknown(), delegate->asUnknown());
    EXPECT_EQ(treeView->getTreeObject(), object->asUnknown());
    EXPECT_EQ(treeView->getDelegate(), delegate->asUnknown());

    ItemIndex root;
    ASSERT_TRUE(treeView->getRootItem(root));
    // The view names rows by the tree items themselves, not by the nodes behind them, so the
    // address is compared with the item's.
    EXPECT_EQ(root.getObject(), static_cast<IUnknown*>(rootItem));
    EXPECT_EQ(treeView->countRows(), 1);
    click(Point(10, 9));                 // the expander of the root row
    EXPECT_EQ(treeView->countRows(), 3); // root, a, b
    EXPECT_TRUE(rootItem->getState() & ITreeItem::kExpanded) << "the view's expansion reaches the item";

    EXPECT_TRUE(treeView->expandItem(root, true, 6));
    EXPECT_EQ(treeView->countRows(), 5); // root, a, c, d, b
    ITreeItem* a = rootItem->findItem(nodes->node("a"), 0);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->getState() & ITreeItem::kExpanded);
    ObjectRef<IUnknown> saved = adoptRef(rootItem->saveExpansion());
    a->setExpanded(false); // as the owner does to keep an expansion across a rename
    // Changing the item directly does not go through the view, so it has to be told to build its
    // rows again.
    treeView->reload();
    EXPECT_EQ(treeView->countRows(), 3) << "the item's own expansion is what the view shows";
    EXPECT_TRUE(rootItem->restoreExpansion(saved.get()));
    treeView->reload();
    EXPECT_EQ(treeView->countRows(), 5) << "and so is a restored one";
    render();

    struct Case {
        const char* what;
        IUnknown* tree;
        std::int32_t rows; // with the model's own root expanded: its root and two sub-items
    };
    const Case refused[] = {
        {"no tree object", nullptr, 3},
        {"an object that is no tree", delegate->asUnknown(), 3},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        // Null and an object that is no tree have the same effect: the earlier tree object and
        // delegate are both let go, so neither is still in use by the view when the locals are
        // destroyed.
        face->setTreeObject(c.tree, nullptr);
        EXPECT_EQ(treeView->getTreeObject(), nullptr);
        EXPECT_EQ(treeView->getDelegate(), nullptr);
        ASSERT_TRUE(treeView->getRootItem(root));
        EXPECT_EQ(root.getObject(), model->nodes[0]->asUnknown()) << "the model gives the rows again";
        EXPECT_TRUE(treeView->expandItem(root, true, 0));
        EXPECT_EQ(treeView->countRows(), c.rows);
    }
    treeView->setModel(nullptr);
    object->setNodeSource(nullptr);
}

} // namespace
} // namespace tz
