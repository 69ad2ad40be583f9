// Device tabs with a test panel class that names the family "Studios": families and tabs following the
// manager's items, the tab selector and its window switching, items that go before the posted update, and
// pictures of two devices' windows switched by the selector (build/<tree>/screenshots/device-tabs-*.png).
#include "zadavu/discovery/DeviceTabs.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/stock/Buttons.h"
#include "framework/controls/stock/StockControl.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/commands/WindowManager.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "zadavu/discovery/testing/DiscoveryTesting.h"
#include "zadavu/network/ServerDescription.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace tz {
namespace {

constexpr const char* kFamily = "Studios";

// Wraps the object the way the manager's messages carry an item, as their argument.
Variant objectOf(Object* object) {
    Variant value;
    value.setObject(object);
    return value;
}

/** A view whose controller stands for an item, as the editor window's form does. */
class ItemHost : public UserControl {
public:
    // The item is kept as a plain pointer, so it has to outlive the view. A null item is allowed
    // and gives a view without a controller.
    explicit ItemHost(ControlPanelItem* item, const Rect& size = Rect()) : UserControl(size), item(item) {}
    IUnknown* getControllerObject() override { return item ? item->asUnknown() : nullptr; }

private:
    ControlPanelItem* item;
};

class DeviceTabs : public test::DiscoveryFixture {
protected:
    void SetUp() override {
        DiscoveryFixture::SetUp();
        // Registered by name, so that the class list can find and create the tab classes.
        registerDeviceTabClasses();
        // The manager is a single shared instance. It is dropped before and after each test, so
        // that families and known items from one test do not turn up in the next.
        DeviceTabsManager::destroyInstance();
        // Only this class names a family. Items of test::kSecondPanelClass therefore have none,
        // which the tests use for an item without a tab.
        classes.setAttribute(test::kPanelClass, PanelClasses::kFamilyTabId, Variant(kFamily));
    }
    void TearDown() override {
        // The panels are closed while their items still exist. Then the items go, then the tabs
        // manager, and the base fixture comes last because the steps before it still use what it
        // set up.
        for (const ObjectRef<ControlPanelItem>& item : items)
            if (item->getPanel()) item->closePanel(true);
        items.clear();
        DeviceTabsManager::destroyInstance();
        DiscoveryFixture::TearDown();
    }

    DeviceTabsManager& tabs() { return DeviceTabsManager::instance(); }
    /** An item of the family's class with a host name and a service name. */
    ControlPanelItem* makeItem(const char* host, const char* name, const char* classId = test::kPanelClass) {
        // The item is built from a hand-written description and is not added to the control panel
        // manager's list. The tabs manager learns of it through tell().
        auto description = makeRef<ServerDescription>();
        description->setHostName(String(host));
        description->setName(String(name));
        description->setClassId(test::classUid(classId));
        // Numbered from 100 by the count of items held, so the first item gets 100 and the second
        // 101.
        description->setServerId(static_cast<std::int32_t>(items.size()) + 100);
        items.push_back(makeRef<ControlPanelItem>(description.get()));
        items.back()->setName(String(name));
        return items.back().get();
    }
    // Calls notify() directly, as if the control panel manager had signalled. The tabs change only
    // when the posted update runs, so a test has to pump the signal handler before it looks at
    // them.
    void tell(const char* what, ControlPanelItem* item) {
        auto message = makeRef<Message>(what, objectOf(item));
        tabs().notify(nullptr, *message);
    }
    DeviceTabsManager::Family* family() { return tabs().lookupFamily(String(kFamily)); }
    std::vector<std::string> titles() {
        std::vector<std::string> list;
        for (std::int32_t n = 0; n < family()->countTabs(); ++n)
            list.push_back(family()->getTab(n)->getTitle().toUTF8());
        return list;
    }
    static bool property(Object& object, const char* name) {
        Variant value;
        // False both for a property that does not exist and for one that is false.
        return object.getProperty(value, name) && value.asBool();
    }
    static bool shown(const ControlPanelItem& item) {
        return item.hasWindow() && ZorvGetWindowManager().isWindowShown(item.getWindowId().c_str());
    }

