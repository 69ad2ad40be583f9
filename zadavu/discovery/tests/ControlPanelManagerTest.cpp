// The control panel manager on the in-process route: which services are listed and how, opening an item
// (its panel made by class id, connected, the editor window shown once synchronised), closing, the panel
// limit, "Open Recent", a server that goes while its panel is open or opening, and a busy panel's removal.
#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/Commands.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/commands/WindowManager.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/text/Dictionaries.h"
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/testing/NetworkManagerTesting.h"
#include "zadavu/discovery/testing/DiscoveryTesting.h"
#include "zadavu/network/ServerDescription.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

using test::DiscoveryFixture;

// The tests share one order: serve() announces a root, start() lets the reports in, itemOf() finds
// the item made for it, and then the item or the manager is worked on. The manager, theme, log,
// clock and class registry come from DiscoveryFixture. Open, close and removal take effect in
// steps, so a test that skips test::settleDiscovery() sees the state in between.
class PanelManager : public DiscoveryFixture {
protected:
    /** Starts discovery and lets the reports arrive. */
    void start() {
        manager->startDiscovery();
        // A fatal assertion here leaves start() but not the calling test, which runs on. That is
        // why the tests check the result of itemOf() against null themselves before using it.
        ASSERT_TRUE(manager->isStarted());
        test::settleDiscovery();
    }
    /** Opens the item and delivers until its panel has answered. */
    void openAndSettle(ControlPanelItem& item) {
        // open() makes the panel and begins connecting, and the answer arrives with the delivery
        // that follows. Tests that look at the pending state call open() themselves instead of
        // this helper.
        item.open();
        test::settleDiscovery();
    }
    // The numbers the tests expect: 0 before opening and after closing, 1 while the panel waits
    // for its answer, 2 once it is synchronised, 3 when the service is incompatible or has refused
    // the panel.
    std::int32_t syncStateOf(const ControlPanelItem& item) const {
        Variant value;
        item.getProperty(value, "syncState");
        return value.asInt();
    }
    // hasWindow() is asked first, so a window id is looked up only for an item that has a window.
    // A window that is registered but hidden counts as not shown.
    bool shown(const ControlPanelItem& item) const {
        return item.hasWindow() && ZorvGetWindowManager().isWindowShown(item.getWindowId().c_str());
    }
    // Returns whether the manager handled the command. With checkOnly it asks the same question
    // without carrying the command out, so both forms can be compared.
    bool command(const char* name, bool checkOnly = false) {
        CommandRequest request;
        request.category = NetworkPresentationManager::kNetworkCategory;
        request.name = name;
        request.checkOnly = checkOnly;
        return manager->interpretCommand(request);
    }
};

// ---- listing ---------------------------------------------------------------------------------------------

struct ListingCase {
    const char* what;
    const char* classId;
    // The announced name and its version, parted by a slash: in "Studio/3" the version is 3. Null
    // makes the test announce longName() instead.
    const char* name;
    const char* category;
    const char* revision; // class attribute "Class:Revision"; null: none
    bool listed;
    // Looked at only when listed is true, since the test returns early for a service without an
    // item.
    bool incompatible;
    const char* icon; // the theme image the item shows
};

// With revision "3", "Studio/3" matches. "Studio/4", "Studio/three" and plain "Studio" do not, so
// a missing or unreadable version counts as a different one: the service stays listed but is
// marked incompatible. Rows without a revision compare nothing, which is why even an empty name is
// listed as compatible.
const ListingCase kListingCases[] = {
    {"known class with its icon", test::kPanelClass, "Studio/3", "DAW", nullptr, true, false, "class"},
    {"unknown class", test::kUnknownClass, "Studio/3", "DAW", nullptr, false, false, ""},
    {"no class id", nullptr, "Studio/3", "DAW", nullptr, false, false, ""},
    {"revision equal to the version", test::kPanelClass, "Studio/3", "DAW", "3", true, false, "class"},
    {"revision other than the version", test::kPanelClass, "Studio/4", "DAW", "3", true, true, "class"},
    {"version that is no number", test::kPanelClass, "Studio/three", "DAW", "3", true, true, "class"},
    {"empty version", test::kPanelClass, "Studio", "DAW", "3", true, true, "class"},
    {"empty name", test::kPanelClass, "", "DAW", nullptr, true, false, "class"},
    {"over-long name", test::kPanelClass, nullptr, "DAW", nullptr, true, false, "class"},
};

/** A name far longer than any field it is shown in. */
const std::string& longName() {
    // Static, because callers get a reference that must outlive the call. The text is 5000 letters
    // and "/1", 5002 characters in all, so the version sits at the very end.
    static const std::string name = std::string(5000, 'n') + "/1";
    return name;
}

class Listing : public PanelManager, public ::testing::WithParamInterface<ListingCase> {};

