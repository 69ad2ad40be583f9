// Network items and the network list: the host text and the script properties an item shows, the filter,
// and the item model the list views read (rows of the visible items, icon, open, cell press, object, hooks).
#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/itemviews/ItemView.h"
#include "framework/controls/itemviews/ItemViewFaces.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/views/Events.h"
#include "zadavu/discovery/testing/DiscoveryTesting.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tz {
namespace {

// Builds the description an item shows. The defaults stand for a server on another machine
// (context 0). The version is "3", and the unique id comes from the name, "Box" giving
// "unique-Box", so two descriptions of one name also share their id.
ObjectRef<ServerDescription> describe(const char* name, std::int32_t context = 0, const char* host = "studio",
                                      const char* address = "10.0.0.5", std::int32_t flags = 0) {
    auto description = makeRef<ServerDescription>();
    description->setName(String(name));
    description->setVersion(String("3"));
    description->setServerContext(context);
    description->setHostName(String(host));
    description->setHostAddress(String(address));
    description->setFlags(flags);
    description->setUniqueId(String((std::string("unique-") + name).c_str()));
    description->setClassId(test::classUid(test::kPanelClass));
    return description;
}

// A tag without a parameter reads as empty text, just like a parameter whose text is empty. A test
// that cares about the difference has to look the parameter up itself.
std::string textOf(const Component& component, std::int32_t tag) {
    String text;
    if (const IParameter* parameter = component.findParameterByTag(tag)) parameter->getString(text);
    return text.toUTF8();
}

// A failed read is reported with the property's name and the test goes on with an empty value:
// gtest's ASSERT macros return without a value, so a function that returns one has to use EXPECT.
Variant propertyOf(const Object& object, const char* name) {
    Variant value;
    EXPECT_TRUE(object.getProperty(value, name)) << name;
    value.share();
    return value;
}

// ---- items ---------------------------------------------------------------------------------------------

struct HostTextCase {
    const char* what;
    // 0 is another machine, 1 this machine and 2 this process.
    std::int32_t context;
    const char* hostName;
    const char* hostAddress;
    const char* expected;
};

// The context decides first: in this process the address is dropped, even when there is no name to
// show instead. In the two other contexts both texts are joined as "name (address)", unless one is
// empty or both are equal; then the text stands once and without brackets.
const HostTextCase kHostTextCases[] = {
    {"another machine shows name and address", 0, "studio", "10.0.0.5", "studio (10.0.0.5)"},
    {"this machine shows name and address", 1, "studio", "127.0.0.1", "studio (127.0.0.1)"},
    {"this process shows the name alone", 2, "studio", "127.0.0.1", "studio"},
    {"this process without a name shows nothing", 2, "", "127.0.0.1", ""},
    {"no name shows the address", 0, "", "10.0.0.5", "10.0.0.5"},
    {"name equal to the address shows it once", 0, "10.0.0.5", "10.0.0.5", "10.0.0.5"},
    {"neither shows nothing", 0, "", "", ""},
};

class HostText : public ::testing::TestWithParam<HostTextCase> {};

// The description is a temporary that ends with the statement creating the item. The item has to
// keep what it needs of it, since the text is read afterwards.
TEST_P(HostText, FollowsTheContextAndTheTwoTexts) {
    const HostTextCase& c = GetParam();
    const auto item = makeRef<ControlPanelItem>(describe("Box", c.context, c.hostName, c.hostAddress).get());
    EXPECT_EQ(textOf(*item, NetworkItem::kHostNameTag), c.expected);
}

// gtest wants parameter names that are unique and free of spaces, so the "what" texts cannot serve
// as they are and go through a name generator.
INSTANTIATE_TEST_SUITE_P(NetworkItem, HostText, ::testing::ValuesIn(kHostTextCases), test::CaseName());

struct ItemPropertyCase {
    const char* what;
    std::int32_t context;
    std::int32_t flags;
    // The expected value of flags & 0xF.
    std::int32_t interfaceType;
    bool isZadavu;
    bool hasMidiExtensions;
    bool isDemo;
};

// The flags are read bit by bit: 0x3F gives interface type 0xF and its two higher bits touch none
// of the properties checked here, while 0x4002 is the demo bit 0x4000 plus interface type 2.
// isZadavu follows the context and not the flags: it is true in the rows with context 0 and false
// for this machine and this process.
const ItemPropertyCase kItemPropertyCases[] = {
    {"remote without flags", 0, 0, 0, true, false, false},
    {"this machine", 1, 0, 0, false, false, false},
    {"this process", 2, 0, 0, false, false, false},
    {"interface type is the low four bits", 0, 0x3F, 0xF, true, false, false},
    {"midi extensions are bit 8", 0, 0x100, 0, true, true, false},
    {"demo is bit 14", 2, 0x4002, 2, false, false, true},
};

class ItemProperties : public ::testing::TestWithParam<ItemPropertyCase> {};

TEST_P(ItemProperties, ReadTheDescription) {
    const ItemPropertyCase& c = GetParam();
    const auto item = makeRef<ControlPanelItem>(describe("Box", c.context, "h", "a", c.flags).get());
    EXPECT_EQ(propertyOf(*item, "name").asString().toUTF8(), "Box");
    EXPECT_EQ(propertyOf(*item, "interfaceType").asInt(), c.interfaceType);
    EXPECT_EQ(propertyOf(*item, "isZadavu").asBool(), c.isZadavu);
    EXPECT_EQ(propertyOf(*item, "hasMidiExtensions").asBool(), c.hasMidiExtensions);
    EXPECT_EQ(propertyOf(*item, "isDemo").asBool(), c.isDemo);
}

INSTANTIATE_TEST_SUITE_P(NetworkItem, ItemProperties, ::testing::ValuesIn(kItemPropertyCases),
                         test::CaseName());

// The component name is the unique id and not the shown name, so two servers that are both called
// "Box" can still be told apart. The shown name is found in the name and frame title parameters.
TEST(NetworkItemParameters, AreNamedAndTaggedAndTheItemIsNamedByTheUniqueId) {
    const auto item = makeRef<ControlPanelItem>(describe("Box").get());
    EXPECT_EQ(item->getName().toUTF8(), "unique-Box");
    EXPECT_TRUE(item->getTitle().isEmpty());
    // The tags are written as numbers on purpose: if a constant is renumbered, the lookup fails
    // here instead of following along.
    const std::pair<std::int32_t, const char*> expected[] = {
        {1, "icon"}, {2, "name"}, {3, "version"}, {4, "hostname"}, {100, "frameTitle"}, {101, "openWindow"}};
    for (const auto& [tag, name] : expected) {
        const IParameter* parameter = item->findParameterByTag(tag);
        // Has to end the test, because the next line reads through the pointer.
        ASSERT_NE(parameter, nullptr) << tag;
        EXPECT_STREQ(parameter->getName().str(), name);
    }
    EXPECT_EQ(textOf(*item, 2), "Box");
    EXPECT_EQ(textOf(*item, 3), "3");
    EXPECT_EQ(textOf(*item, ControlPanelItem::kFrameTitleTag), "Box");
    EXPECT_TRUE(item->findParameterByTag(ControlPanelItem::kOpenWindowTag)->hasFlag(0x4000));
}

// The item outlives its manager here. The manager is set directly and the item never enters a
// list, so nothing but the end of the inner block clears the pointer.
TEST(NetworkItemManager, IsAWeakBackPointerThatReadsNullOnceTheManagerIsGone) {
    const auto item = makeRef<ControlPanelItem>(describe("Box").get());
    {
        auto manager = makeRef<ControlPanelManager>(String("Short"));
        item->setManager(manager.get());
        EXPECT_EQ(item->getManager(), manager.get());
    }
    EXPECT_EQ(item->getManager(), nullptr);
    EXPECT_EQ(item->createDeviceImage(nullptr), nullptr) << "no manager, no icon, no crash";
}

// ---- the list ------------------------------------------------------------------------------------------

/** Accepts the items whose names it holds; "changed" when the set changes. */
class NameFilter : public Implements<Object, INetworkItemFilter> {
public:
    // An object that is no network item casts to null and is refused. With an empty set every item
    // is refused, which the tests use to hide the whole list.
    bool accept(IUnknown* object) override {
        NetworkItem* item = NetworkItem::castFrom(object);
        return item && names.count(item->getDescription()->getName().toUTF8()) > 0;
    }
    // Signals even when the new set equals the old one; the sets are not compared.
    void setNames(std::set<std::string> newNames) {
        names = std::move(newNames);
        signalChanged();
    }
    // Writing this directly sends no signal. That suits filling the filter before the list gets
    // it; afterwards a change has to go through setNames, or the list does not hear of it.
    std::set<std::string> names;
};

/** An item that writes down the operations the list model calls. */
class RecordingItem : public NetworkItem {
public:
    using NetworkItem::NetworkItem;
    void open() override { calls.push_back("open"); }
    // Writes the event's type, so a press of type 8 reads "event 8"; a missing event reads "event
    // -1".
    void handleEvent(const CellEditInfo& info) override {
        calls.push_back("event " + std::to_string(info.event ? info.event->type : -1));
    }
    bool providesObject() const override { return gives; }
    std::vector<std::string> calls;
    // The answer of providesObject. When false, the list returns null as the object of the item's
    // row.
    bool gives = true;
};

/** A manager whose two item hooks answer what they are set to. */
class HookManager : public ControlPanelManager {
public:
    using ControlPanelManager::ControlPanelManager;
    // Both hooks ignore the item and the number they are given, so a test controls the answer
    // through the fields alone.
    std::int32_t itemHook1(NetworkItem*, std::int32_t) override { return hook1; }
    std::int32_t itemHook2(NetworkItem*, std::int32_t) override { return hook2; }
    std::int32_t hook1 = 0;
    std::int32_t hook2 = 0;
};

// Puts a HookManager in the place of the fixture's manager and observes its list, so that tests
// can count the list's "changed" signals apart from what the manager itself reports.
class ListModel : public test::DiscoveryFixture {
protected:
    void SetUp() override {
        DiscoveryFixture::SetUp();
        // Has to follow the base SetUp, so that this manager is the one the inherited helpers and
        // the tests work with.
        manager = makeRef<HookManager>(String("Hooks"));
        // A borrowed pointer to the same object, for setting the hooks without a cast; it is good
        // for as long as the manager is.
        hooks = static_cast<HookManager*>(manager.get());
        list().addObserver(listLog.get());
    }
    void TearDown() override {
        // Comes before the base TearDown because list() goes through the manager, which must still
        // be there.
        list().removeObserver(listLog.get());
        DiscoveryFixture::TearDown();
    }
    NetworkItemCollection& list() { return manager->getNetworkList(); }
    // Returns a borrowed pointer: the reference itself goes to the manager. It must not be used
    // once the item has been removed.
    RecordingItem* add(const char* name) {
        auto item = makeRef<RecordingItem>(describe(name).get());
        // The image is registered under the item's name, so a test can tell which item a row
        // stands for by comparing icons.
        item->setIcon(theme->addImage(name));
        // Taken before the move, which leaves the local reference empty.
        RecordingItem* added = item.get();
        manager->addItem(std::move(item));
        return added;
    }

