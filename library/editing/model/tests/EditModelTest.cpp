/*
 * Checks how an edit model passes operations to its extensions, handles its selection and drags,
 * and answers scripts, and how the extension registry forwards its hooks. Recording doubles stand
 * in for extensions, views and the drag operation: an extension writes its name and the operation
 * into a shared log, and the tests compare that log with who should have been asked. The fixture
 * supplies a model, a view and one item; tests add extensions, make a call, then read the answer
 * and the log. Tests with several cases clear the log before each row.
 */
#include "library/editing/model/EditModel.h"

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "framework/controls/core/BoxedGeometry.h"
#include "library/editing/model/EditExtension.h"
#include "library/editing/model/Selection.h"
#include "library/editing/model/testing/EditTesting.h"
#include "platform/base/Counted.h"
#include "platform/gui/views/DragDrop.h"
#include "platform/gui/views/Events.h"
#include "platform/system/plugins/PlugInManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::ItemA;
using test::RecordingViewer;
using test::SignalCounter;

using CallLog = std::vector<std::string>;

/** Answers every operation with "yes" (true, an item, a text, a size) or "no", and writes "name op" for
    each call. */
class RecordingExtension : public EditModelExtension {
public:
    // Keeps a reference to log and a plain pointer to item, so both have to outlive the extension.
    // Without an item, a "yes" extension still answers the object operations with null.
    RecordingExtension(const char* name, CallLog& log, bool yes, Object* item = nullptr)
        : EditModelExtension(name), log(log), yes(yes), item(item) {}

    bool attachView(EditModelView&) override { return note("attachView"); }
    void attachSelection(Selection&) override { note("attachSelection"); }
    bool canSelectAll() override { return note("canSelectAll"); }
    ObjectRef<Object> findItem(EditModelView&, Point) override { return noteItem("findItem"); }
    ObjectRef<Object> findItemDeep(EditModelView&, Point) override { return noteItem("findItemDeep"); }
    ObjectRef<Object> getFocusItem() override { return noteItem("getFocusItem"); }
    void getItemType(String& type, Object*) override {
        // There is no return value to say whether anyone answered, so the text itself has to show
        // it; writing the own name also shows who did.
        if (note("getItemType")) type = String(getName());
    }
    /** With sizes given, only the items listed have one. */
    bool getItemSize(Rect& size, EditModelView&, Object* of) override {
        // Three outcomes: a "no" extension has no size, a "yes" one without a table claims success
        // and leaves size as it was, and one with a table answers for the listed objects.
        if (!note("getItemSize")) return false;
        if (sizes.empty()) return true;
        auto found = sizes.find(of);
        if (found == sizes.end()) return false;
        size = found->second;
        return true;
    }
    bool getItemTooltip(String& text, EditModelView&, Object*) override {
        if (note("getItemTooltip")) text = String(getName());
        return yes;
    }
    void getEditArea(String& area, EditModelView&, Point) override {
        if (note("getEditArea")) area = String(getName());
    }
    bool canSelect(Object*) override { return note("canSelect"); }
    bool selectItemsInRect(EditModelView&, const Rect&) override { return note("selectItemsInRect"); }
    bool selectAll() override { return note("selectAll"); }
    bool setFocusItem(Object*, EditModelView* view) override {
        // The log tells whether a view came along, because the model picks a different extension
        // list in the two cases.
        return note(view ? "setFocusItem view" : "setFocusItem none");
    }
    bool editItem(Object*, EditModelView&) override { return note("editItem"); }
    bool navigate(std::int32_t, std::int32_t) override { return note("navigate"); }
    bool deleteSelected() override { return note("deleteSelected"); }
    bool deleteItem(Object*) override { return note("deleteItem"); }
    ObjectRef<Object> copySelection(std::int32_t) override { return noteItem("copySelection"); }
    bool canPaste(Object*) override { return note("canPaste"); }
    bool paste(Object*) override { return note("paste"); }
    void updateHighlightItem(EditModelView&, Point where) override {
        // The coordinates go into the log, so a test can see that the point arrived unchanged.
        note("updateHighlightItem " + std::to_string(where.x) + "," + std::to_string(where.y));
    }
    void hideHighlight() override { note("hideHighlight"); }

