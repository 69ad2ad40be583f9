// Item view lists and the form model hook: a form's list takes the item model its controller publishes under
// the list's name, shows the view the model's owner makes for each item, and follows the model's changes.
#include "framework/controls/itemviews/ItemViewList.h"

#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/ComponentSupport.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/components/Component.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ScrollParam.h"
#include "framework/controls/itemviews/ItemView.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/themes/testing/ThemeTesting.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/ViewController.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/plugins/PlugInManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tz {
namespace {

/** A group of strips: its first count children are its items; it makes a view 20 wide and 50 high per item,
    named "<item>:<asked name>", and signals "changed" when the count changes. */
class StripGroup : public Implements<Component, IItemModel> {
public:
    explicit StripGroup(std::int32_t children) : Implements(String("group")) {
        for (std::int32_t i = 0; i < children; ++i)
            addChild(new Component(String::fromUTF8(("ch" + std::to_string(i + 1)).c_str())));
    }
    void setCount(std::int32_t value) {
        count = value;
        Message changed{MutableCString("changed")};
        signal(changed);
    }

    IView* makeView(const char* name, const Variant& data, const Rect&) override {
        Component* item = Component::cast(data.asUnknown());
        if (!item || (skipSecond && item->getName().equals(String("ch2")))) return nullptr;
        void* out = nullptr;
        if (ZorvGetPlugInManager().createInstance(kPlainViewClass, IView::iid, &out) != kResultOk)
            return nullptr;
        auto* view = static_cast<IView*>(out);
        view->setSize(Rect(0, 0, 20, 50), 0);
        if (sizing) view->setProperty(kViewSizing, Variant(sizing));
        view->setProperty(kViewName,
                          Variant(String::fromUTF8((item->getName().toUTF8() + ":" + name).c_str())));
        return view;
    }

    void connectView(IUnknown* view) override { connected.push_back(view); }
    void disconnectView(IUnknown* view) override {
        connected.erase(std::remove(connected.begin(), connected.end(), view), connected.end());
    }
    std::int32_t getItemCount() override { return countChildren(); }
    bool getSubItems(IUnknown* receiver, const ItemIndex&) override {
        auto items = adoptRef(tz::queryInterface<IItemReceiver>(receiver));
        for (std::int32_t i = 0; items && i < std::min(count, countChildren()); ++i)
            if (!items->addItem(ItemIndex::object(Component::cast(getChild(i))->asUnknown()))) break;
        return true;
    }

    std::int32_t count = 3;
    bool skipSecond = false;
    std::int64_t sizing = 0; // the sizing bits of the views made
    std::vector<IUnknown*> connected;
};

const char* const kListForms = R"(<Theme name="lists">
  <Form name="Page" rect="0,0,400,300">
    <View class="ItemViewList" name="channel" rect="0,0,400,50" style="8"/>
    <View class="ItemViewList" name="channel.overviewItem" rect="0,60,20,200"/>
    <View class="ListView" name="channel" rect="0,100,400,100"/>
    <View class="ItemViewList" name="missing" rect="0,200,400,50" style="8"/>
    <View class="ItemViewList" name="notAModel" rect="0,250,400,50" style="8"/>
  </Form>
</Theme>)";

/** A list made alone, with a name, a place and the style's orientation. */
ObjectRef<IView> makeList(const char* name, const Rect& size, bool horizontal) {
    ObjectRef<IView> view = UserControl::make<ItemViewList>();
    if (!view) return view;
    view->setProperty(kViewName, Variant(String(name)));
    if (horizontal)
        view->setProperty(kViewStyle, Variant(static_cast<std::int64_t>(ItemViewList::kHorizontal)));
    view->setSize(size, 0);
    return view;
}

/** A list that shows a group's strips and follows the group's scroll parameter. */
struct ScrolledList {
    IParameter* param = nullptr; // kept by the group
    ObjectRef<IView> view;
    ItemViewList* list = nullptr; // kept by the view
};

class ItemViewLists : public test::GUITest {
protected:
    void SetUp() override {
        test::GUITest::SetUp();
        ZorvResetThemeManager();
        registerItemViews();
        theme = test::makeTheme(kListForms);
        page = makeRef<Component>(String("page"));
        group = new StripGroup(5);
        page->addChild(group);
        plain = new Component(String("plain"));
        page->addChild(plain);
        page->addObject("channel", group->asUnknown());
        page->addObject("channel.overviewItem", group->asUnknown());
        page->addObject("notAModel", plain->asUnknown());
    }
    void TearDown() override {
        unregisterItemViews();
        ZorvResetThemeManager();
        page.reset();
        test::GUITest::TearDown();
    }