TEST_P(Listing, ListsKnownClassesWithTheirIconAndComparesTheRevision) {
    const ListingCase& c = GetParam();
    // The revision is set before the service is announced, so it is in place by the time the item
    // is made and compared.
    if (c.revision)
        classes.setAttribute(test::kPanelClass, PanelClasses::kRevision, Variant(std::atoi(c.revision)));
    test::AnnouncedRoot& server = serve(c.classId, c.name ? c.name : longName(), "p", c.category);
    start();
    ControlPanelItem* item = itemOf(server);
    // Both directions matter: a missing item fails the rows that expect one, and an unexpected
    // item fails the others. After this line a null item means the row expected none.
    ASSERT_EQ(item != nullptr, c.listed);
    EXPECT_EQ(property("hasItems"), c.listed);
    if (!item) {
        EXPECT_TRUE(log->entries.empty()) << "a service that is not listed is not announced";
        return;
    }
    EXPECT_EQ(item->isIncompatible(), c.incompatible);
    // Every row has the category "DAW", so the general control panel image is the one expected for
    // every listed item.
    EXPECT_EQ(item->getIcon(), theme->getImage("ClassIcon:ControlPanel"));
    Variant state;
    item->getProperty(state, "syncState");
    // Incompatibility shows in the state before anything is opened: 3 for a mismatch, 0 for an
    // item that is merely not connected yet.
    EXPECT_EQ(state.asInt(), c.incompatible ? 3 : 0);
    Variant flag;
    item->getProperty(flag, "incompatible");
    EXPECT_EQ(flag.asBool(), c.incompatible);
    // An incompatible item never makes a panel.
    item->open();
    // Checked without delivering anything first, because open() makes the panel at once and only
    // the connection has to wait.
    EXPECT_EQ(item->getPanel() != nullptr, !c.incompatible);
    // Also runs for the incompatible rows, so close() has to cope with an item that never had a
    // panel.
    item->close(false);
}

INSTANTIATE_TEST_SUITE_P(PanelManager, Listing, ::testing::ValuesIn(kListingCases), test::CaseName());

struct IconCase {
    const char* what;
    const char* category;
    const char* themeImage; // the only class-icon image the theme has
    // An item needs an icon to be listed, so a row whose image does not suit its category expects
    // no item at all.
    bool listed;
};

// The service is announced as "Box/1". For "MID" the class icon is "ClassIcon:MidiDevice:Box",
// built from the device kind and the name without its version, and the fallback is
// "ClassIcon:MidiDevice". The last two rows give the theme an image that this search does not
// reach, so nothing is listed.
const IconCase kIconCases[] = {
    {"class icon first, by category and name", "MID", "ClassIcon:MidiDevice:Box", true},
    {"MID without class icon takes the MidiDevice icon", "MID", "ClassIcon:MidiDevice", true},
    {"AUD without class icon takes the AudioDevice icon", "AUD", "ClassIcon:AudioDevice", true},
    {"other category takes the ControlPanel icon", "DAW", "ClassIcon:ControlPanel", true},
    {"MID never takes the AudioDevice icon", "MID", "ClassIcon:AudioDevice", false},
    {"no icon at all lists nothing", "DAW", "ClassIcon:Unrelated", false},
};

class Icons : public PanelManager, public ::testing::WithParamInterface<IconCase> {};