    std::map<Object*, Rect> sizes;

private:
    bool note(const std::string& operation) {
        // Logged before answering, so an extension that says no still leaves a trace of having
        // been asked.
        log.push_back(std::string(getName()) + " " + operation);
        return yes;
    }
    ObjectRef<Object> noteItem(const char* operation) {
        note(operation);
        // The new ObjectRef takes a reference of its own for the caller; the extension itself owns
        // none.
        return yes ? ObjectRef<Object>(item) : nullptr;
    }

    CallLog& log;
    bool yes;
    Object* item;
};

/** An edit view reduced to its extension list. */
class TestView : public Object, public EditModelView {
public:
    // add() detaches its reference into this list, so the list has to own its items and release
    // them.
    TestView() { extensions.setOwnsItems(true); }
    IUnknown* getViewObject() override { return asUnknown(); }
    // Remembers the kind and hands out a blank object; the test needs to know which handler was
    // asked for, not to run it.
    ObjectRef<Object> newStandardHandler(StandardEditHandler kind, const MouseEvent&) override {
        made.push_back(kind);
        return makeRef<Object>();
    }
    void add(ObjectRef<EditModelExtension> extension) { extensions.add(extension.detach()); }

    // Another name for the inherited list, so tests fill the same list that the model asks.
    ObjectList& extensions = viewExtensions;
    std::vector<StandardEditHandler> made;
};

/** Keeps what the model gives a drag operation. */
class RecordingDragOperation : public Counted<IDragOperation> {
public:
    void setTouchInput(bool state) override { touch = state; }
    void setSource(IUnknown* object) override { source = object; }
    bool addData(IUnknown* item, std::int32_t flags) override {
        // Plain pointers, kept for comparison and not retained.
        items.push_back(item);
        itemFlags = flags;
        return item != nullptr;
    }
    void setDragHandler(IDragHandler*) override {}
    void setDropEffect(std::int32_t) override {}
    void setImageSize(const Rect& size) override { imageSize = size; }
    void setImageOffset(Point offset) override { imageOffset = offset; }
    // Returns at once without a drop, so a test that starts a drag is not held up waiting for
    // input.
    std::int32_t run() override { return IDragSession::kDropNone; }
    std::int32_t getResult() const override { return IDragSession::kDropNone; }

    IUnknown* source = nullptr;
    std::vector<IUnknown*> items;
    std::int32_t itemFlags = 0;
    // Starts at -1 so that a size of zeros, which one test expects, can be told from a size that
    // was never set.
    Rect imageSize{-1, -1, -1, -1};
    Point imageOffset{-1, -1};
    bool touch = false;
};

/** Puts the recording drag operation in the plug-in manager's place for the scope. */
struct RecordingDragOperationScope {
    RecordingDragOperationScope() {
        // The class may have a factory already, so it is taken out before the recording one goes
        // in.
        ZorvGetPlugInManager().unregisterFactory(kDragOperationClass);
        ZorvGetPlugInManager().registerFactory(kDragOperationClass, [this]() -> IUnknown* {
            last = makeRef<RecordingDragOperation>();
            // One reference stays in last, the extra one goes to whoever asked the factory. That
            // lets a test inspect the operation after the model has let go of it.
            last->retain();
            return static_cast<IDragOperation*>(last.get());
        });
    }
    // The factory captures this scope by pointer, so it has to be gone before the scope is.
    ~RecordingDragOperationScope() { ZorvGetPlugInManager().unregisterFactory(kDragOperationClass); }
    ObjectRef<RecordingDragOperation> last;
};

class EditModelTest : public ::testing::Test {
protected:
    // Runs before each test, so the registration has to bear being repeated. The members below,
    // the model included, are already constructed by then.
    void SetUp() override { registerEditModelClasses(); }

    /** Two extensions that both answer, on the model and on the view. */
    void addAnsweringPairs() {
        // Two per list, because one could not show whether an operation stops at the first answer
        // or goes on to the rest.
        model->addExtension(makeRef<RecordingExtension>("m1", log, true, item.get()));
        model->addExtension(makeRef<RecordingExtension>("m2", log, true, item.get()));
        view->add(makeRef<RecordingExtension>("v1", log, true, item.get()));
        view->add(makeRef<RecordingExtension>("v2", log, true, item.get()));
    }

