// The item model's views: their order by the views' messages, views that go without disconnecting,
// column updates and clones.
#include "framework/controls/listmodels/ItemModel.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/controls/core/BoxedGeometry.h"
#include "platform/base/Counted.h"
#include "platform/gui/graphics/testing/RecordingPort.h"
#include "platform/gui/views/Theme.h"

#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include <climits>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tz {
namespace {

/** A view as the model sees it: a subject that says its messages and records what it hears. */
class FakeView : public Object {
public:
    explicit FakeView(char name) : name(name) {}
    // The message lives on the stack for this one call, so a receiver has to copy what it wants to
    // keep.
    void say(const char* id) {
        // The braces matter: with parentheses the line would declare a function named message.
        Message message{MutableCString(id)};
        signal(message);
    }
    // Stores a copy of the id's text, since the message may be gone after the call.
    void notify(ISubject*, IMessage& message) override { heard.push_back(message.getID().str()); }

    // Also the view's place in the order test: 'A' is index 0, 'B' 1 and 'C' 2.
    const char name;
    std::vector<std::string> heard;
};

/** A model that keeps its order when a view takes the focus, as the list models do. */
class FocusBlindModel : public ItemModel {
protected:
    // With false, "viewFocused" leaves the order alone; "viewAttached" and "viewRemoved" still
    // change it.
    bool followsFocus() const override { return false; }
};

// Writes the model's views, front first, as their letters: B before A gives "BA". Views are
// matched by object identity, because two interface pointers to one object may differ. A view
// outside the given list adds no letter.
std::string orderOf(const ItemModel& model, const std::vector<ObjectRef<FakeView>>& views) {
    std::string order;
    for (IUnknown* face : model.getViews())
        for (const auto& view : views)
            if (isSameObject(face, view->asUnknown())) order += view->name;
    return order;
}

struct OrderCase {
    const char* what;
    // Picks the model: true for a plain ItemModel, false for FocusBlindModel.
    bool followsFocus;
    /** Steps: "+A" connect, "-A" disconnect, "aA" attached, "fA" focused, "rA" removed (A..C). */
    std::vector<const char*> steps;
    // The letters from front to back; empty when no view is connected at the end.
    const char* expected;
};

// Lets gtest print a failing case by its description rather than as raw bytes.
std::ostream& operator<<(std::ostream& out, const OrderCase& c) { return out << c.what; }

class ItemModelOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ItemModelOrderTest, ViewsInImportanceOrder) {
    const auto& c = GetParam();
    std::vector<ObjectRef<FakeView>> views{makeRef<FakeView>('A'), makeRef<FakeView>('B'),
                                           makeRef<FakeView>('C')};
    // Both branches are converted to the same reference type, as the conditional operator finds no
    // common type for the two classes' own references.
    auto model = c.followsFocus ? ObjectRef<ItemModel>(makeRef<ItemModel>())
                                : ObjectRef<ItemModel>(makeRef<FocusBlindModel>());
    for (const char* step : c.steps) {
        // The second character selects the view: "aB" gives 'B' - 'A' = 1.
        FakeView& view = *views[static_cast<std::size_t>(step[1] - 'A')];
        switch (step[0]) {
        case '+':
            model->connectView(view.asUnknown());
            break;
        case '-':
            model->disconnectView(view.asUnknown());
            break;
        case 'a':
            view.say("viewAttached");
            break;
        case 'f':
            view.say("viewFocused");
            break;
        case 'r':
            view.say("viewRemoved");
            break;
        }
    }
    EXPECT_EQ(orderOf(*model, views), c.expected);
    // The first expected letter also names the view that firstView must return; with no views it
    // must return null.
    if (*c.expected)
        EXPECT_TRUE(isSameObject(model->firstView(),
                                 views[static_cast<std::size_t>(c.expected[0] - 'A')]->asUnknown()));
    else
        EXPECT_EQ(model->firstView(), nullptr);
    // Runs for all three views, also those a case never connected or has already disconnected, so
    // disconnecting an unknown view must do no harm. It leaves no link between model and views
    // when both go.
    for (auto& view : views)
        model->disconnectView(view->asUnknown());
}