    HookManager* hooks = nullptr;
    ObjectRef<test::ManagerLog> listLog = makeRef<test::ManagerLog>();
};

// Removing from an empty list sends no "changed", so observers do not refresh for nothing.
TEST_F(ListModel, AnEmptyListFindsNothingAndRemovesNothing) {
    EXPECT_EQ(list().findItem(1), nullptr);
    list().removeAllItems();
    EXPECT_EQ(list().countItems(), 0);
    EXPECT_EQ(list().getItemCount(), 0);
    EXPECT_TRUE(listLog->entries.empty());
}

// Rows count the visible items, not all items. With A, B and C and a filter for A and C, row 0 is
// A, row 1 is C and row 2 does not exist.
TEST_F(ListModel, RowsIndexTheItemsThatPassTheFilter) {
    RecordingItem* a = add("A");
    RecordingItem* b = add("B");
    RecordingItem* c = add("C");
    EXPECT_EQ(list().getItemCount(), 3);
    EXPECT_TRUE(property("hasItems"));
    EXPECT_TRUE(property("hasVisibleItems"));

    const auto filter = makeRef<NameFilter>();
    filter->names = {"A", "C"};
    list().setFilter(filter->asUnknown());
    ASSERT_EQ(list().getItemCount(), 2);
    EXPECT_EQ(list().getItemIcon(ItemIndex::row(0)), theme->getImage("A"));
    EXPECT_EQ(list().getItemIcon(ItemIndex::row(1)), theme->getImage("C")) << "B is hidden: C is row 1";
    // Below the first row, just past the last one, and far outside.
    for (const std::int64_t row : {-1, 2, 1000})
        EXPECT_EQ(list().getItemIcon(ItemIndex::row(row)), nullptr) << row;
    EXPECT_EQ(list().getItemIcon(ItemIndex::object(b->asUnknown())), nullptr) << "a hidden item is no row";

    EXPECT_TRUE(list().openItem(ItemIndex::row(1), 0));
    // A row that does not exist is refused without calling an item: C still has its single "open"
    // afterwards.
    EXPECT_FALSE(list().openItem(ItemIndex::row(2), 0));
    EXPECT_EQ(c->calls, std::vector<std::string>{"open"});
    EXPECT_TRUE(a->calls.empty());
    EXPECT_TRUE(b->calls.empty());

    // Hiding everything separates the two properties: hasItems looks at all items, hasVisibleItems
    // at those the filter lets through.
    filter->setNames({});
    EXPECT_EQ(list().getItemCount(), 0);
    EXPECT_TRUE(property("hasItems"));
    EXPECT_FALSE(property("hasVisibleItems"));
}

// The count is a running total: two adds make 2, and each of the four steps that follow adds
// exactly one, whether it changes the items, the filter or the filter's set.
TEST_F(ListModel, SignalsChangedOnAddRemoveANewFilterAndTheFiltersChange) {
    RecordingItem* a = add("A");
    add("B");
    EXPECT_EQ(listLog->count("changed"), 2);
    const auto filter = makeRef<NameFilter>();
    list().setFilter(filter->asUnknown());
    EXPECT_EQ(listLog->count("changed"), 3);
    filter->setNames({"B"});
    EXPECT_EQ(listLog->count("changed"), 4);
    // A is hidden at this point, since the filter holds just B, and its removal is signalled all
    // the same.
    list().removeItem(a);
    EXPECT_EQ(listLog->count("changed"), 5);
    list().setFilter(nullptr);
    EXPECT_EQ(listLog->count("changed"), 6);
    filter->setNames({"A"});
    EXPECT_EQ(listLog->count("changed"), 6) << "a filter no longer set is not observed";
}

// retain returns the new count, which is how the test sees who owns what. If others hold n
// references, the returned object makes n + 1 and the probing retain reads n + 2; once the object
// is released, the same probe reads n + 1, which is held - 1.
TEST_F(ListModel, TheItemObjectIsRetainedAndOnlyWhenTheItemProvidesOne) {
    RecordingItem* a = add("A");
    RecordingItem* b = add("B");
    b->gives = false;
    ASSERT_EQ(list().getItemCount(), 2);
    IUnknown* object = list().getItemObject(ItemIndex::row(0));
    ASSERT_EQ(object, a->asUnknown());
    const std::int32_t held = a->retain();
    a->release();
    object->release();
    EXPECT_EQ(a->retain(), held - 1) << "the caller owned one reference";
    a->release();
    EXPECT_EQ(list().getItemObject(ItemIndex::row(1)), nullptr);
    EXPECT_EQ(list().getItemObject(ItemIndex::row(5)), nullptr);
}

TEST_F(ListModel, ACellPressGoesToTheItemAndTheHooksToTheManager) {
    RecordingItem* a = add("A");
    ASSERT_EQ(list().getItemCount(), 1);
    // The second argument is the type the item writes down. The info below keeps a pointer to this
    // event, so it has to live until the last editCell.
    const GUIEvent press(2, 8);
    CellEditInfo info;
    info.event = &press;
    EXPECT_TRUE(list().editCell(ItemIndex::row(0), 0, info));
    EXPECT_FALSE(list().editCell(ItemIndex::row(1), 0, info));
    EXPECT_EQ(a->calls, std::vector<std::string>{"event 8"});

    // Both hooks still answer 0, which the list turns into false; any other number, such as 5 or
    // 7, becomes true.
    EXPECT_FALSE(list().itemOperation21(ItemIndex::row(0)));
    hooks->hook1 = 5;
    hooks->hook2 = 7;
    EXPECT_TRUE(list().itemOperation21(ItemIndex::row(0)));
    EXPECT_TRUE(list().itemOperation22(ItemIndex::row(0)));
    // The hook would answer 7, but the row does not exist, so the operation fails regardless.
    EXPECT_FALSE(list().itemOperation22(ItemIndex::row(3)));
}

// Uses a real item found by discovery, because RecordingItem replaces the event handling that is
// tested here. Both presses are reported as taken; the difference shows in whether a panel exists.
TEST_F(ListModel, TheSecondaryPressDoesNotOpenAControlPanelItem) {
    manager->startDiscovery();
    test::AnnouncedRoot& server = serve();
    test::settleDiscovery();
    ControlPanelItem* item = itemOf(server);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(list().getItemCount(), 1);
    const GUIEvent secondary(2, ControlPanelItem::kSecondaryPress);
    const GUIEvent primary(2, 0);
    CellEditInfo info;
    info.event = &secondary;
    EXPECT_TRUE(list().editCell(ItemIndex::row(0), 0, info));
    EXPECT_EQ(item->getPanel(), nullptr);
    info.event = &primary;
    EXPECT_TRUE(list().editCell(ItemIndex::row(0), 0, info));
    EXPECT_NE(item->getPanel(), nullptr);
}

TEST_F(ListModel, AnItemAnswersTheDescriptionsOfItsManagersListAndSkipsOtherChildren) {
    RecordingItem* a = add("A");
    // detach gives up the local reference, so the list becomes the owner of the stray component.
    // It is no network item and must not show up among the descriptions.
    list().addChild(makeRef<Component>(String("stray")).detach());
    auto panelItem = makeRef<ControlPanelItem>(describe("B").get());
    ControlPanelItem* b = panelItem.get();
    manager->addItem(std::move(panelItem));
    // Its set of names is empty, so no item is visible.
    const auto hidden = makeRef<NameFilter>();
    list().setFilter(hidden->asUnknown()); // the filter hides, the descriptions are all there
    // Items the order rule cannot tell apart go by where they are in memory: the list's order is the rule's.
    const std::vector<std::string> listed =
        b->compare(*a) >= 0 ? std::vector<std::string>{"A", "B"} : std::vector<std::string>{"B", "A"};

    // Both kinds of item are asked, and they have to give the same answer in the same order.
    for (Object* item : {static_cast<Object*>(a), static_cast<Object*>(b)}) {
        const auto descriptions = adoptRef(tz::queryInterface<IServerDescriptionList>(item->asUnknown()));
        ASSERT_TRUE(descriptions);
        // The interface belongs to the manager, not to the item that was asked; the item passes
        // the query on.
        EXPECT_EQ(Object::castFrom(descriptions.get()), static_cast<Object*>(manager.get()));
        const auto walker = adoptRef(descriptions->newDescriptionIterator());
        std::vector<std::string> names;
        while (!walker->done()) {
            const auto* description = unknown_cast<ServerDescription>(walker->nextObject());
            ASSERT_NE(description, nullptr);
            names.push_back(description->getName().toUTF8());
        }
        EXPECT_EQ(names, listed);
    }

    // Without a manager there is no list to speak for, so the query fails and leaves the out
    // pointer null.
    const auto unlisted = makeRef<RecordingItem>(describe("C").get());
    IServerDescriptionList* none = nullptr;
    EXPECT_EQ(unlisted->queryInterface(IServerDescriptionList::iid, reinterpret_cast<void**>(&none)),
              kNoInterface);
    EXPECT_EQ(none, nullptr);
}

// The receiver gets indexes that carry the item itself. The first one is compared with the list's
// own first visible item, so the test does not depend on how A and B are ordered.
TEST_F(ListModel, CollectingHandsTheVisibleItemsToAReceiver) {
    add("A");
    add("B");
    class Receiver : public Implements<Object, IItemReceiver> {
    public:
        bool addItem(const ItemIndex& item) override {
            items.push_back(item);
            return true;
        }
        std::vector<ItemIndex> items;
    };
    const auto receiver = makeRef<Receiver>();
    EXPECT_TRUE(list().getSubItems(receiver->asUnknown(), ItemIndex()));
    ASSERT_EQ(receiver->items.size(), 2u);
    EXPECT_EQ(receiver->items[0].getObject(), list().getVisibleItem(0)->asUnknown());
}

} // namespace
} // namespace tz