    // Members are destroyed in reverse order: the view and the model go first, then the item and
    // the log that their extensions point to, and the changed message is taken back last.
    test::ChangedMessageScope changedMessage;
    CallLog log;
    ObjectRef<ItemA> item = makeRef<ItemA>();
    ObjectRef<EditModel> model = makeRef<EditModel>();
    ObjectRef<TestView> view = makeRef<TestView>();
};

TEST_F(EditModelTest, WithoutExtensionsEveryOperationGivesItsDefault) {
    EditModel& m = *model;
    TestView& v = *view;
    Object* const i = item.get();
    EXPECT_FALSE(m.canSelectAll());
    EXPECT_EQ(m.findItem(v, Point(1, 2)), nullptr);
    EXPECT_EQ(m.findItemDeep(v, Point(1, 2)), nullptr);
    EXPECT_EQ(m.getFocusItem(), nullptr);
    String type("kept");
    m.getItemType(type, i);
    EXPECT_EQ(type, "kept") << "nothing to say leaves the text alone";
    // Filled with other numbers first, so a size left untouched would fail the comparison with
    // Rect() below.
    Rect size(1, 2, 3, 4);
    EXPECT_FALSE(m.getItemSize(size, v, i));
    EXPECT_EQ(size, Rect()) << "cleared when nobody answers";
    String area;
    m.getEditArea(area, v, Point());
    EXPECT_TRUE(area.isEmpty());
    EXPECT_FALSE(m.canSelect(i));
    EXPECT_FALSE(m.selectAll());
    EXPECT_FALSE(m.invertSelection());
    EXPECT_FALSE(m.deleteSelected());
    EXPECT_FALSE(m.deleteItem(i));
    EXPECT_EQ(m.copySelection(0), nullptr);
    EXPECT_FALSE(m.canPaste(i));
    EXPECT_FALSE(m.paste(i));
    EXPECT_FALSE(m.navigate(Navigation::kLeft, Navigation::kMove));
    EXPECT_FALSE(m.setFocusItem(i, &v));
    EXPECT_FALSE(m.setFocusItem(i, nullptr));
    EXPECT_FALSE(m.hasSelection());
    EXPECT_EQ(m.createEditHandler(i, v, MouseEvent()), nullptr);
    EXPECT_FALSE(m.canAcceptEditTask(v, nullptr));
}