// Connecting appends, attaching and focusing move to the front, removal moves to the end. In the
// fourth case the order runs AB, BA after "aB", AB after "fA" and BA after "rA". In the last case
// "aB" gives BA, "rB" gives AB, and "fB" changes nothing because that model ignores focus.
INSTANTIATE_TEST_SUITE_P(
    Cases, ItemModelOrderTest,
    ::testing::Values(
        OrderCase{"connected in order", true, {"+A", "+B"}, "AB"},
        OrderCase{"attached moves to the front", true, {"+A", "aA", "+B", "aB"}, "BA"},
        OrderCase{"focused moves to the front", true, {"+A", "+B", "aB", "fA"}, "AB"},
        OrderCase{"removed moves to the end and stays", true, {"+A", "+B", "aB", "fA", "rA"}, "BA"},
        OrderCase{"removed tail stays", true, {"+A", "+B", "+C", "rC"}, "ABC"},
        OrderCase{"focus from an unconnected view", true, {"+A", "+B", "fC"}, "AB"},
        OrderCase{"connected twice once", true, {"+A", "+B", "+A"}, "AB"},
        OrderCase{"disconnected", true, {"+A", "+B", "+C", "-B"}, "AC"},
        OrderCase{"messages after disconnect", true, {"+A", "+B", "-B", "fB"}, "A"},
        OrderCase{"no views", true, {"fA"}, ""},
        OrderCase{"list model ignores focus", false, {"+A", "+B", "aB", "fA"}, "BA"},
        OrderCase{"list model follows attach and removal", false, {"+A", "+B", "aB", "rB", "fB"}, "AB"}),
    test::CaseName());

TEST(ItemModelTest, ViewDestroyedWithoutDisconnectingIsUnlinked) {
    auto model = makeRef<ItemModel>();
    auto keep = makeRef<FakeView>('A');
    {
        auto gone = makeRef<FakeView>('B');
        model->connectView(keep->asUnknown());
        model->connectView(gone->asUnknown());
        // Moves B to the front, so the later firstView check shows that the front passes on to A
        // once B is gone.
        gone->say("viewAttached");
        ASSERT_EQ(model->getViews().size(), 2u);
        // The test says this message itself; the model drops the view on hearing it, without a
        // disconnectView call.
        gone->say("destroyed");
    }
    ASSERT_EQ(model->getViews().size(), 1u);
    EXPECT_TRUE(isSameObject(model->firstView(), keep->asUnknown()));
    model->sendUpdateColumns(); // reaches only the living view
    EXPECT_EQ(keep->heard, std::vector<std::string>{"updateColumns"});
    model->disconnectView(keep->asUnknown());
}

TEST(ItemModelTest, UpdateColumnsReachesEveryView) {
    auto model = makeRef<ItemModel>();
    auto a = makeRef<FakeView>('A');
    auto b = makeRef<FakeView>('B');
    model->connectView(a->asUnknown());
    model->connectView(b->asUnknown());
    model->sendUpdateColumns();
    EXPECT_EQ(a->heard, std::vector<std::string>{"updateColumns"});
    EXPECT_EQ(b->heard, std::vector<std::string>{"updateColumns"});
    model->invalidateViews(); // fake views are no framework views: skipped
    model->disconnectView(a->asUnknown());
    model->disconnectView(b->asUnknown());
}

// One view is connected to a model and its clone at once, and either may go first. The one
// destroyed must leave the view's connection to the other intact.
TEST(ItemModelTest, ClonesStartWithoutViewsAndGoInEitherOrder) {
    for (const bool sourceFirst : {true, false}) {
        SCOPED_TRACE(sourceFirst ? "source destroyed first" : "clone destroyed first");
        auto view = makeRef<FakeView>('A');
        auto source = makeRef<ItemModel>();
        source->connectView(view->asUnknown());
        // clone returns a new object that the caller owns, so the reference is adopted rather than
        // added.
        auto copy = adoptRef(static_cast<ItemModel*>(source->clone()));
        EXPECT_TRUE(copy->getViews().empty());
        copy->connectView(view->asUnknown());
        (sourceFirst ? source : copy) = nullptr;
        // With a single view the order cannot change; what counts is that the message is delivered
        // without reaching the destroyed model.
        view->say("viewFocused"); // reaches only the model still there
        auto& survivor = sourceFirst ? copy : source;
        EXPECT_TRUE(isSameObject(survivor->firstView(), view->asUnknown()));
        survivor->disconnectView(view->asUnknown());
    }
}

TEST(ItemModelTest, AnswersTheItemSourceDefaults) {
    auto model = makeRef<ItemModel>();
    auto source = adoptRef(tz::queryInterface<IItemSource>(model->asUnknown()));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->getItemCount(), 0);
    EXPECT_TRUE(source->canAutoExpandItem(ItemIndex::row(0)));
    EXPECT_TRUE(source->isItemEnabled(ItemIndex::row(0)));
    EXPECT_EQ(source->getItemObject(ItemIndex::row(0)), nullptr);
    // EXPECT_STREQ tells null from "", so the default kind must be a real empty string, unlike the
    // object above, which is null.
    EXPECT_STREQ(source->getItemKind(ItemIndex::row(0)), "");
}

