/*
 * Drives an edit view and its mouse handlers inside a small window and checks what reaches the
 * tools, the model, the scripts and the platform services. The fixture joins an editor, a model
 * extension with three boxes and one view; recording tools, hooks and drop handlers write into one
 * call log, which tests clear before the step of interest and then compare in order. Events go in
 * two ways: straight to the view's methods, or injected into the backend and handed out by a gui
 * pass, which also moves the pointer that the view asks about later. A press runs through
 * createMouseHandler, begin, track and end, and the view counts as busy until end. Tests that
 * replace shared services or settings put them back before they finish.
 */
#include "library/editing/view/EditView.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "framework/application/actions/ActionExecuter.h"
#include "framework/application/app/FrameworkServices.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/core/BoxedGeometry.h"
#include "framework/controls/core/PopupSelector.h"
#include "library/editing/model/EditModel.h"
#include "library/editing/model/testing/EditTesting.h"
#include "library/editing/tools/ToolBar.h"
#include "library/editing/tools/testing/ToolTesting.h"
#include "library/editing/view/EditHandler.h"
#include "library/editing/view/EditorComponent.h"
#include "platform/base/Counted.h"
#include "platform/gui/services/Desktop.h"
#include "platform/gui/services/Help.h"
#include "platform/gui/views/DragDrop.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/Tooltip.h"
#include "platform/gui/views/WindowFlag.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "platform/gui/views/testing/GUITestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tz {
namespace {

using CallLog = std::vector<std::string>;
using test::ItemA;

/** Boxes at fixed places; deleting releases them, as a document lets go of deleted items. */
class Boxes : public EditModelExtension {
public:
    // Three boxes of 10 by 10 stand in one row with gaps of 10 between them: Point(5, 5) hits box
    // 0, Point(25, 5) hits box 1, and Point(15, 5) falls into a gap and hits none. The tests count
    // on these numbers and on the list order, since they name the boxes by index.
    explicit Boxes(CallLog& log) : log(log) {
        for (Rect r : {Rect(0, 0, 10, 10), Rect(20, 0, 30, 10), Rect(40, 0, 50, 10)})
            items.push_back({makeRef<ItemA>(), r});
    }
    bool attachView(EditModelView&) override { return true; }
    // Keeps a plain pointer to the model's selection. selectItemsInRect and deleteSelected use it
    // without a null check, so this has to be called before either of them.
    void attachSelection(Selection& s) override { selection = &s; }
    // The first box in list order that holds the point wins, which matters once a test appends
    // boxes that overlap. A point in no box gives null.
    ObjectRef<Object> findItem(EditModelView&, Point p) override {
        for (auto& [item, r] : items)
            if (r.contains(p)) return item;
        return nullptr;
    }
    // Items are matched by address alone. An object that is not one of the boxes gives false and
    // leaves size untouched, but it is called before the search, so it must be a live object even
    // then.
    bool getItemSize(Rect& size, EditModelView&, Object* item) override {
        (void)item->getTypeInfo(); // reads the item, as a document would
        for (auto& [held, r] : items)
            if (held.get() == item) {
                size = r;
                return true;
            }
        return false;
    }
    bool selectItemsInRect(EditModelView&, const Rect& band) override {
        bool any = false;
        // The box is copied before intersect, so the stored rectangle cannot be changed by the
        // test. select stands before "|| any" because the other order would stop selecting after
        // the first hit.
        for (auto& [item, r] : items)
            if (Rect(r).intersect(band) && !selection->isSelected(item.get()))
                any = selection->select(item.get()) || any;
        log.push_back("selectItemsInRect");
        return any;
    }
    bool deleteSelected() override {
        log.push_back("deleteSelected");
        bool any = false;
        // erase returns the entry after the removed one, so the iterator moves on by itself then
        // and is advanced by hand only for boxes that stay. The selection is read here but not
        // changed; unselecting the deleted items is left to the caller.
        for (auto it = items.begin(); it != items.end();)
            if (selection->isSelected(it->first.get())) {
                it = items.erase(it);
                any = true;
            } else
                ++it;
        return any;
    }
    bool canSelect(Object*) override { return true; }
    bool setFocusItem(Object*, EditModelView*) override {
        log.push_back("setFocusItem");
        return true;
    }
    bool deleteItem(Object* item) override {
        log.push_back("deleteItem");
        // Returns straight after the erase, since the loop's iterator is no longer valid then. An
        // item that is not in the list gives false, though the call is logged either way.
        for (auto it = items.begin(); it != items.end(); ++it)
            if (it->first.get() == item) {
                items.erase(it);
                return true;
            }
        return false;
    }
    // Hands out a borrowed pointer that lasts as long as something holds the item, which may be no
    // longer than its entry here. An index past the end throws, so a wrong number fails the test
    // loudly.
    Object* at(std::size_t index) { return items.at(index).first.get(); }

    CallLog& log;
    Selection* selection = nullptr;
    // These are owning references: erasing an entry gives up the one held here, so a deleted box
    // can really go away and a pointer left behind in the selection would matter.
    std::vector<std::pair<ObjectRef<ItemA>, Rect>> items;
};

/** Writes its calls; makes the model's handlers by its mode. */
class RecordingTool : public EditTool {
public:
    enum Makes { none, band, eraser };
    // The name goes in front of each log line, which is how two tools in one test are told apart.
    // With the default mode the tool declines to make a handler, and the view then has to supply
    // its own.
    RecordingTool(const char* name, CallLog& log, Makes makes = none)
        : EditTool(name, String(name)), log(log), makes(makes) {}
    void onAttached(EditToolView&, bool state) override { note(state ? "attached" : "detached"); }
    // Unlike the other pointer calls, entering is also passed to the base tool. The note is
    // written first, so whatever the base call causes is logged after "enter".
    void onMouseEnter(EditToolView& view, const MouseEvent& event) override {
        note("enter");
        EditTool::onMouseEnter(view, event);
    }
    void onMouseMove(EditToolView&, const MouseEvent&) override { note("move"); }
    void onMouseLeave(EditToolView&, const MouseEvent&) override { note("leave"); }
    // A tool may leave the press to the model: the band mode returns the model's selection
    // handler, the eraser mode its eraser. The call is logged before the choice, so a press that
    // yields no handler is recorded as well.
    ObjectRef<IMouseHandler> createEditHandler(EditToolView& view, const MouseEvent& event) override {
        note("createEditHandler");
        // The cast holds because the tools in these tests are only ever set on an EditView.
        auto& editView = static_cast<EditView&>(view);
        EditModel* model = editView.getEditModel();
        ObjectRef<Object> made;
        if (makes == band) made = model->drawSelection(editView, event, String());
        if (makes == eraser) made = model->dragEraser(editView, event);
        // The model returns a plain Object, so the pointer goes to EditHandler first and from
        // there to the mouse interface. A null result stays null and is not cast.
        return made ? ObjectRef<IMouseHandler>(static_cast<EditHandler*>(made.get())) : nullptr;
    }
    void note(const char* what) { log.push_back(std::string(getName()) + " " + what); }
    CallLog& log;
    Makes makes;
};

// Owns the editor, the boxes, the window and the view's native side. The view itself is a plain
// pointer kept alive by native, so it must not be used after native is released.
class EditViewTest : public test::GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        // Created before the editor and reset after it in TearDown, so the scope covers the
        // editor's whole life, its construction and destruction included.
        changed = std::make_unique<test::ChangedMessageScope>();
        editor = makeRef<EditorComponent>(String("Editor"));
        boxes = makeRef<Boxes>(log);
        // The extension joins the model before the view is built, and the first test checks that
        // the view then has it too.
        editor->getEditModel().addExtension(boxes);
        window = makeWindow(Rect(0, 0, 400, 300));
        // The view sits at the window's origin, so view and window coordinates are the same
        // numbers. Several tests pass one point to the view and inject the same point for the
        // window.
        view = new EditView(editor.get(), Rect(0, 0, 200, 100));
        native = adoptRef(view->getView());
        // Adding the native view to the window attaches it, and only an attached view appears in
        // its editor's list of views.
        window->addChild(native.get());
    }
    void TearDown() override {
        // The view leaves the window first, while its editor and boxes still exist. The editor and
        // the window follow, and the message scope goes last before the base fixture shuts down.
        window->removeChild(native.get());
        native = nullptr;
        boxes = nullptr;
        editor = nullptr;
        window = nullptr;
        changed.reset();
        GUITest::TearDown();
    }
    /** A tool bar of an arrow and a pen of two modes, the editor holding copies of both. */
    ObjectRef<ToolBar> arrowAndPenBar() {
        auto bar = makeRef<ToolBar>();
        for (const auto& tool : {test::makeTool("arrow"), test::makeTool("pen", {"line", "curve"})}) {
            // The bar keeps the tool itself while the collection gets a clone, so the two are
            // separate objects that correspond by position and name. clone returns an owned
            // reference, hence adoptRef.
            bar->addTool(*tool);
            editor->getToolCollection().addTool(
                ObjectRef<EditTool>(adoptRef(static_cast<EditTool*>(tool->clone()))));
        }
        bar->attachCollection(editor->getToolCollection());
        return bar;
    }
    // The left button is held unless a test says otherwise, even for enter, leave and release
    // events.
    static MouseEvent event(std::int32_t type, Point at, std::uint32_t keys = kLeftButton) {
        return MouseEvent::make(type, at, keys);
    }
    /** A press at from, moves to each point, a release at the last. */
    void drag(Point from, std::vector<Point> moves, std::uint32_t keys = kLeftButton, bool cancel = false) {
        // The press is used twice, once to ask for the handler and once to begin it, as both steps
        // need the same point and keys.
        ObjectRef<IMouseHandler> handler =
            adoptRef(view->createMouseHandler(event(MouseEvent::kDown, from, keys)));
        // In a helper an ASSERT only leaves the helper. The calling test goes on after a missing
        // handler, and its own checks then fail as well.
        ASSERT_NE(handler, nullptr);
        handler->begin(event(MouseEvent::kDown, from, keys));
        for (Point p : moves)
            handler->track(event(MouseEvent::kMove, p, keys), 1);
        // Without any moves the release happens where the press was. The cancel flag goes to the
        // handler unchanged.
        handler->end(event(MouseEvent::kUp, moves.empty() ? from : moves.back(), keys), cancel);
    }
    Selection& selection() { return editor->getEditModel().getSelection(); }

    std::unique_ptr<test::ChangedMessageScope> changed;
    CallLog log;
    ObjectRef<EditorComponent> editor;
    ObjectRef<Boxes> boxes;
    ObjectRef<IView> window;
    // Borrowed from native, which holds the reference that keeps the control alive.
    EditView* view = nullptr;
    ObjectRef<IView> native;
};