TEST_F(EditModelTest, EachOperationIsAnsweredByItsList) {
    addAnsweringPairs();
    EditModel& m = *model;
    TestView& v = *view;
    Object* const i = item.get();
    // What the caller gets, in words: "yes"/"no" for a flag, "item"/"none" for an object, else the text.
    auto flag = [](bool answer) -> std::string { return answer ? "yes" : "no"; };
    // Compares identity, and "other" keeps a wrong object apart from no object when a row fails.
    auto object = [&](const ObjectRef<Object>& answer) -> std::string {
        return answer == item ? "item" : answer ? "other" : "none";
    };
    String text;
    auto said = [&]() -> std::string { return MutableCString(text).str(); };
    Rect size;
    struct Case {
        const char* what;
        // A function and not a ready value, so the call happens in the loop, after the log has
        // been cleared.
        std::function<std::string()> call;
        std::string answer;
        // A multiset compares who was asked and how often, but not in which order.
        std::multiset<std::string> asked; // who acted; first-answer operations ask one extension only
    };
    const Case cases[] = {
        {"canSelectAll: the model's first",
         [&] { return flag(m.canSelectAll()); },
         "yes",
         {"m1 canSelectAll"}},
        {"findItem: the view's first",
         [&] { return object(m.findItem(v, Point())); },
         "item",
         {"v1 findItem"}},
        {"getFocusItem: the model's first",
         [&] { return object(m.getFocusItem()); },
         "item",
         {"m1 getFocusItem"}},
        {"getItemType: the model's first",
         [&] {
             // The text is shared by several rows and emptied in each, so that an answer cannot be
             // left over from an earlier row.
             text = String();
             m.getItemType(text, i);
             return said();
         },
         "m1",
         {"m1 getItemType"}},
        {"getItemSize: the view's first",
         [&] { return flag(m.getItemSize(size, v, i)); },
         "yes",
         {"v1 getItemSize"}},
        {"getItemTooltip: the view's first",
         [&] {
             text = String();
             m.getItemTooltip(text, v, i);
             return said();
         },
         "v1",
         {"v1 getItemTooltip"}},
        {"getEditArea: the view's first",
         [&] {
             // Without this the "v1" of the tooltip row would still be there and this row would
             // pass even if nobody answered.
             text = String();
             m.getEditArea(text, v, Point());
             return said();
         },
         "v1",
         {"v1 getEditArea"}},
        {"canSelect: the model's first", [&] { return flag(m.canSelect(i)); }, "yes", {"m1 canSelect"}},
        {"selectItemsInRect: the view's first",
         [&] { return flag(m.selectItemsInRect(v, Rect())); },
         "yes",
         {"v1 selectItemsInRect"}},
        {"selectAll: every model extension",
         [&] { return flag(m.selectAll()); },
         "yes",
         {"m1 selectAll", "m2 selectAll"}},
        {"editItem: the view's first", [&] { return flag(m.editItem(i, v)); }, "yes", {"v1 editItem"}},
        {"setFocusItem with a view: the view's first",
         [&] { return flag(m.setFocusItem(i, &v)); },
         "yes",
         {"v1 setFocusItem view"}},
        {"setFocusItem without: the model's first",
         [&] { return flag(m.setFocusItem(i, nullptr)); },
         "yes",
         {"m1 setFocusItem none"}},
        {"navigate: the model's first", [&] { return flag(m.navigate(1, 0)); }, "yes", {"m1 navigate"}},
        {"deleteSelected: every model extension",
         [&] { return flag(m.deleteSelected()); },
         "yes",
         {"m1 deleteSelected", "m2 deleteSelected"}},
        {"deleteItem: the model's first", [&] { return flag(m.deleteItem(i)); }, "yes", {"m1 deleteItem"}},
        {"copySelection: the model's first",
         [&] { return object(m.copySelection(0)); },
         "item",
         {"m1 copySelection"}},
        {"canPaste: the model's first", [&] { return flag(m.canPaste(i)); }, "yes", {"m1 canPaste"}},
        {"paste: the model's first", [&] { return flag(m.paste(i)); }, "yes", {"m1 paste"}},
        {"updateHighlightItem: every model extension",
         [&] {
             // Returns nothing, so the row gives an empty text and is decided by the log alone.
             m.updateHighlightItem(v, Point(3, 4));
             return std::string();
         },
         "",
         {"m1 updateHighlightItem 3,4", "m2 updateHighlightItem 3,4"}},
        {"hideHighlight: every model extension",
         [&] {
             m.hideHighlight();
             return std::string();
         },
         "",
         {"m1 hideHighlight", "m2 hideHighlight"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        log.clear();
        // The call has to come before the log is compared, as it is what fills the log.
        EXPECT_EQ(row.call(), row.answer);
        EXPECT_EQ(std::multiset<std::string>(log.begin(), log.end()), row.asked);
    }
}

TEST_F(EditModelTest, FirstAnswerRulesPassOverExtensionsThatHaveNothingToSay) {
    // The silent extension is first in its list, so the expected name can only appear if the model
    // goes on after a refusal. An answer taken from the first one asked would leave the texts
    // empty.
    model->addExtension(makeRef<RecordingExtension>("silent", log, false));
    model->addExtension(makeRef<RecordingExtension>("typed", log, true, item.get()));
    view->add(makeRef<RecordingExtension>("silentView", log, false));
    view->add(makeRef<RecordingExtension>("deepView", log, true, item.get()));
    String type;
    model->getItemType(type, item.get());
    EXPECT_EQ(type, "typed");
    EXPECT_EQ(model->getFocusItem(), item);
    EXPECT_EQ(model->findItemDeep(*view, Point()), item);
    String area;
    model->getEditArea(area, *view, Point());
    EXPECT_EQ(area, "deepView");
}

TEST_F(EditModelTest, FindItemDeepFallsBackToTheItemFound) {
    /** Finds the item but no deep one. */
    class Shallow : public EditModelExtension {
    public:
        explicit Shallow(Object* item) : item(item) {}
        ObjectRef<Object> findItem(EditModelView&, Point) override { return ObjectRef<Object>(item); }
        Object* item;
    };
    view->add(makeRef<Shallow>(item.get()));
    EXPECT_EQ(model->findItemDeep(*view, Point(5, 5)), item);
}

TEST_F(EditModelTest, SelectionIsMadeOnceWithExtensionsAttachedThenTheOwner) {
    // Declared before the model, so it is still alive when the model takes it off the selection's
    // viewers.
    RecordingViewer owner;
    auto owned = makeRef<EditModel>(&owner);
    // Added before the first getSelection call, since that is when extensions are attached.
    owned->addExtension(makeRef<RecordingExtension>("m1", log, false));
    owned->addExtension(makeRef<RecordingExtension>("m2", log, false));
    Selection& selection = owned->getSelection();
    // The second request must give the same object; the log below, with one attachSelection per
    // extension, shows that it attached nothing again.
    EXPECT_EQ(&owned->getSelection(), &selection);
    EXPECT_EQ(log, (CallLog{"m1 attachSelection", "m2 attachSelection"}));
    ASSERT_EQ(selection.getViewers().size(), 1u);
    EXPECT_EQ(selection.getViewers()[0], &owner);

    auto counter = makeRef<SignalCounter>();
    selection.addObserver(counter.get());
    EXPECT_TRUE(owned->select(item.get()));
    // The model wraps the change itself: hide finds nothing pending, the item is added and the
    // counter goes from 0 to 1, and show then signals, which makes one change signal for one
    // select.
    EXPECT_EQ(owner.log, (std::vector<std::string>{"hide 0", "show 1"}));
    EXPECT_EQ(counter->changes, 1);
    EXPECT_TRUE(owned->hasSelection());
    EXPECT_TRUE(owned->unselect(item.get()));
    EXPECT_EQ(counter->changes, 2);
    selection.removeObserver(counter.get());

    // This reference keeps the selection alive after its model is gone, so its viewer list can
    // still be read.
    ObjectRef<Selection> kept(&selection);
    owned = nullptr;
    EXPECT_TRUE(kept->getViewers().empty()) << "the model takes its owner's viewer off when it goes";
}

TEST_F(EditModelTest, SelectionSizeIsTheBoundsOfTheItemsThatHaveOne) {
    auto sized = makeRef<RecordingExtension>("sizes", log, true);
    auto first = makeRef<ItemA>();
    auto second = makeRef<ItemA>();
    auto unsized = makeRef<ItemA>();
    // These two are the ones with a size; asking for any other object, such as unsized, fails
    // because the table is not empty.
    sized->sizes[first.get()] = Rect(0, 0, 10, 10);
    sized->sizes[second.get()] = Rect(20, 5, 30, 8);
    view->add(sized);

    Rect size;
    // With nothing selected the call fails and leaves an inverted rectangle whose left and top are
    // kNoSize and whose right and bottom are the negative of it.
    EXPECT_FALSE(model->getSelectionSize(size, *view));
    EXPECT_EQ(size, Rect(EditModel::kNoSize, EditModel::kNoSize, -EditModel::kNoSize, -EditModel::kNoSize));
    RecordingDragOperationScope drags;
    ASSERT_NE(model->createDragOperation(*view, Point(7, 9)), nullptr);
    EXPECT_EQ(drags.last->imageSize, Rect()) << "the sentinel is given as zeros";
    EXPECT_EQ(drags.last->imageOffset, Point(7, 9));
    // Selection reaches IUnknown through several interfaces, so the cast picks one of them; the
    // pointers compare equal only for the same face.
    EXPECT_EQ(drags.last->items, (std::vector<IUnknown*>{static_cast<IScriptable*>(&model->getSelection())}));
    EXPECT_EQ(drags.last->itemFlags, 1);

    // A selected item without a size counts as none, so the result stays false.
    model->select(unsized.get());
    EXPECT_FALSE(model->getSelectionSize(size, *view));
    model->select(first.get());
    model->select(second.get());
    EXPECT_TRUE(model->getSelectionSize(size, *view));
    // The smallest left and top and the largest right and bottom of (0,0,10,10) and (20,5,30,8)
    // give (0,0,30,10). The corner is at zero, so the drag offset below equals the pointer
    // position.
    EXPECT_EQ(size, Rect(0, 0, 30, 10));
    ASSERT_NE(model->createDragOperation(*view, Point(27, 9)), nullptr);
    EXPECT_EQ(drags.last->imageSize, Rect(0, 0, 30, 10));
    EXPECT_EQ(drags.last->imageOffset, Point(27, 9));
    model->select(second.get()); // twice: the bounds stay
    // The bounds shrink to those of second, with the corner at (20,5); the pointer at (27,9) then
    // lies 27-20=7 and 9-5=4 into the image.
    model->unselect(first.get());
    ASSERT_NE(model->createDragOperation(*view, Point(27, 9)), nullptr);
    EXPECT_EQ(drags.last->imageSize, Rect(20, 5, 30, 8));
    EXPECT_EQ(drags.last->imageOffset, Point(7, 4)) << "the pointer from the image's corner";
}

// A drag of the selection follows a finger only when a touch made the press.
TEST_F(EditModelTest, DragSelectionIsATouchDragOnlyForAPressOfATouch) {
    // Position, button and kind equal those of the mouse press in the table, so the input source
    // is what makes the difference between the two rows.
    MouseEvent fromTouch = MouseEvent::make(MouseEvent::kDown, Point(3, 4), kLeftButton);
    fromTouch.inputSource = MouseEvent::kTouchInput;
    struct Case {
        const char* what;
        MouseEvent event;
        bool touch;
    };
    const Case cases[] = {
        {"a mouse press", MouseEvent::make(MouseEvent::kDown, Point(3, 4), kLeftButton), false},
        {"the empty record", MouseEvent(), false},
        {"a press made from a touch", fromTouch, true},
    };
    RecordingDragOperationScope drags;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Has to stop the test on failure, because last would then be null or belong to the
        // previous row.
        ASSERT_TRUE(model->dragSelection(*view, c.event));
        EXPECT_EQ(drags.last->touch, c.touch);
    }
}

TEST_F(EditModelTest, HandlersComeFromTheView) {
    EXPECT_NE(model->drawSelection(*view, MouseEvent(), String("x")), nullptr);
    EXPECT_NE(model->dragEraser(*view, MouseEvent()), nullptr);
    // The view's own record shows that it was asked for both handlers, in the order of the calls.
    EXPECT_EQ(view->made, (std::vector<StandardEditHandler>{StandardEditHandler::drawSelection,
                                                            StandardEditHandler::dragEraser}));
}

TEST_F(EditModelTest, PropertiesFindTheRegistryAndExtensionsByExactName) {
    // Kept in a variable so that the lookup can be checked by identity; the second extension has
    // the same name and could not be told apart by it.
    auto first = makeRef<RecordingExtension>("Notes", log, false);
    model->addExtension(first);
    model->addExtension(makeRef<RecordingExtension>("Notes", log, false));
    Variant value;
    ASSERT_TRUE(model->getProperty(value, "Notes"));
    EXPECT_EQ(Object::castFrom(value.asUnknown()), first.get()) << "the first of equal names";
    // Emptied first, so the check after the failed lookup shows that a name differing in case
    // writes nothing into value.
    value.clear();
    EXPECT_FALSE(model->getProperty(value, "notes"));
    EXPECT_TRUE(value.isEmpty());

    // Two separate requests, compared with each other and with the instance: the property hands
    // out the one registry and does not make a new object per request.
    Variant registry, again;
    ASSERT_TRUE(model->getProperty(registry, "extensions"));
    ASSERT_TRUE(model->getProperty(again, "extensions"));
    EXPECT_EQ(Object::castFrom(registry.asUnknown()), &EditExtensionRegistry::instance());
    EXPECT_EQ(registry.asUnknown(), again.asUnknown());
}

TEST_F(EditModelTest, ScriptMethodsCheckTheirArguments) {
    // Says no to everything but still logs, which is enough to see whether a script call got
    // through.
    model->addExtension(makeRef<RecordingExtension>("m", log, false));
    // The point travels in a variant as a boxed object; a plain number in its place is one of the
    // rejected rows.
    auto point = makeRef<Boxed::Point>(Point(3, 4));
    Variant viewArgument, pointArgument, number(std::int32_t(1));
    viewArgument.setObject(view.get());
    pointArgument.setObject(point.get());
    struct Case {
        const char* what;
        ObjectRef<Message> message;
        CallLog asked;
    };
    // The rows with swapped, wrong or missing arguments expect an empty log: the call is dropped
    // before it reaches an extension.
    const Case cases[] = {
        {"view and point",
         makeRef<Message>(MutableCString("updateHighlightItem"), viewArgument, pointArgument),
         {"m updateHighlightItem 3,4"}},
        {"point first",
         makeRef<Message>(MutableCString("updateHighlightItem"), pointArgument, viewArgument),
         {}},
        {"number for point",
         makeRef<Message>(MutableCString("updateHighlightItem"), viewArgument, number),
         {}},
        {"no arguments", makeRef<Message>(MutableCString("updateHighlightItem")), {}},
        {"hideHighlight", makeRef<Message>(MutableCString("hideHighlight")), {"m hideHighlight"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        log.clear();
        Variant result;
        // True in all rows, since the method name is known in all of them; a rejected argument
        // shows in the log and not in this result.
        EXPECT_TRUE(model->invokeMethod(result, *row.message));
        EXPECT_EQ(log, row.asked);
    }
}

TEST_F(EditModelTest, DocumentDirtyReachesTheDocumentManager) {
    class Listener : public Object {
    public:
        // Copies the text of the id, because the message belongs to the sender and may be gone
        // when the test looks.
        void notify(ISubject*, IMessage& message) override { heard.push_back(message.getID().str()); }
        std::vector<std::string> heard;
    };
    auto listener = makeRef<Listener>();
    // Observes by name, so no document manager object is needed. It is removed again below, while
    // the listener still exists.
    addNamedObserver("Zorv.DocumentManager", listener.get());
    Variant result;
    // The temporary message lives until the end of this statement and so outlasts the call. The
    // script method is setDocumentDirty, while the listener hears DocumentDirty.
    model->invokeMethod(result, *makeRef<Message>(MutableCString("setDocumentDirty")));
    removeNamedObserver("Zorv.DocumentManager", listener.get());
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"DocumentDirty"}));
}

