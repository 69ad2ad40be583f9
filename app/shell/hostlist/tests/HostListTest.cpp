// The host list on the in-process route: which services are listed, shown and with which icon, the demo
// host kept out of sight but opened by "openDemo", the open that waits 100 ms, a failed panel closed before
// the next open, the active host announced, and the start page when the host in front of the user goes.
#include "app/shell/hostlist/DAWNetworkManager.h"
#include "app/shell/hostlist/testing/HostListTesting.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/commands/WindowManager.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/GUILibrary.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/trunnel/NetworkManager.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace tz {
namespace {

// Adds nothing to the shared fixture; it gives the tests below their suite name and is the base of
// the parameterised Listing and HostGone.
class HostList : public test::HostListFixture {};

// ---- the manager ---------------------------------------------------------------------------------------

TEST_F(HostList, OneManagerPerProcessUnderTheRootComponent) {
    EXPECT_EQ(getDAWNetworkManager(), host);
    EXPECT_EQ(host->getParentNode(), &RootComponent::instance());
    EXPECT_EQ(host->getName(), String("DAWNetworkManager"));
    EXPECT_EQ(host->getPopupStyle(), String("Main")) << "host panels are main windows";
    const IParameter* openDemo = host->findParameterByTag(DAWNetworkManager::kOpenDemoTag);
    ASSERT_NE(openDemo, nullptr);
    EXPECT_EQ(openDemo->getName(), MutableCString("openDemo"));
    EXPECT_TRUE(host->canCast<ControlPanelManager>());

    // Removing the child leaves its reference with the caller, so a release must follow before the
    // manager is destroyed. The fixture's dropInstance takes the same two steps.
    ASSERT_TRUE(RootComponent::instance().removeChild(host));
    host->release();
    EXPECT_EQ(DAWNetworkManager::peekInstance(), nullptr) << "the pointer goes with its manager";
    // The old pointer dangles after the release, and TearDown still uses host, so it has to be set
    // to the new manager. The log is added again because it was observing the old one.
    host = getDAWNetworkManager();
    ASSERT_NE(host, nullptr) << "a new one is made on the next call";
    host->addObserver(log.get());
}

// ---- listing -------------------------------------------------------------------------------------------

struct ListingCase {
    const char* what;
    const char* name;
    const char* version;
    const char* category;
    // 0 is another machine, 1 is this machine and 2 is this process.
    std::int32_t context;
    // Listed means that an item was made for the service; shown means that the item also passes
    // the filter. When listed is false the test stops early, so shown and icon are not looked at.
    bool listed;
    bool shown;
    const char* icon; // the theme image the item shows; null: none
};

// A host is left out when its category is not "DAW" or its protocol level is 0: "2.5.0" lies below
// the lowest Calvanto step, "7." is shorter than three characters, and "Studio" is neither known
// application. "6.1.0 Win" is listed but leads to "DAWIcon:Calvanto-Win", an image the fixture
// does not put in the theme, so no icon is expected.
const ListingCase kListingCases[] = {
    {"Tessaro on another machine", "Tessaro", "5.0 Win", "DAW", 0, true, true, "DAWIcon:Tessaro-Win"},
    {"Tessaro on this machine", "Tessaro", "5.0 Linux", "DAW", 1, true, true, "DAWIcon:Tessaro-Linux"},
    {"in-process demo is hidden and has no icon", "Tessaro", "8.0.0.0 (Demo Mode) Win", "DAW", 2, true, false,
     nullptr},
    {"Calvanto 10.0 is listed", "Calvanto", "10.0 macOS", "DAW", 0, true, true, "DAWIcon:Calvanto-OSX"},
    {"Calvanto 4.0.5 is listed", "Calvanto", "4.0.5 OSX", "DAW", 0, true, true, "DAWIcon:Calvanto-OSX"},
    {"no image in the theme", "Calvanto", "6.1.0 Win", "DAW", 0, true, true, nullptr},
    {"the stand-alone demo on this machine, its system unnamed: this machine's", "Tessaro",
     "8.0.0.0 (Demo Mode)", "DAW", 1, true, true, "DAWIcon:Tessaro-Linux"},
    {"a host on another machine, its system unnamed", "Tessaro", "8.0.0.0 (Demo Mode)", "DAW", 0, true, true,
     nullptr},
    {"Calvanto 2.5.0 is too old", "Calvanto", "2.5.0", "DAW", 0, false, false, nullptr},
    {"two-character version", "Tessaro", "7.", "DAW", 0, false, false, nullptr},
    {"another application", "Studio", "9.0 Win", "DAW", 0, false, false, nullptr},
    {"another category", "Tessaro", "5.0 Win", "AUD", 0, false, false, nullptr},
};

// HostList is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second ::testing::Test base.
class Listing : public HostList, public ::testing::WithParamInterface<ListingCase> {};

TEST_P(Listing, ServableHostsOnlyWithTheHostPanelClassAndTheirIcon) {
    const ListingCase& c = GetParam();
    // Discovery has to start before the announcement, because starting it is what installs the
    // filter that visible() depends on.
    start();
    NetworkItem* item = announce(c.name, c.version, c.category, c.context);
    ASSERT_EQ(item != nullptr, c.listed);
    if (!item) return;
    DAWNetworkItem* hostItem = DAWNetworkItem::castFrom(item->asUnknown());
    ASSERT_NE(hostItem, nullptr);
    EXPECT_EQ(visible(item), c.shown);
    EXPECT_EQ(item->getIcon(), c.icon ? theme->getImage(c.icon) : nullptr);
    // The announced description carries no class id, so the value found here was filled in while
    // the service was being listed.
    EXPECT_EQ(item->getDescription()->getClassId(), DAWNetworkManager::kHostPanelClassId);
    EXPECT_FALSE(hostItem->isOpening());
    EXPECT_EQ(selectedOf(*hostItem), 0);
    EXPECT_EQ(log->count(std::string("itemAdded ") + c.name), 1);
}

INSTANTIATE_TEST_SUITE_P(HostList, Listing, ::testing::ValuesIn(kListingCases), test::CaseName());

// One object offered to the filter on its own, without a manager or a list.
struct FilterCase {
    const char* what;
    std::int32_t context; // -1: an object that is no network item
    bool accepted;
};

// Context 7 is accepted because the filter turns away one particular context rather than admitting
// a known set. An object that is not a network item is refused.
const FilterCase kFilterCases[] = {
    {"another machine", 0, true}, {"this machine", 1, true},      {"this process", 2, false},
    {"unknown context", 7, true}, {"no network item", -1, false},
};

class Filter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(Filter, HidesTheInProcessServiceOnly) {
    const FilterCase& c = GetParam();
    auto filter = makeRef<HostListFilter>();
    // A negative context is never put into a description; it selects a plain Object, so that the
    // filter meets something it cannot cast to a network item.
    if (c.context < 0) {
        auto object = makeRef<Object>();
        EXPECT_EQ(filter->accept(object->asUnknown()), c.accepted);
        return;
    }
    auto description = makeRef<ServerDescription>();
    description->setServerContext(c.context);
    auto item = makeRef<NetworkItem>(description.get());
    EXPECT_EQ(filter->accept(item->asUnknown()), c.accepted);
}

INSTANTIATE_TEST_SUITE_P(HostList, Filter, ::testing::ValuesIn(kFilterCases), test::CaseName());

TEST_F(HostList, DiscoveryInstallsTheFilter) {
    // The list starts without a filter; one appears only when discovery starts, so rows collected
    // earlier would not be filtered.
    EXPECT_EQ(host->getNetworkList().getFilter(), nullptr);
    start();
    IUnknown* filter = host->getNetworkList().getFilter();
    ASSERT_NE(filter, nullptr);
    // The query hands back a reference of its own, which adoptRef releases again.
    EXPECT_TRUE(adoptRef(tz::queryInterface<INetworkItemFilter>(filter)));
}

// ---- the demo host and the open ------------------------------------------------------------------------

TEST_F(HostList, TheDemoHostIsListedButNotShown) {
    test::AnnouncedRoot& demo = serveDemo();
    start();
    DAWNetworkItem* item = itemOf(demo);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(visible(item));
    EXPECT_EQ(item->getIcon(), nullptr);
    Variant shown;
    // The visible rows are collected before the property is read, just as visible() does before it
    // counts them.
    host->getNetworkList().collectItems(nullptr);
    ASSERT_TRUE(host->getProperty(shown, "hasVisibleItems"));
    EXPECT_FALSE(shown.asBool());
}

TEST_F(HostList, OpenDemoOpensTheInProcessItemAfterTheDelay) {
    test::AnnouncedRoot& demo = serveDemo();
    start();
    // This second host has the same application name as the demo and differs in its context, so
    // choosing the demo by name could pick the wrong one.
    ASSERT_NE(announce("Tessaro", "5.0 Win", "DAW", 0), nullptr) << "listed too, but not the demo";
    DAWNetworkItem* item = itemOf(demo);
    ASSERT_NE(item, nullptr);
    IParameter* openDemo = host->findParameterByTag(DAWNetworkManager::kOpenDemoTag);
    ASSERT_NE(openDemo, nullptr);

    openDemo->setValue(Variant(1), true);
    EXPECT_TRUE(item->isOpening());
    EXPECT_EQ(selectedOf(*item), 1);
    // The states seen in these tests are 0 not connected, 1 connecting, 2 synchronised and 3
    // failed. Here the item says 1 although it has no panel yet, so the answer cannot come from a
    // panel.
    EXPECT_EQ(syncStateOf(*item), 1) << "connecting while the open waits";
    EXPECT_EQ(item->getPanel(), nullptr) << "nothing is connected before the delay";
    EXPECT_EQ(log->count("activeDAWItemChanged Tessaro"), 0);

    // Stopping one millisecond short and then adding the last one pins the delay exactly: nothing
    // may happen early, and the open must run as soon as the delay is reached.
    pass(DAWNetworkItem::kOpenDelay - 1);
    EXPECT_EQ(item->getPanel(), nullptr);
    EXPECT_TRUE(ZorvGetGUISignals().empty());
    pass(1);
    ASSERT_NE(item->getPanel(), nullptr) << "the host client made through the host panel class";
    EXPECT_NE(test::TestPanel::of(item->getPanel()), nullptr);
    EXPECT_EQ(log->count("activeDAWItemChanged Tessaro"), 1);
    const std::vector<std::array<std::int32_t, 3>> told{{2, 0, 0}};
    EXPECT_EQ(ZorvGetGUISignals(), told) << "the GUI hears of the host window after the item";

    // The packets sent when the open ran are still waiting, since pass() does not deliver them.
    // Only settling lets the panel synchronise, and that is what ends the opening state and brings
    // up the window.
    test::settleDiscovery();
    EXPECT_EQ(syncStateOf(*item), 2);
    EXPECT_FALSE(item->isOpening());
    EXPECT_TRUE(windowOpen(*item));
    EXPECT_EQ(selectedOf(*item), 1);
}

TEST_F(HostList, TheHostWindowTakesTheSizeOfTheEditorForm) {
    // The application theme's editor form, larger than a window's default size.
    test::TemporaryFolder folder;
    // The form carries the name that host windows are built from, and its 1024 by 600 rectangle is
    // the size expected of the window further down.
    folder.write("theme.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<Theme name="default">
	<Form name="UC/ControlPanelEditor" rect="0,0,1024,600">
		<View class="UserControl" name="Editor" rect="0,0,1024,600"/>
	</Form>
</Theme>
)");
    ObjectRef<ITheme> application =
        adoptRef(ZorvGetThemeManager().loadTheme(folder.at("theme.xml").c_str(), "default", nullptr));
    ASSERT_TRUE(application);
    // Both the window manager and the root component are given the theme, and both must be set
    // back at the end.
    ZorvGetWindowManager().setTheme(application.get());
    RootComponent::instance().setTheme(application.get());

    test::AnnouncedRoot& demo = serveDemo();
    start();
    DAWNetworkItem* item = itemOf(demo);
    ASSERT_NE(item, nullptr);
    openAndSynchronise(*item);
    ASSERT_TRUE(windowOpen(*item));
    Rect size;
    ASSERT_TRUE(ZorvGetWindowManager().getWindowSize(item->getWindowId().c_str(), size));
    EXPECT_EQ(size.width(), 1024);
    EXPECT_EQ(size.height(), 600);

    // The order matters: first the window built from this theme is closed, then both holders
    // return to the fixture's theme, and only then is the theme unloaded, so that nothing still
    // refers to it.
    item->close(true);
    ZorvGetWindowManager().setTheme(theme.get());
    RootComponent::instance().setTheme(theme.get());
    ZorvGetThemeManager().unloadTheme(application.get());
}

TEST_F(HostList, OpenDemoWithoutTheDemoHostDoesNothing) {
    start();
    // Context 1 is a host on this machine but in another process, which does not count as the
    // demo.
    NetworkItem* other = announce("Tessaro", "5.0 Win", "DAW", 1);
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(host->openDemo());
    // The same request is made again through the parameter, the way the interface asks for it,
    // since that path gives no result to check.
    host->findParameterByTag(DAWNetworkManager::kOpenDemoTag)->setValue(Variant(1), true);
    EXPECT_FALSE(DAWNetworkItem::castFrom(other->asUnknown())->isOpening());
    // Letting the whole delay pass shows that no open was posted that would only have run later.
    pass(DAWNetworkItem::kOpenDelay);
    EXPECT_EQ(log->count("activeDAWItemChanged Tessaro"), 0);
}

TEST_F(HostList, ClosingTheWindowAnnouncesNoActiveHost) {
    test::AnnouncedRoot& demo = serveDemo();
    start();
    DAWNetworkItem* item = itemOf(demo);
    ASSERT_NE(item, nullptr);
    openAndSynchronise(*item);
    ASSERT_TRUE(windowOpen(*item));
    // Opening has already logged entries. Clearing them allows the whole log to be compared, which
    // also rules out a second announcement.
    log->entries.clear();
    item->findParameterByTag(ControlPanelItem::kOpenWindowTag)->setValue(Variant(0), true);
    EXPECT_EQ(log->entries, std::vector<std::string>{"activeDAWItemChanged"}) << "argument 0: no host";
}

TEST_F(HostList, AFailedPanelIsClosedBeforeTheNextOpen) {
    test::AnnouncedRoot& demo = serveDemo();
    start();
    DAWNetworkItem* item = itemOf(demo);
    ASSERT_NE(item, nullptr);
    item->open();
    pass(DAWNetworkItem::kOpenDelay);
    // The reference keeps the failed panel alive after the item lets go of it. Its state can then
    // still be read, and a new panel cannot be given the same address, which would defeat the
    // comparison below.
    const ObjectRef<IControlPanel> failed(item->getPanel());
    ASSERT_TRUE(failed);
    // The error is reported straight to the panel before the waiting packets are delivered, so it
    // fails while still connecting.
    failed->onNetworkError(kTrunnelErrorRefused);
    ASSERT_EQ(syncStateOf(*item), 3);
    EXPECT_FALSE(item->isOpening()) << "the panel reported the end of the open";

    item->open();
    EXPECT_EQ(item->getPanel(), failed.get()) << "the failed panel stays until the open runs";
    pass(DAWNetworkItem::kOpenDelay);
    EXPECT_NE(item->getPanel(), failed.get()) << "a new panel";
    EXPECT_EQ(failed->getSyncState(), IControlPanel::kNotConnected) << "the failed one was closed";
    test::settleDiscovery();
    EXPECT_EQ(syncStateOf(*item), 2);
    EXPECT_TRUE(windowOpen(*item));
}

TEST_F(HostList, OpeningAnOpenHostAgainLeavesNoConnectingStateBehind) {
    test::AnnouncedRoot& demo = serveDemo();
    start();
    DAWNetworkItem* item = itemOf(demo);
    ASSERT_NE(item, nullptr);
    openAndSynchronise(*item);
    ASSERT_EQ(syncStateOf(*item), 2);
    // The second open finds a panel that is already synchronised. No further change of state will
    // arrive to end the opening, so the open itself has to do so.
    openAndSynchronise(*item);
    EXPECT_FALSE(item->isOpening()) << "the synchronised panel reports nothing more";
    // A leftover opening flag would show here: without a panel the item would answer 1, as it does
    // during the delay, instead of 0.
    item->close(false);
    EXPECT_EQ(syncStateOf(*item), 0);
}

TEST_F(HostList, AHostClientThatCannotBeMadeEndsTheOpen) {
    // The class is set before the host is announced, because the item's description receives the
    // panel class when it is listed.
    host->setPanelClassId(test::classUid(test::kUnknownClass));
    test::AnnouncedRoot& demo = serveDemo();
    start();
    DAWNetworkItem* item = itemOf(demo);
    ASSERT_NE(item, nullptr);
    item->open();
    pass(DAWNetworkItem::kOpenDelay);
    EXPECT_EQ(item->getPanel(), nullptr);
    EXPECT_FALSE(item->isOpening());
    EXPECT_EQ(syncStateOf(*item), 0) << "not connecting forever";
}

TEST_F(HostList, AHostThatGoesDuringTheDelayIsNotConnected) {
    test::AnnouncedRoot& demo = serveDemo();
    start();
    // The reference keeps the item alive after the list has dropped it, so the delayed open still
    // has an item to arrive at and its effects can be checked.
    const ObjectRef<DAWNetworkItem> item(itemOf(demo));
    ASSERT_TRUE(item);
    item->open();
    // The host stops after the open was posted but before the delay is over, so the item is
    // already marked as removed when the clock moves on.
    demo.stop();
    test::settleDiscovery();
    ASSERT_TRUE(item->isRemoved());
    pass(DAWNetworkItem::kOpenDelay);
    EXPECT_EQ(item->getPanel(), nullptr);
    EXPECT_FALSE(item->hasWindow());
    EXPECT_FALSE(item->isOpening());
    EXPECT_EQ(syncStateOf(*item), 0);
}

TEST_F(HostList, AnItemThatGoesTakesItsPostedOpenWithIt) {
    test::AnnouncedRoot& demo = serveDemo();
    start();
    // A plain pointer on purpose: no reference is held, so the item is freed when the list drops
    // it. It must not be touched after the host has stopped.
    DAWNetworkItem* item = itemOf(demo);
    ASSERT_NE(item, nullptr);
    item->open();
    demo.stop();
    test::settleDiscovery();
    EXPECT_EQ(host->getNetworkList().countItems(), 0);
    pass(DAWNetworkItem::kOpenDelay); // the sanitizer sees a delivery to a freed item
    EXPECT_EQ(log->count("activeDAWItemChanged Tessaro"), 0);
}

// ---- a host that goes ----------------------------------------------------------------------------------

struct GoneCase {
    const char* what;
    bool synchronise; // the panel reached state 2 and its window opened
    bool hide;        // the window was hidden, still open
    bool startPage;
};

// What decides is whether the window was open, not whether it could be seen: a hidden window still
// leads to the start page, while a host that was only connecting had no window and leaves the user
// where they are.
const GoneCase kGoneCases[] = {
    {"window shown", true, false, true},
    {"window hidden but open", true, true, true},
    {"still connecting", false, false, false},
};

class HostGone : public HostList, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(HostGone, ShowsTheStartPageWhenItsWindowWasOpen) {
    const GoneCase& c = GetParam();
    test::AnnouncedRoot& demo = serveDemo();
    start();
    const ObjectRef<DAWNetworkItem> item(itemOf(demo));
    ASSERT_TRUE(item);
    item->open();
    pass(DAWNetworkItem::kOpenDelay);
    // Without settling, the packets from the open stay undelivered and the panel remains at state
    // 1, which sets up the "still connecting" case.
    if (c.synchronise) test::settleDiscovery();
    ASSERT_EQ(syncStateOf(*item), c.synchronise ? 2 : 1);
    if (c.hide) ZorvGetWindowManager().hideWindow(item->getWindowId().c_str());
    // The panel is taken before the host stops, because the item gives it up on removal and
    // getPanel() then answers null.
    const ObjectRef<IControlPanel> panel(item->getPanel());

    demo.stop();
    test::settleDiscovery();
    EXPECT_TRUE(item->isRemoved());
    EXPECT_EQ(host->getNetworkList().countItems(), 0);
    EXPECT_EQ(ZorvGetWindowManager().isWindowOpen(DAWNetworkManager::kStartPage), c.startPage);
    EXPECT_EQ(panel->getSyncState(), IControlPanel::kNotConnected) << "no panel stays connecting";
    EXPECT_EQ(item->getPanel(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(HostList, HostGone, ::testing::ValuesIn(kGoneCases), test::CaseName());

// The counterpart of the cases above: the host leaves the list without ever having had a panel or
// a window, so its going must not bring up the start page.
TEST_F(HostList, AHostNeverOpenedGoesWithoutTheStartPage) {
    test::AnnouncedRoot& demo = serveDemo();
    start();
    ASSERT_NE(itemOf(demo), nullptr);
    demo.stop();
    test::settleDiscovery();
    EXPECT_EQ(host->getNetworkList().countItems(), 0);
    EXPECT_FALSE(ZorvGetWindowManager().isWindowOpen(DAWNetworkManager::kStartPage));
}

} // namespace
} // namespace tz