// Building a view with an editor is not enough to join it: the view in the window has index 0 in
// the editor's list, while the fresh one, never added to a window, has -1.
TEST_F(EditViewTest, NewViewActivatesAlwaysOnlyAndJoinsItsEditorOnAttach) {
    auto fresh = new EditView(editor.get());
    ObjectRef<IView> freshNative = adoptRef(fresh->getView());
    EXPECT_EQ(fresh->getState(), EditView::kActivateAlways);
    EXPECT_EQ(editor->getEditViews().index(view), 0);
    EXPECT_EQ(editor->getEditViews().index(fresh), -1) << "not attached yet";
    EXPECT_EQ(view->getViewExtensions().count(), 1) << "the model's extension joined the view";

    auto counter = makeRef<test::SignalCounter>();
    fresh->addObserver(counter.get());
    // freshNative holds the last reference, so letting it go destroys the view at once. After this
    // line fresh points to nothing and must not be touched.
    freshNative = nullptr;
    EXPECT_EQ(counter->destroyed, 1) << "observers hear the view go";
}

// Follows one press with a tool that makes no handler. The view still returns a handler of its
// own, marks itself busy and keeps pointer events away from the tool until end. Only a view
// without any tool leaves the press unhandled.
TEST_F(EditViewTest, PointerRoutingAndTheNullHandlersPress) {
    auto arrow = makeRef<RecordingTool>("arrow", log);
    view->setTool(arrow.get());
    auto enter = event(MouseEvent::kEnter, Point(5, 5));
    EXPECT_TRUE(view->onMouseEnter(enter));
    EXPECT_TRUE(view->hasState(EditView::kPointerInside));

    log.clear();
    ObjectRef<IMouseHandler> handler =
        adoptRef(view->createMouseHandler(event(MouseEvent::kDown, Point(5, 5))));
    ASSERT_NE(handler, nullptr);
    // The tool sees the pointer once before it is asked for a handler and once again afterwards,
    // so what it shows fits the place of the press.
    EXPECT_EQ(log, (CallLog{"arrow move", "arrow createEditHandler", "arrow move"}));
    EXPECT_EQ(handler->getFlags(), 0x30u | 0x4u | 0x8u);
    EXPECT_TRUE(view->hasState(EditView::kHandlerActive));

    log.clear();
    auto move = event(MouseEvent::kMove, Point(6, 6));
    auto leave = event(MouseEvent::kLeave, Point(6, 6));
    EXPECT_TRUE(view->onMouseMove(move));
    EXPECT_TRUE(view->onMouseLeave(leave));
    EXPECT_TRUE(log.empty()) << "a running handler shuts out enter, move and leave";
    // The leave was swallowed together with the tool's call, so the view still counts the pointer
    // as inside while the handler runs.
    EXPECT_TRUE(view->hasState(EditView::kPointerInside));

    // begin adds nothing to the log, so the single move checked below comes from the release.
    handler->begin(event(MouseEvent::kDown, Point(5, 5)));
    handler->end(event(MouseEvent::kUp, Point(7, 7)), false);
    EXPECT_EQ(log, (CallLog{"arrow move"})) << "the release gives the tool the last event";
    EXPECT_FALSE(view->hasState(EditView::kHandlerActive));

    view->setTool(nullptr);
    EXPECT_EQ(view->createMouseHandler(event(MouseEvent::kDown, Point())), nullptr) << "no tool: not handled";
}

// A tool change under the pointer has a fixed order: the old tool is left and detached before the
// new one is attached and entered. The new tool thus never gets an enter before it knows its view.
TEST_F(EditViewTest, SetToolWhileInsideLeavesTheOldAndEntersTheNew) {
    auto arrow = makeRef<RecordingTool>("arrow", log);
    auto pen = makeRef<RecordingTool>("pen", log);
    view->setTool(arrow.get());
    auto enter = event(MouseEvent::kEnter, Point(5, 5));
    view->onMouseEnter(enter);
    log.clear();
    view->setTool(pen.get());
    EXPECT_EQ(log, (CallLog{"arrow leave", "arrow detached", "pen attached", "pen enter"}));

    auto modeTool = makeRef<RecordingTool>("inner", log);
    auto mode = makeRef<EditToolMode>();
    mode->setHandler(modeTool);
    auto outer = makeRef<RecordingTool>("outer", log);
    outer->addMode(mode);
    // The mode has to be active before the tool is set, because the view is expected to take the
    // mode's own tool, "inner", instead of the tool it was given.
    outer->setActiveMode(mode.get());
    view->setTool(outer.get());
    EXPECT_EQ(view->getTool(), modeTool.get()) << "the active mode's own tool acts";
}

/** Writes where it saw the pointer come and go; offers help over the view. */
class PointerTool : public EditTool {
public:
    PointerTool(const char* name, CallLog& log) : EditTool(name, String(name)), log(log) {}
    // Position is part of the log line, so a tool called with a stale or zero point shows up as a
    // wrong text, for example "enter 0,0" instead of "enter 30,40".
    void onMouseEnter(EditToolView&, const MouseEvent& event) override { note("enter", event.position); }
    void onMouseLeave(EditToolView&, const MouseEvent& event) override { note("leave", event.position); }
    ObjectRef<IUnknown> findHelp(EditToolView&, const MouseEvent&) override { return help; }
    void note(const char* what, Point at) {
        log.push_back(std::string(getName()) + " " + what + " " + std::to_string(at.x) + "," +
                      std::to_string(at.y));
    }
    CallLog& log;
    ObjectRef<IUnknown> help;
};

// When a tool is replaced there is no event at hand, so the view has to find the pointer itself.
// Both the old and the new tool must be given that real position.
TEST_F(EditViewTest, ToolsSeeThePointerWhereItIsAndGiveTheHelpShown) {
    auto arrow = makeRef<PointerTool>("arrow", log);
    auto pen = makeRef<PointerTool>("pen", log);
    view->setTool(arrow.get());
    auto enter = event(MouseEvent::kEnter, Point(30, 40));
    view->onMouseEnter(enter);
    // The direct enter call only tells the view that the pointer is inside. The injected move puts
    // the platform's pointer at the same place, where setTool looks for it.
    backend->inject(test::mouseInput(idOf(window), MouseEvent::kMove, Point(30, 40)));
    gui.runPass();
    ASSERT_TRUE(view->hasState(EditView::kPointerInside));
    log.clear();
    view->setTool(pen.get());
    EXPECT_EQ(log, (CallLog{"arrow leave 30,40", "pen enter 30,40"}));

    IHelpManager& help = ZorvGetHelpManager();
    // Help mode belongs to a shared manager, so it is switched off again at the end of the test.
    help.setHelpMode(true);
    ObjectRef<IHelpInformation> information = createGuiObject<IHelpInformation>(kHelpInformationClass);
    ASSERT_TRUE(information);
    pen->help = ObjectRef<IUnknown>(information.get());
    auto move = event(MouseEvent::kMove, Point(31, 40));
    // The move lets the view ask the tool for help and show it. The check compares addresses, so
    // it must be the very object the tool offered.
    view->onMouseMove(move);
    EXPECT_EQ(help.getShownInformation(), information.get());
    auto leave = event(MouseEvent::kLeave, Point(31, 40));
    view->onMouseLeave(leave);
    EXPECT_EQ(help.getShownInformation(), nullptr) << "leaving clears the help";
    help.setHelpMode(false);
}