TEST_F(EditModelTest, CopiesShareNoSelectionAndHaveNoOwner) {
    RecordingViewer owner;
    auto owned = makeRef<EditModel>(&owner);
    owned->addExtension(makeRef<RecordingExtension>("m", log, true));
    // Gives the original a selected item, without which an empty copy would prove nothing.
    owned->select(item.get());
    // clone hands over a reference, which adoptRef takes without adding another.
    auto copy = adoptRef(static_cast<EditModel*>(owned->clone()));
    EXPECT_FALSE(copy->hasSelection());
    // Asking the copy for its selection here must not bring in the original's owner as a viewer.
    EXPECT_TRUE(copy->getSelection().getViewers().empty());
    EXPECT_NE(copy->findExtension("m"), nullptr);
    // With the original gone, the extension lives on through the copy's reference alone, and the
    // call below would fail if the copy had merely borrowed it.
    owned = nullptr;
    log.clear();
    EXPECT_TRUE(copy->canSelectAll()) << "the copy holds its own references to the extensions";
}

/** Records extendModel and answers the hooks as configured. */
class RecordingEditExtension : public EditExtension {
public:
    RecordingEditExtension(const char* name, CallLog& log, bool yes)
        : EditExtension(name), log(log), yes(yes) {}
    void extendModel(EditModel&, Object*) override { note("extendModel"); }
    // A "yes" extension answers with a fresh object and a "no" one with null, which is how the
    // registry can tell whether this hook was answered.
    ObjectRef<Object> hook2(Object*, Object*, Object*) override {
        note("hook2");
        return yes ? makeRef<Object>() : nullptr;
    }
    ObjectRef<Object> hook3(Object*, Object*) override {
        note("hook3");
        return yes ? makeRef<Object>() : nullptr;
    }
    void hook4(Object*) override { note("hook4"); }
    bool hook5(Object*, Object*) override { return note("hook5"); }
    bool hook6(Object*, Object*, Object*) override { return note("hook6"); }

private:
    bool note(const char* what) {
        log.push_back(std::string(getName()) + " " + what);
        return yes;
    }
    CallLog& log;
    bool yes;
};