    static IView* named(IView* parent, const char* name) {
        for (std::int32_t i = 0; parent && i < parent->countChildren(); ++i)
            if (View::getName(parent->getChild(i)).toUTF8() == name) return parent->getChild(i);
        return nullptr;
    }
    static ItemViewList* listOf(IView* view) {
        auto host = adoptRef(tz::queryInterface<IViewControllerHost>(view));
        return host ? unknown_cast<ItemViewList>(host->getController()) : nullptr;
    }
    /** The group's five strips (20 wide, 50 high) in a list "channel" at place, following the group's
        scroll parameter "stripScroll" (made on first use) from its start. */
    ScrolledList scrolledList(const Rect& place, bool horizontal = true) {
        ScrolledList made;
        made.param = group->findParameter("stripScroll");
        if (!made.param) made.param = group->getParams().addScroll("stripScroll", ItemViewList::kScrollTag);
        if (made.param) made.param->setValue(Variant(0), false);
        group->count = 5;
        made.view = makeList("channel", place, horizontal);
        made.list = listOf(made.view.get());
        if (made.list) made.list->setModel(group);
        return made;
    }
    /** "name@left,top" of each child of view, in order. */
    static std::vector<std::string> placed(IView* view) {
        std::vector<std::string> list;
        for (std::int32_t i = 0; view && i < view->countChildren(); ++i) {
            const Rect size = view->getChild(i)->getSize();
            list.push_back(View::getName(view->getChild(i)).toUTF8() + "@" + std::to_string(size.left) + "," +
                           std::to_string(size.top));
        }
        return list;
    }

    ObjectRef<ITheme> theme;
    ObjectRef<Component> page;
    StripGroup* group = nullptr; // kept by page
    Component* plain = nullptr;  // kept by page
};

using Names = std::vector<std::string>;

TEST_F(ItemViewLists, FormListsShowTheViewTheOwnerMakesForEachItem) {
    ASSERT_TRUE(theme);
    auto form = adoptRef(theme->createView("Page", page->asUnknown()));
    ASSERT_TRUE(form);
    IView* strips = named(form.get(), "channel");
    ASSERT_TRUE(strips);
    ASSERT_TRUE(listOf(strips));
    EXPECT_EQ(listOf(strips)->getModel(), static_cast<IItemModel*>(group));
    EXPECT_EQ(placed(strips), (Names{"ch1:channel@0,0", "ch2:channel@20,0", "ch3:channel@40,0"}));
    EXPECT_EQ(strips->getSize(), Rect(0, 0, 400, 50)) << "three views fit";
    // Without style bit 8 the views are stacked; the list's whole name is what the owner is asked for.
    EXPECT_EQ(placed(named(form.get(), "channel.overviewItem")),
              (Names{"ch1:channel.overviewItem@0,0", "ch2:channel.overviewItem@0,50",
                     "ch3:channel.overviewItem@0,100"}));
    // A list view takes the same model and draws its rows.
    IView* rows = nullptr;
    for (std::int32_t i = 0; i < form->countChildren(); ++i)
        if (View::getName(form->getChild(i)).toUTF8() == "channel" && form->getChild(i) != strips)
            rows = form->getChild(i);
    auto host = adoptRef(tz::queryInterface<IViewControllerHost>(rows));
    auto rowView = adoptRef(tz::queryInterface<IItemView>(host ? host->getController() : nullptr));
    ASSERT_TRUE(rowView);
    EXPECT_EQ(rowView->getModel(), static_cast<IItemModel*>(group));
}