    std::vector<ObjectRef<ControlPanelItem>> items;
};

TEST_F(DeviceTabs, TheInstanceLivesUnderTheRootAndIsMadeOnce) {
    DeviceTabsManager& manager = tabs();
    // Compares addresses: a second call has to return the same object and not an equal one.
    EXPECT_EQ(&tabs(), &manager);
    EXPECT_EQ(RootComponent::instance().findChild(String("DeviceTabs")), &manager);
    EXPECT_NE(ClassList::instance().findByName("DeviceTabsManager::Family"), nullptr);
    EXPECT_NE(ClassList::instance().findByName("DeviceTab"), nullptr);
    ObjectRef<Object> made = adoptRef(ClassList::instance().createObject("DeviceTab"));
    EXPECT_NE(DeviceTab::castFrom(made ? made->asUnknown() : nullptr), nullptr);
    // A lookup by any tab id yields a family.
    EXPECT_NE(DeviceTabsManager::Family::castFrom(manager.findChildNode(String("Other"))), nullptr);
}

TEST_F(DeviceTabs, TwoItemsOfAFamilyGetTabsInTheOrderTheyCame) {
    ControlPanelItem* a = makeItem("A", "Studio A");
    ControlPanelItem* b = makeItem("", "Studio B"); // no host name: the service name
    // Its class has no family attribute, so it is announced like the others but must not lead to a
    // tab.
    ControlPanelItem* loose = makeItem("C", "Other", test::kSecondPanelClass);
    tell("itemAdded", a);
    tell("itemAdded", b);
    tell("itemAdded", loose);
    EXPECT_EQ(tabs().countChildren(), 0) << "posted, not done at once";
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(titles(), (std::vector<std::string>{"A", "Studio B"}));
    EXPECT_EQ(tabs().countChildren(), 1) << "an item without a family id gets no tab";
    EXPECT_EQ(tabs().getFamilyItems(kFamily), (std::vector<ControlPanelItem*>{a, b}));
    // The control panel manager gives the same answer although neither item was added to its own
    // list.
    EXPECT_EQ(manager->getFamilyItems(kFamily), (std::vector<ControlPanelItem*>{a, b}));
    // An empty family id has to match nothing, even with an item around that names no family.
    EXPECT_TRUE(manager->getFamilyItems("").empty());
}

TEST_F(DeviceTabs, RemovingOneRebuildsTheFamilyRemovingTheLastKeepsIt) {
    ControlPanelItem* a = makeItem("A", "Studio A");
    ControlPanelItem* b = makeItem("B", "Studio B");
    tell("itemAdded", a);
    tell("itemAdded", b);
    ZorvGetSignalHandler().pump();
    tell("itemRemoved", a);
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(titles(), (std::vector<std::string>{"B"}));
    tell("itemRemoved", b);
    ZorvGetSignalHandler().pump();
    // An update rebuilds the families that the remaining items name. With the last item gone
    // nothing names this family, so its old tab stays as it was.
    EXPECT_EQ(titles(), (std::vector<std::string>{"B"})) << "no item names the family any more";
}

TEST_F(DeviceTabs, AnItemFreedBeforeTheUpdateIsSkipped) {
    ControlPanelItem* a = makeItem("A", "Studio A");
    ControlPanelItem* b = makeItem("B", "Studio B");
    tell("itemAdded", a);
    tell("itemAdded", b);
    // The vector held the item's reference, so a must not be used after this line. The tabs
    // manager was told of the item but must not keep it alive or touch it when the update runs.
    items.erase(items.begin()); // a goes before the posted update runs
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(titles(), (std::vector<std::string>{"B"}));
    EXPECT_EQ(tabs().getKnownItems(), (std::vector<ControlPanelItem*>{b}));
}

struct ChildCase {
    const char* what;
    const char* name;
    bool found;
};

class TabNames : public DeviceTabs, public ::testing::WithParamInterface<ChildCase> {};

TEST_P(TabNames, OnlyADecimalIndexOfATabFindsIt) {
    tell("itemAdded", makeItem("A", "Studio A"));
    ZorvGetSignalHandler().pump();
    // One tab exists, so 0 is the only valid index. The helper family() finds the family again for
    // each check and does not keep a pointer.
    EXPECT_EQ(family()->findChildNode(String(GetParam().name)) != nullptr, GetParam().found);
    EXPECT_TRUE(property(*family(), "hasTabs"));
    Variant count;
    ASSERT_TRUE(family()->getProperty(count, "numTabs"));
    EXPECT_EQ(count.asInt(), 1);
}

// "tab[0x0]" and "tab[0a]" both begin with a valid 0, so a parser that stopped at the first odd
// character would accept them. 99999999999 does not fit into 32 bits and must not wrap round to an
// index that exists. The last row finds nothing because no selector view has been made yet.
const ChildCase kChildNames[] = {
    {"First", "tab[0]", true},
    {"PastTheEnd", "tab[1]", false},
    {"NoNumber", "tab[", false},
    {"NoNumberClosed", "tab[]", false},
    {"Negative", "tab[-1]", false},
    {"Huge", "tab[99999999999]", false},
    {"Hex", "tab[0x0]", false},
    {"Trailing", "tab[0a]", false},
    {"NoSelectorYet", "TabSelector", false},
};
INSTANTIATE_TEST_SUITE_P(DeviceTabs, TabNames, ::testing::ValuesIn(kChildNames), test::CaseName());

TEST_F(DeviceTabs, ATabRenamesItsDeviceThroughItsPanel) {
    ControlPanelItem* a = makeItem("A", "Studio A");
    tell("itemAdded", a);
    ZorvGetSignalHandler().pump();
    DeviceTab* tab = family()->getTab(0);
    EXPECT_FALSE(property(*tab, "canEditTitle")) << "no panel";
    tab->findParameter("title")->setValue(Variant(String("Renamed")), true); // no panel: nothing happens
    // The tab takes the new title even without a panel to pass it on to.
    EXPECT_EQ(tab->getTitle().toUTF8(), "Renamed");
}

// ---- the tab selector ------------------------------------------------------------------------------------

class TabSelector : public DeviceTabs {
protected:
    void SetUp() override {
        DeviceTabs::SetUp();
        a = makeItem("A", "Studio A");
        b = makeItem("B", "Studio B");
        tell("itemAdded", a);
        tell("itemAdded", b);
        ZorvGetSignalHandler().pump();
        // Making the view is what brings the selector into being. Until then the family has no
        // child named "TabSelector", so this has to come before the lookup below.
        selectorView = adoptRef(family()->makeView("TabSelector", Variant(), Rect()));
        ASSERT_TRUE(selectorView);
        selector = unknown_cast<DeviceTabSelector>(family()->findChildNode(String("TabSelector")));
        ASSERT_TRUE(selector);
    }
    void TearDown() override {
        // The view goes first, while the family its selector belongs to still exists. The base
        // class destroys the manager and its families afterwards.
        selectorView.reset();
        DeviceTabs::TearDown();
    }
    void choose(std::int32_t index) {
        // Setting the parameter does not switch windows at once: the switch is posted, and the
        // pump below carries it out.
        selector->findParameter("tabs")->setValue(Variant(index), true);
        ZorvGetSignalHandler().pump();
    }
    std::vector<std::string> listed() {
        IParameter* list = selector->findParameter("tabs");
        auto entries = adoptRef(tz::queryInterface<IListParameter>(list));
        std::vector<std::string> out;
        // The maximum is the last valid index and not the count, hence the <=. Two tabs give a
        // maximum of 1 and two rounds.
        for (std::int32_t n = 0; n <= list->getMax().asInt(); ++n)
            out.push_back(entries->getValueAt(n).asString().toUTF8());
        return out;
    }