TEST_F(EditModelTest, RegistryForwardsEachHookByItsRule) {
    auto registry = makeRef<EditExtensionRegistry>();
    registry->addExtension(makeRef<RecordingEditExtension>("a", log, true));
    registry->addExtension(makeRef<RecordingEditExtension>("b", log, true));
    // A null extension is refused and must not show up as an extra participant in the rows below.
    EXPECT_FALSE(registry->addExtension(nullptr));
    struct Case {
        const char* what;
        std::function<void()> call;
        // A plain vector this time, so the order of the calls is checked too: "a" was added first
        // and has to be asked first.
        CallLog asked;
    };
    // Both extensions say yes, so a hook that stops at the first answer logs "a" alone. Hooks 5
    // and 6 both return a flag, yet 5 stops at the first true and 6 goes on to "b".
    const Case cases[] = {
        {"extendModel: all",
         [&] { registry->extendModel(*model, nullptr); },
         {"a extendModel", "b extendModel"}},
        {"hook 2: first answer", [&] { registry->hook2(nullptr, nullptr, nullptr); }, {"a hook2"}},
        {"hook 3: first answer", [&] { registry->hook3(nullptr, nullptr); }, {"a hook3"}},
        {"hook 4: all", [&] { registry->hook4(nullptr); }, {"a hook4", "b hook4"}},
        {"hook 5: first true", [&] { registry->hook5(nullptr, nullptr); }, {"a hook5"}},
        {"hook 6: all", [&] { registry->hook6(nullptr, nullptr, nullptr); }, {"a hook6", "b hook6"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        log.clear();
        row.call();
        EXPECT_EQ(log, row.asked);
    }
    // With a single extension that says no, the hooks have to report null or false, not success
    // for merely having asked someone.
    auto silent = makeRef<EditExtensionRegistry>();
    silent->addExtension(makeRef<RecordingEditExtension>("a", log, false));
    EXPECT_EQ(silent->hook2(nullptr, nullptr, nullptr), nullptr);
    EXPECT_FALSE(silent->hook5(nullptr, nullptr));
    EXPECT_FALSE(silent->hook6(nullptr, nullptr, nullptr));
}

TEST_F(EditModelTest, RegistryIsOneFromFirstRequestUntilItGoes) {
    // This registry is shared by the whole process, and the extensions added below are not taken
    // out again here.
    EditExtensionRegistry& first = EditExtensionRegistry::instance();
    EXPECT_EQ(&EditExtensionRegistry::instance(), &first);
    first.addExtension(makeRef<RecordingEditExtension>("same", log, false));
    auto second = makeRef<RecordingEditExtension>("same", log, false);
    first.addExtension(second);
    Variant found;
    ASSERT_TRUE(first.getProperty(found, "same"));
    // Compared with the second, as the first is not held in a variable: whatever is found must not
    // be the later one.
    EXPECT_NE(Object::castFrom(found.asUnknown()), second.get()) << "the first of equal names";
    found.clear();
    EXPECT_FALSE(first.getProperty(found, "Same"));

    { auto other = makeRef<EditExtensionRegistry>(); }
    EXPECT_EQ(EditExtensionRegistry::peekInstance(), &first) << "another registry going leaves the pointer";

    bool listed = false;
    // The kernel has two cleanup lists, and the test accepts the registry in either. Entries are
    // compared by the asUnknown pointer, the form in which the list holds objects.
    for (bool early : {true, false})
        for (const Kernel::CleanupEntry& entry : Kernel::instance().getCleanupList(early))
            listed = listed || entry.object == first.asUnknown();
    EXPECT_TRUE(listed) << "the kernel releases it at shut-down";
}

} // namespace
} // namespace tz