struct CheckBoxCase {
    const char* what;
    Rect cell;
    // Length of the square box's edges; it may exceed the cell.
    std::int32_t side;
    // Bits: 1 puts the box at the left edge, 2 at the right, 0 centres it, and with both set left
    // wins. Vertically the box is centred in each case.
    std::uint32_t placement;
    Rect expected;
};

std::ostream& operator<<(std::ostream& out, const CheckBoxCase& c) { return out << c.what; }

class CheckBoxPlacementTest : public ::testing::TestWithParam<CheckBoxCase> {};

TEST_P(CheckBoxPlacementTest, Rect) {
    const auto& c = GetParam();
    EXPECT_EQ(ItemModel::checkBoxRect(c.cell, c.side, c.placement), c.expected);
}

// Centring takes the cell's middle minus half the side, each rounded toward zero: 20 / 2 - 13 / 2
// = 10 - 6 = 4, where (20 - 13) / 2 would give 3. In the last case the box is larger than the cell
// and is not clipped: vertically 4 / 2 - 6 = -4, and its right edge stays exactly at INT_MAX.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckBoxPlacementTest,
    ::testing::Values(CheckBoxCase{"centred", Rect(0, 0, 20, 20), 13, 0, Rect(4, 4, 17, 17)},
                      CheckBoxCase{"left", Rect(0, 0, 20, 20), 13, 1, Rect(0, 4, 13, 17)},
                      CheckBoxCase{"right", Rect(0, 0, 20, 20), 13, 2, Rect(7, 4, 20, 17)},
                      CheckBoxCase{"left wins over right", Rect(0, 0, 20, 20), 13, 3, Rect(0, 4, 13, 17)},
                      CheckBoxCase{"halves toward zero", Rect(-5, 0, 10, 9), 5, 0, Rect(0, 2, 5, 7)},
                      CheckBoxCase{"reversed cell", Rect(10, 10, 0, 0), 4, 0, Rect(3, 3, 7, 7)},
                      CheckBoxCase{"at the range edge", Rect(INT_MAX - 4, 0, INT_MAX, 4), 13, 2,
                                   Rect(INT_MAX - 13, -4, INT_MAX, 9)}),
    test::CaseName());

/** A theme that records the elements drawn and has a check box of 13. */
class ElementTheme : public Counted<ITheme> {
public:
    IVisualStyle* getStyle(const char*) const override { return nullptr; }
    IImage* getImage(const char*) const override { return nullptr; }
    IView* createView(const char*, IUnknown*) override { return nullptr; }
    // The box size is the only metric answered; any other reads as 0.
    float getThemeMetric(std::int32_t metric) const override {
        return metric == kMetricCheckBoxSize ? 13.0f : 0.0f;
    }
    // Records the call instead of painting. Returning true is what lets drawCheckBox report
    // success.
    bool drawElement(IGraphicsPort&, const Rect& rect, std::int32_t element, std::int32_t state,
                     std::int32_t look) override {
        drawn.push_back({rect, element, state, look});
        return true;
    }
    struct Element {
        Rect rect;
        std::int32_t element, state, look;
    };
    std::vector<Element> drawn;
};

TEST(ItemModelCellTest, CheckBoxStatesAndLooks) {
    auto theme = makeRef<ElementTheme>();
    auto port = makeRef<test::RecordingPort>();
    CellDrawInfo info;
    info.port = port.get();
    // A cell of 20 x 18 away from the origin: the centred box of 13 starts at 110 - 6 = 104 and 49
    // - 6 = 43, the right one at 120 - 13 = 107.
    info.rect = Rect(100, 40, 120, 58);
    EXPECT_TRUE(ItemModel::drawCheckBox(theme.get(), info, true, true, 0));
    EXPECT_TRUE(ItemModel::drawCheckBox(theme.get(), info, false, false, ItemModel::kCheckBoxRight));
    ASSERT_EQ(theme->drawn.size(), 2u);
    EXPECT_EQ(theme->drawn[0].rect, Rect(104, 43, 117, 56));
    EXPECT_EQ(theme->drawn[0].element, ITheme::kElementCheckBox);
    EXPECT_EQ(theme->drawn[0].state, 3);
    EXPECT_EQ(theme->drawn[0].look, ITheme::kLookNormal);
    EXPECT_EQ(theme->drawn[1].rect, Rect(107, 43, 120, 56));
    EXPECT_EQ(theme->drawn[1].state, 2);
    EXPECT_EQ(theme->drawn[1].look, ITheme::kLookDisabled);
    // Without a theme, or below without a port, nothing can be drawn and the answer is false.
    EXPECT_FALSE(ItemModel::drawCheckBox(nullptr, info, true, true, 0));
    info.port = nullptr;
    EXPECT_FALSE(ItemModel::drawCheckBox(theme.get(), info, true, true, 0));
}