    ControlPanelItem* a = nullptr;
    ControlPanelItem* b = nullptr;
    ObjectRef<IView> selectorView;
    // Borrowed and not counted, so it is valid only while something else keeps the selector alive.
    DeviceTabSelector* selector = nullptr;
};

TEST_F(TabSelector, ListsTheTabsAndFollowsTheFamily) {
    EXPECT_EQ(listed(), (std::vector<std::string>{"A", "B"}));
    ControlPanelItem* c = makeItem("C", "Studio C");
    tell("itemAdded", c);
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(listed(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(TabSelector, ChoosingATabShowsOrReplacesItsWindow) {
    choose(1);
    EXPECT_TRUE(shown(*b));
    EXPECT_EQ(selector->getCurrentTab(), family()->getTab(1));
    choose(0);
    EXPECT_TRUE(shown(*a));
    EXPECT_FALSE(shown(*b)) << "replaced";
    EXPECT_EQ(selector->getCurrentTab(), family()->getTab(0));
    // The current tab again: nothing, even when its window was hidden meanwhile.
    ZorvGetWindowManager().hideWindow(a->getWindowId().c_str());
    // Posted directly, without a new choice in the parameter, so the selector is told to activate
    // the tab it already has. detach() hands the message's reference over to post().
    makeRef<Message>(DeviceTabSelector::kActivateTab).detach()->post(selector, 0);
    ZorvGetSignalHandler().pump();
    EXPECT_FALSE(shown(*a));
}

TEST_F(TabSelector, APanelThatDoesNotConnectLeavesTheWindow) {
    choose(1);
    ASSERT_TRUE(shown(*b));
    a->setIncompatible(true); // its panel cannot connect
    choose(0);
    EXPECT_TRUE(shown(*b));
    EXPECT_FALSE(a->hasWindow());
    // The selector falls back to tab 1, the one whose window is still there, so the marked tab and
    // the shown window keep agreeing.
    EXPECT_EQ(selector->getCurrentTab(), family()->getTab(1));
}

TEST_F(TabSelector, TheWindowsTabIsFoundOnceAViewOfItsItemIsThere) {
    DeviceTabSelectorControl* control = DeviceTabSelectorControl::fromView(selectorView.get());
    ASSERT_TRUE(control);
    EXPECT_FALSE(control->findWindowItem());
    control->onAttached(nullptr); // no item above or below: asks again
    // Exactly one message in each round: an attempt that finds no item posts the next one, and
    // they do not pile up.
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(ZorvGetSignalHandler().pump(), 1) << "initTab again, round " << round;
    // Putting the selector view below a host whose controller is b makes b the item that the next
    // attempt finds on its way up.
    ObjectRef<IView> host = UserControl::make<ItemHost>(b);
    ASSERT_TRUE(host->addChild(selectorView.get()));
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(ZorvGetSignalHandler().pump(), 0) << "found: no more asking";
    EXPECT_EQ(selector->getCurrentTab(), family()->getTab(1));
    EXPECT_EQ(selector->findParameter("tabs")->getValue().asInt(), 1);
    // The view belongs to the fixture and outlives the host, so it is taken out before the host
    // goes at the end of the test.
    host->removeChild(selectorView.get());
}

TEST_F(TabSelector, TheControllerOutlivesTheManager) {
    // Keeps the selector alive on its own. The choose() call below goes through the plain pointer
    // in selector, which is valid only because of this reference.
    ObjectRef<DeviceTabSelector> kept(selector);
    DeviceTabsManager::destroyInstance(); // the families go with it
    EXPECT_EQ(kept->getFamily(), nullptr);
    // Filling the list and choosing a tab both have to cope with a selector whose family is gone.
    kept->fillTabs();
    choose(0);
    selectorView.reset();
    kept.reset(); // no unsubscribing from a family that is gone
}

// ---- pictures ------------------------------------------------------------------------------------------

// Each device's editor window holds the family's tab selector, shown as a row of buttons bound to its tabs:
// a click on the other device's button replaces the window with that device's, whose row marks its tab.
class TabPictures : public DeviceTabs {
protected:
    void SetUp() override {
        DeviceTabs::SetUp();
        // Stands in for the theme's editor form. The lambda returns a plain pointer that carries a
        // reference, which is why each way out ends in detach().
        theme->makeEditor = [this](IUnknown* controller) -> IView* {
            ControlPanelItem* item = ControlPanelItem::castFrom(controller);
            ObjectRef<IView> form = UserControl::make<ItemHost>(item, Rect(0, 0, 320, 48));
            if (!item || !family()) return form.detach(); // the size only
            ObjectRef<IView> selectorView = adoptRef(family()->makeView("TabSelector", Variant(), Rect()));
            DeviceTabSelectorControl* control = DeviceTabSelectorControl::fromView(selectorView.get());
            auto* selector =
                control ? unknown_cast<DeviceTabSelector>(control->getAttachedController()) : nullptr;
            // The form is 320 by 48 and the row keeps 8 pixels to every edge, which leaves 304 by
            // 32. The click positions in the test below are worked out from these numbers.
            ObjectRef<IView> row =
                UserControl::make<ListButtons>(Rect(8, 8, 312, 40), StockControl::kHorizontal);
            IParameterControl* buttons = getParameterControl(row.get());
            // Binds the buttons to the same parameter that choose() sets in the other tests, so a
            // click takes the same way as a choice made in code.
            if (selector && buttons) buttons->setParameter(selector->findParameter("tabs"));
            // The selector view has an empty rectangle but still has to be in the form: it finds
            // its device through the controllers of the views around it.
            form->addChild(selectorView.get());
            form->addChild(row.get());
            return form.detach();
        };
    }

    // A cast to a reference, so a different back end ends in std::bad_cast instead of a null
    // pointer.
    HeadlessBackend& backend() { return dynamic_cast<HeadlessBackend&>(ZorvGetGUI().getBackend()); }
    static WindowId windowOf(const ControlPanelItem& item) {
        IView* view = ZorvGetWindowManager().getWindowView(item.getWindowId().c_str());
        NativeView* native = view ? NativeView::from(view) : nullptr;
        // An item without a native window gives a default WindowId.
        return native && native->windowState() ? native->windowState()->id : WindowId();
    }
    /** The item's window drawn and written under name. */
    ObjectRef<IBitmap> shoot(const ControlPanelItem& item, const char* name) {
        ZorvGetGUI().runPass();
        ObjectRef<IBitmap> shown = adoptRef(backend().renderWindow(windowOf(item)));
        EXPECT_TRUE(shown) << name;
        const std::filesystem::path folder(TZ_SCREENSHOT_DIR);
        // An error while making the folder is not reported here. It shows in the check below, when
        // the file cannot be written.
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        const std::string path = (folder / name).string();
        EXPECT_TRUE(shown && ZorvWritePngFile(shown.get(), path.c_str())) << path;
        return shown;
    }
    static std::set<std::uint32_t> colours(IBitmap* bitmap) {
        std::set<std::uint32_t> found;
        BitmapPixels pixels;
        // A missing or unreadable picture gives an empty set, which fails the caller's check for
        // more than three colours.
        if (!bitmap || !ZorvGetBitmapPixels(bitmap, pixels)) return found;
        // Rows are found by the stride and not by width times four, because a row may be padded at
        // its end.
        for (std::int32_t y = 0; y < pixels.height; ++y)
            for (std::int32_t x = 0; x < pixels.width; ++x)
                found.insert(reinterpret_cast<const std::uint32_t*>(pixels.data + y * pixels.stride)[x]);
        return found;
    }
    /** A click in the window at a point of its form. */
    void click(const ControlPanelItem& item, Point at) {
        // Press and release at the same point make the click. The pass and the pump then let the
        // posted window switch happen before the test looks at the result.
        backend().inject(test::pressAt(windowOf(item), at));
        backend().inject(test::releaseAt(windowOf(item), at));
        ZorvGetGUI().runPass();
        ZorvGetSignalHandler().pump();
    }
};

TEST_F(TabPictures, TwoDevicesWindowsSwitchedByTheirTabs) {
    ControlPanelItem* a = makeItem("A", "Studio A");
    ControlPanelItem* b = makeItem("B", "Studio B");
    tell("itemAdded", a);
    tell("itemAdded", b);
    ZorvGetSignalHandler().pump();
    // The window is brought up by hand here, panel first and then the window, so that the
    // switching below starts from a known device.
    ASSERT_TRUE(a->connectPanel() && a->hasWindow());
    ZorvGetWindowManager().showWindow(a->getWindowId().c_str(), true);
    ZorvGetSignalHandler().pump();
    ASSERT_TRUE(shown(*a));
    ObjectRef<IBitmap> first = shoot(*a, "device-tabs-a.png");

    // The row's right half is the second tab's button.
    click(*a, Point(8 + 3 * 304 / 4, 24));
    EXPECT_TRUE(shown(*b));
    EXPECT_FALSE(shown(*a)) << "replaced";
    ObjectRef<IBitmap> second = shoot(*b, "device-tabs-b.png");

    // 8 + 304 / 4 is 84, the middle of the first button, which reaches from 8 to 160. This click
    // goes to b's window, since a's is no longer shown.
    click(*b, Point(8 + 304 / 4, 24));
    EXPECT_TRUE(shown(*a));
    EXPECT_FALSE(shown(*b));
    ObjectRef<IBitmap> back = shoot(*a, "device-tabs-a-again.png");
    for (IBitmap* picture : {first.get(), second.get(), back.get()})
        EXPECT_GT(colours(picture).size(), 3u) << "the buttons and their titles show";
    // Each window marks its own device's tab: the two pictures differ.
    BitmapPixels one, two;
    ASSERT_TRUE(ZorvGetBitmapPixels(first.get(), one) && ZorvGetBitmapPixels(second.get(), two));
    ASSERT_EQ(one.height, two.height);
    bool differs = false;
    // Compares row by row and takes just the four bytes of each pixel, so padding behind the rows
    // cannot make equal pictures look different. The loop ends at the first row that differs.
    for (std::int32_t y = 0; y < one.height && !differs; ++y)
        differs = std::memcmp(one.data + y * one.stride, two.data + y * two.stride,
                              static_cast<std::size_t>(one.width) * 4) != 0;
    EXPECT_TRUE(differs);
    std::printf("Device tab pictures in %s\n", TZ_SCREENSHOT_DIR);
}

TEST_F(DeviceTabs, TheManagerFollowsTheControlPanelManagerWhileItRuns) {
    // Starting discovery is what subscribes the tabs manager. The messages here go through the
    // control panel manager's signal() and not through tell(), so the subscription itself is
    // tested.
    manager->startDiscovery();
    ControlPanelItem* a = makeItem("A", "Studio A");
    auto message = makeRef<Message>(NetworkPresentationManager::kItemAdded, objectOf(a));
    manager->signal(*message);
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(titles(), (std::vector<std::string>{"A"}));
    manager->stopDiscovery();
    // Sent after the stop, so nobody is listening: the item stays known, where a subscribed tabs
    // manager would have dropped it.
    manager->signal(*makeRef<Message>(NetworkPresentationManager::kItemRemoved, objectOf(a)));
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(tabs().getKnownItems().size(), 1u) << "no longer subscribed";
}

} // namespace
} // namespace tz