TEST_P(Icons, FallBackToTheCategoryIcon) {
    const IconCase& c = GetParam();
    // The fixture's own images have to go first, otherwise one of them could serve as a fallback
    // and hide a wrong search. It happens before start(), since the icon also decides whether an
    // item is listed.
    theme->images.clear();
    IImage* expected = theme->addImage(c.themeImage);
    test::AnnouncedRoot& server = serve(test::kSecondPanelClass, "Box/1", "p", c.category);
    start();
    ControlPanelItem* item = itemOf(server);
    ASSERT_EQ(item != nullptr, c.listed);
    if (item) {
        EXPECT_EQ(item->getIcon(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(PanelManager, Icons, ::testing::ValuesIn(kIconCases), test::CaseName());

TEST_F(PanelManager, ControlPanelClassesComeBeforeOthersInAFixedOrder) {
    // The two kinds are announced in turn, other, panel, other, panel, so a list that merely kept
    // the order of arrival would fail.
    serve(test::kOtherCategoryClass, "Other A/1", "a");
    serve(test::kPanelClass, "Panel B/1", "b");
    serve(test::kOtherCategoryClass, "Other C/1", "c");
    serve(test::kSecondPanelClass, "Panel D/1", "d");
    start();
    const std::vector<std::string> names = listedNames();
    // Fatal, because the lines below take the first two names by iterator and index up to 3.
    ASSERT_EQ(names.size(), 4u);
    // Classes of the "ControlPanel" category first (all in-process: context 2), each group in a fixed order.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 2).size(), 2u);
    // rfind with position 0 can match only at the start of the text, so a result of 0 means the
    // name begins with the word. The order inside a group is left to the compare() loop below.
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(names[i].rfind("Panel", 0), 0u) << names[i];
    for (std::size_t i = 2; i < 4; ++i)
        EXPECT_EQ(names[i].rfind("Other", 0), 0u) << names[i];
    const auto items = manager->getNetworkList().getItems();
    // Written as i + 1 < size() because size() is unsigned: size() - 1 would wrap round to a huge
    // number for an empty list.
    for (std::size_t i = 0; i + 1 < items.size(); ++i)
        EXPECT_LE(items[i]->compare(*items[i + 1]), 0) << "the list is in compare order";
}

struct OrderCase {
    const char* what;
    std::int32_t firstContext;
    std::int32_t secondContext;
    std::int32_t expected; // sign of compare(first, second)
};

// Contexts 2, 1 and 0 rank in that order, and other values such as 7 or 9 come after them. It is
// therefore no plain numeric order: 9 against 2 gives 1, although 2 against 1 gives -1.
const OrderCase kOrderCases[] = {
    {"this process before this machine", 2, 1, -1},
    {"this machine before another machine", 1, 0, -1},
    {"another machine before unknown contexts", 0, 7, -1},
    {"unknown context after this process", 9, 2, 1},
};

class Order : public PanelManager, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(Order, ByServerContext) {
    const OrderCase& c = GetParam();
    auto first = makeRef<ServerDescription>();
    auto second = makeRef<ServerDescription>();
    // Both descriptions get the same class and no name, so the server context is the only thing
    // compare() can tell them apart by.
    for (auto* entry : {first.get(), second.get()})
        entry->setClassId(test::classUid(test::kPanelClass));
    first->setServerContext(c.firstContext);
    second->setServerContext(c.secondContext);
    const auto a = makeRef<ControlPanelItem>(first.get());
    const auto b = makeRef<ControlPanelItem>(second.get());
    EXPECT_EQ(a->compare(*b), c.expected);
    // Swapping the sides has to flip the sign. A comparison that broke this rule could not be used
    // for sorting the list.
    EXPECT_EQ(b->compare(*a), -c.expected);
}

INSTANTIATE_TEST_SUITE_P(PanelManager, Order, ::testing::ValuesIn(kOrderCases), test::CaseName());

// ---- open and close --------------------------------------------------------------------------------------

TEST_F(PanelManager, OpeningConnectsThePanelByClassIdAndShowsTheEditorOnceSynchronised) {
    test::AnnouncedRoot& server = serve();
    start();
    ControlPanelItem* item = itemOf(server);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(syncStateOf(*item), 0);

    // Called without settling, so that the lines up to the next delivery can look at an open that
    // is still waiting for its answer.
    item->open();
    ASSERT_NE(item->getPanel(), nullptr);
    EXPECT_NE(test::TestPanel::of(item->getPanel()), nullptr) << "the class registered under the class id";
    EXPECT_TRUE(item->isOpenPending());
    EXPECT_EQ(syncStateOf(*item), 1);
    EXPECT_FALSE(shown(*item)) << "no window before the panel is synchronised";
    // The path is built from the manager's name "Devices", the list's name and the item's own
    // name, so renaming any of them changes the address.
    EXPECT_EQ(item->getObjectAddress(),
              "object://zadavutest/Devices/NetworkList/" + item->getName().toUTF8());
    Variant resolved;
    // resolveObject() hands out a reference of its own, and adoptRef() takes it over so that it is
    // released again here.
    EXPECT_EQ(adoptRef(item->resolveObject("panel")).get(), item->getPanel());

    // The delivery brings the panel's answer. The state moves from 1 to 2, the pending open ends
    // and the window is shown, in answer to the one open() above.
    test::settleDiscovery();
    EXPECT_EQ(syncStateOf(*item), 2);
    EXPECT_FALSE(item->isOpenPending());
    EXPECT_TRUE(shown(*item));
    IParameter* openWindow = item->findParameterByTag(ControlPanelItem::kOpenWindowTag);
    ASSERT_NE(openWindow, nullptr);
    EXPECT_EQ(openWindow->getValue().asInt(), 1) << "\"openWindow\" follows the window";
    EXPECT_EQ(theme->controllers.back(), item->asUnknown()) << "the item is the editor window's controller";
    // The item presents the device to its panel: the panel shows the item's icon.
    const auto panelIcon = adoptRef(tz::queryInterface<IImageProvider>(
        Component::cast(item->getPanel())->findParameterByTag(ControlPanel::kDeviceIconTag)));
    ASSERT_TRUE(panelIcon);
    EXPECT_EQ(panelIcon->getImage(), item->getIcon());

    // "openWindow" set to 0 hides the window; to 1 shows it again.
    openWindow->setValue(Variant(0), true);
    // Hiding through the parameter is not closing: the item keeps its window and panel, so setting
    // 1 afterwards can show the same window again.
    EXPECT_FALSE(shown(*item));
    openWindow->setValue(Variant(1), true);
    EXPECT_TRUE(shown(*item));

    item->close(true);
    // Panel, window and window registration are gone as soon as close() returns. Only the server's
    // side needs the delivery further down, because the unsubscribe has to travel there first.
    EXPECT_EQ(item->getPanel(), nullptr);
    EXPECT_FALSE(item->hasWindow());
    EXPECT_FALSE(ZorvGetWindowManager().isRegistered(item->getName().toUTF8().c_str()));
    EXPECT_EQ(syncStateOf(*item), 0);
    EXPECT_EQ(itemOf(server), item) << "a closed item stays listed";
    test::settleDiscovery();
    EXPECT_EQ(server.getRoot().getClientTable().countClients(), 0)
        << "closing with unsubscribe frees the server's record";
}

/** The title the window system shows for the window (the headless back end keeps it). */
std::string titleOf(IView* window) {
    // Yields null when the GUI runs on another back end. Like a missing window or native view,
    // that gives an empty title, so a caller sees a failed comparison and not a crash.
    auto* backend = dynamic_cast<HeadlessBackend*>(&ZorvGetGUI().getBackend());
    const NativeView* native = window ? NativeView::from(window) : nullptr;
    if (!backend || !native || !native->windowState()) return {};
    return backend->getWindowTitle(native->windowState()->id);
}

// The item's name differs from run to run, so the window place has to be stored under something
// that stays the same. The loop plays two runs for a host with a persistent id and two for a host
// without one.
TEST_F(PanelManager, AHostsWindowOpensWhereItWasAtTheLastRun) {
    struct Case {
        const char* what;
        const char* persistentId;
    };
    const Case cases[] = {{"a host with a persistent id", "studio-1"}, {"a host without one", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::AnnouncedRoot& server = serve(test::kPanelClass, "Studio/3", c.persistentId);
        start();
        ControlPanelItem* item = itemOf(server);
        ASSERT_NE(item, nullptr);
        openAndSettle(*item);
        ASSERT_TRUE(shown(*item));
        IWindowManager& windows = ZorvGetWindowManager();
        const Rect place = Rect::fromSize(310, 220, 400, 300);
        ASSERT_TRUE(windows.setWindowSize(item->getWindowId().c_str(), place));
        // Copied now, because item and server must not be used once discovery has stopped and the
        // servers are dropped below.
        const std::string uniqueName = item->getName().toUTF8();

        // The run ends with its window states stored; the next one lists the host under a new item name.
        const ObjectRef<ICStringDictionary> states = adoptRef(ZorvCreateCStringDictionary());
        // The item is closed before the states are stored, so the place has to survive the closing
        // of its window.
        item->close(false);
        windows.storeWindowStates(*states);
        manager->stopDiscovery();
        servers.clear();
        test::settleDiscovery();
        // The reset makes the window manager forget what it knows, as a new process would. The
        // theme has to be given again, and the restored states are then the only source of the old
        // place.
        windows.reset();
        windows.setTheme(theme.get());
        windows.restoreWindowStates(*states);
        test::AnnouncedRoot& again = serve(test::kPanelClass, "Studio/3", c.persistentId);
        start();
        ControlPanelItem* next = itemOf(again);
        ASSERT_NE(next, nullptr);
        // Guards the test's own premise: with an unchanged name, finding the place again would
        // prove nothing about hosts that are listed anew.
        ASSERT_NE(next->getName().toUTF8(), uniqueName);
        openAndSettle(*next);
        ASSERT_TRUE(shown(*next));
        Rect size;
        ASSERT_TRUE(windows.getWindowSize(next->getWindowId().c_str(), size));
        EXPECT_EQ(size, place);
        next->close(false);
        // The second run is taken down as well, so that the next case starts with no items and no
        // servers.
        manager->stopDiscovery();
        servers.clear();
        test::settleDiscovery();
    }
}

TEST_F(PanelManager, HostsOfOneNameTellWhereTheyRunInTheirWindowTitles) {
    test::AnnouncedRoot& builtIn = serve(test::kPanelClass, "Tessaro/3", "");
    test::AnnouncedRoot& external = serve(test::kPanelClass, "Tessaro/3", "");
    // Discovery is not started in this test. The descriptions are written by hand, because the
    // context, host name and address that the titles depend on could not be chosen for two roots
    // served from this process.
    const auto listByHand = [&](const test::AnnouncedRoot& server, const char* unique, std::int32_t context,
                                const char* host, const char* address) {
        auto description = makeRef<ServerDescription>();
        // The id of a root that is really served, so that the panel has something to connect to
        // although the rest of the description is made up.
        description->setServerId(server.getId());
        description->setServerContext(context);
        description->setName(String("Tessaro"));
        description->setHostName(String(host));
        description->setHostAddress(String(address));
        description->setClassId(test::classUid(test::kPanelClass));
        description->setUniqueId(String(unique));
        ObjectRef<NetworkItem> made = manager->createItem(description.get());
        // The plain pointer is taken before the reference is moved into the manager. From then on
        // the manager's list keeps the item alive, and the pointer is good only while the item is
        // listed.
        auto* item = ControlPanelItem::castFrom(made ? made->asUnknown() : nullptr);
        manager->addItem(std::move(made));
        return item;
    };
    const auto title = [](const ControlPanelItem* item) {
        return titleOf(ZorvGetWindowManager().getWindowView(item->getWindowId().c_str()));
    };
    ControlPanelItem* first = listByHand(builtIn, "one", kTrunnelInProcessContext, "studio-pc", "");
    ASSERT_NE(first, nullptr);
    openAndSettle(*first);
    ASSERT_TRUE(shown(*first));
    EXPECT_EQ(title(first), "Tessaro") << "the only host of its name";

    ControlPanelItem* second =
        listByHand(external, "two", ServerDescription::kRemoteContext, "studio-pc", "192.168.1.5");
    ASSERT_NE(second, nullptr);
    openAndSettle(*second);
    ASSERT_TRUE(shown(*second));
    // The first window is already open when the second host of that name appears, so its title has
    // to be renewed then and not only when a window is made.
    EXPECT_EQ(title(first), "Tessaro in this program");
    EXPECT_EQ(title(second), "Tessaro on studio-pc (192.168.1.5)");
    EXPECT_NE(first->getWindowId(), second->getWindowId());

    // Removed while its panel is connected and its window shown. The host that remains gets its
    // plain title back without being opened again.
    manager->removeItem(second);
    EXPECT_EQ(title(first), "Tessaro") << "alone again";
    first->close(false);
}

/** A manager that counts the open and close requests of its items. */
class RequestManager : public ControlPanelManager {
public:
    using ControlPanelManager::ControlPanelManager;
    // Neither override calls the base class, and the item opens and closes all the same: the
    // requests tell the manager about the change, they do not carry it out.
    void onOpenRequested(ControlPanelItem*) override { ++opens; }
    void onCloseRequested(ControlPanelItem*) override { ++closes; }
    std::int32_t opens = 0;
    std::int32_t closes = 0;
};

TEST_F(PanelManager, TheWindowParameterAsksTheManagerToOpenOrClose) {
    // The log is taken off the old manager before that one is replaced. The new manager gets no
    // observer, so the log records nothing in this test.
    manager->removeObserver(log.get());
    manager = makeRef<RequestManager>(String("Devices"));
    // The plain cast is valid because the line above has just made an object of this type.
    auto* requests = static_cast<RequestManager*>(manager.get());
    test::AnnouncedRoot& server = serve();
    start();
    ControlPanelItem* item = itemOf(server);
    ASSERT_NE(item, nullptr);
    item->open();
    EXPECT_EQ(requests->opens, 1) << "opening asks first";
    test::settleDiscovery();
    ASSERT_TRUE(shown(*item));
    // Remembered after the window has appeared, so the later checks count from here and do not
    // depend on how many requests the opening itself raised.
    const std::int32_t opens = requests->opens;
    IParameter* openWindow = item->findParameterByTag(ControlPanelItem::kOpenWindowTag);
    openWindow->setValue(Variant(0), true);
    EXPECT_EQ(requests->closes, 1);
    EXPECT_EQ(requests->opens, opens);
    openWindow->setValue(Variant(1), true);
    // One request for each change of the parameter: setting 0 brought closes to 1 and left opens
    // alone, setting 1 adds one to opens.
    EXPECT_EQ(requests->opens, opens + 1);
    item->close(false);
    EXPECT_EQ(requests->closes, 2) << "closing hides the shown window while the parameter still follows it";
    EXPECT_EQ(requests->opens, opens + 1) << "letting the window go is no request (the alias's own change)";
}

TEST_F(PanelManager, AManagerInTheRootsTreeGivesItsEditorWindowsTheItemItsAddressNames) {
    // The address is resolved from the root component downwards, so the item can be found by it
    // only while its manager is a child of the root.
    ASSERT_TRUE(RootComponent::instance().addChild(manager.get()));
    manager->retain(); // the root's reference beside the fixture's
    test::AnnouncedRoot& server = serve();
    start();
    ControlPanelItem* item = itemOf(server);
    ASSERT_NE(item, nullptr);
    item->open();
    test::settleDiscovery();
    ASSERT_TRUE(shown(*item));
    EXPECT_EQ(EditorWindows::resolve(item->getObjectAddress().c_str()), item->asUnknown());
    EXPECT_EQ(theme->controllers.back(), item->asUnknown());
    item->close(false);
    // Undoes the retain() above, and only if the root really gave the manager up. Without removing
    // it, the manager would stay in the tree for the tests that follow.
    if (RootComponent::instance().removeChild(manager.get())) manager->release();
}

TEST_F(PanelManager, TheResolvedPanelIsTheCallersOwnReference) {
    test::AnnouncedRoot& server = serve();
    start();
    ControlPanelItem* item = itemOf(server);
    ASSERT_NE(item, nullptr);
    item->open();
    ASSERT_NE(item->getPanel(), nullptr);
    // Each round releases what it got. If resolveObject() returned a borrowed pointer, these
    // releases would use up the item's own reference and the panel would go while the item still
    // points to it.
    for (int i = 0; i < 3; ++i) {
        ObjectRef<IUnknown> found = adoptRef(item->resolveObject("panel"));
        EXPECT_EQ(found.get(), item->getPanel());
    }
    ObjectRef<IUnknown> kept = adoptRef(item->resolveObject("panel"));
    item->close(false);
    EXPECT_EQ(item->getPanel(), nullptr);
    // The caller's reference outlives the item's.
    auto panel = adoptRef(tz::queryInterface<IControlPanel>(kept.get()));
    ASSERT_TRUE(panel);
    EXPECT_NE(test::TestPanel::of(panel.get()), nullptr);
}

TEST_F(PanelManager, TheBuiltInThemeMakesTheEditorWindowOfThePanelsView) {
    installControllerUserControls();
    test::AnnouncedRoot& server = serve();
    start();
    ControlPanelItem* item = itemOf(server);
    ASSERT_NE(item, nullptr);
    item->open();
    // The panel is already there although nothing has been delivered, so its view can be made
    // before it is synchronised.
    test::TestPanel* panel = test::TestPanel::of(item->getPanel());
    ASSERT_NE(panel, nullptr);
    ITheme* builtIn = ZorvGetThemeManager().getDefaultTheme();
    ASSERT_TRUE(builtIn);
    // The form comes from the built-in theme here, not from the fixture's, with the item as its
    // controller.
    ObjectRef<IView> editor = adoptRef(builtIn->createView(ControlPanelItem::kEditorForm, item->asUnknown()));
    // Cleared before the assertion, because a failing ASSERT_TRUE returns at once and would leave
    // the factory set for later tests.
    ZorvGetThemeManager().setUserControlFactory({});
    ASSERT_TRUE(editor);
    EXPECT_FALSE(editor->getSize().isEmpty());
    EXPECT_EQ(panel->views, std::vector<std::string>{"Editor"})
        << "the form asks the item, which asks the panel";
    item->close(false);
}

TEST_F(PanelManager, TheEditorViewComesFromThePanelAndNoOtherViewIsMade) {
    test::AnnouncedRoot& server = serve();
    start();
    ControlPanelItem* item = itemOf(server);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->makeView("Editor", Variant(), Rect()), nullptr) << "no panel: no editor";
    EXPECT_EQ(item->resolveObject("panel"), nullptr);
    item->open();
    test::TestPanel* panel = test::TestPanel::of(item->getPanel());
    ASSERT_NE(panel, nullptr);
    // The request stops at the item: the panel's record of views, checked below, holds "Editor"
    // and no "Mixer".
    EXPECT_EQ(item->makeView("Mixer", Variant(), Rect()), nullptr);
    // The returned view does not matter here. What counts is that the request reached the panel
    // under the same name.
    item->makeView("Editor", Variant(), Rect());
    EXPECT_EQ(panel->views, std::vector<std::string>{"Editor"});
    item->close(false);
}

// What the item names as its children: the names a tree view or a script sees.
std::vector<std::string> virtualChildNames(const ControlPanelItem& item) {
    AttributeQueue names;
    const bool any = item.collectVirtualChildNames(names);
    std::vector<std::string> result;
    // takeValue() removes one entry at a time and ends the loop once the queue is empty.
    for (Variant name; names.takeValue(name);)
        result.push_back(name.asString().toUTF8());
    // The return value has to agree with the list: true exactly when at least one name was added.
    // Being an EXPECT, it reports a mismatch and still lets the caller get its names.
    EXPECT_EQ(any, !result.empty());
    return result;
}

TEST_F(PanelManager, ThePanelIsAChildOfTheItemWhileItIsOpen) {
    test::AnnouncedRoot& server = serve();
    start();
    ControlPanelItem* item = itemOf(server);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(virtualChildNames(*item), std::vector<std::string>{});
    EXPECT_EQ(item->lookupChild(String("panel")), nullptr);

    item->open();
    ASSERT_NE(item->getPanel(), nullptr);
    EXPECT_EQ(virtualChildNames(*item), std::vector<std::string>{"panel"});
    const auto panelNode = adoptRef(tz::queryInterface<IObjectNode>(item->getPanel()));
    ASSERT_NE(panelNode, nullptr);
    // Both ways in have to lead to the same node: the direct search among the children and the
    // lookup that paths go through.
    EXPECT_EQ(item->findChildNode(String("panel")), panelNode.get());
    EXPECT_EQ(item->lookupChild(String("panel")), panelNode.get())
        << "paths reach the panel through the item";

    item->close(false);
    EXPECT_EQ(virtualChildNames(*item), std::vector<std::string>{}) << "a closed item has no panel child";
    EXPECT_EQ(item->findChildNode(String("panel")), nullptr);
}

TEST_F(PanelManager, AnItemWithoutAClassIdMakesThePanelOfTheControlPanelInterfacesId) {
    // Registers a panel class under the interface's own id, which is the id an item falls back to
    // when its description names no class.
    classes.addClass(IControlPanel::iid, PanelClasses::kCategory);
    test::AnnouncedRoot& server = serve();
    auto description = makeRef<ServerDescription>();
    description->setServerId(server.getId());
    description->setName(String("No Class"));
    description->setUniqueId(String("no-class"));
    EXPECT_FALSE(manager->createItem(description.get())) << "a service without a class is not listed";
    // Built directly, because createItem() turns such a description down. The local reference
    // stays beside the one given to the manager.
    auto item = makeRef<ControlPanelItem>(description.get());
    manager->addItem(item);
    item->open();
    EXPECT_NE(test::TestPanel::of(item->getPanel()), nullptr);
    item->close(false);
}

TEST_F(PanelManager, ARefusedPanelEndsThePendingOpenWithoutAWindow) {
    test::AnnouncedRoot& server = serve();
    start();
    ControlPanelItem* item = itemOf(server);
    ASSERT_NE(item, nullptr);
    item->open();
    ASSERT_NE(item->getPanel(), nullptr);
    // The error is given to the panel by hand before anything is delivered, so it meets an open
    // that is still pending, in state 1.
    item->getPanel()->onNetworkError(kTrunnelErrorRefused);
    EXPECT_EQ(syncStateOf(*item), 3);
    EXPECT_FALSE(item->isOpenPending());
    EXPECT_FALSE(shown(*item));
    item->close(true);
}

TEST_F(PanelManager, PastTheLimitThePanelOpenedLongestAgoIsClosed) {
    test::AnnouncedRoot& a = serve(test::kPanelClass, "A/3", "a");
    test::AnnouncedRoot& b = serve(test::kPanelClass, "B/3", "b");
    test::AnnouncedRoot& c = serve(test::kPanelClass, "C/3", "c");
    start();
    manager->setMaxOpenPanels(2);
    ControlPanelItem* items[] = {itemOf(a), itemOf(b), itemOf(c)};
    for (ControlPanelItem* item : items) {
        ASSERT_NE(item, nullptr);
        // The clock moves on before each opening, so the three carry different times and the
        // oldest is clear. Counted from the start they are A at 10, B at 20 and C at 30. Opening C
        // makes three panels against a limit of two, so A is closed.
        clock.advance(10);
        openAndSettle(*item);
    }
    EXPECT_EQ(items[0]->getPanel(), nullptr) << "the oldest of the other two";
    EXPECT_NE(items[1]->getPanel(), nullptr);
    EXPECT_NE(items[2]->getPanel(), nullptr);
    EXPECT_TRUE(shown(*items[2]));

    // Opening the first again closes the second, now the oldest.
    clock.advance(10);
    // A now counts as opened at 40, which leaves B with 20 as the oldest and C with 30. Opening an
    // item again renews its time.
    openAndSettle(*items[0]);
    EXPECT_NE(items[0]->getPanel(), nullptr);
    EXPECT_EQ(items[1]->getPanel(), nullptr);
    EXPECT_NE(items[2]->getPanel(), nullptr);
}

TEST_F(PanelManager, WithoutALimitNothingIsClosed) {
    test::AnnouncedRoot& a = serve(test::kPanelClass, "A/3", "a");
    test::AnnouncedRoot& b = serve(test::kPanelClass, "B/3", "b");
    test::AnnouncedRoot& c = serve(test::kPanelClass, "C/3", "c");
    start();
    // The value a new manager starts with, -1, stands for no limit.
    EXPECT_EQ(manager->getMaxOpenPanels(), -1);
    for (test::AnnouncedRoot* server : {&a, &b, &c}) {
        clock.advance(10);
        openAndSettle(*itemOf(*server));
    }
    for (test::AnnouncedRoot* server : {&a, &b, &c})
        EXPECT_NE(itemOf(*server)->getPanel(), nullptr);
}

TEST_F(PanelManager, OpenRecentReopensTheItemOpenedLast) {
    test::AnnouncedRoot& a = serve(test::kPanelClass, "A/3", "a");
    test::AnnouncedRoot& b = serve(test::kPanelClass, "B/3", "b");
    start();
    // Asked and carried out, the command has to give the same answer: a check that said yes here
    // would offer a command that then does nothing.
    EXPECT_FALSE(command(ControlPanelManager::kOpenRecentCommand, true)) << "nothing opened yet: not handled";
    EXPECT_FALSE(command(ControlPanelManager::kOpenRecentCommand));
    EXPECT_FALSE(property("hasRecentItem"));

    clock.advance(10);
    // B is opened first and A last, the opposite of the order in which they were served.
    openAndSettle(*itemOf(b));
    clock.advance(10);
    openAndSettle(*itemOf(a));
    // A is closed before B, so the last one closed is not the last one opened. Reopening A
    // therefore shows that the time of opening decides.
    itemOf(a)->close(true);
    itemOf(b)->close(true);
    EXPECT_TRUE(property("hasRecentItem"));

    EXPECT_TRUE(command(ControlPanelManager::kOpenRecentCommand, true));
    EXPECT_EQ(itemOf(a)->getPanel(), nullptr) << "a check-only request opens nothing";
    EXPECT_TRUE(command(ControlPanelManager::kOpenRecentCommand));
    EXPECT_NE(itemOf(a)->getPanel(), nullptr);
    EXPECT_EQ(itemOf(b)->getPanel(), nullptr);
}

TEST_F(PanelManager, AManagerThatGoesClosesThePanelsOfItemsListedByHand) {
    test::AnnouncedRoot& server = serve();
    auto description = makeRef<ServerDescription>();
    description->setServerId(server.getId());
    description->setName(String("By Hand"));
    description->setClassId(test::classUid(test::kPanelClass));
    description->setUniqueId(String("by-hand"));
    // Listed without starting discovery, so the manager cannot rely on the end of discovery to
    // close this item's panel.
    manager->addItem(manager->createItem(description.get()));
    ControlPanelItem* item =
        ControlPanelItem::castFrom(manager->getNetworkList().findItem(server.getId())->asUnknown());
    ASSERT_NE(item, nullptr);
    openAndSettle(*item);
    ASSERT_TRUE(shown(*item));
    // A reference of the test's own, so that the panel can still be asked for its state after the
    // manager and its items are gone.
    const ObjectRef<IControlPanel> panel(item->getPanel());

    // The observer is removed first because the assignment below lets the manager go while the log
    // lives on.
    manager->removeObserver(log.get());
    manager = nullptr;
    EXPECT_FALSE(ZorvGetWindowManager().isRegistered("by-hand")) << "the window let its item go";
    EXPECT_EQ(panel->getSyncState(), IControlPanel::kNotConnected);
}

// ---- a server that goes ----------------------------------------------------------------------------------

struct GoneCase {
    const char* what;
    bool synchronised;  // the panel was open (else it was still opening)
    bool linkLostFirst; // 1003 handed on before the withdrawal arrives
};

const GoneCase kGoneCases[] = {
    {"open, link lost before the withdrawal", true, true},
    {"open, link lost after the withdrawal", true, false},
    {"opening, link lost before the withdrawal", false, true},
    {"opening, link lost after the withdrawal", false, false},
};

class ServerGone : public PanelManager, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(ServerGone, ClosesThePanelAndRemovesTheItem) {
    const GoneCase& c = GetParam();
    test::AnnouncedRoot& server = serve();
    start();
    // A counted reference and not a plain pointer, because the item leaves the list during the
    // test and is examined afterwards.
    ObjectRef<ControlPanelItem> item(itemOf(server));
    ASSERT_TRUE(item);
    item->open();
    if (c.synchronised) test::settleDiscovery();
    ASSERT_EQ(syncStateOf(*item), c.synchronised ? 2 : 1);
    const ObjectRef<IControlPanel> panel(item->getPanel());
    const std::int32_t serverId = server.getId();

    server.stop();
    // Waits until the withdrawal has been reported but delivers nothing yet, so that the branch
    // below can put the lost link in front of it.
    trunnelWaitForReportsForTesting();
    if (c.linkLostFirst) {
        // The error names the server by the address and port from its description, as the item
        // knows them.
        manager->onErrorReported(kTrunnelErrorLinkLost, item->getDescription()->getHostAddress(),
                                 item->getDescription()->getPort(), true);
        test::deliverPackets();
    }
    test::settleDiscovery();
    // In this order the item has already been removed, so the error has to find nothing left to
    // close.
    if (!c.linkLostFirst)
        manager->onErrorReported(kTrunnelErrorLinkLost, String(), item->getDescription()->getPort(), true);
    test::settleDiscovery();

    EXPECT_EQ(manager->getNetworkList().findItem(serverId), nullptr) << "the item is gone";
    EXPECT_TRUE(item->isRemoved());
    EXPECT_EQ(item->getPanel(), nullptr) << "the panel was closed";
    EXPECT_FALSE(item->hasWindow());
    EXPECT_FALSE(item->isOpenPending()) << "no open stays pending";
    EXPECT_EQ(panel->getSyncState(), IControlPanel::kNotConnected) << "no panel stays at state 1";
    // The lost link and the withdrawal both lead to removal, yet observers may hear of it just
    // once, in either order.
    EXPECT_EQ(log->count("itemRemoved Studio"), 1);
}

INSTANTIATE_TEST_SUITE_P(PanelManager, ServerGone, ::testing::ValuesIn(kGoneCases), test::CaseName());

TEST_F(PanelManager, ABusyPanelIsRemovedOnTheFirstRetryAfterItBecomesFree) {
    test::AnnouncedRoot& server = serve();
    start();
    ObjectRef<ControlPanelItem> item(itemOf(server));
    openAndSettle(*item);
    test::TestPanel* panel = test::TestPanel::of(item->getPanel());
    ASSERT_NE(panel, nullptr);
    // The test panel now turns down requests to close, which makes it busy. The plain pointer
    // stays usable while the item holds the panel.
    panel->refuseClose = true;
    const std::int32_t serverId = server.getId();

    server.stop();
    test::settleDiscovery();
    EXPECT_EQ(manager->getNetworkList().findItem(serverId), item.get()) << "the busy item stays";

    // 999 milliseconds is one short of the retry interval, and the step of 1 below reaches it.
    // That first retry still meets a busy panel, so the item stays and a further 1000 milliseconds
    // have to pass.
    clock.advance(999);
    test::settleDiscovery();
    EXPECT_NE(manager->getNetworkList().findItem(serverId), nullptr) << "not before a second has passed";
    clock.advance(1);
    test::settleDiscovery();
    EXPECT_NE(manager->getNetworkList().findItem(serverId), nullptr) << "still busy: tried again later";

    // Becoming free removes nothing by itself. The removal waits for the next retry, which the
    // clock step below brings about.
    panel->refuseClose = false;
    clock.advance(1000);
    test::settleDiscovery();
    EXPECT_EQ(manager->getNetworkList().findItem(serverId), nullptr);
    EXPECT_EQ(item->getPanel(), nullptr);
}

TEST_F(PanelManager, ARetryAfterDiscoveryStoppedFindsNothingToDo) {
    test::AnnouncedRoot& server = serve();
    start();
    ObjectRef<ControlPanelItem> item(itemOf(server));
    openAndSettle(*item);
    test::TestPanel::of(item->getPanel())->refuseClose = true;
    server.stop();
    test::settleDiscovery();
    // Makes sure that the removal is really outstanding, with a retry still to come, when
    // discovery is stopped.
    ASSERT_NE(manager->getNetworkList().findItem(item->getDescription()->getServerId()), nullptr);

    manager->stopDiscovery();
    EXPECT_EQ(manager->getNetworkList().countItems(), 0);
    // refuseClose is still set here, so stopping goes over the panel's refusal, which a withdrawn
    // server's removal respects.
    EXPECT_EQ(item->getPanel(), nullptr) << "stopping closes every panel";
    // Lets the time of the outstanding retry pass after the list was emptied, so that a retry
    // which still fires has to cope with an item that is no longer listed.
    clock.advance(1000);
    test::settleDiscovery();
    EXPECT_EQ(manager->getNetworkList().countItems(), 0);
}

} // namespace
} // namespace tz