TEST(ItemModelCellTest, TitleColours) {
    CellDrawInfo info;
    info.style.textColor = Color(0, 0, 0, 255);
    info.style.backColor = Color(255, 255, 255, 255);
    EXPECT_EQ(ItemModel::titleColor(info, true), Color(0, 0, 0, 255));
    const Color faded = ItemModel::titleColor(info, false);
    // The tolerance of 1 leaves the rounding of 255 / 2 open.
    EXPECT_NEAR(faded.red, 128, 1) << "half of the white background over black";
    EXPECT_EQ(faded.red, faded.green);
    info.state = CellDrawInfo::kSelected;
    EXPECT_EQ(ItemModel::titleColor(info, true), Color(0, 0, 0, 255));
    // On a selected cell the faded title is not mixed with the background colour; it keeps the
    // text colour and halves the alpha, 255 to 127.
    EXPECT_EQ(ItemModel::titleColor(info, false), Color(0, 0, 0, 127));
}

/** A record made the way a view hands it over: pointers to its own rectangle and event, gone afterwards. */
ObjectRef<ItemModel::BoxedEditInfo> recordOf(IUnknown* view, const GUIEvent& event) {
    // A local on purpose: its address is dead once the function returns, so a record that kept the
    // pointer instead of a copy would fail the caller's checks.
    const Rect cell(10, 20, 110, 38);
    CellEditInfo info;
    info.view = view;
    info.rect = &cell;
    info.event = &event;
    return makeRef<ItemModel::BoxedEditInfo>(info);
}

TEST(ItemModelEditInfoTest, RecordKeptAfterItsSignalReadsItsOwnCopies) {
    auto view = makeRef<FakeView>('A');
    // Declared outside the block so that it outlives the event it is made from.
    ObjectRef<ItemModel::BoxedEditInfo> record;
    {
        MouseEvent press(MouseEvent::kDown);
        press.position = Point(15, 25);
        press.keys = 0x7F;
        record = recordOf(view->asUnknown(), press);
    } // the view's rectangle and event are gone here
    Variant rect;
    ASSERT_TRUE(record->getProperty(rect, "rect"));
    auto* boxedRect = unknown_cast<Boxed::Rect>(rect.asUnknown());
    ASSERT_NE(boxedRect, nullptr);
    EXPECT_EQ(boxedRect->getValue(), Rect(10, 20, 110, 38));
    Variant event;
    ASSERT_TRUE(record->getProperty(event, "editEvent"));
    auto* boxedEvent = unknown_cast<Boxed::MouseEvent>(event.asUnknown());
    ASSERT_NE(boxedEvent, nullptr);
    EXPECT_EQ(boxedEvent->getEvent().position, Point(15, 25));
    // Of the keys 0x7F only 0x78 comes back: the modifiers leave out the three lowest bits.
    EXPECT_EQ(boxedEvent->getModifiers(), 0x78u);

    Variant shown;
    ASSERT_TRUE(record->getProperty(shown, "view"));
    EXPECT_TRUE(isSameObject(shown.asUnknown(), view->asUnknown()));
    // The record does not keep the view alive. Once the view is gone, the property still answers
    // true but with an empty value, and getEditInfo gives a null view.
    view = nullptr;
    ASSERT_TRUE(record->getProperty(shown, "view"));
    EXPECT_TRUE(shown.isEmpty()) << "the view is gone";
    EXPECT_EQ(record->getEditInfo().view, nullptr);
    // The record's rectangle can be read but not set by name.
    EXPECT_FALSE(record->setProperty("rect", Variant(1)));
}

TEST(ItemModelEditInfoTest, KeyEventGivesNoEditEvent) {
    KeyEvent key;
    auto record = recordOf(nullptr, key);
    // Starts with a value, so that finding it empty proves getProperty cleared it rather than left
    // it untouched.
    Variant event(5);
    EXPECT_TRUE(record->getProperty(event, "editEvent"));
    EXPECT_TRUE(event.isEmpty());
    // The key event is not kept in the record either, so code reading the edit info must expect a
    // null event.
    EXPECT_EQ(record->getEditInfo().event, nullptr);
    Variant view(5);
    EXPECT_TRUE(record->getProperty(view, "view"));
    EXPECT_TRUE(view.isEmpty());
}

} // namespace
} // namespace tz