/** Writes where each move it sees is and which keys it carries. */
class MoveTool : public EditTool {
public:
    explicit MoveTool(CallLog& log) : EditTool("mover", String("mover")), log(log) {}
    void onMouseMove(EditToolView&, const MouseEvent& event) override {
        // The keys are written as a plain number so that the log proves which modifiers the tool
        // was given, not just that it was called.
        log.push_back("move " + std::to_string(event.position.x) + "," + std::to_string(event.position.y) +
                      " keys " + std::to_string(event.keys) + " source " + std::to_string(event.inputSource));
    }
    CallLog& log;
};

// The enter event carried the left button, but the pointer's state now is Shift and Command
// without a button. The expected 24 is exactly those two keys (8 + 16), so the view must have read
// the current state and not reused the last event.
TEST_F(EditViewTest, AShownSelectionShowsTheToolThePointerWithTheKeysHeldNow) {
    auto mover = makeRef<MoveTool>(log);
    view->setTool(mover.get());
    auto enter = event(MouseEvent::kEnter, Point(30, 40));
    view->onMouseEnter(enter);
    backend->inject(
        test::mouseInput(idOf(window), MouseEvent::kMove, Point(30, 40), kShiftKey | kCommandKey));
    gui.runPass();
    log.clear();
    // A modifier held over a changed selection may change what the tool shows (a copy cursor, say).
    selection().show(false);
    EXPECT_EQ(log, (CallLog{"move 30,40 keys 24 source 3"}));
}

// Each row makes one drag and compares all three boxes. The selection is carried from row to row,
// so the order of the rows matters: box 2 is selected before the first one, and the last one
// starts with all three boxes selected and must clear them.
TEST_F(EditViewTest, RubberBandSelectsInsideAndKeepsTheSelectionWithTheModifier) {
    auto arrow = makeRef<RecordingTool>("arrow", log, RecordingTool::band);
    view->setTool(arrow.get());
    struct Case {
        const char* what;
        std::uint32_t keys;
        Point to;
        std::vector<bool> selected;
    };
    const Case cases[] = {
        {"band over the first two, selection cleared", kLeftButton, Point(25, 5), {true, true, false}},
        {"with 0x8 the selection is kept", kLeftButton | kShiftKey, Point(45, 8), {true, true, true}},
        {"a band without width selects nothing", kLeftButton, Point(15, 8), {false, false, false}},
    };
    selection().select(boxes->at(2));
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // The modifier row sets up boxes 0 and 1 itself, so the result shows both that they were
        // kept and that box 2 was added.
        if (row.keys & kShiftKey) {
            selection().unselectAll();
            selection().select(boxes->at(0));
            selection().select(boxes->at(1));
        }
        // The start follows from the row. The first band runs from (2, 2) to (25, 5) over boxes 0
        // and 1, the second from (41, 2) to (45, 8) inside box 2, and the third stays at x = 15,
        // so it has no width.
        const Point from = (row.keys & kShiftKey) ? Point(41, 2) : Point(row.to.x == 15 ? 15 : 2, 2);
        drag(from, {Point(from.x, 4), row.to}, row.keys);
        for (std::size_t i = 0; i < row.selected.size(); ++i)
            EXPECT_EQ(selection().isSelected(boxes->at(i)), row.selected[i]) << i;
        EXPECT_FALSE(view->hasState(EditView::kHandlerActive));
    }
}

// The drag starts on box 0, which is not selected, and moves to box 1, which is selected together
// with box 2. That takes one deleteItem for box 0 and one deleteSelected for the other two, after
// which no box is left.
TEST_F(EditViewTest, EraserDeletesItemsAndUnselectsWhatItDeleted) {
    auto eraser = makeRef<RecordingTool>("eraser", log, RecordingTool::eraser);
    view->setTool(eraser.get());
    editor->getEditModel().select(boxes->at(1));
    editor->getEditModel().select(boxes->at(2));
    log.clear();
    drag(Point(5, 5), {Point(25, 5)});
    CallLog deletions;
    // Keeps only the calls whose text begins with "delete". The tool's own lines begin with its
    // name, so they drop out without being listed one by one.
    for (const std::string& call : log)
        if (call.rfind("delete", 0) == 0) deletions.push_back(call);
    EXPECT_EQ(deletions, (CallLog{"deleteItem", "deleteSelected"}))
        << "an unselected item goes alone, a selected one takes the selection";
    EXPECT_TRUE(boxes->items.empty());
    EXPECT_TRUE(selection().isEmpty()) << "no freed item stays selected";
    Rect size;
    // With an empty selection there is no size to report. Boxes::getItemSize calls each item it is
    // asked about, so a deleted item still in the selection would be used here.
    EXPECT_FALSE(editor->getEditModel().getSelectionSize(size, *view))
        << "nothing freed reaches the extensions";
}

/** Counts the entries the editor adds. */
class CountingMenu : public Counted<IContextMenu> {
public:
    tresult addCommandItem(const char*, const char*, const char* name, ICommandHandler*) override {
        // Only command entries are recorded, so separators do not change the count. The name must
        // not be null, as a string is built from it.
        names.push_back(name);
        return kResultOk;
    }
    tresult addSeparator() override { return kResultOk; }
    bool hasCommandItem(const char*, const char*) const override { return false; }
    void setContextName(const char*) override {}
    const char* getContextName() const override { return ""; }
    std::vector<std::string> names;
};

// Checks where the menu opens, what ends up selected and whether the menu is the short one for a
// target or the full one. With the keyboard the selected item is the target and the given point is
// ignored; with the pointer the item under it is.
TEST_F(EditViewTest, ContextMenuTargetsTheItemAndSelectsItAlone) {
    // These two boxes get the indices 3 and 4. They differ only in width, 1 against 100: both open
    // the menu at y = 30, halfway between 20 and 40, but at x = 12 for the wide one and at the
    // left edge, 10, for the thin one.
    boxes->items.push_back({makeRef<ItemA>(), Rect(10, 20, 11, 40)});
    boxes->items.push_back({makeRef<ItemA>(), Rect(10, 20, 110, 40)});
    struct Case {
        const char* what;
        std::size_t selectedBefore; // an index of boxes, or none
        Point where;
        bool keyboard;
        Point position;
        std::vector<bool> selectedAfter; // the first three boxes
        std::size_t menuEntries;         // 3 with a target, else the full menu
    };
    // No box has this index. It must be tested before at() is called, which would throw for it.
    const std::size_t none = 99;
    const Case cases[] = {
        {"keyboard over a thin item", 3, Point(), true, Point(10, 30), {false, false, false}, 3},
        {"keyboard over a wide item", 4, Point(), true, Point(12, 30), {false, false, false}, 3},
        {"keyboard without a selection", none, Point(7, 7), true, Point(7, 7), {false, false, false}, 8},
        {"pointer over an unselected item", 0, Point(25, 5), false, Point(25, 5), {false, true, false}, 3},
        {"pointer over a selected item", 0, Point(5, 5), false, Point(5, 5), {true, false, false}, 3},
        {"pointer over nothing", 0, Point(15, 15), false, Point(15, 15), {true, false, false}, 8},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // Each row starts from an empty selection, so a result cannot come from the row before. In
        // the third row the point (7, 7) lies on box 0, yet the keyboard neither selects it nor
        // gets the short menu.
        selection().unselectAll();
        if (row.selectedBefore != none) selection().select(boxes->at(row.selectedBefore));
        auto menu = makeRef<CountingMenu>();
        log.clear();
        EXPECT_EQ(view->buildContextMenu(*menu, row.where, row.keyboard), row.position);
        for (std::size_t i = 0; i < row.selectedAfter.size(); ++i)
            EXPECT_EQ(selection().isSelected(boxes->at(i)), row.selectedAfter[i]) << i;
        EXPECT_EQ(menu->names.size(), row.menuEntries);
        // Focus is checked only where the pointer found an item, with the log cleared just before
        // the call. The search allows other calls around it.
        if (!row.keyboard && row.menuEntries == 3) {
            EXPECT_NE(std::find(log.begin(), log.end(), "setFocusItem"), log.end());
        }
    }
}