// A mixer's strips are as high as the page gives their list: a view that follows both sides across the list
// takes the list's breadth when it is made and follows it when the list changes size.
TEST_F(ItemViewLists, ViewsThatFollowBothSidesAcrossTakeTheListsBreadth) {
    struct Case {
        const char* what;
        bool horizontal;
        std::int64_t sizing;
        Rect made;  // the first view, in a list of 400 x 120 (horizontal) or 120 x 400
        Rect grown; // after the list grew by 80 across
    };
    const Case cases[] = {
        {"a strip following top and bottom", true, kAttachTop | kAttachBottom, Rect(0, 0, 20, 120),
         Rect(0, 0, 20, 200)},
        {"a row following left and right", false, kAttachLeft | kAttachRight, Rect(0, 0, 120, 50),
         Rect(0, 0, 200, 50)},
        {"a strip following the top only keeps its height", true, kAttachTop, Rect(0, 0, 20, 50),
         Rect(0, 0, 20, 50)},
        {"a strip without sizing bits", true, 0, Rect(0, 0, 20, 50), Rect(0, 0, 20, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        group->sizing = c.sizing;
        const Rect place = c.horizontal ? Rect(0, 0, 400, 120) : Rect(0, 0, 120, 400);
        ScrolledList made = scrolledList(place, c.horizontal);
        ASSERT_TRUE(made.list);
        ASSERT_GT(made.view->countChildren(), 1);
        EXPECT_EQ(made.view->getChild(0)->getSize(), c.made);
        made.view->setSize(c.horizontal ? Rect(0, 0, 400, 200) : Rect(0, 0, 200, 400), kSizeAnnounce);
        EXPECT_EQ(made.view->getChild(0)->getSize(), c.grown);
        EXPECT_EQ(made.view->getChild(1)->getSize().topLeft(), c.horizontal ? Point(20, 0) : Point(0, 50));
    }
}

TEST_F(ItemViewLists, NamesWithoutAnItemModelLeaveTheListEmpty) {
    ASSERT_TRUE(theme);
    auto form = adoptRef(theme->createView("Page", page->asUnknown()));
    ASSERT_TRUE(form);
    for (const char* name : {"missing", "notAModel"}) {
        IView* list = named(form.get(), name);
        ASSERT_TRUE(list) << name;
        EXPECT_EQ(listOf(list)->getModel(), nullptr) << name;
        EXPECT_EQ(list->countChildren(), 0) << name;
    }
    // A form without a controller binds nothing.
    auto alone = adoptRef(theme->createView("Page", nullptr));
    ASSERT_TRUE(alone);
    EXPECT_EQ(listOf(named(alone.get(), "channel"))->getModel(), nullptr);
}

TEST_F(ItemViewLists, TheModelsChangeMakesTheViewsAgain) {
    ASSERT_TRUE(theme);
    auto form = adoptRef(theme->createView("Page", page->asUnknown()));
    IView* strips = named(form.get(), "channel");
    ASSERT_TRUE(strips);
    group->setCount(5);
    EXPECT_EQ(strips->countChildren(), 5);
    // Stacked views that do not fit make the list longer, and fewer views bring it back.
    IView* stacked = named(form.get(), "channel.overviewItem");
    EXPECT_EQ(stacked->getSize(), Rect::fromSize(0, 60, 20, 250));
    group->skipSecond = true;
    group->setCount(2);
    EXPECT_EQ(placed(strips), (Names{"ch1:channel@0,0"})) << "an item without a view leaves no gap";
    group->setCount(0);
    EXPECT_EQ(strips->countChildren(), 0);
    EXPECT_EQ(stacked->getSize(), Rect::fromSize(0, 60, 20, 200));
}

TEST_F(ItemViewLists, AListThatGoesDisconnectsFromItsModel) {
    ASSERT_TRUE(theme);
    auto form = adoptRef(theme->createView("Page", page->asUnknown()));
    ASSERT_TRUE(form);
    EXPECT_EQ(group->connected.size(), 3u); // two item view lists and the list view
    form.reset();
    EXPECT_TRUE(group->connected.empty());
    group->setCount(4); // heard by no list
}

TEST_F(ItemViewLists, AModelWithMoreItemsThanTheLimitShowsTheLimit) {
    auto big = makeRef<StripGroup>(ItemViewList::kMaxItems + 10);
    big->count = ItemViewList::kMaxItems + 10;
    ObjectRef<IView> view = UserControl::make<ItemViewList>();
    ASSERT_TRUE(view);
    view->setProperty(kViewName, Variant(String("big")));
    ItemViewList* list = listOf(view.get());
    ASSERT_TRUE(list);
    list->setModel(big.get());
    EXPECT_EQ(view->countChildren(), ItemViewList::kMaxItems);
    list->setModel(nullptr);
    EXPECT_EQ(view->countChildren(), 0);
    EXPECT_TRUE(big->connected.empty());
}

struct ScrollCase {
    const char* what;
    bool horizontal;
    Rect given;           // the list's place and the length that shows
    std::int32_t hidden;  // the views' length less what shows
    float page;           // the share that shows
    Rect scrolledBy30;    // the list after the parameter says 30
    Rect scrolledPastEnd; // after a value past the range
};

TEST_F(ItemViewLists, TheModelsScrollParameterMovesTheListAlongItsParent) {
    // Five views 20 wide and 50 high: 100 side by side, 250 stacked.
    const ScrollCase cases[] = {
        {"side by side", true, Rect::fromSize(10, 5, 50, 50), 50, 0.5f, Rect::fromSize(-20, 5, 100, 50),
         Rect::fromSize(-40, 5, 100, 50)},
        {"stacked", false, Rect::fromSize(10, 5, 20, 100), 150, 0.4f, Rect::fromSize(10, -25, 20, 250),
         Rect::fromSize(10, -145, 20, 250)},
    };
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [param, view, list] = scrolledList(c.given, c.horizontal);
        ASSERT_TRUE(param && list);
        auto range = adoptRef(tz::queryInterface<IScrollParameter>(param));
        ASSERT_TRUE(range);
        EXPECT_EQ(list->getScrollParam(), param);
        EXPECT_EQ(param->getMax().asInt(), c.hidden);
        EXPECT_FLOAT_EQ(range->getPageSize(), c.page);
        EXPECT_TRUE(range->canScroll());
        const Rect grown = c.horizontal ? Rect::fromSize(10, 5, 100, 50) : Rect::fromSize(10, 5, 20, 250);
        EXPECT_EQ(view->getSize(), grown);
        const Names inside = placed(view.get());

        param->setValue(Variant(30), true);
        EXPECT_EQ(view->getSize(), c.scrolledBy30);
        EXPECT_EQ(list->getScrollOffset(), 30);
        EXPECT_EQ(placed(view.get()), inside) << "the views keep their places in the list";
        param->setValue(Variant(c.hidden + 500), true);
        EXPECT_EQ(view->getSize(), c.scrolledPastEnd);

        // Scrolled to the end, the model's views are made again: the list keeps its place.
        group->setCount(5);
        EXPECT_EQ(view->getSize(), c.scrolledPastEnd);
        // Views that all show: nothing to scroll, and the list is back where it was placed.
        group->setCount(1);
        EXPECT_EQ(param->getMax().asInt(), 0);
        EXPECT_FALSE(range->canScroll());
        EXPECT_EQ(view->getSize().topLeft(), c.given.topLeft());
        group->setCount(5);
        param->setValue(Variant(30), true);
        // Without its model the list stops following and goes back.
        list->setModel(nullptr);
        EXPECT_EQ(list->getScrollParam(), nullptr);
        EXPECT_EQ(view->getSize().topLeft(), c.given.topLeft());
        param->setValue(Variant(10), true);
        EXPECT_EQ(view->getSize().topLeft(), c.given.topLeft());
    }
}

TEST_F(ItemViewLists, AListItsParentMovesScrollsFromItsNewPlace) {
    const auto [param, view, list] = scrolledList(Rect::fromSize(0, 0, 50, 50));
    ASSERT_TRUE(param && list);
    param->setValue(Variant(30), true);
    EXPECT_EQ(view->getSize().topLeft(), Point(-30, 0));
    view->setSize(view->getSize().offsetBy(100, 20), 0); // a layout moves it
    group->setCount(5);
    EXPECT_EQ(view->getSize().topLeft(), Point(70, 20)) << "the views made again keep the new place";
    param->setValue(Variant(0), true);
    EXPECT_EQ(view->getSize().topLeft(), Point(100, 20));
}

TEST_F(ItemViewLists, TheWheelMovesTheScrollParameter) {
    const auto [param, view, list] = scrolledList(Rect::fromSize(0, 0, 50, 50));
    ASSERT_TRUE(param && list);
    ASSERT_EQ(param->getMax().asInt(), 50);

    struct Turn {
        std::int32_t direction;
        float delta;
        float continuous; // a touch pad's travel, when not 0
        bool taken;
        std::int32_t offset;
    };
    const Turn turns[] = {
        {WheelEvent::kDown, 1, 0, true, 40},  // a notch
        {WheelEvent::kRight, 1, 0, true, 50}, // up to the end
        {WheelEvent::kDown, 1, 0, false, 50}, // nothing further: left to the view
        {WheelEvent::kUp, 0, 15, true, 35},   // a pad's travel in points
        {WheelEvent::kLeft, 3, 0, true, 0},   // three notches, held to the start
        {WheelEvent::kUp, 1, 0, false, 0},    // nothing before the start
    };
    for (const Turn& turn : turns) {
        WheelEvent wheel;
        wheel.direction = turn.direction;
        wheel.delta = turn.delta;
        if (turn.continuous != 0) {
            wheel.flags = WheelEvent::kContinuous;
            wheel.continuousDelta = turn.continuous;
        }
        EXPECT_EQ(list->onMouseWheel(wheel), turn.taken) << turn.offset;
        EXPECT_EQ(param->getValue().asInt(), turn.offset);
        EXPECT_EQ(view->getSize().left, -turn.offset);
    }

    // Views that all show take no wheel.
    group->setCount(2);
    WheelEvent wheel;
    wheel.direction = WheelEvent::kDown;
    wheel.delta = 1;
    EXPECT_FALSE(list->onMouseWheel(wheel));
    EXPECT_EQ(param->getValue().asInt(), 0);
}

TEST_F(ItemViewLists, MakingAnItemVisibleScrollsAsLittleAsShowsItsViewWhole) {
    // Five strips 20 wide (50 high stacked).
    struct Case {
        const char* what;
        bool horizontal;
        std::int32_t shows; // the list's length that shows
        bool skipSecond;    // the model makes no view for ch2: the views after it move up
        ItemIndex item;     // a row, or (object) the index of the group's child below
        std::int32_t child;
        std::int32_t from;
        bool shown;
        std::int32_t to;
    };
    const Case cases[] = {
        {"the last row from the start", true, 50, false, ItemIndex::row(4), -1, 0, true, 50},
        {"the first row from the end", true, 50, false, ItemIndex::row(0), -1, 50, true, 0},
        {"a row cut by the end", true, 50, false, ItemIndex::row(2), -1, 0, true, 10},
        {"a row that shows whole", true, 50, false, ItemIndex::row(1), -1, 0, true, 0},
        {"an item object", true, 50, false, ItemIndex(), 2, 50, true, 40},
        {"stacked", false, 50, false, ItemIndex::row(3), -1, 0, true, 150},
        {"a view longer than what shows: its start", true, 15, false, ItemIndex::row(3), -1, 0, true, 60},
        {"a row past the items", true, 50, false, ItemIndex::row(7), -1, 20, false, 20},
        {"a row the model made no view for", true, 50, true, ItemIndex::row(1), -1, 20, false, 20},
        {"the row after it, placed where the missing one would be", true, 50, true, ItemIndex::row(2), -1, 30,
         true, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        group->skipSecond = c.skipSecond;
        const auto [param, view, list] =
            scrolledList(c.horizontal ? Rect::fromSize(0, 0, c.shows, 50) : Rect::fromSize(0, 0, 20, c.shows),
                         c.horizontal);
        ASSERT_TRUE(param && list);
        param->setValue(Variant(c.from), true);
        const ItemIndex item =
            c.child >= 0 ? ItemIndex::object(Component::cast(group->getChild(c.child))->asUnknown()) : c.item;
        EXPECT_EQ(list->makeItemVisible(item), c.shown);
        EXPECT_EQ(param->getValue().asInt(), c.to);
        EXPECT_EQ(list->getScrollOffset(), c.to);
        list->setModel(nullptr);
    }
}

TEST_F(ItemViewLists, AModelWithoutAScrollParameterLeavesTheListInPlace) {
    group->count = 5;
    group->getParams().addInteger(0, 100, "notAScroll", ItemViewList::kScrollTag);
    ObjectRef<IView> view = makeList("channel", Rect::fromSize(10, 5, 50, 50), true);
    ItemViewList* list = listOf(view.get());
    ASSERT_TRUE(list);
    list->setModel(group);
    EXPECT_EQ(list->getScrollParam(), nullptr) << "an integer under the tag is no scroll parameter";
    EXPECT_EQ(view->getSize(), Rect::fromSize(10, 5, 100, 50));
    WheelEvent wheel;
    wheel.direction = WheelEvent::kDown;
    wheel.delta = 1;
    EXPECT_FALSE(list->onMouseWheel(wheel));
    EXPECT_EQ(view->getSize().left, 10);
}

} // namespace
} // namespace tz
