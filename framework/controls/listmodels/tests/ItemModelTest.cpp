// The item model's views: their order by the views' messages, views that go without disconnecting,
// column updates and clones.
#include "framework/controls/listmodels/ItemModel.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/controls/core/BoxedGeometry.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"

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
    void say(const char* id) {
        Message message{MutableCString(id)};
        signal(message);
    }
    void notify(ISubject*, IMessage& message) override { heard.push_back(message.getID().str()); }

    const char name;
    std::vector<std::string> heard;
};

/** A model that keeps its order when a view takes the focus, as the list models do. */
class FocusBlindModel : public ItemModel {
protected:
    bool followsFocus() const override { return false; }
};

std::string orderOf(const ItemModel& model, const std::vector<ObjectRef<FakeView>>& views) {
    std::string order;
    for (IUnknown* face : model.getViews())
        for (const auto& view : views)
            if (isSameObject(face, view->asUnknown())) order += view->name;
    return order;
}

struct OrderCase {
    const char* what;
    bool followsFocus;
    /** Steps: "+A" connect, "-A" disconnect, "aA" attached, "fA" focused, "rA" removed (A..C). */
    std::vector<const char*> steps;
    const char* expected;
};

std::ostream& operator<<(std::ostream& out, const OrderCase& c) { return out << c.what; }

class ItemModelOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ItemModelOrderTest, ViewsInImportanceOrder) {
    const auto& c = GetParam();
    std::vector<ObjectRef<FakeView>> views{makeRef<FakeView>('A'), makeRef<FakeView>('B'),
                                           makeRef<FakeView>('C')};
    auto model = c.followsFocus ? ObjectRef<ItemModel>(makeRef<ItemModel>())
                                : ObjectRef<ItemModel>(makeRef<FocusBlindModel>());
    for (const char* step : c.steps) {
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
    if (*c.expected)
        EXPECT_TRUE(isSameObject(model->firstView(),
                                 views[static_cast<std::size_t>(c.expected[0] - 'A')]->asUnknown()));
    else
        EXPECT_EQ(model->firstView(), nullptr);
    for (auto& view : views)
        model->disconnectView(view->asUnknown());
}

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
        gone->say("viewAttached");
        ASSERT_EQ(model->getViews().size(), 2u);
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

TEST(ItemModelTest, ClonesStartWithoutViewsAndGoInEitherOrder) {
    for (const bool sourceFirst : {true, false}) {
        SCOPED_TRACE(sourceFirst ? "source destroyed first" : "clone destroyed first");
        auto view = makeRef<FakeView>('A');
        auto source = makeRef<ItemModel>();
        source->connectView(view->asUnknown());
        auto copy = adoptRef(static_cast<ItemModel*>(source->clone()));
        EXPECT_TRUE(copy->getViews().empty());
        copy->connectView(view->asUnknown());
        (sourceFirst ? source : copy) = nullptr;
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
    EXPECT_TRUE(source->canSelectItem(ItemIndex::row(0)));
    EXPECT_TRUE(source->isItemEnabled(ItemIndex::row(0)));
    EXPECT_EQ(source->getItemObject(ItemIndex::row(0)), nullptr);
    EXPECT_STREQ(source->getItemKind(ItemIndex::row(0)), "");
}

/** A record made the way a view hands it over: pointers to its own rectangle and event, gone afterwards. */
ObjectRef<ItemModel::BoxedEditInfo> recordOf(IUnknown* view, const GUIEvent& event) {
    const Rect cell(10, 20, 110, 38);
    CellEditInfo info;
    info.view = view;
    info.rect = &cell;
    info.event = &event;
    return makeRef<ItemModel::BoxedEditInfo>(info);
}

TEST(ItemModelEditInfoTest, RecordKeptAfterItsSignalReadsItsOwnCopies) {
    auto view = makeRef<FakeView>('A');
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
    EXPECT_EQ(boxedEvent->getModifiers(), 0x78u);

    Variant shown;
    ASSERT_TRUE(record->getProperty(shown, "view"));
    EXPECT_TRUE(isSameObject(shown.asUnknown(), view->asUnknown()));
    view = nullptr;
    ASSERT_TRUE(record->getProperty(shown, "view"));
    EXPECT_TRUE(shown.isEmpty()) << "the view is gone";
    EXPECT_EQ(record->getEditInfo().view, nullptr);
    EXPECT_FALSE(record->setProperty("rect", Variant(1)));
}

TEST(ItemModelEditInfoTest, KeyEventGivesNoEditEvent) {
    KeyEvent key;
    auto record = recordOf(nullptr, key);
    Variant event(5);
    EXPECT_TRUE(record->getProperty(event, "editEvent"));
    EXPECT_TRUE(event.isEmpty());
    EXPECT_EQ(record->getEditInfo().event, nullptr);
    Variant view(5);
    EXPECT_TRUE(record->getProperty(view, "view"));
    EXPECT_TRUE(view.isEmpty());
}

} // namespace
} // namespace tz