// The view is given a tool and a visible tooltip first, so there are links a copy could wrongly
// take over. The copy must neither hold the editor nor enter its list of views.
TEST_F(EditViewTest, CopyIsAControlWithoutTheViewsLinks) {
    auto arrow = makeRef<RecordingTool>("arrow", log);
    view->setTool(arrow.get());
    view->showEditTooltip(String("tip"));
    // retain returns the new count, so one less is the count before the call, and the release that
    // follows restores it. The same reading after the block shows whether the copy left a
    // reference behind.
    const std::int32_t editorCount = editor->retain() - 1;
    editor->release();
    {
        // The copy lives only in this block and is destroyed before the counts are read again.
        // They thus cover its destruction as well as its creation.
        ObjectRef<Object> copy = adoptRef(view->clone());
        ASSERT_NE(copy, nullptr);
        EXPECT_FALSE(copy->canCast<EditView>())
            << "a plain control: no editor, tool, cursor or tooltip of ours";
    }
    EXPECT_EQ(editor->retain() - 1, editorCount);
    editor->release();
    EXPECT_EQ(editor->getEditViews().count(), 1);
}

// The pointer is put inside the view first, because the tool can only be shown it again when it is
// there. One selection change must lead to exactly one move.
TEST_F(EditViewTest, SelectionChangesRedrawTheSelectedArea) {
    auto arrow = makeRef<RecordingTool>("arrow", log);
    view->setTool(arrow.get());
    auto enter = event(MouseEvent::kEnter, Point(5, 5));
    view->onMouseEnter(enter);
    log.clear();
    editor->getEditModel().select(boxes->at(0));
    EXPECT_EQ(log, (CallLog{"arrow move"})) << "the tool sees the pointer again over the new selection";
    Rect size;
    EXPECT_TRUE(view->getSelectionSize(size));
    EXPECT_EQ(size, Rect(0, 0, 10, 10));
    Variant value;
    ASSERT_TRUE(view->getProperty(value, "selection"));
    EXPECT_EQ(Object::castFrom(value.asUnknown()), &selection());
}

// Focus and activation each make the editor the registry's active one, but the view becomes its
// editor's active view by focus only if it is set to activate. Losing focus just clears the
// focused state.
TEST_F(EditViewTest, FocusAndActivationMakeTheViewAndItsEditorActive) {
    auto other = makeRef<EditorComponent>(String("Other"));
    EditorRegistry& registry = EditorRegistry::instance();
    registry.setActiveEditor(other.get());
    struct Case {
        const char* what;
        bool activates;
        std::int32_t focus; // -1: an activation instead
        bool focused;
        bool activeView;
    };
    const Case cases[] = {
        {"focus on a view that does not activate", false, FocusEvent::kGained, true, false},
        {"focus lost", false, FocusEvent::kLost, false, false},
        {"focus on a view that activates", true, FocusEvent::kGained, true, true},
        {"activation", true, -1, false, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // Another editor and no active view are set before each row, so what is found afterwards
        // was caused by this row's event.
        registry.setActiveEditor(other.get());
        editor->setActiveView(nullptr);
        view->setActivatesEditor(row.activates);
        // The focused state begins as the opposite of what a focus event should leave: set before
        // a loss, clear before a gain. Otherwise a view that ignored the event would pass.
        view->setState(EditView::kFocused, row.focus == FocusEvent::kLost);
        if (row.focus >= 0) {
            FocusEvent focus(row.focus);
            EXPECT_TRUE(view->onFocus(focus));
        } else
            view->onActivate(true);
        EXPECT_EQ(view->hasState(EditView::kFocused), row.focused);
        if (row.focus != FocusEvent::kLost) {
            EXPECT_EQ(registry.getActiveEditor(), editor.get());
        }
        EXPECT_EQ(editor->getActiveEditView() == view, row.activeView);
    }
    // The registry is shared by all tests, so it is cleared while both editors still exist.
    registry.setActiveEditor(nullptr);
}

/** A hook that writes its calls into the test's log and wishes the cross-hair hidden. */
class RecordingHook : public Counted<IEditHandlerHook> {
public:
    explicit RecordingHook(CallLog& log) : log(log) {}
    String getActionCode(EditView&, const MouseEvent&) override { return String(); }
    String getCursor(EditView&, const MouseEvent&) override {
        log.push_back("hook cursor");
        return String();
    }
    // The return value says that the hook has an opinion and show carries it. Returning true with
    // show false is what lets the hook overrule the handler's own wish.
    bool getCrossCursor(bool& show) override {
        show = false;
        return true;
    }
    bool getHelp(IHelpInformation&) override { return false; }
    void performActions(IUnknown*) override {}
    void onRelease(EditView&, bool canceled) override {
        log.push_back(canceled ? "hook canceled" : "hook released");
    }
    CallLog& log;
};

// A cancelled press must reach the hook before the tool, and the hook's answer about the
// cross-hair must beat the handler's property. The band handler is used because a hook needs a
// real edit handler to sit on.
TEST_F(EditViewTest, ScriptHookHearsTheReleaseBeforeTheToolAndOverrulesTheCrossHair) {
    auto arrow = makeRef<RecordingTool>("arrow", log, RecordingTool::band);
    view->setTool(arrow.get());
    // Switches the cross-hair on for the view, so that hiding it is the hook's doing and
    // getCrossCursor has an object to return.
    view->applyCrossCursorOption(true);
    auto hook = makeRef<RecordingHook>(log);
    VariantData raw;
    raw.type = VariantData::kObject;
    // static_cast comes first because it finds the address of the hook interface inside the
    // object. reinterpret_cast then only changes the type for the variant's field and adjusts
    // nothing.
    raw.object = reinterpret_cast<IScriptable*>(static_cast<IEditHandlerHook*>(hook.get()));

    ObjectRef<IMouseHandler> handler =
        adoptRef(view->createMouseHandler(event(MouseEvent::kDown, Point(60, 60))));
    auto* edit = unknown_cast<EditHandler>(handler.get());
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->setProperty("hook", Variant::borrowing(raw)));
    EXPECT_TRUE(edit->setProperty("wantsCrossCursor", Variant(std::int32_t(1))));
    edit->updateCursor();
    EXPECT_FALSE(view->getCrossCursor()->isVisible()) << "the hook's wish wins over wantsCrossCursor";
    handler->begin(event(MouseEvent::kDown, Point(60, 60)));
    // Drops what updateCursor and begin wrote, such as "hook cursor". The list below then holds
    // the release alone, and it has no "selectItemsInRect", as the band was cancelled.
    log.clear();
    handler->end(event(MouseEvent::kUp, Point(61, 61)), true);
    EXPECT_EQ(log, (CallLog{"hook canceled", "arrow move"}));

    EXPECT_TRUE(edit->setProperty("hook", Variant(std::int32_t(4))));
    EXPECT_EQ(edit->getHook(), nullptr) << "any other value clears the hook";
    Variant read;
    EXPECT_FALSE(edit->getProperty(read, "wantsCrossCursor")) << "write-only";
}

/** A tooltip that keeps its text and whether it is shown. */
class RecordingTooltip : public Counted<ITooltip> {
public:
    bool isAvailable() const override { return true; }
    void construct(IView*, IUnknown*) override {}
    // A null text is stored as empty, because a string cannot be assigned from null. hide leaves
    // the text alone, so a test can still see what was last set after the tooltip is gone.
    void setText(const char* value) override { text = value ? value : ""; }
    const char* getText() const override { return text.c_str(); }
    void setPosition(const Point&) override {}
    void show() override { shown = true; }
    void hide() override { shown = false; }
    bool isShown() const override { return shown; }
    void refresh() override {}
    std::string text;
    bool shown = false;
};

/** A tool with a tooltip text of its own. */
class TipTool : public EditTool {
public:
    // Keeps the pointer and does not copy the characters, so the text must outlive the tool. The
    // tests pass string literals.
    explicit TipTool(const char* tip) : EditTool("tip", String("Tip")), tip(tip) {}
    String getTooltip() override { return String(tip); }
    const char* tip;
};

/** Items answer their tooltip with the extension's text. */
class TippedBoxes : public Boxes {
public:
    using Boxes::Boxes;
    bool getItemTooltip(String& text, EditModelView&, Object*) override {
        text = String("a box");
        return true;
    }
};

// One tooltip serves all rows, so its state carries over. "a box" from the second row is still its
// text in the last two, which proves that hiding or ignoring an event does not rewrite it.
TEST_F(EditViewTest, TooltipOfTheToolWinsOverTheItemsAndNoneHidesIt) {
    auto tipped = makeRef<TippedBoxes>(log);
    // This extension joins the view only, next to the model's plain boxes. Its boxes have the same
    // places, so (5, 5) is on an item and (15, 5) in a gap for both.
    view->addExtension(tipped.get());
    struct Case {
        const char* what;
        const char* toolTip;
        Point at;
        std::int32_t kind;
        bool handled;
        std::string text;
        bool shown;
    };
    const Case cases[] = {
        {"the tool's text", "drag to draw", Point(5, 5), TooltipEvent::kShow, true, "drag to draw", true},
        {"the item's text", "", Point(5, 5), TooltipEvent::kUpdate, true, "a box", true},
        {"nothing: hidden, not handled", "", Point(15, 5), TooltipEvent::kShow, false, "a box", false},
        {"other kinds are not handled", "drag", Point(5, 5), TooltipEvent::kHide, false, "a box", false},
    };
    auto tooltip = makeRef<RecordingTooltip>();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        auto tool = makeRef<TipTool>(row.toolTip);
        view->setTool(tool.get());
        TooltipEvent event(row.kind);
        event.position = row.at;
        event.tooltip = tooltip.get();
        EXPECT_EQ(view->onTooltip(event), row.handled);
        EXPECT_EQ(tooltip->text, row.text);
        EXPECT_EQ(tooltip->shown, row.shown);
    }
}

// Two results are kept apart: invokeMethod is true because the method is known, and the result
// stays empty when the arguments are of the wrong class. An answer may still be "no": getItemSize
// is answered for a boxed point, which is an object but not one of the boxes.
TEST_F(EditViewTest, ScriptMethodsAnswerOnlyArgumentsOfTheirClass) {
    auto point = makeRef<Boxed::Point>(Point(25, 5));
    auto mouse = makeRef<Boxed::MouseEvent>(MouseEvent::make(MouseEvent::kDown, Point(1, 1), kLeftButton));
    Variant pointArg, itemArg, mouseArg, number(std::int32_t(3));
    pointArg.setObject(point.get());
    itemArg.setObject(boxes->at(1));
    mouseArg.setObject(mouse.get());
    struct Case {
        const char* method;
        std::vector<Variant> arguments;
        bool answers;
    };
    const Case cases[] = {
        {"findItem", {pointArg}, true},
        {"findItem", {number}, false},
        {"findItemDeep", {pointArg}, true},
        {"getItemSize", {itemArg}, true},
        {"getItemSize", {pointArg}, true},
        {"getItemSize", {number}, false},
        {"select", {itemArg}, true},
        {"select", {number}, false},
        {"canSelect", {itemArg}, true},
        {"getSelectionSize", {}, true},
        {"dragEraser", {number}, false},
        {"drawSelection", {pointArg}, false},
        {"isSameItem", {itemArg, itemArg}, true},
        {"isSameItem", {itemArg}, true},
        {"createSelectFunctions", {}, false},
        {"getEditArea", {number}, false},
        {"findItemPart", {itemArg, pointArg}, false},
        {"setAnchorItem", {itemArg}, false},
        {"dragSelection", {number}, false},
        {"showSelection", {}, false},
        {"moveCrossCursor", {number}, false},
        {"setCursor", {number}, false},
        {"takeFocus", {}, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.method);
        const MutableCString method(row.method);
        // A message is built with none, one or two arguments. A row with more would silently lose
        // the rest.
        auto message = row.arguments.empty() ? makeRef<Message>(method)
                       : row.arguments.size() == 1
                           ? makeRef<Message>(method, row.arguments[0])
                           : makeRef<Message>(method, row.arguments[0], row.arguments[1]);
        Variant result;
        EXPECT_TRUE(view->invokeMethod(result, *message));
        EXPECT_EQ(!result.isEmpty(), row.answers);
    }
    EXPECT_TRUE(selection().isSelected(boxes->at(1))) << "\"select\" reached the model";
    auto found = makeRef<Message>(MutableCString("findItem"), pointArg);
    Variant item;
    // The boxed point (25, 5) lies on box 1, and the address is compared, so the script gets the
    // model's own item and not a copy.
    view->invokeMethod(item, *found);
    EXPECT_EQ(Object::castFrom(item.asUnknown()), boxes->at(1));
}

// The class record is what scripts see, so the list is compared with its order. Each listed name
// is then called, to catch a method that is declared but not handled.
TEST_F(EditViewTest, TheClassRecordListsTheScriptMethodsAndEachIsAnswered) {
    const std::vector<std::string> expected = {"findItem",          "findItemPart",
                                               "findItemDeep",      "isSameItem",
                                               "getItemType",       "getEditArea",
                                               "getSelectionSize",  "setFocusItem",
                                               "setAnchorItem",     "select",
                                               "unselect",          "canSelect",
                                               "dragSelection",     "drawSelection",
                                               "dragEraser",        "deleteSelected",
                                               "deleteItem",        "editItem",
                                               "createEditHandler", "getItemSize",
                                               "detectDrag",        "detectDoubleClick",
                                               "takeFocus",         "createSelectFunctions",
                                               "showSelection",     "setCursor",
                                               "moveCrossCursor"};
    std::vector<std::string> listed;
    // The table ends with an entry whose name is null. The first test covers a class without a
    // table.
    for (const MethodDefinition* method = EditView::typeInfo.getMethods(); method && method->name; ++method)
        listed.emplace_back(method->name);
    EXPECT_EQ(listed, expected);
    // Without arguments, and on a view without an editor, every method is still answered.
    auto* bare = new EditView();
    ObjectRef<IView> bareNative = adoptRef(bare->getView()); // owns the control
    for (const std::string& name : listed) {
        SCOPED_TRACE(name);
        Variant result;
        // Every method has to cope with missing arguments, and on the bare view with a missing
        // editor too. Some of these calls change the selection or the focus, so nothing about the
        // state is checked afterwards.
        EXPECT_TRUE(view->invokeMethod(result, *makeRef<Message>(MutableCString(name.c_str()))));
        EXPECT_TRUE(bare->invokeMethod(result, *makeRef<Message>(MutableCString(name.c_str()))));
    }
    Variant result;
    EXPECT_FALSE(view->invokeMethod(result, *makeRef<Message>(MutableCString("noSuchMethod"))));
}

/** A popup selector that keeps what it was shown and answers a chosen row. */
class ChoosingSelector : public Counted<IPopupSelector> {
public:
    void setTheme(IUnknown*) override {}
    void setVisualStyle(IUnknown*) override {}
    void setSecondSetting(std::int32_t) override {}
    bool run(IUnknown*, const PopupPlacement&, std::int32_t) override { return false; }
    bool showContent(IUnknown* content, const char*, const PopupPlacement& placement) override {
        // The content is asked for both interfaces by query, and each query returns an owned
        // reference. The value -99 and an empty name mark content that is no parameter, which no
        // expected value equals.
        ObjectRef<IParameter> parameter = adoptRef(tz::queryInterface<IParameter>(content));
        shownName = parameter ? parameter->getName().str() : "";
        shownValue = parameter ? parameter->getValue().asInt() : -99;
        ObjectRef<IListParameter> list = adoptRef(tz::queryInterface<IListParameter>(content));
        // There is no call for the length here, so entries are counted up to the first empty
        // value. Content that is no list counts as 0.
        for (std::int32_t i = 0; list && !list->getValueAt(i).isEmpty(); ++i)
            ++entries;
        anchor = placement.rect;
        // A choice of -1 acts like a popup closed without choosing. Rows from 0 on are a choice.
        return choice >= 0;
    }
    std::int32_t getResult() const override { return choice >= 0 ? 1 : 0; }
    std::int32_t getChoice() const override { return choice; }

    std::int32_t choice = -1;
    std::string shownName;
    std::int32_t shownValue = -99;
    std::int32_t entries = 0;
    Rect anchor;
};

TEST_F(EditViewTest, PaletteButtonOpensTheToolPaletteAndTheChoiceSetsToolAndMode) {
    auto selector = makeRef<ChoosingSelector>();
    selector->choice = 2;
    std::int32_t made = 0;
    ZorvGetPlugInManager().unregisterFactory(kPopupSelectorClass);
    ZorvGetPlugInManager().registerFactory(kPopupSelectorClass, [&]() -> IUnknown* {
        ++made;
        // The caller of a factory owns what it gets, so one reference is added for it. Without
        // this the test's own selector would be released too often.
        selector->retain();
        return static_cast<IPopupSelector*>(selector.get());
    });
    auto press = event(MouseEvent::kDown, Point(50, 40), kMiddleButton);
    // The press counts as handled even when there is nothing to show, and no selector is created
    // for it.
    EXPECT_TRUE(view->onMouseDown(press)) << "handled without a tool bar";
    EXPECT_EQ(made, 0);

    view->setActivatesEditor(true);
    auto bar = arrowAndPenBar();
    EXPECT_TRUE(view->onMouseDown(press));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(selector->shownName, "palette");
    EXPECT_EQ(selector->entries, 3) << "arrow, pen - line, pen - curve";
    EXPECT_EQ(selector->shownValue, 0) << "the current tool's entry";
    // The press at (50, 40) less 16 both ways gives (34, 24).
    EXPECT_EQ(selector->anchor.topLeft(), Point(34, 24)) << "16 pixels up and left";
    EXPECT_EQ(bar->getToolParam()->getValue().asInt(), 1);
    EXPECT_EQ(bar->itemAt(1)->modeParam->getValue().asInt(), 1);
    ASSERT_NE(view->getTool(), nullptr);
    EXPECT_STREQ(view->getTool()->getName(), "pen") << "the editor handed the chosen tool to its view";
    // The factory refers to this test's local variables, so it has to be gone before they are. The
    // usual selector is then registered again for the tests that follow.
    ZorvGetPlugInManager().unregisterFactory(kPopupSelectorClass);
    registerPopupSelector();
}

// The popup selector itself shows the palette as a grid of three cells of 18 points (no icons, no theme),
// 16 points up and left of the press: a release on the third chooses the pen's second mode.
TEST_F(EditViewTest, TheToolPaletteShowsInThePopupSelector) {
    // Registers the real selector afresh, so the test does not depend on what was registered
    // before it.
    unregisterPopupSelector();
    registerPopupSelector();
    view->setActivatesEditor(true);
    auto bar = arrowAndPenBar();
    // Queued before the press, because onMouseDown returns only after the choice is made. The
    // point lies 40 right of the palette's corner, and with cells of 18 the third one covers 36 to
    // 54.
    backend->inject(test::pressAt(idOf(window), Point(34 + 40, 24 + 5)));
    backend->inject(test::releaseAt(idOf(window), Point(34 + 40, 24 + 5)));
    auto press = event(MouseEvent::kDown, Point(50, 40), kMiddleButton);
    EXPECT_TRUE(view->onMouseDown(press));
    EXPECT_EQ(bar->getToolParam()->getValue().asInt(), 1);
    EXPECT_EQ(bar->itemAt(1)->modeParam->getValue().asInt(), 1);
}

// A tool command asked without a menu item goes to the tool bar of the editor under the pointer in the
// main window; the tool bar that got it acts itself when nothing there has one.
TEST_F(EditViewTest, ToolCommandsGoToTheToolBarUnderThePointer) {
    // The second editor's view at (250, 0) lies in a panel at (200, 0); an overlay may cover it.
    auto other = makeRef<EditorComponent>(String("Other"));
    auto panel = makeView(Rect(200, 0, 400, 300));
    // Its place in the panel is x 50 to 150, which makes x 250 to 350 in the window. Finding the
    // view from a window point therefore takes a walk down through the panel.
    auto* second = new EditView(other.get(), Rect(50, 0, 150, 100));
    ObjectRef<IView> secondNative = adoptRef(second->getView());
    panel->addChild(secondNative);
    window->addChild(panel);
    // Covers the upper half of the second view. It is added after that view, so it lies on top,
    // and the point (260, 20) hits it first.
    auto overlay = makeView(Rect(50, 0, 150, 50));
    ObjectRef<ToolBar> bars[2] = {makeRef<ToolBar>(), makeRef<ToolBar>()};
    EditorComponent* editors[2] = {editor.get(), other.get()};
    for (int i = 0; i < 2; ++i) {
        for (const char* name : {"arrow", "pen", "eraser"}) {
            bars[i]->addTool(*test::makeTool(name));
            // Bar and collection get tools of their own with equal names, matched by position.
            editors[i]->getToolCollection().addTool(test::makeTool(name));
        }
        bars[i]->attachCollection(editors[i]->getToolCollection());
    }
    ZorvGetDesktop().setMainWindow(window);

    struct Case {
        const char* what;
        Point pointer; // window coordinates
        bool overlay;
        bool fromMenu;
        std::int32_t first, second; // the tools chosen afterwards
    };
    const Case cases[] = {
        {"over the other editor's view", Point(260, 50), false, false, 0, 2},
        {"over this editor's view", Point(50, 50), false, false, 2, 0},
        {"over the panel beside the views", Point(210, 200), false, false, 2, 0},
        {"over an overlay on the other view", Point(260, 20), true, false, 0, 2},
        {"outside the window", Point(-5, 50), false, false, 2, 0},
        {"from a menu item, over the other view", Point(260, 50), false, true, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.overlay) panel->addChild(overlay);
        backend->inject(test::mouseInput(idOf(window), MouseEvent::kMove, c.pointer));
        gui.runPass();
        // Both bars go back to the first tool, so a 2 below was set by this command. "Tool 3"
        // counts from one and the parameter from zero.
        for (auto& bar : bars)
            bar->getToolParam()->setValue(Variant(0), true);
        auto item = makeRef<test::CheckItem>();
        CommandRequest command{"Toolbar", "Tool 3"};
        if (c.fromMenu) command.invoker = item.get();
        // The command always goes to the first bar. Whether it acts itself or passes the command
        // on is seen only from the two tool parameters.
        EXPECT_TRUE(bars[0]->interpretCommand(command));
        EXPECT_EQ(bars[0]->getToolParam()->getValue().asInt(), c.first);
        EXPECT_EQ(bars[1]->getToolParam()->getValue().asInt(), c.second);
        if (c.overlay) panel->removeChild(overlay);
    }
    // The desktop is shared, so it must forget the window before the fixture releases it.
    ZorvGetDesktop().setMainWindow(nullptr);
    window->removeChild(panel);
}

/** Counts up when executed and down when undone: the document a manipulation edits. */
class StepAction : public Action {
public:
    // Counts in the test's own variable, which therefore has to outlive the action and any journal
    // that holds it.
    explicit StepAction(std::int32_t& value) : value(value) {}
    bool executeSelf() override {
        ++value;
        return true;
    }
    bool undoSelf() override {
        --value;
        return true;
    }
    std::int32_t& value;
};

/** Stands in for a script object: takes "first", "previous" and "current" as properties and runs what the
    test gives it for each call. */
class ScriptObject : public Implements<Object, IEditHandler> {
public:
    void onBegin() override { run("begin", whenBegun); }
    bool onMove(std::int32_t) override {
        run("move", whenMoved);
        return true;
    }
    void onRelease(bool canceled) override { run(canceled ? "canceled" : "released", whenReleased); }
    bool setProperty(const char* name, const Variant& value) override {
        // Keeps borrowed pointers to the event objects, not copies of their values. The handler
        // refills the same objects, so reading them later shows the newest event. Other properties
        // are accepted and ignored.
        if (auto* mouse = unknown_cast<Boxed::MouseEvent>(value.asUnknown())) events[name] = mouse;
        return true;
    }
    /** The call, then first, previous and current as x,y. */
    void run(const char* call, const std::function<void()>& action) {
        std::string line = call;
        for (const char* name : {"first", "previous", "current"}) {
            // (-1, -1) stands for an event that was never handed over, so a missing one is visible
            // in the log line.
            const Point at = events.count(name) ? events[name]->getEvent().position : Point(-1, -1);
            line += " " + std::to_string(at.x) + "," + std::to_string(at.y);
        }
        if (window) line += " flag " + std::to_string(ZorvGetWindowFlag(window));
        log.push_back(line);
        // The line is written before the action runs, so it shows the state the script was called
        // in and not what the action changed.
        if (action) action();
    }
    /** Invokes a method of the handler with up to two arguments. */
    bool call(const char* method, const Variant& first = Variant(), const Variant& second = Variant()) {
        auto message = makeRef<Message>(MutableCString(method), first, second);
        Variant result;
        // True only if the handler knows the method and its answer is true as well. handler has to
        // be set before this is used.
        return handler->invokeMethod(result, *message) && result.asBool();
    }

    CallLog log;
    std::map<std::string, Boxed::MouseEvent*> events;
    IView* window = nullptr;
    ConfigEditHandler* handler = nullptr;
    std::function<void()> whenBegun, whenMoved, whenReleased;
};

// Runs the same press twice. At the start first, previous and current are equal; after that
// previous trails current by one event, as in "move 5,5 7,8 9,9". The window's flag is 1 only
// during a move and 0 at begin and release.
TEST_F(EditViewTest, ConfiguredHandlerHandsItsScriptTheSharedEventsAndFlagsTheWindowWhileMoving) {
    std::vector<std::int32_t> collected;
    // Records each collection request in place of the real service. It refers to a local list, so
    // the services are reset before the test returns.
    getFrameworkServices().collectGarbage = [&](std::int32_t mode) { collected.push_back(mode); };
    auto script = makeRef<ScriptObject>();
    script->window = window.get();
    std::map<std::string, Boxed::MouseEvent*> seen;
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        script->log.clear();
        ObjectRef<ConfigEditHandler> handler =
            makeRef<ConfigEditHandler>(view, static_cast<IEditHandler*>(script.get()), 0x1);
        EXPECT_EQ(handler->getFlags(), 0x30u | 0x4u | 0x1u);
        EXPECT_TRUE(view->hasState(EditView::kHandlerActive));
        handler->begin(event(MouseEvent::kDown, Point(5, 5)));
        handler->track(event(MouseEvent::kMove, Point(7, 8)), 1);
        handler->track(event(MouseEvent::kMove, Point(9, 9)), 1);
        handler->end(event(MouseEvent::kUp, Point(10, 10)), false);
        EXPECT_EQ(script->log, (CallLog{"begin 5,5 5,5 5,5 flag 0", "move 5,5 5,5 7,8 flag 1",
                                        "move 5,5 7,8 9,9 flag 1", "released 5,5 9,9 10,10 flag 0"}));
        EXPECT_EQ(ZorvGetWindowFlag(window.get()), 0) << "the flag is put back after each move";
        EXPECT_FALSE(view->hasState(EditView::kHandlerActive));
        if (press == 0)
            seen = script->events;
        else
            EXPECT_EQ(script->events, seen) << "every configured handler hands out the same three objects";
        // A second release must not reach the script, so the log still has its four lines.
        handler->end(event(MouseEvent::kUp, Point(10, 10)), false);
        EXPECT_EQ(script->log.size(), 4u) << "the script is let go at the release";
    }
    EXPECT_EQ(collected, (std::vector<std::int32_t>{1, 1})) << "a forced collection as each handler goes";
    resetFrameworkServices();
}

// Each move adds one to value, so a finished manipulation leaves 2 and an undone one 0. Ending it
// does not yet decide anything: in the second row it was ended and is still undone by the
// cancelled release.
TEST_F(EditViewTest, ConfiguredManipulationCommitsAsOneUndoStepOrIsUndone) {
    struct Case {
        const char* what;
        bool beginTwice;
        bool end;
        bool canceled;
        std::int32_t valueAfter;
        std::int32_t undoSteps;
    };
    const Case cases[] = {
        {"committed: one step with the title", false, true, false, 2, 1},
        {"canceled: undone, nothing recorded", false, true, true, 0, 0},
        {"a second begin undoes the first", true, true, false, 2, 1},
        {"never ended, committed: ended at the release", false, false, false, 2, 1},
        {"never ended, canceled: its open groups undone", false, false, true, 0, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // Declared before the journal and the executer, so it is destroyed after them and the
        // recorded steps never refer to a dead variable.
        std::int32_t value = 0;
        auto provider = makeRef<OpenEndActionHandler>();
        ActionJournal& journal = *provider->getActionJournal();
        auto executer = makeRef<ActionExecuter>(provider.get());
        // Steps take effect as soon as they are executed, so value can be read right after each
        // call.
        executer->setExecuteImmediately(true);
        Variant executerArg;
        executerArg.setObject(executer.get());
        auto script = makeRef<ScriptObject>();
        ObjectRef<ConfigEditHandler> handler =
            makeRef<ConfigEditHandler>(view, static_cast<IEditHandler*>(script.get()));
        script->handler = handler.get();
        // Runs inside handler->begin, as a script would do it. When begun twice, value goes to 1
        // by the step and back to 0 by the second begin, so only the two moves count in the end.
        script->whenBegun = [&] {
            EXPECT_TRUE(script->call("beginManipulation", executerArg, Variant("Move Boxes")));
            if (row.beginTwice) {
                executer->execute(makeRef<StepAction>(value));
                EXPECT_TRUE(script->call("beginManipulation", executerArg, Variant("Move Boxes")));
                EXPECT_EQ(value, 0) << "the first manipulation was undone";
            }
        };
        script->whenMoved = [&] { executer->execute(makeRef<StepAction>(value)); };
        handler->begin(event(MouseEvent::kDown, Point(5, 5)));
        handler->track(event(MouseEvent::kMove, Point(6, 6)), 1);
        handler->track(event(MouseEvent::kMove, Point(7, 7)), 1);
        if (row.end) {
            EXPECT_TRUE(script->call("endManipulation"));
        }
        handler->end(event(MouseEvent::kUp, Point(7, 7)), row.canceled);
        EXPECT_EQ(value, row.valueAfter);
        EXPECT_EQ(journal.countUndo(), row.undoSteps);
        // Whatever path was taken, no group may stay open, or later actions would be recorded into
        // this manipulation.
        EXPECT_EQ(journal.countOpenGroups(), 0);
        if (row.undoSteps == 1 && journal.peekUndo()) {
            EXPECT_EQ(journal.peekUndo()->getTitle(), String("Move Boxes"));
            EXPECT_TRUE(journal.undo());
            EXPECT_EQ(value, 0) << "one undo takes the whole manipulation back";
        }
        // The handler goes while the script, the executer and the journal still exist, since the
        // script's pointer to it is only borrowed.
        handler = nullptr;
    }
}

// Missing parts are no error for a script: the methods are known and answer true, and only
// getManipulation shows that nothing was started.
TEST_F(EditViewTest, ManipulationMethodsWithoutTheirPartsDoNothing) {
    auto script = makeRef<ScriptObject>();
    ObjectRef<ConfigEditHandler> handler =
        makeRef<ConfigEditHandler>(view, static_cast<IEditHandler*>(script.get()));
    script->handler = handler.get();
    Variant number(std::int32_t(7));
    EXPECT_TRUE(script->call("beginManipulation", number, Variant("Title"))) << "no executer";
    EXPECT_EQ(handler->getManipulation(), nullptr);
    EXPECT_TRUE(script->call("endManipulation")) << "nothing running";
    auto copy = adoptRef(handler->clone());
    EXPECT_TRUE(copy->isClass(EditHandler::typeInfo) && !copy->canCast(ConfigEditHandler::typeInfo))
        << "a copy is a plain edit handler";
    // The handler has made the view busy since it was created, so it is ended even though it never
    // began.
    handler->end(event(MouseEvent::kUp, Point()), false);
}

// Compares the record found by name with the class's own one. The view alone is in the list; for
// the others the lookup must not lead to their record.
TEST(EditViewClasses, ViewsAreMadeByNameHandlersAndEditorsByCode) {
    const struct {
        const ClassDescription* record;
        bool listed;
    } cases[] = {{&EditView::typeInfo, true},
                 {&EditorComponent::typeInfo, false},
                 {&EditHandler::typeInfo, false},
                 {&NullEditHandler::typeInfo, false},
                 {&ConfigEditHandler::typeInfo, false}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.record->getClassName());
        EXPECT_EQ(ClassList::instance().findByName(row.record->getClassName()) == row.record, row.listed);
    }
}

// A handler puts its tooltip up through the view, and there are two ways for it to go: a message
// from the controls or the end of the press. In both cases it must be hidden and the view must
// drop it.
TEST_F(EditViewTest, EditTooltipGoesOnHideTooltipAndAtTheRelease) {
    NamedSubject controls("GUI.Controls");
    struct Case {
        const char* what;
        const char* message; // sent on "GUI.Controls" while shown; null: none
        bool releaseFirst;
        bool shownAfter;
    };
    const Case cases[] = {
        {"\"HideTooltip\" takes it down", "HideTooltip", false, false},
        {"other messages leave it", "ShowTooltip", false, true},
        {"the release takes down what the handler put up", nullptr, true, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        ObjectRef<IMouseHandler> handler = adoptRef(static_cast<IMouseHandler*>(new NullEditHandler(view)));
        auto* edit = unknown_cast<EditHandler>(handler.get());
        auto message = makeRef<Message>(MutableCString("setEditTooltip"), Variant("Moving"));
        Variant result;
        EXPECT_TRUE(edit->invokeMethod(result, *message));
        // Takes a reference of its own, because the view lets the tooltip go when it hides it and
        // the test still asks it afterwards.
        ObjectRef<ITooltip> tooltip = retainRef(view->getEditTooltip());
        ASSERT_NE(tooltip, nullptr);
        EXPECT_TRUE(tooltip->isShown());
        EXPECT_STREQ(tooltip->getText(), "Moving");
        if (row.message) controls.signal(*makeRef<Message>(MutableCString(row.message)));
        if (row.releaseFirst) handler->end(event(MouseEvent::kUp, Point()), false);
        EXPECT_EQ(tooltip->isShown(), row.shownAfter);
        EXPECT_EQ(view->getEditTooltip() != nullptr, row.shownAfter);
        // In two of the rows the tooltip is already gone here, so this also checks that hiding
        // twice does no harm. The message after it reaches a view that has nothing to hide.
        view->hideEditTooltip();
        EXPECT_FALSE(tooltip->isShown());
        controls.signal(*makeRef<Message>(MutableCString("HideTooltip")));
    }
}

// Scrolls no further than needed, with positions counted negative. Box 2 ends at 50, so a width of
// 20 shows 30 to 50 and the position is -30. Box 1 then lies to the left, so its left edge 20
// becomes the start, and asking again changes nothing.
TEST_F(EditViewTest, ItemsScrollIntoViewInsideAScrollView) {
    // The edit view becomes the content of a 20 x 20 scroll view.
    window->removeChild(native.get());
    ObjectRef<IView> scroller = makeView(kScrollViewClass, Rect(0, 0, 20, 20));
    window->addChild(scroller.get());
    // The fixture's own reference kept the view alive between the two parents.
    scroller->addChild(native.get());
    ObjectRef<IScrollView> scroll = adoptRef(tz::queryInterface<IScrollView>(scroller.get()));
    ASSERT_NE(scroll, nullptr);
    struct Case {
        std::size_t box; // boxes at x 0..10, 20..30, 40..50
        Point position;
    };
    const Case cases[] = {{2, Point(-30, 0)}, {1, Point(-20, 0)}, {1, Point(-20, 0)}, {0, Point(0, 0)}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.box);
        view->makeItemVisible(boxes->at(row.box), false);
        EXPECT_EQ(scroll->getScrollPosition(), row.position);
    }
    Variant item;
    item.setObject(boxes->at(2));
    view->notify(nullptr, *makeRef<Message>(MutableCString("makeItemVisible"), item));
    EXPECT_EQ(scroll->getScrollPosition(), Point(-30, 0)) << "the message scrolls too";
    selection().select(boxes->at(0));
    view->makeSelectionVisible(false);
    EXPECT_EQ(scroll->getScrollPosition(), Point(0, 0));
    scroller->removeChild(native.get());
    // TearDown removes the view from the window, so it has to be put back there before the test
    // ends.
    window->addChild(native.get());
    window->removeChild(scroller.get());
}

// A double click needs a press with a count of at least two: 2 and 3 are accepted, while a release
// with 2 is not. The result must be filled even for "no", because an empty one would mean that the
// arguments were refused.
TEST_F(EditViewTest, FocusDoubleClickAndDragQuestionsOfScripts) {
    struct Case {
        const char* method;
        std::int32_t type;
        std::int32_t clicks;
        bool answer;
    };
    const Case cases[] = {
        {"detectDoubleClick", MouseEvent::kDown, 1, false}, {"detectDoubleClick", MouseEvent::kDown, 2, true},
        {"detectDoubleClick", MouseEvent::kDown, 3, true},  {"detectDoubleClick", MouseEvent::kUp, 2, false},
        {"detectDrag", MouseEvent::kDown, 1, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.method) + " " + std::to_string(row.clicks));
        MouseEvent record = event(row.type, Point(5, 5));
        record.clickCount = row.clicks;
        auto boxed = makeRef<Boxed::MouseEvent>(record);
        Variant mouse;
        mouse.setObject(boxed.get());
        Variant result;
        EXPECT_TRUE(view->invokeMethod(result, *makeRef<Message>(MutableCString(row.method), mouse)));
        EXPECT_FALSE(result.isEmpty());
        EXPECT_EQ(result.asBool(), row.answer);
    }
    Variant focused;
    EXPECT_TRUE(view->invokeMethod(focused, *makeRef<Message>(MutableCString("takeFocus"))));
    EXPECT_TRUE(focused.asBool());
    EXPECT_EQ(ZorvGetFocusView(), native.get());
}

/** Writes the calls a drag makes on it; takes a drop as a move. */
class RecordingDropHandler : public Counted<IDragHandler> {
public:
    explicit RecordingDropHandler(CallLog& log) : log(log) {}
    bool dragEnter(DragEvent& event) override {
        note("enter", event);
        // The session's result is what the drag operation returns after a drop, so accepting here
        // is what makes the first drag end as a move.
        event.session->setResult(IDragSession::kDropMove);
        return true;
    }
    bool dragOver(DragEvent& event) override { return note("over", event); }
    bool dragLeave(DragEvent& event) override { return note("leave", event); }
    bool drop(DragEvent& event) override { return note("drop", event); }
    void dragEnd() override { log.push_back("end"); }
    bool hasSprite() const override { return false; }
    bool isNullHandler() const override { return false; }
    bool isActive() const override { return true; }
    void destroy() override {}
    void moveSprite(DragEvent&) override {}

private:
    // Returns true so that the callers can log and accept the event in one expression.
    bool note(const char* what, const DragEvent& event) {
        log.push_back(std::string(what) + " " + std::to_string(event.position.x) + "," +
                      std::to_string(event.position.y));
        return true;
    }
    CallLog& log;
};

/** A document that takes drags over its views: each drag gets a new recording handler. */
class DropTarget : public EditModelExtension {
public:
    explicit DropTarget(CallLog& log) : log(log) {}
    ObjectRef<IDragHandler> createDragHandler(EditModelView& view, const DragEvent&) override {
        // Logged before the refusal, so the log shows how often the view asked and not only how
        // often it got a handler. The text differs if the model was given a view without an object
        // behind it.
        log.push_back(view.getViewObject() ? "createDragHandler" : "createDragHandler without a view");
        if (!takes) return nullptr;
        return makeRef<RecordingDropHandler>(log);
    }
    CallLog& log;
    bool takes = true;
};

// A drag over the view goes to the handler its model makes for it, until it drops or leaves.
TEST_F(EditViewTest, ADragOverTheViewGoesToTheHandlerItsModelMakes) {
    auto target = makeRef<DropTarget>(log);
    editor->getEditModel().addExtension(target);
    const WindowId id = idOf(window.get());
    struct Case {
        const char* what;
        bool takes;
        Point release;
        std::int32_t result;
        CallLog calls;
    };
    const Case cases[] = {
        {"dropped on the view",
         true,
         Point(60, 50),
         IDragSession::kDropMove,
         {"createDragHandler", "enter 50,50", "over 50,50", "over 60,50", "over 60,50", "drop 60,50", "end"}},
        {"dropped beside the view",
         true,
         Point(300, 50),
         IDragSession::kDropNone,
         {"createDragHandler", "enter 50,50", "over 50,50", "leave 300,50", "end"}},
        // Not taken, the drag enters again at each move over the view.
        {"the model makes no handler",
         false,
         Point(60, 50),
         IDragSession::kDropNone,
         {"createDragHandler", "createDragHandler", "createDragHandler"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        target->takes = c.takes;
        // The pointer is first placed outside the view, which is 200 by 100, so the drag has to
        // enter it and cannot start inside.
        backend->inject(test::moveTo(id, Point(300, 200), 0));
        gui.runPass();
        void* out = nullptr;
        ASSERT_EQ(ZorvGetPlugInManager().createInstance(kDragOperationClass, IDragOperation::iid, &out),
                  kResultOk);
        // The instance was asked for by this interface's id, so the untyped pointer can be cast to
        // it directly. It comes with a reference, which adoptRef takes over.
        ObjectRef<IDragOperation> operation = adoptRef(static_cast<IDragOperation*>(out));
        auto item = makeRef<ItemA>();
        operation->addData(item->asUnknown(), 1);
        // The whole drag is queued before run, which works through the events and returns after
        // the release. The log is cleared last so that it holds only what run caused.
        backend->inject(test::moveTo(id, Point(50, 50)));
        backend->inject(test::moveTo(id, c.release));
        backend->inject(test::releaseAt(id, c.release));
        log.clear();
        EXPECT_EQ(operation->run(), c.result);
        EXPECT_EQ(log, c.calls);
    }
}

// The lines span the whole view, so they must grow with it while the position stays. At (5, 5) the
// vertical one is one wide and now 150 high, and the horizontal one keeps its width of 200.
TEST_F(EditViewTest, CrossHairFollowsTheViewsNewSize) {
    view->setState(EditView::kWantsCrossHair, true); // its lines go when the view is removed
    view->applyCrossCursorOption(true);
    CrossHairCursor* cross = view->getCrossCursor();
    ASSERT_NE(cross, nullptr);
    cross->setVisible(true);
    cross->setPosition(Point(5, 5));
    ASSERT_NE(cross->getVertical(), nullptr);
    // The view is resized through its native side with an announcement, which is how the control
    // hears of the new size.
    native->setSize(Rect(0, 0, 200, 150), kSizeAnnounce);
    EXPECT_EQ(cross->getVertical()->getRect(), Rect(5, 0, 6, 150));
    EXPECT_EQ(cross->getHorizontal()->getRect(), Rect(0, 5, 200, 6));
}

} // namespace
} // namespace tz
